#include "scanner/profile.h"

#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "scanner/scanner.h"

namespace texsift {
namespace {

bool CommandsDeclared(const ScanOptions& options) { return options.commands != nullptr; }
bool BodyOnly(const ScanOptions& options) { return options.body_only; }
bool Lint(const ScanOptions& options) { return options.lint; }

// The first two rules select or switch the mode, so no run takes their
// tokens either way: the program's run tables serve. Under lint the tokens
// of an inline formula are looked at one by one.
constexpr RuleOverride kRuleOverrides[] = {
    {kControlWordRule, CommandsDeclared, Action(ControlWord), true},
    {kDocumentRule, BodyOnly, Action(BeginBody)},
    // What opens a construct from Text: \begin, the skip commands, \def,
    // the four notations of math.
    {3, Lint, Action(NoteOpening)},
    {17, Lint, Action(NoteOpening)},
    {18, Lint, Action(NoteOpening)},
    {19, Lint, Action(NoteOpening)},
    {20, Lint, Action(NoteOpening)},
    {21, Lint, Action(NoteOpening)},
    {22, Lint, Action(NoteOpening)},
    {23, Lint, Action(NoteOpening)},
    {24, Lint, Action(NoteOpening)},
    {25, Lint, Action(NoteOpening)},
    {26, Lint, Action(NoteOpening)},
    {27, Lint, Action(NoteOpening)},
    {28, Lint, Action(NoteOpening)},
    {37, Lint, Action(NoteOpening)},
    {41, Lint, Action(NoteOpening)},
    {45, Lint, Action(NoteOpening)},
    {49, Lint, Action(NoteOpening)},
    {53, Lint, Action(NoteOpening)},
    // The newlines, escaped dollars and other bytes of an inline formula.
    {43, Lint, Action(FormulaNewline)},
    {44, Lint, Action(FormulaByte)},
    {55, Lint, Action(FormulaNewline)},
    {56, Lint, Action(FormulaByte)},
    {57, Lint, Action(FormulaByte)},
};

// Tables derived for a program's run tables and the overrides in force
// (one bit for each row), made once.
const RunTables& DerivedTables(const RunTables* compiled, uint64_t rows,
                               const Automaton& automaton, std::span<const Action> actions) {
  static std::mutex mutex;
  static std::map<std::pair<const RunTables*, uint64_t>, std::unique_ptr<const RunTables>> made;
  const std::lock_guard<std::mutex> lock(mutex);
  std::unique_ptr<const RunTables>& tables = made[{compiled, rows}];
  if (tables == nullptr) {
    tables = std::make_unique<const RunTables>(RunTables::Derive(automaton, actions));
  }
  return *tables;
}

}  // namespace

std::span<const RuleOverride> RuleOverrides() { return kRuleOverrides; }

RunProfile::RunProfile(const ScanProgram& program, const ScanOptions& options,
                       std::span<const RuleOverride> overrides)
    : automaton_(program.automaton),
      actions_(program.actions.begin(), program.actions.end()),
      own_actions_(program.actions),
      runs_(program.runs),
      variant_(RunTables::Variant(options.fWord != 0, options.fSpace != 0)) {
  const RunFlags flags{options.fWord != 0, options.fSpace != 0, options.fCite != 0,
                       options.fForcetex != 0};
  uint64_t rows = 0;
  bool changes_runs = false;
  for (size_t i = 0; i < overrides.size(); ++i) {
    const RuleOverride& row = overrides[i];
    if (static_cast<size_t>(row.rule) >= actions_.size() || !row.applies(options)) continue;
    rows |= uint64_t{1} << i;
    const Action& own = program.actions[static_cast<size_t>(row.rule)];
    for (int v = 0; v < RunTables::kVariants; ++v) {
      const bool word = (v & 1) != 0;
      const bool space = (v & 2) != 0;
      changes_runs |= RunTables::ClassOf(own, word, space) != RunTables::ClassOf(row.action, word, space);
    }
    actions_[static_cast<size_t>(row.rule)] = row.action;
  }
  if (changes_runs && runs_ != nullptr) {
    runs_ = &DerivedTables(runs_, rows, automaton_, actions_);
    derived_ = true;
  }
  for (const bool latex : {false, true}) {
    std::vector<Step>& steps = steps_[latex ? 1 : 0];
    for (const Action& action : actions_) steps.push_back(Resolve(action, flags, latex));
    for (size_t i = 0; i < overrides.size(); ++i) {
      if ((rows >> i & 1) != 0 && overrides[i].loop_takes_it) {
        const auto rule = static_cast<size_t>(overrides[i].rule);
        steps[rule] = Resolve(program.actions[rule], flags, latex);
      }
    }
  }
}

}  // namespace texsift
