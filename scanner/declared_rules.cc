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
// counted from 0, and the argument ends at the first ']' outside braces
// (optional: the count is 0 or below) or at the '}' that brings the count
// back to 0 (braced, its '{' counted). A dropped argument writes only
// its newlines; a kept one drops its delimiters with EmitSpace and its text
// is scanned by every rule as an input of its own, after which the next
// letter is taken.
#include <algorithm>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "scanner/arguments.h"
#include "scanner/rule_table.h"

namespace texsift {
namespace {


// Takes the letters from `next` on. A kept argument leaves the rest to
// ResumeArguments, once its text has been scanned.
void TakeArguments(Scanner& s, const std::string& letters, size_t next) {
  for (size_t i = next; i < letters.size(); ++i) {
    const char letter = letters[i];
    const bool optional = letter == 'o' || letter == 'O';
    const bool keep = letter == 'P' || letter == 'O';
    // The blanks before it are read; the byte after them is looked at, and
    // read only when it opens the argument.
    bool present = false;
    for (;;) {
      const std::span<const unsigned char> ahead = s.RawAhead();
      if (ahead.empty()) return;  // the input ends: nothing is pending
      size_t n = 0;
      while (n < ahead.size() && IsBlankOrNewline(ahead[n])) {
        if (ahead[n] == '\n') s.EmitAheadNewline(n);
        ++n;
      }
      if (n == ahead.size()) {
        s.RawRead(n);
        continue;
      }
      present = ahead[n] == (optional ? '[' : '{');
      s.RawRead(present ? n + 1 : n);
      break;
    }
    if (!present) {
      if (optional) continue;
      return;
    }
    if (!keep) {
      if (!ReadArgument(s, optional ? Closing::kBracket : Closing::kBrace, nullptr)) {
        s.ArgumentOpenAtEnd();
        return;
      }
      continue;
    }
    const Origin start = s.ArgumentStart();
    s.EmitSpace();  // the opening delimiter
    std::string text;
    std::string_view in_place;
    // Read from an expansion, its bytes come from several places.
    PartNotes pieces;
    const bool closed = ReadArgument(s, optional ? Closing::kBracket : Closing::kBrace, &text,
                                     &in_place, s.KeepsOrigins() && s.InPieces() ? &pieces : nullptr);
    const PendingArguments then{&letters, i + 1, closed};
    if (in_place.data() != nullptr) {
      s.KeepArgumentInPlace(in_place, then, start, std::move(pieces.pieces));
    } else {
      s.KeepArgument(std::move(text), then, start, std::move(pieces.pieces));
    }
    return;
  }
}

}  // namespace

const unsigned char* DroppedArgumentsEnd(const std::string& letters, const unsigned char* p,
                                         const unsigned char* end, size_t* newlines) {
  for (const char letter : letters) {
    if (letter == 'P' || letter == 'O') return nullptr;
    const bool optional = letter == 'o';
    while (p < end && IsBlankOrNewline(*p)) {
      if (*p == '\n') ++*newlines;
      ++p;
    }
    if (p == end) return nullptr;
    if (*p != (optional ? '[' : '{')) {
      if (optional) continue;
      return p;
    }
    p = DroppedArgumentEnd(optional, p + 1, end, newlines);
    if (p == nullptr) return nullptr;
  }
  return p;
}

void ControlWord(Scanner& s) {
  const std::string* letters =
      s.commands()->Find(std::string_view(s.yytext() + 1, static_cast<size_t>(s.yyleng() - 1)));
  if (letters == nullptr) {
    s.EmitSpace();
    s.Begin(AfterCommand);
    return;
  }
  TakeDeclared(s, *letters);
}

void TakeDeclared(Scanner& s, const std::string& letters) {
  s.EmitSpace();
  if (s.KeptArgumentsFull() && letters.find_first_of("PO") != std::string::npos) {
    if (s.WarnKeptArgumentsFull()) {
      s.host().Warning(WarningKind::kKeptArgumentLimit,
                       std::string_view(s.yytext(), static_cast<size_t>(s.yyleng())));
    }
    s.Begin(AfterCommand);
    return;
  }
  TakeArguments(s, letters, 0);
}

// A kept argument whose delimiter never came ran to the end of the input:
// nothing is left to take.
void ResumeArguments(Scanner& s, const PendingArguments& then) {
  if (!then.closed) return;
  s.EmitSpace();  // the closing delimiter
  TakeArguments(s, *then.letters, then.next);
}

}  // namespace texsift
