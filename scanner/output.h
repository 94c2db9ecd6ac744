// The text, through one buffer, to the run's sink. A sink that refuses a
// block (a full disk, a closed descriptor) ends the run with an error
// rather than losing text.
#ifndef TEXSIFT_SCANNER_OUTPUT_H_
#define TEXSIFT_SCANNER_OUTPUT_H_

#include <cstddef>
#include <cstring>
#include <memory>

#include "texsift/io.h"

namespace texsift {

class Output {
 public:
  static constexpr size_t kBlock = 1 << 16;

  explicit Output(TextSink& sink) : sink_(sink), buffer_(new char[kBlock]) {}

  void Put(char c) {
    if (used_ == kBlock) Flush();
    buffer_[used_++] = c;
  }
  // `size` bytes, of which at least 16 can be read at `bytes` (`readable`
  // says whether they can): most writes are short, and sixteen bytes are
  // copied at once where both buffers hold them.
  void Write(const char* bytes, size_t size, bool readable = false) {
    if (size <= 16 && readable && kBlock - used_ >= 16) {
      std::memcpy(buffer_.get() + used_, bytes, 16);
      used_ += size;
    } else if (kBlock - used_ >= size) {
      std::memcpy(buffer_.get() + used_, bytes, size);
      used_ += size;
    } else {
      WriteLong(bytes, size);
    }
  }
  // `count` copies of the byte c.
  void Repeat(char c, size_t count);

  // For a loop that writes many times and keeps the place it writes at
  // itself: the buffer's next free byte and its end. Before anything else
  // writes, the loop gives its place back (Release).
  char* cursor() const { return buffer_.get() + used_; }
  char* limit() const { return buffer_.get() + kBlock; }
  void Release(const char* at) { used_ = static_cast<size_t>(at - buffer_.get()); }
  // Writes from the loop's place `at` what does not fit there at once;
  // gives the place after it.
  char* WriteFrom(const char* at, const char* bytes, size_t size) {
    Release(at);
    Write(bytes, size);
    return cursor();
  }
  // Hands the buffer, full up to `at`, to the sink; gives its start.
  char* FlushFrom(const char* at) {
    Release(at);
    Flush();
    return cursor();
  }

  // Hands what is buffered to the sink; a refusal throws RunAborted.
  void Flush();
  // The same without throwing: false once the sink has refused anything.
  bool TryFlush();

  // Whether the text written so far, its trailing blanks, tabs and
  // newlines left aside, ends in a lone `a` or `A` (no letter before it).
  // Known only once asked for before anything is written (a run that
  // stands formulas in by a word): else no block handed on is looked at.
  void WatchForLoneA() { watch_lone_a_ = true; }
  bool EndsInLoneA() const;

 private:
  // What the text handed on so far ends in, for EndsInLoneA.
  void Handed(const char* block, size_t size);
  char handed_last_ = 0;        // its last byte, 0 for none
  bool handed_lone_a_ = false;  // it ends in a lone a, blanks aside
  bool watch_lone_a_ = false;

  void WriteLong(const char* bytes, size_t size);

  TextSink& sink_;
  std::unique_ptr<char[]> buffer_;
  size_t used_ = 0;
  bool failed_ = false;  // once the sink refused, nothing more is offered
};

}  // namespace texsift

#endif  // TEXSIFT_SCANNER_OUTPUT_H_
