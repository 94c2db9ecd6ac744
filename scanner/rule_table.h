// The one rule table, kept as four slices, one per rule set, that together
// number the rules densely from 1 to kRuleCount in one priority order.
#ifndef TEXSIFT_SCANNER_RULE_TABLE_H_
#define TEXSIFT_SCANNER_RULE_TABLE_H_

#include <span>
#include <vector>

#include "scanner/scanner.h"

namespace texsift {

std::span<const Rule> TextRules();         // ordinary text: 1, 71 to 86
std::span<const Rule> EnvironmentRules();  // LaTeX environments: 2 to 16
std::span<const Rule> MathRules();         // math, \def, \verb, skips: 17 to 57
std::span<const Rule> InclusionRules();    // \input, \include: 58 to 70

// All rows in number order.
std::vector<Rule> RuleTable();

class Automaton;

// Compiles the patterns of the table; a fault in the table ends the process.
const Automaton& BuildRuleAutomaton();

// Installs the automaton and the table's actions; called once before the
// first token request. The program passes the automaton it was built with
// (generated from this same table at build time, see CompiledAutomaton).
void InitScanner(const Automaton& automaton);

// Defined by the source that the build generates from the table.
const Automaton& CompiledAutomaton();

// Rows within one slice stand in ascending order of number.
constexpr bool Ascending(std::span<const Rule> rules) {
  for (size_t i = 1; i < rules.size(); ++i) {
    if (rules[i - 1].number >= rules[i].number) return false;
  }
  return true;
}

}  // namespace texsift

#endif  // TEXSIFT_SCANNER_RULE_TABLE_H_
