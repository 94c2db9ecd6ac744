/*
 * Joins the five slices into one rule table and derives from it, for the plain and the unicode
 * rules, the actions by number and the automaton. Each derived table is a function's static, built
 * on the first call and kept for the life of the process. BuiltInNames then walks an automaton to
 * tell whether a control word's name has a rule besides the general one, filling its caches as it
 * is asked.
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
  // The slices do not join in number order: the text rules own 1 and 71 to 86, so 71 would stand
  // before 2.
  std::sort(rules.begin(), rules.end(),
            [](const Rule& a, const Rule& b) { return a.number < b.number; });
  return rules;
}

namespace {

std::vector<Action> ActionsOf(const std::vector<Rule>& rules, int count) {
  // One entry more than there are rules, since numbers start at 1. Entry 0, and a number with no
  // row, keep DropToken.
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
  if (words) {
    static const Automaton automaton = AutomatonOf(UnicodeRuleTable(true));
    return automaton;
  }
  static const Automaton automaton = AutomatonOf(UnicodeRuleTable(false));
  return automaton;
}

// A depth-first search from `from`, which counts itself. A state is seen when its stamp equals
// search_, so a new search only raises the number and need not clear the array.
bool BuiltInNames::Reaches(Automaton::State from) const {
  if (seen_.empty()) seen_.assign(static_cast<size_t>(automaton_.StateCount()), 0);
  if (++search_ == 0) {  // the stamps wrapped around: start them again
    std::fill(seen_.begin(), seen_.end(), 0);
    search_ = 1;
  }
  todo_.assign(1, from);
  seen_[static_cast<size_t>(from)] = search_;
  while (!todo_.empty()) {
    const Automaton::State state = todo_.back();
    todo_.pop_back();
    if (automaton_.Accept(state) != 0) return true;
    for (int byte = 1; byte < 256; ++byte) {
      const Automaton::State next = automaton_.Next(state, static_cast<unsigned char>(byte));
      if (next != Automaton::kDead && seen_[static_cast<size_t>(next)] != search_) {
        // Stamped when pushed, not when popped, so a state enters the list once per search and
        // loops in the automaton end.
        seen_[static_cast<size_t>(next)] = search_;
        todo_.push_back(next);
      }
    }
  }
  return false;
}

// `name` comes without its backslash, which the walk takes first. Names that lead to the same
// state share one cached answer.
bool BuiltInNames::Has(std::string_view name) const {
  Automaton::State state = automaton_.Next(automaton_.Start(Text), '\\');
  for (const char c : name) {
    if (state == Automaton::kDead) return false;
    state = automaton_.Next(state, static_cast<unsigned char>(c));
  }
  if (state == Automaton::kDead) return false;
  if (answer_.empty()) answer_.assign(static_cast<size_t>(automaton_.StateCount()), 0);
  uint8_t& answer = answer_[static_cast<size_t>(state)];
  if (answer == 0) answer = HasAt(state) ? 2 : 1;
  return answer == 2;
}

bool BuiltInNames::HasAt(Automaton::State state) const {
  const int rule = automaton_.Accept(state);
  if (rule != 0 && rule != kControlWordRule) return true;
  for (int byte = 1; byte < 256; ++byte) {
    const bool letter = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || byte == '@';
    // A letter would make a longer name, whose rule is not this one's: after \in, the p leads on
    // to \input. An @ counts as a letter here.
    if (letter) continue;
    const Automaton::State next = automaton_.Next(state, static_cast<unsigned char>(byte));
    if (next != Automaton::kDead && Reaches(next)) return true;
  }
  return false;
}

}  // namespace texsift
