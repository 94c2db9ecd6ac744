// The one rule table, kept as five slices, one per rule set, that together
// number the rules densely from 1 to kRuleCount in one priority order.
//
// Which slice owns which numbers is written once, in OwnerOf; each slice
// checks at compile time that it lists exactly its own numbers in
// ascending order, so a rule missing, doubled or filed in the wrong set
// fails to build.
#ifndef TEXSIFT_SCANNER_RULE_TABLE_H_
#define TEXSIFT_SCANNER_RULE_TABLE_H_

#include <span>
#include <string_view>
#include <vector>

#include "scanner/automaton.h"
#include "scanner/fast_runs.h"
#include "scanner/scanner.h"

namespace texsift {

enum class RuleSet { kText, kEnvironment, kSkip, kMath, kInclusion };

constexpr RuleSet OwnerOf(int number) {
  if (number == 1 || number >= 71) return RuleSet::kText;  // ordinary text
  if (number <= 16) return RuleSet::kEnvironment;          // LaTeX environments
  if (number <= 40) return RuleSet::kSkip;                 // skips, \verb, \def
  if (number <= 57) return RuleSet::kMath;                 // the four math notations
  return RuleSet::kInclusion;                              // \input, \include
}

// Does `rules` hold exactly the numbers OwnerOf gives `set`, ascending?
constexpr bool ListsExactly(std::span<const Rule> rules, RuleSet set) {
  int next = 1;
  auto skip_others = [&] {
    while (next <= kRuleCount && OwnerOf(next) != set) ++next;
  };
  for (const Rule& rule : rules) {
    skip_others();
    if (rule.number != next) return false;
    ++next;
  }
  skip_others();
  return next > kRuleCount;
}

// A rule whose effect writes a newline matches one newline, so that the
// runs may copy its token as it stands.
constexpr bool NewlinesMatchNewlines(std::span<const Rule> rules) {
  for (const Rule& rule : rules) {
    const bool writes_newline = rule.action.code == nullptr &&
                                rule.action.effect.write == Effect::Write::kNewline;
    if (writes_newline && rule.pattern != R"(\n)") return false;
  }
  return true;
}

// Both checks of a rule set's table.
constexpr bool WellFormed(std::span<const Rule> rules, RuleSet set) {
  return ListsExactly(rules, set) && NewlinesMatchNewlines(rules);
}

// Whether the row numbered `number` of `rules` is in `condition` with
// `pattern`: the check that a rule the code names is the one meant.
constexpr bool RowIs(std::span<const Rule> rules, int number, int condition,
                     std::string_view pattern) {
  for (const Rule& rule : rules) {
    if (rule.number == number) return rule.condition == condition && rule.pattern == pattern;
  }
  return false;
}

// The names of control words that have a rule of their own in a program's
// Text (\\cite, \\input, \\ss, and under unicode \\c or \\H): a rule other
// than the control word's takes "\\name" (a keyword rule listed before it),
// or "\\name" and more, where what follows the name is not a letter. Such a
// name cannot be declared. Each name asked costs about a step for each
// byte that may follow it, and a search of the states that lie past the
// name where a rule goes on; one object is used by one thread at a time.
class BuiltInNames {
 public:
  explicit BuiltInNames(const Automaton& automaton) : automaton_(automaton) {}
  bool Has(std::string_view name) const;

 private:
  // Whether a rule accepts at `state` or past it.
  bool Reaches(Automaton::State state) const;
  // Whether a name that leads to `state` has a rule of its own.
  bool HasAt(Automaton::State state) const;

  const Automaton& automaton_;
  // By the state a name leads to, which alone decides: 0 not asked yet, 1
  // no, 2 yes (most names lead to the control word's own state).
  mutable std::vector<uint8_t> answer_;
  mutable std::vector<uint32_t> seen_;  // by state: the search that saw it
  mutable uint32_t search_ = 0;
  mutable std::vector<Automaton::State> todo_;
};

std::span<const Rule> TextRules();         // 1, 71 to 86
std::span<const Rule> EnvironmentRules();  // 2 to 16
std::span<const Rule> SkipRules();         // 17 to 40
std::span<const Rule> MathRules();         // 41 to 57
std::span<const Rule> InclusionRules();    // 58 to 70

// All rows in number order.
std::vector<Rule> RuleTable();

// The actions by rule number, entry 0 unused.
std::span<const Action> RuleActions();

// Compiles the patterns of the table; a fault in the table ends the process.
const Automaton& BuildRuleAutomaton();

// Defined by the source that the build generates from the table.
const Automaton& CompiledAutomaton();

// The rule table as the program carries it: the automaton and the run
// tables built from it at build time.
inline ScanProgram CompiledProgram() {
  return ScanProgram{CompiledAutomaton(), RuleActions(), &CompiledRunTables()};
}

// The tables of the `unicode` option (unicode_rules.cc): the same rules with
// the letter commands' two rules and the control symbol's changed and rule
// 87 added, compiled as programs of their
// own (one for -w, one without), so that a run without the option keeps its
// own. The actions are the same in both.
inline constexpr int kUnicodeRuleCount = kRuleCount + 1;
std::vector<Rule> UnicodeRuleTable(bool words);
std::span<const Action> UnicodeRuleActions();
const Automaton& BuildUnicodeRuleAutomaton(bool words);
const Automaton& CompiledUnicodeAutomaton();
const RunTables& CompiledUnicodeRunTables();
const Automaton& CompiledUnicodeWordsAutomaton();
const RunTables& CompiledUnicodeWordsRunTables();
inline ScanProgram CompiledUnicodeProgram(bool words) {
  if (words) {
    return ScanProgram{CompiledUnicodeWordsAutomaton(), UnicodeRuleActions(),
                       &CompiledUnicodeWordsRunTables()};
  }
  return ScanProgram{CompiledUnicodeAutomaton(), UnicodeRuleActions(),
                     &CompiledUnicodeRunTables()};
}

}  // namespace texsift

#endif  // TEXSIFT_SCANNER_RULE_TABLE_H_
