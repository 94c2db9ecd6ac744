// What the rule sets share: the start conditions, the option flags, the
// engine's interface (token text, raw input, giving back, the input stack)
// and the output helpers. Each rule set is a unit of its own that sees only
// this header; the engine itself knows nothing of TeX.
#ifndef TEXSIFT_SCANNER_SCANNER_H_
#define TEXSIFT_SCANNER_SCANNER_H_

#include <array>
#include <cstddef>
#include <memory>
#include <span>
#include <string_view>

#include "scanner/input_stream.h"

namespace texsift {

// ---------------------------------------------------------------------------
// Start conditions. Every rule belongs to exactly one; every input begins in
// Text, and every other condition leads back to it.
enum StartCondition : int {
  Text,
  AfterCommand,
  DefHead,
  DisplayMath,
  InlineMath,
  ParenMath,
  BracketMath,
  SkipArgument,
  SkipGroup,
  BeginName,
  IgnoredEnv,
  IgnoredEnd,
  Verbatim,
  InputName,
  IncludeName,
  IncludeOnlyList,
  kStartConditionCount
};
inline constexpr int kNoStartCondition = -1;
extern const std::array<std::string_view, kStartConditionCount>
    kStartConditionNames;

// ---------------------------------------------------------------------------
// Option flags, set by the driver; the rules read them, and \begin{document}
// changes fLatex.
extern int fLatex;     // LaTeX commands are interpreted
extern int fWord;      // -w: one word per line
extern int fFollow;    // follow \input and \include; -n clears it
extern int fCite;      // -c: keep the keys of \cite, \ref and \pageref
extern int fSpace;     // -s: a blank for each dropped control sequence
extern int fForcetex;  // -t: \begin{document} turns LaTeX mode off

// ---------------------------------------------------------------------------
// Rules. One row per rule: number, start condition, pattern, action. Each
// rule set keeps its rows in a table of its own; together they form one
// priority order, numbered densely from 1.
using RuleAction = void (*)();
struct Rule {
  int number;
  StartCondition condition;
  std::string_view pattern;
  RuleAction action;
};
inline constexpr int kRuleCount = 86;

// The action of the rules whose tokens are dropped without a trace.
inline void DropToken() {}

// The engine runs `actions[n]` for a token of rule n; it is built from the
// rule tables before the first token request.
class Automaton;
void InstallRules(const Automaton* automaton, std::span<const RuleAction> actions);

// ---------------------------------------------------------------------------
// The engine.
extern int yybgin;    // the selected start condition
extern int yyestate;  // the one in effect at the last token request, or none
extern char* yytext;  // the token, followed by a zero byte
extern int yyleng;    // its length
inline constexpr size_t kMinTokenBuffer = 256;  // bytes yytext always holds

// The current input; the input stack holds the suspended ones, the one
// suspended last on top.
inline constexpr int kMaxSuspended = 100;
extern std::unique_ptr<InputStream> yyin;
extern std::array<std::unique_ptr<InputStream>, kMaxSuspended> rgfp;
extern int cfp;

inline void Begin(StartCondition condition) { yybgin = condition; }

int yylex();           // scans the current input and all it includes; 0
int yylook();          // the next token's rule number, 0 at the end of input
int yywrap();          // closes the input; 0 when a suspended one resumes
int yyinput();         // the next raw character; 0 at the end of the input
void yyunput(int c);   // c becomes the next character read
void yyless(int n);    // keeps n characters of the token, gives back the rest

// Suspends the current input and makes `next` the current one. A 0 that
// waits in the push-back store for the end of the suspended input is
// dropped, so that `next` is read in full. The caller checks the depth.
void SuspendInput(std::unique_ptr<InputStream> next);

// For tests: called with each token's rule before its action runs.
extern void (*yytrace)(int rule);

// ---------------------------------------------------------------------------
// Output, buffered; standard output for the whole run.
void yyoutput(int c);
void EmitToken();    // yytext as matched
void EmitSpace();    // a blank when fSpace is set and fWord is not
void EmitBlank();    // a blank unless fWord is set
void EmitNewline();  // a newline unless fWord is set
// Writes what is buffered; a failed write ends the run with an error.
void FlushOutput();
// The same for the error path: reports whether the output was written.
bool TryFlushOutput();

}  // namespace texsift

#endif  // TEXSIFT_SCANNER_SCANNER_H_
