// Math in its four notations: $...$, $$...$$, and in LaTeX mode \(...\) and
// \[...\]. Inside, only the newlines are written. The notations do not nest
// and know nothing of each other or of comments; in inline math `\$` is
// dropped without closing it.
#include "scanner/rule_table.h"

namespace texsift {
namespace {

// clang-format off
constexpr Rule kMathRules[] = {
    {41, Text,        R"(\\\()",  EnterInLatex<ParenMath>},
    {42, ParenMath,   R"(\\\))",  BackToText},
    {43, ParenMath,   R"(\n)",    NewlineToken},
    {44, ParenMath,   R"(.)",     DropToken},
    {45, Text,        R"(\\\[)",  EnterInLatex<BracketMath>},
    {46, BracketMath, R"(\\\])",  BackToText},
    {47, BracketMath, R"(\n)",    NewlineToken},
    {48, BracketMath, R"(.)",     DropToken},
    {49, Text,        R"(\$\$)",  Enter<DisplayMath>},
    {50, DisplayMath, R"(\$\$)",  BackToText},
    {51, DisplayMath, R"(\n)",    NewlineToken},
    {52, DisplayMath, R"(.)",     DropToken},
    {53, Text,        R"(\$)",    Enter<InlineMath>},
    {54, InlineMath,  R"(\$)",    BackToText},
    {55, InlineMath,  R"(\n)",    NewlineToken},
    {56, InlineMath,  R"(\\\$)",  DropToken},
    {57, InlineMath,  R"(.)",     DropToken},
};
// clang-format on
static_assert(WellFormed(kMathRules, RuleSet::kMath));

}  // namespace

std::span<const Rule> MathRules() { return kMathRules; }

}  // namespace texsift
