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

#include "scanner/byte_scan.h"
#include "scanner/rule_table.h"

namespace texsift {
namespace {

bool IsSpace(int c) { return c == ' ' || c == '\t' || c == '\n'; }

// The bytes the raw read of an argument looks at; the others it passes over.
// One that notes where the arguments inside its text close looks at '[' too.
struct SpecialTable {
  bool special[256];
  constexpr explicit SpecialTable(bool brackets) : special() {
    for (const char c : {'\0', '\\', '%', '{', '}', ']', '\n'}) special[static_cast<unsigned char>(c)] = true;
    special[static_cast<unsigned char>('[')] = brackets;
  }
};
constexpr SpecialTable kSpecial(false);
constexpr SpecialTable kSpecialNoting(true);
// The same bytes, looked for sixteen at a time.
const StopSet kSpecialStops =
    StopSet::Of([](unsigned char c) { return kSpecial.special[c]; });
const StopSet kSpecialNotingStops =
    StopSet::Of([](unsigned char c) { return kSpecialNoting.special[c]; });

// The first byte at or after `p` that the raw read looks at, or end.
template <bool kNoting = false>
const unsigned char* NextSpecial(const unsigned char* p, const unsigned char* end) {
  const SpecialTable& table = kNoting ? kSpecialNoting : kSpecial;
  p = (kNoting ? kSpecialNotingStops : kSpecialStops).Find(p, end);
  while (p < end && !table.special[*p]) ++p;
  return p;
}

// Reads an argument whose opening delimiter has been read, up to and with
// its closing one; kept text goes to `text`, a dropped argument's newlines
// are written. False when the input ends first. The bytes are read as raw
// reads would read them, a piece of memory at a time; a NUL byte is read
// alone, and ends the input.
bool ReadArgument(Scanner& s, bool optional, std::string* text,
                  std::string_view* in_place = nullptr) {
  int depth = optional ? 0 : 1;
  bool escaped = false;  // the byte after a backslash
  bool comment = false;  // the rest of a line after '%'
  // Kept text read in place: the input's block, where the text begins.
  std::span<const unsigned char> block;
  // Inside a kept argument, where each argument that may open in the text
  // read would close is noted as its opening delimiter is passed, so that a
  // kept one inside need not be read again: after a '{', the '}' that
  // matches it; after a '[', the first ']' at the brace count it opened at
  // or below. The bytes after the delimiter read as they do here, since a
  // delimiter lies outside comments and escapes. What is still open when
  // the text ends runs to its end.
  std::vector<size_t> opened;                   // notes, by Scanner::OpenNote
  std::map<int, std::vector<size_t>> bracketed;  // by their count
  for (bool first = true;; first = false) {
    bool in_block = false;
    const std::span<const unsigned char> ahead = s.RawAhead(first ? &in_block : nullptr);
    if (ahead.empty()) {
      if (!block.empty()) *in_place = std::string_view(reinterpret_cast<const char*>(block.data()),
                                                        block.size());
      return s.yyinput() != 0;  // the end: 0
    }
    if (!block.empty()) {  // more than one piece: the text is copied
      text->append(reinterpret_cast<const char*>(block.data()), block.size());
      block = {};
    }
    const bool matching = first && in_block && text != nullptr && s.InKeptArgument();
    size_t i = 0;
    bool closed = false;
    const size_t size = ahead.size();
    if (matching) {
      // Known: it closes there, or runs to the end. Noted in a longer text
      // around this one, a closing past the end of this one says that none
      // comes before it.
      if (const unsigned char* closing = s.Closing(ahead.data(), optional); closing != nullptr) {
        i = std::min(static_cast<size_t>(closing - ahead.data()), size);
        if (i == size) {
          *in_place = std::string_view(reinterpret_cast<const char*>(ahead.data()), size);
          s.RawRead(size);
          return s.yyinput() != 0;  // the end: 0
        }
        closed = true;
      }
    }
    for (; !closed && i < size; ++i) {
      if (escaped) {
        escaped = false;
        if (ahead[i] == 0) break;
        if (ahead[i] == '\n' && text == nullptr) s.EmitAheadNewline(i);
        continue;
      }
      if (comment) {
        while (i < size && ahead[i] != '\n' && ahead[i] != 0) ++i;
      } else {
        const unsigned char* const next =
            matching ? NextSpecial<true>(ahead.data() + i, ahead.data() + size)
                     : NextSpecial(ahead.data() + i, ahead.data() + size);
        i = static_cast<size_t>(next - ahead.data());
      }
      if (i == size) break;
      const unsigned char c = ahead[i];
      if (c == 0) break;
      if (c == '\n') {
        comment = false;
        if (text == nullptr) s.EmitAheadNewline(i);
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '%') {
        comment = true;
      } else if (c == '{') {
        ++depth;
        if (matching) opened.push_back(s.OpenNote(ahead.data() + i + 1, false));
      } else if (c == '}') {
        if (matching && !opened.empty()) {
          s.CloseNote(opened.back(), ahead.data() + i);
          opened.pop_back();
        }
        if (--depth == 0 && !optional) {
          closed = true;
          break;
        }
      } else if (c == ']') {
        if (optional && depth <= 0) {  // outside braces
          closed = true;
          break;
        }
        if (matching) {
          for (auto at = bracketed.lower_bound(depth); at != bracketed.end();) {
            for (const size_t open : at->second) s.CloseNote(open, ahead.data() + i);
            at = bracketed.erase(at);
          }
        }
      } else {  // '[', looked at only when noting
        bracketed[depth].push_back(s.OpenNote(ahead.data() + i + 1, true));
      }
    }
    if (matching && (closed || i == size)) {  // the end of the text read
      for (const size_t open : opened) s.CloseNote(open, ahead.data() + i);
      for (const auto& [count, opens] : bracketed) {
        for (const size_t open : opens) s.CloseNote(open, ahead.data() + i);
      }
    }
    if (matching) s.EndNotes();
    // Kept text that lies whole in the input's block is read there: one
    // that closes in it, or that runs to the end of an input whose block is
    // its last (a kept argument's memory, a buffer), never filled again.
    // Else the next block may take the place of this one: it is copied.
    if (in_place != nullptr && in_block && (closed || i < size)) {
      *in_place = std::string_view(reinterpret_cast<const char*>(ahead.data()), i);
    } else if (in_place != nullptr && in_block && s.InLastBlock()) {
      block = ahead.first(i);
      s.RawRead(i);
      continue;
    } else if (text != nullptr) {
      text->append(reinterpret_cast<const char*>(ahead.data()), i);
    }
    if (closed) {
      s.RawRead(i + 1);
      return true;
    }
    s.RawRead(i);
    if (i < size) {
      s.yyinput();  // a NUL byte, which ends the input
      return false;
    }
  }
}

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
      while (n < ahead.size() && IsSpace(ahead[n])) {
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
      if (!ReadArgument(s, optional, nullptr)) {
        s.ArgumentOpenAtEnd();
        return;
      }
      continue;
    }
    const Origin start = s.ArgumentStart();
    s.EmitSpace();  // the opening delimiter
    std::string text;
    std::string_view in_place;
    const bool closed = ReadArgument(s, optional, &text, &in_place);
    const PendingArguments then{&letters, i + 1, closed};
    if (in_place.data() != nullptr) {
      s.KeepArgumentInPlace(in_place, then, start);
    } else {
      s.KeepArgument(std::move(text), then, start);
    }
    return;
  }
}

