#include "scanner/profile.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <utility>

#include "scanner/rule_table.h"
#include "scanner/scanner.h"

namespace texsift {
namespace {

bool CommandsDeclared(const ScanOptions& options) { return options.commands != nullptr; }
bool BodyOnly(const ScanOptions& options) { return options.body_only; }
bool Lint(const ScanOptions& options) { return options.lint; }
bool KeepMath(const ScanOptions& options) {
  return options.math == kMathKeep && options.fWord == 0;
}
bool StandInMath(const ScanOptions& options) {
  return options.math == kMathPlaceholder && options.fWord == 0;
}
bool MathText(const ScanOptions& options) { return options.math != kMathDrop; }
bool Macros(const ScanOptions& options) { return options.macros; }

// Kept math: every token of a formula copied, its delimiters too.
constexpr Effect CopyInto(uint8_t condition) {
  return Effect{.write = Effect::Write::kToken, .to = condition};
}

// The first two rules select or switch the mode, so no run takes their
// tokens either way: the program's run tables serve. Under lint the tokens
// of an inline formula are looked at one by one.
constexpr RuleOverride kRuleOverrides[] = {
    {kControlWordRule, CommandsDeclared, Action(ControlWord), true},
    {kDocumentRule, BodyOnly, Action(BeginBody)},
    // Learned macros: a control word is looked up among the definition
    // commands and the names learned (in the loop, as a declared one is),
    // \def is read as a definition, and in an ignored environment a
    // backslash may be a learned macro that ends it.
    {kControlWordRule, Macros, Action(MacroWord), true},
    {kAfterCommandWordRule, Macros, Action(MacroWord), true},
    {kDefRule, Macros, Action(MacroDefine)},
    {kIgnoredEndRule, Macros, Action(MacroInIgnored)},
    {kIgnoredByteRule, Macros, Action(MacroInIgnored), true},
    // Formulas kept: the four notations copied through (\( and \[ open
    // one only in LaTeX mode, as their rules say).
    {41, KeepMath, Action(KeepOpenInLatex)},
    {42, KeepMath, CopyInto(Text)},
    {43, KeepMath, CopyToken},
    {44, KeepMath, CopyToken},
    {45, KeepMath, Action(KeepOpenInLatex)},
    {46, KeepMath, CopyInto(Text)},
    {47, KeepMath, CopyToken},
    {48, KeepMath, CopyToken},
    {49, KeepMath, CopyInto(DisplayMath)},
    {50, KeepMath, CopyInto(Text)},
    {51, KeepMath, CopyToken},
    {52, KeepMath, CopyToken},
    {53, KeepMath, CopyInto(InlineMath)},
    {54, KeepMath, CopyInto(Text)},
    {55, KeepMath, CopyToken},
    {56, KeepMath, CopyToken},
    {57, KeepMath, CopyToken},
    // Formulas stood in: the word at the opening, the rest as dropped.
    {41, StandInMath, Action(PlaceholderOpen)},
    {45, StandInMath, Action(PlaceholderOpen)},
    {49, StandInMath, Action(PlaceholderOpen)},
    {53, StandInMath, Action(PlaceholderOpen)},
    // Math environments, also under -w: \begin and what the rules read of
    // its name.
    {3, MathText, Action(MathBegin)},
    {4, MathText, Action(MathBeginByte)},
    {7, MathText, Action(MathBeginName)},
    {8, MathText, Action(MathBeginByte)},
    {9, MathText, Action(MathBeginByte)},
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
// (one bit for each row) under the run's output options (`variant`), made
// once: the start conditions of the rules whose runs change are derived
// again, the others' classes copied.
const RunTables& DerivedTables(const RunTables* compiled, uint64_t rows, int variant,
                               const Automaton& automaton, std::span<const Action> actions,
                               std::span<const int> conditions) {
  static std::mutex mutex;
  static std::map<std::tuple<const RunTables*, uint64_t, int>, std::unique_ptr<const RunTables>>
      made;
  const std::lock_guard<std::mutex> lock(mutex);
  std::unique_ptr<const RunTables>& tables = made[{compiled, rows, variant}];
  if (tables == nullptr) {
    tables = std::make_unique<const RunTables>(
        RunTables::Rederive(*compiled, automaton, actions, conditions, variant));
  }
  return *tables;
}

// The start condition of each rule of the table (the unicode option's
// rules keep theirs), by number.
int ConditionOf(int rule) {
  static const std::vector<int> conditions = [] {
    std::vector<int> of(kUnicodeRuleCount + 1, Text);
    for (const Rule& r : RuleTable()) of[static_cast<size_t>(r.number)] = r.condition;
    return of;
  }();
  return static_cast<size_t>(rule) < conditions.size() ? conditions[static_cast<size_t>(rule)] : Text;
}

}  // namespace

static_assert(std::size(kRuleOverrides) <= 64, "the rows in force are one bit each");

std::span<const RuleOverride> RuleOverrides() { return kRuleOverrides; }

RunProfile::RunProfile(const ScanProgram& program, const ScanOptions& options,
                       std::span<const RuleOverride> overrides)
    : automaton_(program.automaton),
      actions_(program.actions.begin(), program.actions.end()),
      own_actions_(program.actions),
      below_actions_(program.actions.begin(), program.actions.end()),
      runs_(program.runs),
      variant_(RunTables::Variant(options.fWord != 0, options.fSpace != 0)) {
  const RunFlags flags{options.fWord != 0, options.fSpace != 0, options.fCite != 0,
                       options.fForcetex != 0};
  uint64_t rows = 0;
  bool changes_runs = false;
  std::vector<int> changed;  // the start conditions whose runs change
  for (size_t i = 0; i < overrides.size(); ++i) {
    const RuleOverride& row = overrides[i];
    if (static_cast<size_t>(row.rule) >= actions_.size() || !row.applies(options)) continue;
    rows |= uint64_t{1} << i;
    const Action& own = program.actions[static_cast<size_t>(row.rule)];
    // A row the loop takes keeps the rule's runs: every token the loop
    // hands to the code begins with a byte that stops every run.
    for (int v = 0; v < RunTables::kVariants && !row.loop_takes_it; ++v) {
      const bool word = (v & 1) != 0;
      const bool space = (v & 2) != 0;
      if (RunTables::ClassOf(own, word, space) != RunTables::ClassOf(row.action, word, space)) {
        changes_runs = true;
        const int condition = ConditionOf(row.rule);
        if (std::find(changed.begin(), changed.end(), condition) == changed.end()) {
          changed.push_back(condition);
        }
      }
    }
    below_actions_[static_cast<size_t>(row.rule)] = actions_[static_cast<size_t>(row.rule)];
    actions_[static_cast<size_t>(row.rule)] = row.action;
  }
  if (changes_runs && runs_ != nullptr) {
    runs_ = &DerivedTables(runs_, rows, variant_, automaton_, actions_, changed);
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
