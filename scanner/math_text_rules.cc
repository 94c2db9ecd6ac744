// Formulas kept as they stand or stood in by a word. The four notations
// take the rows of the run profile (profile.cc): kept, every token of a
// formula is copied, its delimiters too; stood in, the opening writes the
// word and the rest is dropped as ever, its newlines written. A math
// environment opens where \begin is directly followed by {NAME}, NAME one
// of the math environments (and a * after it): the rules read \begin and
// the name as ever, the blank of -s that \begin owes held back until the
// name tells, and then the body is read raw up to the first \end{NAME},
// which it includes, whatever stands between.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "scanner/rule_table.h"

namespace texsift {
namespace {

constexpr std::string_view kMathEnvironments[] = {
    "equation", "eqnarray", "align", "alignat", "flalign",
    "gather",   "multline", "displaymath", "math",
};

bool IsMathEnvironment(std::string_view name) {
  for (const std::string_view known : kMathEnvironments) {
    if (name == known) return true;
  }
  return false;
}

// The condition a notation's opening enters, and whether only in LaTeX mode.
struct Opened {
  int condition;
  bool latex_only;
};
Opened OpenedBy(int rule) {
  switch (rule) {
    case 41: return {ParenMath, true};
    case 45: return {BracketMath, true};
    case 49: return {DisplayMath, false};
    default: return {InlineMath, false};
  }
}

// The word in place of a formula: B after a lone a, so that the article
// still agrees, else X.
const char* Placeholder(const Scanner& s) { return s.EndsInLoneA() ? "B" : "X"; }

// The body of a math environment whose \begin{NAME} has been read, raw up to
// and with the first \end{NAME}, `matched` bytes of which were read last:
// kept, every byte written; stood in, only its newlines; under -w nothing.
// An input that ends first ends inside it, but for an expansion, after
// which the body goes on. With learned macros, a control word may be one
// whose body begins with \end{NAME}: that ends it.
void TakeBody(Scanner& s, const std::string& name, size_t matched = 0) {
  const std::string end = "\\end{" + name + "}";
  const bool words = s.fWord() != 0;
  const bool keep = s.math() == kMathKeep;
  const bool macros = s.MacrosOn() && s.macros().AnyEnding();
  for (;;) {
    const std::span<const unsigned char> ahead = s.RawAhead();
    if (ahead.empty()) {
      if (s.InExpansion()) {
        s.pending_math_body() = {name, matched};
        s.Begin(Text);
        return;
      }
      s.yyinput();  // the end
      s.ArgumentOpenAtEnd();
      s.Begin(Text);
      return;
    }
    size_t i = 0;
    while (i < ahead.size() && ahead[i] != 0 && matched < end.size()) {
      const char c = static_cast<char>(ahead[i]);
      if (macros && c == '\\') break;  // a control word, looked at below
      matched = c == end[matched] ? matched + 1 : (c == '\\' ? 1 : 0);
      ++i;
    }
    if (!words) {
      if (keep) {
        s.EmitAhead(ahead.data(), 0, i);
      } else {
        // Written for the formula, as its newlines are in the notations.
        for (size_t k = 0; k < i; ++k) {
          if (ahead[k] == '\n') s.EmitWrittenFor(s.KeepsOrigins() ? s.AheadOrigin(k) : Origin{}, "\n", 1);
        }
      }
    }
    const bool control_word = i < ahead.size() && ahead[i] == '\\' && matched < end.size();
    s.RawRead(i);
    if (matched == end.size()) {
      s.Begin(Text);
      return;
    }
    if (control_word) {
      // Its letters are read; a macro that ends the body writes, kept, its
      // own \end{NAME}, else they are the body's bytes.
      const Macro* macro = nullptr;
      {
        std::string letters;
        std::vector<Origin> at;
        if (s.KeepsOrigins()) at.push_back(s.AheadOrigin(0));
        s.RawRead(1);  // the backslash
        for (;;) {
          const std::span<const unsigned char> next = s.RawAhead();
          if (next.empty() || !IsNameLetter(next[0])) break;
          if (s.KeepsOrigins()) at.push_back(s.AheadOrigin(0));
          letters += static_cast<char>(next[0]);
          s.RawRead(1);
        }
        if (!letters.empty()) macro = EndingMacro(s, letters, name);
        if (macro != nullptr) {
          if (!words && keep) {
            const std::string written = macro->body.substr(0, end.size());
            if (s.KeepsOrigins() && !macro->body_pieces.empty()) {
              for (size_t k = 0; k < written.size(); ++k) {
                s.EmitCopiedFrom(InputStream::OriginIn(macro->body_pieces, k), written.data() + k, 1);
              }
            } else {
              s.EmitWrittenFor(at.empty() ? Origin{} : at.front(), written.data(), written.size());
            }
          }
          s.Begin(Text);
          return;
        }
        const std::string bytes = "\\" + letters;
        for (size_t k = 0; k < bytes.size(); ++k) {
          const char c = bytes[k];
          matched = c == end[matched] ? matched + 1 : (c == '\\' ? 1 : 0);
          if (!words && keep) s.EmitCopiedFrom(at.empty() ? Origin{} : at[k], &bytes[k], 1);
        }
      }
      continue;
    }
    if (i < ahead.size()) {  // a NUL byte, which ends the input
      s.yyinput();
      s.ArgumentOpenAtEnd();
      s.Begin(Text);
      return;
    }
  }
}

}  // namespace

void ResumeMathBody(Scanner& s) {
  Scanner::PendingMathBody pending = std::exchange(s.pending_math_body(), {});
  TakeBody(s, pending.name, pending.matched);
}

void KeepOpenInLatex(Scanner& s) {
  if (!s.fLatex()) {
    s.ActOwn();
    return;
  }
  s.EmitToken();
  s.Begin(OpenedBy(s.current_rule()).condition);
}

void PlaceholderOpen(Scanner& s) {
  const Opened opened = OpenedBy(s.current_rule());
  if (opened.latex_only && !s.fLatex()) {
    s.ActOwn();
    return;
  }
  s.EmitWritten(Placeholder(s), 1);
  s.Begin(opened.condition);
}

void MathBegin(Scanner& s) {
  Scanner::MathBeginning& m = s.math_beginning();
  if (!s.fLatex()) {  // a control word: no name is read
    m.stage = Scanner::MathBeginning::kNone;
    s.ActOwn();
    return;
  }
  m.stage = Scanner::MathBeginning::kBegin;
  m.owes_blank = s.fSpace() != 0 && s.fWord() == 0;
  if (s.KeepsOrigins()) m.at = s.TokenOrigin();
  s.Begin(BeginName);
}

void MathBeginByte(Scanner& s) {
  Scanner::MathBeginning& m = s.math_beginning();
  if (s.current_rule() == 9 && m.stage == Scanner::MathBeginning::kBegin && s.yyleng() == 1 &&
      s.yytext()[0] == '{') {
    m.stage = Scanner::MathBeginning::kBrace;
    if (s.KeepsOrigins()) m.brace_at = s.TokenOrigin();
    s.ActOwn();
    return;
  }
  m.stage = Scanner::MathBeginning::kNone;
  s.PayBlank();
  s.ActOwn();
}

void MathBeginName(Scanner& s) {
  Scanner::MathBeginning& m = s.math_beginning();
  const std::string_view name(s.yytext(), static_cast<size_t>(s.yyleng()));
  const bool may_open = m.stage == Scanner::MathBeginning::kBrace && IsMathEnvironment(name);
  m.stage = Scanner::MathBeginning::kNone;
  if (may_open) {
    std::string full(name);
    const Origin name_at = s.KeepsOrigins() ? s.TokenOrigin() : Origin{};
    std::span<const unsigned char> ahead = s.RawAhead();
    Origin star_at{};
    if (!ahead.empty() && ahead[0] == '*') {
      if (s.KeepsOrigins()) star_at = s.AheadOrigin(0);
      s.RawRead(1);
      full += '*';
      ahead = s.RawAhead();
    }
    if (!ahead.empty() && ahead[0] == '}') {
      const Origin close_at = s.KeepsOrigins() ? s.AheadOrigin(0) : Origin{};
      s.RawRead(1);
      m.owes_blank = false;  // a formula has no blank before it
      if (s.fWord() == 0) {
        if (s.math() == kMathKeep) {
          s.EmitCopiedFrom(m.at, "\\begin", 6);
          s.EmitCopiedFrom(m.brace_at, "{", 1);
          s.EmitCopiedFrom(name_at, name.data(), name.size());
          if (full.size() > name.size()) s.EmitCopiedFrom(star_at, "*", 1);
          s.EmitCopiedFrom(close_at, "}", 1);
        } else {
          s.EmitWrittenFor(m.at, Placeholder(s), 1);
        }
      }
      TakeBody(s, full);
      return;
    }
    // Not a formula: a '*' read is the first byte of what the name opens,
    // which drops it as it would have.
  }
  s.PayBlank();
  s.ActOwn();
}

}  // namespace texsift
