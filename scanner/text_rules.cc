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
void WriteWord() {
  EmitToken();
  if (fWord) yyoutput('\n');
}

// Numbers and other characters are dropped by -w.
void WriteUnlessWord() {
  if (!fWord) EmitToken();
}

// The letters of the accented-letter commands are written whatever the
// options say, without a newline.
void WriteTwoLetters() {
  yyoutput(yytext[1]);
  yyoutput(yytext[2]);
}

void WriteOneLetter() { yyoutput(yytext[1]); }

constexpr Rule kTextRules[] = {
    {1, Text, R"(%[^\n]*)", DropToken},
    {71, Text, R"(\\(aa|AA|ae|AE|oe|OE|ss)[ \t]*[ \t\n}])", WriteTwoLetters},
    {72, Text, R"(\\[ijlLoO][ \t]*[ \t\n}])", WriteOneLetter},
    {73, Text, R"(\\[A-Za-z@]+)", [] { Begin(AfterCommand); EmitSpace(); }},
    {74, Text, R"(\\ )", EmitBlank},  // a backslash and one blank
    {75, Text, R"(\\.)", EmitSpace},
    {76, AfterCommand, R"(\\[A-Za-z@]+)", EmitSpace},
    {77, AfterCommand, R"([0-9A-Za-z@]*[-'=`][^ \t\n{]*)", EmitSpace},
    {78, AfterCommand, R"(\n)", [] { Begin(Text); EmitNewline(); }},
    {79, AfterCommand, R"([ \t]*\{*)", [] { Begin(Text); EmitSpace(); }},
    {80, AfterCommand, R"(.)", [] { yyless(0); Begin(Text); }},
    {81, Text, R"([{}\\|])", EmitSpace},
    {82, Text, R"([!?]`)", EmitSpace},
    {83, Text, R"(~)", EmitBlank},
    {84, Text, R"([A-Za-z]+'*[A-Za-z]+)", WriteWord},
    {85, Text, R"([0-9]+)", WriteUnlessWord},
    {86, Text, R"(.|\n)", WriteUnlessWord},
};
static_assert(Ascending(kTextRules));

}  // namespace

std::span<const Rule> TextRules() { return kTextRules; }

}  // namespace texsift
