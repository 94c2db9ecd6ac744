// Ordinary text: comments, control words and symbols, what follows a control
// word, and the words, numbers, punctuation and white space that reach the
// output.
//
// After a control word the scanner is in AfterCommand, which swallows the
// blanks and opening braces that follow it and any parameter text glued to
// it (`\hskip-3pt`, `\parindent=0pt`, `\TeX's`); anything else is given back
// and scanned again in Text. AfterCommand has no keyword rules, so a keyword
// directly after a control word (`\noindent\cite`) is a plain control word.
#include "scanner/rule_table.h"

namespace texsift {
namespace {

// The letters of the accented-letter commands are written whatever the
// options say, without a newline.
constexpr Effect WriteLetters(uint8_t count) {
  return Effect{.write = Effect::Write::kLetters, .letters = count};
}

// clang-format off
constexpr Rule kTextRules[] = {
    {1,  Text,         R"(%[^\n]*)",                                  DropToken},
    {71, Text,         R"(\\(aa|AA|ae|AE|oe|OE|ss)[ \t]*[ \t\n}])",   WriteLetters(2)},
    {72, Text,         R"(\\[ijlLoO][ \t]*[ \t\n}])",                 WriteLetters(1)},
    {73, Text,         R"(\\[A-Za-z@]+)",                             Enter<AfterCommand>},
    {74, Text,         R"(\\ )",                                      BlankToken},  // a backslash and one blank
    {75, Text,         R"(\\.)",                                      SpaceToken},
    {76, AfterCommand, R"(\\[A-Za-z@]+)",                             SpaceToken},
    {77, AfterCommand, R"([0-9A-Za-z@]*[-'=`][^ \t\n{]*)",            SpaceToken},
    {78, AfterCommand, R"(\n)",                                       Effect{.write = Effect::Write::kNewline, .to = Text}},
    {79, AfterCommand, R"([ \t]*\{*)",                                Enter<Text>},
    {80, AfterCommand, R"(.)",                                        Effect{.to = Text, .give_back = true}},  // scanned again
    {81, Text,         R"([{}\\|])",                                  SpaceToken},
    {82, Text,         R"([!?]`)",                                    SpaceToken},
    {83, Text,         R"(~)",                                        BlankToken},
    {84, Text,         R"([A-Za-z]+'*[A-Za-z]+)",                     WriteWord},
    {85, Text,         R"([0-9]+)",                                   CopyUnlessWord},
    {86, Text,         R"(.|\n)",                                     CopyUnlessWord},
};
// clang-format on
static_assert(WellFormed(kTextRules, RuleSet::kText));
static_assert(RowIs(kTextRules, kLetterCommands2Rule, Text, R"(\\(aa|AA|ae|AE|oe|OE|ss)[ \t]*[ \t\n}])"));
static_assert(RowIs(kTextRules, kLetterCommands1Rule, Text, R"(\\[ijlLoO][ \t]*[ \t\n}])"));
static_assert(RowIs(kTextRules, kControlWordRule, Text, R"(\\[A-Za-z@]+)"));
static_assert(RowIs(kTextRules, kControlSymbolRule, Text, R"(\\.)"));
static_assert(RowIs(kTextRules, kAfterCommandWordRule, AfterCommand, R"(\\[A-Za-z@]+)"));

}  // namespace

std::span<const Rule> TextRules() { return kTextRules; }

}  // namespace texsift
