#include "scanner/rule_table.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "scanner/automaton.h"

namespace texsift {

std::vector<Rule> RuleTable() {
  std::vector<Rule> rules;
  for (auto slice : {TextRules(), EnvironmentRules(), MathRules(), InclusionRules()}) {
    rules.insert(rules.end(), slice.begin(), slice.end());
  }
  std::sort(rules.begin(), rules.end(),
            [](const Rule& a, const Rule& b) { return a.number < b.number; });
  return rules;
}

namespace {

// A fault in the table is the program's own: it cannot go unnoticed.
[[noreturn]] void Fault(const std::string& why) {
  std::fprintf(stderr, "texsift: internal error: %s\n", why.c_str());
  std::abort();
}

}  // namespace

const Automaton& BuildRuleAutomaton() {
  static std::optional<Automaton> automaton;
  if (automaton) return *automaton;
  std::vector<RulePattern> patterns;
  for (const Rule& rule : RuleTable()) {
    patterns.push_back({rule.number, rule.condition, rule.pattern});
  }
  std::string error;
  automaton = Automaton::Build(patterns, kStartConditionCount, &error);
  if (!automaton) Fault(error);
  return *automaton;
}

void InitScanner(const Automaton& automaton) {
  static std::vector<RuleAction> actions;
  const std::vector<Rule> rules = RuleTable();
  if (rules.size() != static_cast<size_t>(kRuleCount)) {
    Fault("the table holds " + std::to_string(rules.size()) + " rules");
  }
  actions.assign(rules.size() + 1, nullptr);
  for (size_t i = 0; i < rules.size(); ++i) {
    if (rules[i].number != static_cast<int>(i) + 1) {
      Fault("rule numbers are not 1 to " + std::to_string(kRuleCount));
    }
    actions[i + 1] = rules[i].action;
  }
  InstallRules(&automaton, actions);
}

}  // namespace texsift
