// Stretches of markup that are dropped whole, but for their newlines: the
// arguments of the citation, cross-reference, index, bibliography and
// page-layout commands, the text of \verb, and the header of a \def.
//
// The skip commands and \verb act in LaTeX mode only; \def acts in both. A
// rule's output happens whether or not it acts. SkipArgument ends at the
// first closing brace; SkipGroup counts braces in cOpenBrace, which is never
// reset, so a stray closing brace or an unclosed group carries into the next
// skip of the run, in whatever input.
#include "scanner/rule_table.h"

namespace texsift {
namespace {

// The count wraps like the machine's 32-bit arithmetic instead of
// overflowing; a closing brace that brings it back to 0 ends the skip.
constexpr Effect CountOpen{.count = Effect::Count::kOpen};
constexpr Effect CountClose{.to = Text, .count = Effect::Count::kClose};

// \verb: the character after the name delimits the text, which is read raw
// and dropped but for its newlines. The read stops at the end of the input
// too, which then ends at the next token request.
void SkipVerb(Scanner& s) {
  if (s.fLatex()) {
    const int delimiter = s.yyinput();
    if (delimiter != 0) {
      for (int c = s.yyinput(); c != delimiter && c != 0; c = s.yyinput()) {
        if (c == '\n') s.EmitReadNewline();
      }
    }
  }
  s.EmitSpace();
}

// \cite, \ref and \pageref keep their keys under -c.
template <StartCondition kSkip>
constexpr Effect SkipKeysInLatex{
    .write = Effect::Write::kSpace, .to = kSkip, .when = Effect::When::kLatexWithoutCite};

// \index leaves one blank, whatever -s says.
constexpr Effect SkipIndex{
    .write = Effect::Write::kBlank, .to = SkipGroup, .when = Effect::When::kLatex};

// clang-format off
constexpr Rule kSkipRules[] = {
    {17, Text,         R"(\\bibitem)",        EnterInLatex<SkipGroup>},
    {18, Text,         R"(\\bibliography)",   EnterInLatex<SkipArgument>},
    {19, Text,         R"(\\bibstyle)",       EnterInLatex<SkipArgument>},
    {20, Text,         R"(\\cite)",           SkipKeysInLatex<SkipGroup>},
    {21, Text,         R"(\\documentstyle)",  EnterInLatex<SkipArgument>},
    {22, Text,         R"(\\end)",            EnterInLatex<SkipArgument>},
    {23, Text,         R"(\\index)",          SkipIndex},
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
static_assert(WellFormed(kSkipRules, RuleSet::kSkip));
static_assert(RowIs(kSkipRules, kDefRule, Text, R"(\\def)"));

}  // namespace

std::span<const Rule> SkipRules() { return kSkipRules; }

}  // namespace texsift
