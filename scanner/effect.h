// What a token does, as data. Most rules only write something (the token, a
// blank, a newline or nothing), select a start condition (always, or in
// LaTeX mode only), count a brace, or switch LaTeX mode on; such a rule's
// action is an Effect, which the engine carries out itself, without a call,
// and from which the runs (fast_runs.h) are derived. The few rules that need
// more (opening an input, an environment's name, \includeonly, \verb) give
// code instead.
//
// An effect is a short program of fixed order: count, mode, select, write,
// give back. Its meaning is Apply (below), written once for every engine; an
// engine may resolve it beforehand for the run's options (Resolve), which
// must mean the same.
#ifndef TEXSIFT_SCANNER_EFFECT_H_
#define TEXSIFT_SCANNER_EFFECT_H_

#include <concepts>
#include <cstdint>

namespace texsift {

class Scanner;
using RuleAction = void (*)(Scanner&);

// Start conditions are small numbers; kNoSelect selects none.
inline constexpr uint8_t kNoSelect = 0xff;

struct Effect {
  enum class Write : uint8_t {
    kNothing,
    kToken,            // the token as matched, whatever the options
    kTokenUnlessWord,  // the token, unless fWord
    kWord,             // the token, and under fWord a newline after it
    kSpace,            // EmitSpace: a blank when fSpace is set and fWord is not
    kBlank,            // EmitBlank: a blank unless fWord
    kNewline,          // EmitNewline: a newline unless fWord
    kLetters,          // the `letters` bytes after the token's first, whatever the options
  };
  enum class When : uint8_t {
    kAlways,
    kLatex,             // in LaTeX mode
    kLatexWithoutCite,  // in LaTeX mode, unless fCite
  };
  enum class Count : uint8_t {
    kNone,
    kOpen,   // cOpenBrace goes up by one
    kClose,  // cOpenBrace goes down by one, and `to` is selected only when it is 0
  };

  Write write = Write::kNothing;
  uint8_t to = kNoSelect;  // the start condition selected when `when` holds
  When when = When::kAlways;
  Count count = Count::kNone;
  uint8_t letters = 0;     // for Write::kLetters
  bool latex_on = false;   // LaTeX mode on (off under fForcetex)
  bool give_back = false;  // the whole token is given back, as by yyless(0)

  constexpr bool operator==(const Effect&) const = default;
};

// A rule's action: an effect, or code that the engine calls with the token
// in yytext.
struct Action {
  constexpr Action(const Effect& effect_) : effect(effect_) {}  // NOLINT: rows read as data
  template <typename F>
  requires std::convertible_to<F, RuleAction>
  constexpr Action(F code_) : code(code_) {}  // NOLINT
  Effect effect;
  RuleAction code = nullptr;
};

// The effects many rules share.
inline constexpr Effect DropToken{};
inline constexpr Effect CopyToken{.write = Effect::Write::kToken};
inline constexpr Effect CopyUnlessWord{.write = Effect::Write::kTokenUnlessWord};
inline constexpr Effect WriteWord{.write = Effect::Write::kWord};
inline constexpr Effect SpaceToken{.write = Effect::Write::kSpace};
inline constexpr Effect BlankToken{.write = Effect::Write::kBlank};
inline constexpr Effect NewlineToken{.write = Effect::Write::kNewline};
// A keyword that enters a start condition (in LaTeX mode only, or always),
// with EmitSpace; and the token that leads back to Text.
template <uint8_t kTo>
inline constexpr Effect Enter{.write = Effect::Write::kSpace, .to = kTo};
template <uint8_t kTo>
inline constexpr Effect EnterInLatex{
    .write = Effect::Write::kSpace, .to = kTo, .when = Effect::When::kLatex};
inline constexpr uint8_t kTextCondition = 0;
inline constexpr Effect BackToText{.to = kTextCondition};

// The option flags that stay as they are for a whole run; fLatex alone
// changes (\begin{document}).
struct RunFlags {
  bool word = false;      // fWord
  bool space = false;     // fSpace
  bool cite = false;      // fCite
  bool forcetex = false;  // fForcetex
};

// An effect resolved for the run's flags and the mode it is met in: what is
// left to do at run time.
struct Step {
  enum Write : uint8_t {
    kNothing,
    kToken,      // the token
    kTokenLine,  // the token and a newline
    kBlank,      // one blank
    kNewline,    // one newline
    kLetters,    // `letters` bytes of the token after its first
  };
  enum Flag : uint8_t {
    kCode = 1,        // the rule's code runs
    kCountOpen = 2,   // cOpenBrace + 1
    kCountClose = 4,  // cOpenBrace - 1, and `to` only when it is 0
    kLatexOn = 8,     // fLatex = 1
    kLatexOff = 16,   // fLatex = 0
    kGiveBack = 32,   // the token is given back whole
  };
  uint8_t write = kNothing;
  uint8_t to = kNoSelect;
  uint8_t flags = 0;
  uint8_t letters = 0;

