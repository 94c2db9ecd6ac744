#include "spell/words.h"

#include <cstddef>

namespace texsift::spell {
namespace {

enum class Kind { kLetter, kDigit, kApostrophe, kOther };

struct Char {
  Kind kind;
  std::size_t size;  // its bytes
};

// A code point above ASCII is a letter unless it is Latin-1's punctuation and
// signs, or one of the blocks of punctuation, arrows and symbols.
bool IsLetter(char32_t c) {
  if (c < 0xC0) return c == 0xAA || c == 0xB5 || c == 0xBA;
  if (c == 0xD7 || c == 0xF7) return false;
  if (c >= 0x2000 && c <= 0x2BFF) return false;  // punctuation, signs, arrows, math, shapes
  if (c >= 0x2E00 && c <= 0x2E7F) return false;
  if (c >= 0x3000 && c <= 0x303F) return false;
  if (c >= 0xFE30 && c <= 0xFE6F) return false;
  if (c >= 0xFF00 && c <= 0xFF20) return false;
  if (c >= 0xFFF0 && c <= 0xFFFF) return false;
  return true;
}

}  // namespace

std::size_t Utf8Sequence(std::string_view text, std::size_t at, char32_t* code) {
  const auto b = static_cast<unsigned char>(text[at]);
  std::size_t size;
  char32_t c;
  if (b < 0x80) {
    *code = b;
    return 1;
  }
  if (b >= 0xC2 && b <= 0xDF) {
    size = 2, c = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    size = 3, c = b & 0x0F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    size = 4, c = b & 0x07;
  } else {
    return 0;
  }
  if (at + size > text.size()) return 0;
  for (std::size_t k = 1; k < size; ++k) {
    const auto next = static_cast<unsigned char>(text[at + k]);
    if ((next & 0xC0) != 0x80) return 0;
    c = (c << 6) | (next & 0x3F);
  }
  if ((size == 3 && c < 0x800) || (size == 4 && (c < 0x10000 || c > 0x10FFFF)) ||
      (c >= 0xD800 && c <= 0xDFFF)) {
    return 0;
  }
  *code = c;
  return size;
}

namespace {

// The character at `at`: a byte that does not begin a well-formed UTF-8
// sequence is a character of its own, of no kind.
Char At(std::string_view text, std::size_t at) {
  const auto b = static_cast<unsigned char>(text[at]);
  if (b < 0x80) {
    if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z')) return {Kind::kLetter, 1};
    if (b >= '0' && b <= '9') return {Kind::kDigit, 1};
    if (b == '\'') return {Kind::kApostrophe, 1};
    return {Kind::kOther, 1};
  }
  char32_t c;
  const std::size_t size = Utf8Sequence(text, at, &c);
  if (size == 0) return {Kind::kOther, 1};
  if (c == 0x2019) return {Kind::kApostrophe, size};
  return {IsLetter(c) ? Kind::kLetter : Kind::kOther, size};
}

bool IsGlue(char c) {
  return c == ':' || c == '_' || c == '/' || c == '@' || c == '=' || c == '.' || c == '#';
}

// A letter, a digit or a byte of a character past ASCII.
bool IsWordByte(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b >= 0x80 || (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Whether the stretch between blanks from `begin` on joins word bytes by glue
// (`thm:zorn`, `sec:bool-nat,sec:two`, `is_contr`, `www.example.org`,
// `http://x`): a key, a name or an address, not prose. Sets `end` to the
// stretch's end.
bool GluedStretch(std::string_view text, std::size_t begin, std::size_t& end) {
  bool glued = false;
  std::size_t at = begin;
  for (; at < text.size() && !IsBlank(text[at]); ++at) {
    if (!glued && IsGlue(text[at]) && at > begin && IsWordByte(text[at - 1])) {
      std::size_t after = at;
      while (after < text.size() && IsGlue(text[after])) ++after;
      glued = after < text.size() && IsWordByte(text[after]);
    }
  }
  end = at;
  return glued;
}

}  // namespace

void ForEachWord(std::string_view text, const CutBetween& cut,
                 const std::function<void(const Word&)>& take) {
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::size_t begin = kNone;  // of the run being read
  std::size_t end = 0;        // past its last letter or digit
  std::size_t last = 0;       // past its last character
  std::size_t previous = 0;   // where its last character begins
  bool digit = false;
  int letters = 0;
  // The stretch between blanks the words are in, and whether it is glued.
  std::size_t stretch_begin = 0;
  std::size_t stretch_end = 0;
  bool glued = false;
  const auto close = [&] {
    if (begin != kNone && begin >= stretch_end) {
      stretch_begin = begin;
      while (stretch_begin > stretch_end && !IsBlank(text[stretch_begin - 1])) --stretch_begin;
      glued = GluedStretch(text, stretch_begin, stretch_end);
    }
    if (begin != kNone && !digit && letters >= 2 && !glued) {
      take(Word{begin, text.substr(begin, end - begin)});
    }
    begin = kNone;
  };
  for (std::size_t at = 0; at < text.size();) {
    const Char c = At(text, at);
    if (c.kind == Kind::kLetter || c.kind == Kind::kDigit) {
      if (begin != kNone && last != at) close();  // an apostrophe that was not inside
      if (begin != kNone && cut && cut(previous, at)) close();
      if (begin == kNone) begin = at, digit = false, letters = 0;
      if (c.kind == Kind::kDigit) {
        digit = true;
      } else {
        ++letters;
      }
      end = last = at + c.size;
      previous = at;
    } else if (c.kind == Kind::kApostrophe && begin != kNone && last == at && end == at &&
               at + c.size < text.size() && At(text, at + c.size).kind == Kind::kLetter) {
      last = at + c.size;  // inside the word, if a letter follows
      previous = at;
    } else {
      close();
    }
    at += c.size;
  }
  close();
}

}  // namespace texsift::spell
