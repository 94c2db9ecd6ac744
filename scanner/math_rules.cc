// Stretches that are dropped whole: math in its four notations, the header
// of a \def, the text of \verb, and the arguments of the skip commands.
// Inside a dropped stretch only the newlines are written.
//
// The skip commands, \verb, \( and \[ act in LaTeX mode only; $, $$ and \def
// act in both. A rule's output happens whether or not it acts. SkipArgument
// ends at the first closing brace; SkipGroup counts braces in cOpenBrace,
// which is never reset, so a stray closing brace or an unclosed group
// carries into the next skip of the run, in whatever input.
#include <cstdint>

#include "scanner/rule_table.h"

namespace texsift {

int32_t cOpenBrace = 0;

namespace {

// The count wraps like the machine's 32-bit arithmetic instead of
// overflowing.
void CountOpen() {
  cOpenBrace = static_cast<int32_t>(static_cast<uint32_t>(cOpenBrace) + 1u);
}

void CountClose() {
  cOpenBrace = static_cast<int32_t>(static_cast<uint32_t>(cOpenBrace) - 1u);
  if (cOpenBrace == 0) Begin(Text);
}

// \verb: the character after the name delimits the text, which is read raw
// and dropped but for its newlines. The read stops at the end of the input
// too, which then ends at the next token request.
void SkipVerb() {
  if (fLatex) {
    const int delimiter = yyinput();
    if (delimiter != 0) {
      for (int c = yyinput(); c != delimiter && c != 0; c = yyinput()) {
        if (c == '\n') EmitNewline();
      }
    }
  }
  EmitSpace();
}

template <StartCondition kSkip>
void SkipInLatex() {
  if (fLatex) Begin(kSkip);
  EmitSpace();
}

// \cite, \ref and \pageref keep their keys under -c.
template <StartCondition kSkip>
void SkipKeysInLatex() {
  if (fLatex && !fCite) Begin(kSkip);
  EmitSpace();
}

void BackToText() { Begin(Text); }
constexpr Rule kMathRules[] = {
    {17, Text, R"(\\bibitem)", SkipInLatex<SkipGroup>},
    {18, Text, R"(\\bibliography)", SkipInLatex<SkipArgument>},
    {19, Text, R"(\\bibstyle)", SkipInLatex<SkipArgument>},
    {20, Text, R"(\\cite)", SkipKeysInLatex<SkipGroup>},
    {21, Text, R"(\\documentstyle)", SkipInLatex<SkipArgument>},
    {22, Text, R"(\\end)", SkipInLatex<SkipArgument>},
    {23, Text, R"(\\index)", [] { if (fLatex) Begin(SkipGroup); EmitBlank(); }},
    {24, Text, R"(\\label)", SkipInLatex<SkipArgument>},
    {25, Text, R"(\\pageref)", SkipKeysInLatex<SkipArgument>},
    {26, Text, R"(\\pagestyle)", SkipInLatex<SkipArgument>},
    {27, Text, R"(\\ref)", SkipKeysInLatex<SkipArgument>},
    {28, Text, R"(\\setcounter)", SkipInLatex<SkipArgument>},
    {29, Text, R"(\\verb)", SkipVerb},
    {30, SkipArgument, R"(\})", BackToText},
    {31, SkipArgument, R"(\n)", EmitNewline},
    {32, SkipArgument, R"(.)", DropToken},
    {33, SkipGroup, R"(\{)", CountOpen},
    {34, SkipGroup, R"(\})", CountClose},
    {35, SkipGroup, R"(\n)", EmitNewline},
    {36, SkipGroup, R"(.)", DropToken},
    {37, Text, R"(\\def)", [] { Begin(DefHead); EmitSpace(); }},
    {38, DefHead, R"(\{)", BackToText},
    {39, DefHead, R"(\n)", EmitNewline},
    {40, DefHead, R"(.)", DropToken},
    {41, Text, R"(\\\()", SkipInLatex<ParenMath>},
    {42, ParenMath, R"(\\\))", BackToText},
    {43, ParenMath, R"(\n)", EmitNewline},
    {44, ParenMath, R"(.)", DropToken},
    {45, Text, R"(\\\[)", SkipInLatex<BracketMath>},
    {46, BracketMath, R"(\\\])", BackToText},
    {47, BracketMath, R"(\n)", EmitNewline},
    {48, BracketMath, R"(.)", DropToken},
    {49, Text, R"(\$\$)", [] { Begin(DisplayMath); EmitSpace(); }},
    {50, DisplayMath, R"(\$\$)", BackToText},
    {51, DisplayMath, R"(\n)", EmitNewline},
    {52, DisplayMath, R"(.)", DropToken},
    {53, Text, R"(\$)", [] { Begin(InlineMath); EmitSpace(); }},
    {54, InlineMath, R"(\$)", BackToText},
    {55, InlineMath, R"(\n)", EmitNewline},
    {56, InlineMath, R"(\\\$)", DropToken},
    {57, InlineMath, R"(.)", DropToken},
};
static_assert(Ascending(kMathRules));

}  // namespace

std::span<const Rule> MathRules() { return kMathRules; }

}  // namespace texsift