  // Writes a fixed thing (or nothing) and does nothing else.
  constexpr bool OnlyWrites() const { return flags == 0 && to == kNoSelect; }
  constexpr bool operator==(const Step&) const = default;
};

// What an effect's write comes to under the run's flags.
constexpr Step::Write ResolveWrite(const Effect& e, const RunFlags& f) {
  switch (e.write) {
    case Effect::Write::kNothing:
      return Step::kNothing;
    case Effect::Write::kToken:
      return Step::kToken;
    case Effect::Write::kTokenUnlessWord:
      return f.word ? Step::kNothing : Step::kToken;
    case Effect::Write::kWord:
      return f.word ? Step::kTokenLine : Step::kToken;
    case Effect::Write::kSpace:
      return f.space && !f.word ? Step::kBlank : Step::kNothing;
    case Effect::Write::kBlank:
      return f.word ? Step::kNothing : Step::kBlank;
    case Effect::Write::kNewline:
      return f.word ? Step::kNothing : Step::kNewline;
    case Effect::Write::kLetters:
      return Step::kLetters;
  }
  return Step::kNothing;
}

// The step of an action met with fLatex == `latex`. The condition of a
// select is judged in the mode the effect leaves.
constexpr Step Resolve(const Action& action, const RunFlags& f, bool latex) {
  if (action.code != nullptr) return Step{Step::kNothing, kNoSelect, Step::kCode, 0};
  const Effect& e = action.effect;
  Step step;
  step.write = ResolveWrite(e, f);
  step.letters = e.letters;
  if (e.count == Effect::Count::kOpen) step.flags |= Step::kCountOpen;
  if (e.count == Effect::Count::kClose) step.flags |= Step::kCountClose;
  if (e.latex_on) {
    step.flags |= f.forcetex ? Step::kLatexOff : Step::kLatexOn;
    latex = !f.forcetex;
  }
  if (e.give_back) step.flags |= Step::kGiveBack;
  const bool selects = e.when == Effect::When::kAlways ||
                       (e.when == Effect::When::kLatex && latex) ||
                       (e.when == Effect::When::kLatexWithoutCite && latex && !f.cite);
  if (selects) step.to = e.to;
  return step;
}

// Whether tokens of the action, under these output flags, can be taken in
// a run: copied (true in *copy) or dropped, and nothing else done. A rule
// whose effect writes a newline matches one newline (rule_table.h checks
// this), so it copies its token.
constexpr bool InRuns(const Action& action, bool word, bool space, bool* copy) {
  if (action.code != nullptr) return false;
  const Effect& e = action.effect;
  if (e.to != kNoSelect || e.count != Effect::Count::kNone || e.latex_on || e.give_back) return false;
  Step::Write w = ResolveWrite(e, RunFlags{word, space, false, false});
  if (w == Step::kNewline) w = Step::kToken;
  *copy = w == Step::kToken;
  return w == Step::kToken || w == Step::kNothing;
}

}  // namespace texsift

#endif  // TEXSIFT_SCANNER_EFFECT_H_
