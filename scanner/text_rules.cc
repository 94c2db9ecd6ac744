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

// A word goes out whole; with -w each word gets a line of its own.
void WriteWord(Scanner& s) {
  s.EmitToken();
  if (s.fWord) s.yyoutput('\n');
}

// The letters of the accented-letter commands are written whatever the
// options say, without a newline.
void WriteTwoLetters(Scanner& s) {
  s.yyoutput(s.yytext[1]);
  s.yyoutput(s.yytext[2]);
}

void WriteOneLetter(Scanner& s) { s.yyoutput(s.yytext[1]); }

void EmitBlank(Scanner& s) { s.EmitBlank(); }

// clang-format off
constexpr Rule kTextRules[] = {
    {1,  Text,         R"(%[^\n]*)",                                  DropToken},
    {71, Text,         R"(\\(aa|AA|ae|AE|oe|OE|ss)[ \t]*[ \t\n}])",   WriteTwoLetters},
    {72, Text,         R"(\\[ijlLoO][ \t]*[ \t\n}])",                 WriteOneLetter},
    {73, Text,         R"(\\[A-Za-z@]+)",                             Enter<AfterCommand>},
    {74, Text,         R"(\\ )",                                      EmitBlank},  // a backslash and one blank
    {75, Text,         R"(\\.)",                                      SpaceToken},
    {76, AfterCommand, R"(\\[A-Za-z@]+)",                             SpaceToken},
    {77, AfterCommand, R"([0-9A-Za-z@]*[-'=`][^ \t\n{]*)",            SpaceToken},
    {78, AfterCommand, R"(\n)",                                       [](Scanner& s) { s.Begin(Text); s.EmitNewline(); }},
    {79, AfterCommand, R"([ \t]*\{*)",                                Enter<Text>},
    {80, AfterCommand, R"(.)",                                        [](Scanner& s) { s.yyless(0); s.Begin(Text); }},
    {81, Text,         R"([{}\\|])",                                  SpaceToken},
    {82, Text,         R"([!?]`)",                                    SpaceToken},
    {83, Text,         R"(~)",                                        EmitBlank},
    {84, Text,         R"([A-Za-z]+'*[A-Za-z]+)",                     {WriteWord, Effect::kWord}},
    {85, Text,         R"([0-9]+)",                                   CopyUnlessWord},
    {86, Text,         R"(.|\n)",                                     CopyUnlessWord},
};
// clang-format on
static_assert(ListsExactly(kTextRules, RuleSet::kText));

}  // namespace

std::span<const Rule> TextRules() { return kTextRules; }

}  // namespace texsift
