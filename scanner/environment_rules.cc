// LaTeX environments. \begin{document} switches LaTeX mode on (off under
// -t). In LaTeX mode every other \begin reads a name: an environment on the
// ignore list is dropped up to the \end that names it again, keeping its
// newlines; verbatim, when not ignored, is copied through unchanged; any
// other name alone is dropped, and its body is ordinary text.
//
// One name is recorded and nothing is counted: inside an ignored
// environment the first run of letters after an \end that equals the
// recorded name ends it, whatever stands around it (`\end{tab figure}`,
// `\endgraf figure`).
#include "scanner/rule_table.h"

namespace texsift {
namespace {

// Is `name` on the ignore list? If so it becomes the recorded name.
int BeginEnv(Scanner& s, const char* name) {
  if (!s.host().OnIgnoreList(name)) return 0;
  s.rules().sbCurrentEnv = name;
  return 1;
}

int EndEnv(const Scanner& s, const char* name) {
  return s.rules().sbCurrentEnv == name ? 1 : 0;
}

void OpenVerbatim(Scanner& s) {
  s.Begin(BeginEnv(s, "verbatim") ? IgnoredEnv : Verbatim);
  s.EmitSpace();
}

void OpenNamed(Scanner& s) {
  s.Begin(BeginEnv(s, s.yytext()) ? IgnoredEnv : SkipArgument);
  s.EmitSpace();
}

void CloseNamed(Scanner& s) {
  if (EndEnv(s, s.yytext())) s.Begin(Text);
  s.EmitSpace();
}

// \begin{document}: LaTeX mode on, off under -t.
constexpr Effect SwitchMode{.write = Effect::Write::kSpace, .latex_on = true};

}  // namespace

// Under body_only the text before the first \begin{document} of a
// command-line file (in whatever input of it) is dropped but for its
// newlines, the token itself with it; then the body is written as usual.
void BeginBody(Scanner& s) {
  s.Apply(SwitchMode);
  s.FlushOutput();
  s.EmitNewlines(s.host().BodyBegins());
}

namespace {

// clang-format off
constexpr Rule kEnvironmentRules[] = {
    {2,  Text,       R"(\\begin[ \t\n]*\{[ \t\n]*document[ \t\n]*\})",  SwitchMode},
    {3,  Text,       R"(\\begin)",                                      EnterInLatex<BeginName>},
    {4,  BeginName,  R"([ \t\n]*\{[ \t\n]*verbatim[ \t\n]*\})",         OpenVerbatim},
    {5,  Verbatim,   R"(\\end[ \t\n]*\{[ \t\n]*verbatim[ \t\n]*\})",    Enter<Text>},
    {6,  Verbatim,   R"(.)",                                            CopyToken},  // also under -w
    {7,  BeginName,  R"([A-Za-z]+)",                                    OpenNamed},
    {8,  BeginName,  R"(\n)",                                           NewlineToken},
    {9,  BeginName,  R"(.)",                                            DropToken},
    {10, IgnoredEnv, R"(\\end)",                                        Enter<IgnoredEnd>},
    {11, IgnoredEnv, R"(\n)",                                           NewlineToken},
    {12, IgnoredEnv, R"(.)",                                            DropToken},
    {13, IgnoredEnd, R"([A-Za-z]+)",                                    CloseNamed},
    {14, IgnoredEnd, R"(\})",                                           Enter<IgnoredEnv>},
    {15, IgnoredEnd, R"(\n)",                                           NewlineToken},
    {16, IgnoredEnd, R"(.)",                                            DropToken},
};
// clang-format on
static_assert(WellFormed(kEnvironmentRules, RuleSet::kEnvironment));
static_assert(RowIs(kEnvironmentRules, kIgnoredEndRule, IgnoredEnv, R"(\\end)"));
static_assert(RowIs(kEnvironmentRules, kIgnoredByteRule, IgnoredEnv, R"(.)"));
static_assert(RowIs(kEnvironmentRules, kDocumentRule, Text,
                    R"(\\begin[ \t\n]*\{[ \t\n]*document[ \t\n]*\})"));

}  // namespace

std::span<const Rule> EnvironmentRules() { return kEnvironmentRules; }

}  // namespace texsift
