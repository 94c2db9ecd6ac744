// The words of a text, as the spell checker takes them: runs of letters
// (ASCII letters and the letters of UTF-8), with an apostrophe (' or U+2019)
// inside a word kept as part of it. A run that touches a digit (x1, 2nd) is
// not a word, nor is a single letter (a variable, an initial, an item's
// mark). Hyphens, dashes, punctuation, blanks and bytes that are not UTF-8
// end a word.
#ifndef TEXSIFT_SPELL_WORDS_H_
#define TEXSIFT_SPELL_WORDS_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace texsift::spell {

struct Word {
  std::uint64_t offset;   // of its first byte in the text
  std::string_view text;  // a view into the text
};

// Where two neighbouring letters of one run may still be cut apart: asked
// with the offsets of the first byte of a letter and of the letter after it
// (or of an apostrophe and the letter after it), in the order of the text;
// true cuts the run there. Empty: no cuts.
using CutBetween = std::function<bool(std::uint64_t before, std::uint64_t after)>;

// Calls `take` for each word of `text`, in order.
void ForEachWord(std::string_view text, const CutBetween& cut,
                 const std::function<void(const Word&)>& take);

// The length of the well-formed UTF-8 sequence at `at` of `text` (1 for an
// ASCII byte), its code point in `code`; 0 when there is none: a byte that
// begins none, a sequence cut short, an overlong form, a surrogate, a code
// point past U+10FFFF.
std::size_t Utf8Sequence(std::string_view text, std::size_t at, char32_t* code);

}  // namespace texsift::spell

#endif  // TEXSIFT_SPELL_WORDS_H_
