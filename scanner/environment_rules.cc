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
#include <cstring>
#include <string>

#include "driver/config.h"
#include "scanner/rule_table.h"

namespace texsift {

// The name of the ignored environment entered last.
std::string sbCurrentEnv;

namespace {

// Is `name` on the ignore list? If so it becomes the recorded name.
int BeginEnv(const char* name) {
  for (int i = 0; i < csbEnvIgnore; ++i) {
    if (std::strcmp(rgsbEnvIgnore[static_cast<size_t>(i)], name) == 0) {
      sbCurrentEnv = name;
      return 1;
    }
  }
  return 0;
}

int EndEnv(const char* name) { return sbCurrentEnv == name ? 1 : 0; }

void SwitchMode() {
  fLatex = fForcetex ? 0 : 1;
  EmitSpace();
}

void OpenVerbatim() {
  Begin(BeginEnv("verbatim") ? IgnoredEnv : Verbatim);
  EmitSpace();
}

void OpenNamed() {
  Begin(BeginEnv(yytext) ? IgnoredEnv : SkipArgument);
  EmitSpace();
}

void CloseNamed() {
  if (EndEnv(yytext)) Begin(Text);
  EmitSpace();
}

constexpr Rule kEnvironmentRules[] = {
    {2, Text, R"(\\begin[ \t\n]*\{[ \t\n]*document[ \t\n]*\})", SwitchMode},
    {3, Text, R"(\\begin)", [] { if (fLatex) Begin(BeginName); EmitSpace(); }},
    {4, BeginName, R"([ \t\n]*\{[ \t\n]*verbatim[ \t\n]*\})", OpenVerbatim},
    {5, Verbatim, R"(\\end[ \t\n]*\{[ \t\n]*verbatim[ \t\n]*\})", [] { Begin(Text); EmitSpace(); }},
    {6, Verbatim, R"(.)", [] { yyoutput(yytext[0]); }},
    {7, BeginName, R"([A-Za-z]+)", OpenNamed},
    {8, BeginName, R"(\n)", EmitNewline},
    {9, BeginName, R"(.)", DropToken},
    {10, IgnoredEnv, R"(\\end)", [] { Begin(IgnoredEnd); EmitSpace(); }},
    {11, IgnoredEnv, R"(\n)", EmitNewline},
    {12, IgnoredEnv, R"(.)", DropToken},
    {13, IgnoredEnd, R"([A-Za-z]+)", CloseNamed},
    {14, IgnoredEnd, R"(\})", [] { Begin(IgnoredEnv); EmitSpace(); }},
    {15, IgnoredEnd, R"(\n)", EmitNewline},
    {16, IgnoredEnd, R"(.)", DropToken},
};
static_assert(Ascending(kEnvironmentRules));

}  // namespace

std::span<const Rule> EnvironmentRules() { return kEnvironmentRules; }

}  // namespace texsift
