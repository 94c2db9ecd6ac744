// What a run's options make of a program's rules, worked out once when the
// run's scanner is made: every rule's action with the options' own in
// place, the steps the fast engine carries out for them (fLatex off and
// on), and the run tables of those actions under the run's -w and -s.
//
// An option that changes what a rule does is one row of kRuleOverrides:
// the rule, when the row applies, and the action it then has. The run
// tables come with the program (compiled at build time for its own
// actions); where the overrides in force change how a rule's tokens stand
// in runs, the tables are derived again for the actions as overridden, once
// for each such set of overrides, and kept for every later run.
#ifndef TEXSIFT_SCANNER_PROFILE_H_
#define TEXSIFT_SCANNER_PROFILE_H_

#include <cstdint>
#include <span>
#include <vector>

#include "scanner/effect.h"
#include "scanner/fast_runs.h"

namespace texsift {

struct ScanOptions;
struct ScanProgram;
class Automaton;

struct RuleOverride {
  int rule;
  bool (*applies)(const ScanOptions& options);
  Action action;
  // The fast engine keeps the rule's own step and runs, and takes the
  // override's work in its loop (a control word looked up among the
  // declared names): the tokens it hands to the code begin with a byte
  // that stops every run of the rule's start condition (a backslash).
  bool loop_takes_it = false;
};

// The overrides of the options.
std::span<const RuleOverride> RuleOverrides();

class RunProfile {
 public:
  // `overrides` are the rows to consider; RuleOverrides() for a run.
  RunProfile(const ScanProgram& program, const ScanOptions& options,
             std::span<const RuleOverride> overrides);

  const Automaton& automaton() const { return automaton_; }
  // Each rule's action by number, entry 0 unused.
  std::span<const Action> actions() const { return actions_; }
  // The program's own actions, without the overrides, and each rule's
  // action without the last override that applies to it.
  std::span<const Action> own_actions() const { return own_actions_; }
  std::span<const Action> below_actions() const { return below_actions_; }
  // The run tables for the actions; none when the program has none.
  const RunTables* runs() const { return runs_; }
  int variant() const { return variant_; }
  // The fast engine's step of each rule, met with fLatex == `latex`.
  std::span<const Step> steps(bool latex) const { return steps_[latex ? 1 : 0]; }
  // Whether the run tables were derived for overrides that change them.
  bool derived() const { return derived_; }

 private:
  const Automaton& automaton_;
  std::vector<Action> actions_;
  std::span<const Action> own_actions_;
  std::vector<Action> below_actions_;
  const RunTables* runs_ = nullptr;
  int variant_ = 0;
  std::vector<Step> steps_[2];
  bool derived_ = false;
};

}  // namespace texsift

#endif  // TEXSIFT_SCANNER_PROFILE_H_
