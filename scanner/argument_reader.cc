// The argument reader (arguments.h): the raw read of an argument, a piece
// of memory at a time, and the same reading over a span in place.
#include <algorithm>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "scanner/arguments.h"
#include "scanner/byte_scan.h"

namespace texsift {
namespace {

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

}  // namespace

bool ReadArgument(Scanner& s, Closing closing, std::string* text, std::string_view* in_place,
                  PartNotes* notes) {
  const bool optional = closing == Closing::kBracket;
  const bool head = closing == Closing::kHead;
  int depth = closing == Closing::kBrace ? 1 : 0;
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
    const bool matching =
        first && in_block && text != nullptr && !head && notes == nullptr && s.InKeptArgument();
    size_t i = 0;
    bool closed = false;
    const size_t size = ahead.size();
    if (matching) {
      // Known: it closes there, or runs to the end. Noted in a longer text
      // around this one, a closing past the end of this one says that none
      // comes before it.
      if (const unsigned char* noted = s.Closing(ahead.data(), optional); noted != nullptr) {
        i = std::min(static_cast<size_t>(noted - ahead.data()), size);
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
        if (ahead[i] == '\n') {
          if (notes != nullptr) {
            notes->Newline(s, i);
          } else if (text == nullptr) {
            s.EmitAheadNewline(i);
          }
        }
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
        if (notes != nullptr) {
          notes->Newline(s, i);
        } else if (text == nullptr) {
          s.EmitAheadNewline(i);
        }
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '%') {
        comment = true;
      } else if (c == '{') {
        if (head) {
          closed = true;
          break;
        }
        ++depth;
        if (matching) opened.push_back(s.OpenNote(ahead.data() + i + 1, false));
      } else if (c == '}') {
        if (matching && !opened.empty()) {
          s.CloseNote(opened.back(), ahead.data() + i);
          opened.pop_back();
        }
        if (--depth == 0 && closing == Closing::kBrace) {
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
    if (notes != nullptr && s.KeepsOrigins()) {
      NotePieces(s, notes->pieces, (text != nullptr ? text->size() : 0) + block.size(), i);
    }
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


void NotePieces(Scanner& s, TextPieces& pieces, size_t at, size_t n) {
  for (size_t k = 0; k < n; ++k) InputStream::AddPiece(pieces, at + k, s.AheadOrigin(k));
}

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


}  // namespace texsift
