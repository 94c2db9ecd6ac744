// Under lint: what the rules cannot read as the author meant. A token that
// opens a construct notes where it stands before it does as its rule says,
// so that a construct still open at the end can be placed; an inline
// formula reports a blank line inside it, where TeX would have ended it,
// once, at the formula's opening.
#include "scanner/rule_table.h"

namespace texsift {

void NoteOpening(Scanner& s) {
  Scanner::Opening& opening = s.opening();
  opening.noted = true;
  opening.located = s.KeepsOrigins();
  if (opening.located) opening.at = s.TokenOrigin();
  opening.blank_line = false;
  opening.warned = false;
  s.ActBelow();
}

void FormulaNewline(Scanner& s) {
  s.ActBelow();
  Scanner::Opening& opening = s.opening();
  if (opening.blank_line && !opening.warned) {
    opening.warned = true;
    s.host().Notice(NoticeKind::kFormulaOverBlankLine, "inline formula runs over a blank line",
                    opening.located ? &opening.at : nullptr);
  }
  opening.blank_line = true;
}

void FormulaByte(Scanner& s) {
  const char c = s.yytext()[0];
  if (s.yyleng() != 1 || (c != ' ' && c != '\t')) s.opening().blank_line = false;
  s.ActBelow();
}

}  // namespace texsift