// Where a dropped argument whose opening delimiter lies before `p` ends,
// read as ReadArgument reads it: past its closing delimiter, its newlines
// counted. None when [p, end) does not tell (it ends first, or a NUL byte
// comes).
const unsigned char* DroppedArgumentEnd(bool optional, const unsigned char* p,
                                        const unsigned char* end, size_t* newlines) {
  int depth = optional ? 0 : 1;
  for (;;) {
    p = NextSpecial(p, end);
    if (p == end) return nullptr;
    switch (*p++) {
      case '\\':
        if (p == end || *p == 0) return nullptr;
        if (*p++ == '\n') ++*newlines;
        break;
      case '%':
        while (p < end && *p != '\n' && *p != 0) ++p;
        if (p == end || *p == 0) return nullptr;
        ++p;
        ++*newlines;
        break;
      case '\n':
        ++*newlines;
        break;
      case '{':
        ++depth;
        break;
      case '}':
        if (--depth == 0 && !optional) return p;
        break;
      case ']':
        if (optional && depth <= 0) return p;
        break;
      default:  // a NUL byte
        return nullptr;
    }
  }
}

}  // namespace

const unsigned char* DroppedArgumentsEnd(const std::string& letters, const unsigned char* p,
                                         const unsigned char* end, size_t* newlines) {
  for (const char letter : letters) {
    if (letter == 'P' || letter == 'O') return nullptr;
    const bool optional = letter == 'o';
    while (p < end && IsSpace(*p)) {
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
