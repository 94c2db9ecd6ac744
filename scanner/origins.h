// Where each byte of the text came from, kept as spans: a stretch of text
// copied from one place of one input is one span, and so is a stretch the
// filter wrote for one token. Each input opened gets a number, with its
// name and where its lines begin (counted as its blocks are read, only when
// origins are kept), so that an offset of the text comes back as a file, a
// line and a column.
//
// The engines record every byte they write, in the order they write it: the
// spans tile the text from its first byte.
#ifndef TEXSIFT_SCANNER_ORIGINS_H_
#define TEXSIFT_SCANNER_ORIGINS_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "texsift/positions.h"

namespace texsift {

// A byte of an input: which one (as numbered by TextOrigins) and where.
struct Origin {
  uint32_t input = 0;
  uint64_t offset = 0;
};

// The line starts of one input and, for the columns in characters, where
// its UTF-8 continuation bytes lie: one bit a byte, for each 64-byte piece
// that holds any (plain ASCII costs nothing).
class InputLines {
 public:
  // The bytes [begin, end) of the input, the first at `offset`; bytes seen
  // already are passed over.
  void Scan(const unsigned char* begin, const unsigned char* end, uint64_t offset);

  // Line and columns (from 1) of the byte at `offset`.
  void Place(uint64_t offset, SourceLocation& where) const;

 private:
  uint64_t ContinuationsBefore(uint64_t offset) const;

  uint64_t scanned_ = 0;              // the bytes before it have been seen
  std::vector<uint64_t> line_starts_;  // the offset after each newline
  std::vector<uint64_t> pieces_;       // offset / 64 of each piece with continuation bytes
  std::vector<uint64_t> masks_;        // its continuation bytes, bit i for byte i
  std::vector<uint64_t> before_;       // the continuation bytes before it
  uint64_t continuations_ = 0;         // all seen so far
};

class TextOrigins {
 public:
  // How a span's bytes map to the input.
  enum Kind : uint8_t {
    kCopied,    // byte i of the span is byte offset + i of the input
    kWritten,   // every byte stands for the token at offset
    kStepped,   // byte i stands for the one-byte token at offset + i
    kWordLine,  // copied, but for the last byte, which stands for the token
                // at offset: a word and its newline under -w
  };
  // A span as the lookup gives it.
  struct Span {
    uint64_t text;  // the span's first byte in the text
    uint64_t end;   // and the byte after its last
    uint64_t offset;
    uint32_t input;
    Kind kind;
  };

  // A new input; gives its number. Its lines are counted through Lines().
  uint32_t AddInput(std::string name);
  InputLines& Lines(uint32_t input) { return inputs_[input].lines; }
  const std::string& Name(uint32_t input) const { return inputs_[input].name; }
  size_t InputCount() const { return inputs_.size(); }

  // `n` bytes of text, copied from the input from `from` on.
  void Copied(Origin from, uint64_t n) { Add(from, n, kCopied); }
  // `n` bytes of text written for the token at `at`.
  void Written(Origin at, uint64_t n) { Add(at, n, kWritten); }
  // `n` bytes, each written for the one-byte token `from` + i.
  void Stepped(Origin from, uint64_t n) { Add(from, n, kStepped); }

  // The text from `from` on, whose bytes are `tail`, was dropped but for its
  // bytes equal to `keep`, which stay with their origins.
  void KeepOnly(uint64_t from, std::string_view tail, char keep);

  // The bytes recorded; the text may be shorter when a limit or a refused
  // write cut it (SetTextSize).
  uint64_t recorded() const { return recorded_; }
  void SetTextSize(uint64_t size) { text_size_ = size; }
  uint64_t text_size() const { return text_size_; }
  size_t span_count() const { return spans_.size(); }
  Span span(size_t i) const;
  // Calls f(span) for each span in the order of the text.
  template <typename F>
  void Walk(F f) const {
    size_t change = 0;
    for (size_t i = 0; i < spans_.size(); ++i) {
      while (change + 1 < changes_.size() && changes_[change + 1].span <= i) ++change;
      const Kept& kept = spans_[i];
      f(Span{kept.text, i + 1 < spans_.size() ? spans_[i + 1].text : recorded_, kept.origin >> 2,
             changes_[change].input, static_cast<Kind>(kept.origin & 3)});
    }
  }

  // The origin of the text's byte at `text_offset`, none past the text.
  std::optional<SourceLocation> Locate(uint64_t text_offset) const;

  // The same without the line and the columns. `span` and `change` say
  // where the search begins, and are left where the byte was found (its
  // span, and the change of input that span follows): a byte in the same
  // span or the next one costs no search. They begin at 0 and are kept as
  // left from one call to the next.
  struct Found {
    uint32_t input;
    uint64_t offset;
    bool copied;
  };
  std::optional<Found> Find(uint64_t text_offset, size_t& span, size_t& change) const;

 private:
  void Add(Origin from, uint64_t n, Kind kind);

  struct Input {
    std::string name;
    InputLines lines;
  };
  // A span is kept in 16 bytes: where it starts in the text, and its offset
  // with its kind in the low two bits. Its input is that of the last change
  // of input at or before it.
  struct Kept {
    uint64_t text;
    uint64_t origin;  // offset << 2 | kind
  };
  struct InputChange {
    size_t span;  // the first span of this input
    uint32_t input;
  };

  std::deque<Input> inputs_;  // stays in place as it grows: the inputs hold their lines
  std::vector<Kept> spans_;
  std::vector<InputChange> changes_;
  uint64_t recorded_ = 0;
  uint64_t text_size_ = 0;
};

}  // namespace texsift

#endif  // TEXSIFT_SCANNER_ORIGINS_H_
