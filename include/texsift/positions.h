// Where a byte of the filter's text came from: the position types of
// Result::locate, Result::origin and OriginWalker (texsift/filter.h, which
// includes this header). They stand apart so that the scanner, which keeps
// the origins, needs nothing else of the interface.
#ifndef TEXSIFT_POSITIONS_H_
#define TEXSIFT_POSITIONS_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace texsift {

// Where a byte of the text came from. A byte copied from an input is that
// byte of the input; a byte the filter writes itself (the blank of -s, a
// newline written for a dropped stretch or under -w, the letters of \ss and
// the like) stands for the token that wrote it, and points at the token's
// first byte.
struct SourceLocation {
  // The input as opened: the path the search found, as the program opens it
  // ("./ch1.tex"), the name of standard input ("standard input"), or the
  // name a buffer or Source was given.
  std::string input;
  std::uint64_t offset = 0;       // byte offset in that input, from 0
  std::uint64_t line = 0;         // from 1
  std::uint64_t column = 0;       // from 1, in bytes
  std::uint64_t char_column = 0;  // from 1, in UTF-8 characters: a character
                                  // begins at every byte not of the form 10xxxxxx
  bool copied = false;            // the text's byte is this byte of the input
};

// Where a byte of the text came from, as SourceLocation says it but for the
// line and the columns, which are not counted: for callers that ask about
// many bytes and place few of them (Result::origin, OriginWalker).
struct ByteOrigin {
  // The input as SourceLocation::input names it. The name is held by the
  // run's origins (Result::origins): the view is valid while they live.
  std::string_view input;
  std::uint64_t offset = 0;  // byte offset in that input, from 0
  bool copied = false;       // the text's byte is this byte of the input
  // Which opening of an input this is, counted over the run from 0: a file
  // read twice has two, and the bytes of a macro's body, written at each
  // use, all stand at the one opening that defined it.
  std::uint32_t opening = 0;
};

}  // namespace texsift

#endif  // TEXSIFT_POSITIONS_H_
