// The argument reader: what declared commands, definitions and the uses of
// learned macros read raw, to a closing delimiter, and how. A backslash
// takes the byte after it with it, '%' starts a comment to the end of its
// line, braces are counted from 0, and the argument ends, outside comments,
// at the '}' that brings the count back to 0 (braced, its '{' counted), at
// the first ']' met while the count is 0 or below (optional), or at the
// first '{' (the parameter text of a \def).
#ifndef TEXSIFT_SCANNER_ARGUMENTS_H_
#define TEXSIFT_SCANNER_ARGUMENTS_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "scanner/scanner.h"

namespace texsift {

enum class Closing { kBrace, kBracket, kHead };

// What is passed over before an argument.
inline bool IsBlankOrNewline(int c) { return c == ' ' || c == '\t' || c == '\n'; }

// With origins kept: the `n` bytes ahead, which go to a text from its
// offset `at` on, noted where they come from.
void NotePieces(Scanner& s, TextPieces& pieces, size_t at, size_t n);

// What a part of a definition keeps of its reading beside its text: the
// newlines read in it, written once it has closed, and with origins kept
// where they and the text's bytes came from.
struct PartNotes {
  size_t newlines = 0;
  std::vector<Origin> newline_origins;
  TextPieces pieces;
  void Newline(Scanner& s, size_t i) {
    ++newlines;
    if (s.KeepsOrigins()) newline_origins.push_back(s.AheadOrigin(i));
  }
};

// Reads an argument whose opening delimiter has been read, up to and with
// its closing one, which is not part of its text. False when the input ends
// first. The bytes are read as raw reads would read them, a piece of memory
// at a time; a NUL byte is read alone, and ends the input.
//  - No `text`: the argument is dropped, its newlines written as they come.
//  - `text`: its text is copied there, or, when `in_place` is given and the
//    text lies whole in the input's block (one that closes in it, or that
//    runs to the end of an input whose block is its last), viewed there. In
//    a kept argument's memory, where the arguments inside the text close is
//    noted as it is read (Scanner::OpenNote), so that a kept one inside is
//    not read again.
//  - `notes`: its newlines are counted instead of written, and its pieces
//    noted.
bool ReadArgument(Scanner& s, Closing closing, std::string* text,
                  std::string_view* in_place = nullptr, PartNotes* notes = nullptr);

// Where a dropped argument whose opening delimiter lies before `p` ends,
// read as ReadArgument reads it, in place: past its closing delimiter, its
// newlines counted. None when [p, end) does not tell (it ends first, or a
// NUL byte comes).
const unsigned char* DroppedArgumentEnd(bool optional, const unsigned char* p,
                                        const unsigned char* end, size_t* newlines);

}  // namespace texsift

#endif  // TEXSIFT_SCANNER_ARGUMENTS_H_
