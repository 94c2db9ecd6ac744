/*
 * Joins the rule slices into one table and derives from it an action array and an automaton that
 * share the rule numbers: the number the automaton accepts is the index of the action to run. Each
 * result is a function-local static, built on the first call and shared by later ones, so the
 * spans and references handed out stay valid. The Unicode functions do the same from their own
 * table.
 */
#include "scanner/rule_table.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "scanner/automaton.h"

namespace texsift {

std::vector<Rule> RuleTable() {
  std::vector<Rule> rules;
  for (auto slice :
       {TextRules(), EnvironmentRules(), SkipRules(), MathRules(), InclusionRules()}) {
    rules.insert(rules.end(), slice.begin(), slice.end());
  }
  // The slices don't join in order: the text slice puts 71 to 86 ahead of 2.
  std::sort(rules.begin(), rules.end(),
            [](const Rule& a, const Rule& b) { return a.number < b.number; });
  return rules;
}

namespace {

std::vector<Action> ActionsOf(const std::vector<Rule>& rules, int count) {
  // One slot more than `count` lets the rule number serve as index; a slot without a rule keeps
  // DropToken.
  std::vector<Action> table(static_cast<size_t>(count) + 1, DropToken);
  for (const Rule& rule : rules) table[static_cast<size_t>(rule.number)] = rule.action;
  return table;
}

Automaton AutomatonOf(const std::vector<Rule>& rules) {
  std::vector<RulePattern> patterns;
  for (const Rule& rule : rules) patterns.push_back({rule.number, rule.condition, rule.pattern});
  std::string error;
  std::optional<Automaton> built = Automaton::Build(patterns, kStartConditionCount, &error);
  if (!built) {
    // A fault in the table is the program's own: it cannot go unnoticed.
    std::fprintf(stderr, "texsift: internal error: %s\n", error.c_str());
    std::abort();
  }
  return std::move(*built);
}

}  // namespace

std::span<const Action> RuleActions() {
  static const std::vector<Action> actions = ActionsOf(RuleTable(), kRuleCount);
  return actions;
}

const Automaton& BuildRuleAutomaton() {
  static const Automaton automaton = AutomatonOf(RuleTable());
  return automaton;
}

std::span<const Action> UnicodeRuleActions() {
  static const std::vector<Action> actions =
      ActionsOf(UnicodeRuleTable(false), kUnicodeRuleCount);
  return actions;
}

const Automaton& BuildUnicodeRuleAutomaton(bool words) {
  // A static in each branch means that only the variant asked for is built.
  if (words) {
    static const Automaton automaton = AutomatonOf(UnicodeRuleTable(true));
    return automaton;
  }
  static const Automaton automaton = AutomatonOf(UnicodeRuleTable(false));
  return automaton;
}

}  // namespace texsift
