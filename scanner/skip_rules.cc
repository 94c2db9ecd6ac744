// Stretches of markup that are dropped whole, but for their newlines: the
// arguments of the citation, cross-reference, index, bibliography and
// page-layout commands, the text of \verb, and the header of a \def.
//
// The skip commands and \verb act in LaTeX mode only; \def acts in both. A
// rule's output happens whether or not it acts. SkipArgument ends at the
// first closing brace; SkipGroup counts braces in cOpenBrace, which is never
// reset, so a stray closing brace or an unclosed group carries into the next
// skip of the run, in whatever input.
#include <cstdint>

#include "scanner/rule_table.h"

namespace texsift {
namespace {

// The count wraps like the machine's 32-bit arithmetic instead of
// overflowing.
void CountOpen(Scanner& s) {
  s.cOpenBrace = static_cast<int32_t>(static_cast<uint32_t>(s.cOpenBrace) + 1u);
}

void CountClose(Scanner& s) {
  s.cOpenBrace = static_cast<int32_t>(static_cast<uint32_t>(s.cOpenBrace) - 1u);
  if (s.cOpenBrace == 0) s.Begin(Text);
}

// \verb: the character after the name delimits the text, which is read raw
// and dropped but for its newlines. The read stops at the end of the input
// too, which then ends at the next token request.
void SkipVerb(Scanner& s) {
  if (s.fLatex) {
    const int delimiter = s.yyinput();
    if (delimiter != 0) {
      for (int c = s.yyinput(); c != delimiter && c != 0; c = s.yyinput()) {
        if (c == '\n') s.EmitNewline();
      }
    }
  }
  s.EmitSpace();
}

// \cite, \ref and \pageref keep their keys under -c.
template <StartCondition kSkip>
void SkipKeysInLatex(Scanner& s) {
  if (s.fLatex && !s.fCite) s.Begin(kSkip);
  s.EmitSpace();
}


// clang-format off
constexpr Rule kSkipRules[] = {
    {17, Text,         R"(\\bibitem)",        EnterInLatex<SkipGroup>},
    {18, Text,         R"(\\bibliography)",   EnterInLatex<SkipArgument>},
    {19, Text,         R"(\\bibstyle)",       EnterInLatex<SkipArgument>},
    {20, Text,         R"(\\cite)",           SkipKeysInLatex<SkipGroup>},
    {21, Text,         R"(\\documentstyle)",  EnterInLatex<SkipArgument>},
    {22, Text,         R"(\\end)",            EnterInLatex<SkipArgument>},
    {23, Text,         R"(\\index)",          [](Scanner& s) { if (s.fLatex) s.Begin(SkipGroup); s.EmitBlank(); }},
    {24, Text,         R"(\\label)",          EnterInLatex<SkipArgument>},
    {25, Text,         R"(\\pageref)",        SkipKeysInLatex<SkipArgument>},
    {26, Text,         R"(\\pagestyle)",      EnterInLatex<SkipArgument>},
    {27, Text,         R"(\\ref)",            SkipKeysInLatex<SkipArgument>},
    {28, Text,         R"(\\setcounter)",     EnterInLatex<SkipArgument>},
    {29, Text,         R"(\\verb)",           SkipVerb},
    {30, SkipArgument, R"(\})",               BackToText},
    {31, SkipArgument, R"(\n)",               NewlineToken},
    {32, SkipArgument, R"(.)",                DropToken},
    {33, SkipGroup,    R"(\{)",               CountOpen},
    {34, SkipGroup,    R"(\})",               CountClose},
    {35, SkipGroup,    R"(\n)",               NewlineToken},
    {36, SkipGroup,    R"(.)",                DropToken},
    {37, Text,         R"(\\def)",            Enter<DefHead>},
    {38, DefHead,      R"(\{)",               BackToText},
    {39, DefHead,      R"(\n)",               NewlineToken},
    {40, DefHead,      R"(.)",                DropToken},
};
// clang-format on
static_assert(ListsExactly(kSkipRules, RuleSet::kSkip));

}  // namespace

std::span<const Rule> SkipRules() { return kSkipRules; }

}  // namespace texsift
