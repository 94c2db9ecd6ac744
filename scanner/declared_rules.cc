// Declared commands: a control word in Text whose name the run declared
// takes its arguments as its letters say, instead of AfterCommand.
//
// Its name is dropped with EmitSpace, as a skip command's is. Then each
// letter in turn: blanks, tabs and newlines are passed over (the newlines
// written); an optional argument is there when a '[' comes, and is passed
// over when none does; a braced one is there when a '{' comes, and when none
// does the declaration ends and what follows is ordinary text. An argument
// there is read raw to its closing delimiter: a backslash takes the byte
// after it with it, '%' starts a comment to the end of its line, braces are
// counted, and the argument ends at the first ']' outside braces (optional)
// or at the '}' that closes its '{' (braced). A dropped argument writes only
// its newlines; a kept one drops its delimiters with EmitSpace and its text
// is scanned by every rule as an input of its own, after which the next
// letter is taken.
#include <span>
#include <string>

#include "scanner/rule_table.h"

namespace texsift {
namespace {

bool IsSpace(int c) { return c == ' ' || c == '\t' || c == '\n'; }

// The bytes that end a stretch of an argument read in bulk: what the raw
// read looks at one at a time.
constexpr bool Special(unsigned char c) {
  return c == 0 || c == '\\' || c == '%' || c == '{' || c == '}' || c == ']' || c == '\n';
}
struct SpecialTable {
  bool special[256];
  constexpr SpecialTable() : special() {
    for (int c = 0; c < 256; ++c) special[c] = Special(static_cast<unsigned char>(c));
  }
};
constexpr SpecialTable kSpecial;

// Reads an argument whose opening delimiter has been read, up to and with
// its closing one; kept text goes to `text`, a dropped argument's newlines
// are written. False when the input ends first. Bytes that mean nothing to
// the read are taken in bulk, as raw reads would take them.
bool ReadArgument(Scanner& s, bool optional, std::string* text) {
  auto take = [&](int c) {
    if (text != nullptr) {
      text->push_back(static_cast<char>(c));
    } else if (c == '\n') {
      s.EmitNewline();
    }
  };
  // Passes over ordinary bytes, or (in a comment) all but a newline.
  auto ordinary = [&](bool comment) {
    for (;;) {
      const std::span<const unsigned char> ahead = s.RawAhead();
      size_t n = 0;
      if (comment) {
        while (n < ahead.size() && ahead[n] != '\n' && ahead[n] != 0) ++n;
      } else {
        while (n < ahead.size() && !kSpecial.special[ahead[n]]) ++n;
      }
      if (text != nullptr) text->append(reinterpret_cast<const char*>(ahead.data()), n);
      s.RawRead(n);
      if (n < ahead.size() || n == 0) return;
    }
  };
  int depth = optional ? 0 : 1;
  for (;;) {
    ordinary(false);
    int c = s.yyinput();
    switch (c) {
      case 0:
        return false;
      case '\\':
        take(c);
        c = s.yyinput();
        if (c == 0) return false;
        break;
      case '%':
        // A comment runs to the end of its line; the newline is the
        // argument's again.
        take(c);
        ordinary(true);
        c = s.yyinput();
        if (c == 0) return false;
        break;
      case '{':
        ++depth;
        break;
      case '}':
        if (!optional && --depth == 0) return true;
        if (optional && depth > 0) --depth;
        break;
      case ']':
        if (optional && depth == 0) return true;
        break;
      default:
        break;
    }
    take(c);
  }
}

// Takes the letters from `next` on. A kept argument leaves the rest to
// ResumeArguments, once its text has been scanned.
void TakeArguments(Scanner& s, const std::string& letters, size_t next) {
  for (size_t i = next; i < letters.size(); ++i) {
    const char letter = letters[i];
    const bool optional = letter == 'o' || letter == 'O';
    const bool keep = letter == 'P' || letter == 'O';
    int c = s.yyinput();
    while (IsSpace(c)) {
      if (c == '\n') s.EmitNewline();
      c = s.yyinput();
    }
    if (c == 0) return;  // the input ends: nothing is pending
    if (c != (optional ? '[' : '{')) {
      s.Unread(c);
      if (optional) continue;
      return;
    }
    if (!keep) {
      if (!ReadArgument(s, optional, nullptr)) {
        s.ArgumentOpenAtEnd();
        return;
      }
      continue;
    }
    s.EmitSpace();  // the opening delimiter
    std::string text;
    const bool closed = ReadArgument(s, optional, &text);
    s.KeepArgument(std::move(text), PendingArguments{&letters, i + 1, closed});
    return;
  }
}

}  // namespace

void ControlWord(Scanner& s) {
  const std::string* letters =
      s.commands()->Find(std::string_view(s.yytext() + 1, static_cast<size_t>(s.yyleng() - 1)));
  s.EmitSpace();
  if (letters == nullptr) {
    s.Begin(AfterCommand);
    return;
  }
  TakeArguments(s, *letters, 0);
}

// A kept argument whose delimiter never came ran to the end of the input:
// nothing is left to take.
void ResumeArguments(Scanner& s, const PendingArguments& then) {
  if (!then.closed) return;
  s.EmitSpace();  // the closing delimiter
  TakeArguments(s, *then.letters, then.next);
}

}  // namespace texsift
