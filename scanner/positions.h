// Stream positions, as the fast engine keeps them for the current input.
//
// Every byte read from an input takes the next stream position and keeps it
// while it is given back, so that a dead end recorded at a position
// (dead_ends.h) is met again at the same bytes. next() is the position of
// the input's next byte; the push-back store holds the positions just
// before it. The bytes before read_end() have been read: those from next()
// on were read and given back into the input's block, and must go to the
// store if the input is suspended.
#ifndef TEXSIFT_SCANNER_POSITIONS_H_
#define TEXSIFT_SCANNER_POSITIONS_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace texsift {

class StreamPositions {
 public:
  uint64_t next() const { return next_; }
  uint64_t read_end() const { return read_end_; }
  // How many bytes after next() were read and given back into the block.
  size_t GivenBack() const {
    return read_end_ > next_ ? static_cast<size_t>(read_end_ - next_) : 0;
  }

  // The input's next byte is now at `next`; the bytes before `read_end`
  // have been read.
  void MovedTo(uint64_t next, uint64_t read_end) {
    next_ = next;
    read_end_ = std::max(read_end_, read_end);
  }
  // `n` bytes were taken from the input and read.
  void Read(size_t n) {
    next_ += n;
    read_end_ = std::max(read_end_, next_);
  }
  // `n` bytes were taken from the input ahead of any reading, or went back
  // to it unread.
  void Carried(size_t n) { next_ += n; }
  void Returned(size_t n) { next_ -= n; }
  // A new input is current, or the current one has ended: nothing of it is
  // given back into its block.
  void NewInput() { read_end_ = next_; }
  // An input set aside resumes where it stood.
  void Restore(uint64_t next, uint64_t read_end) {
    next_ = next;
    read_end_ = read_end;
  }

 private:
  // They start high so that the store's positions never go below zero.
  uint64_t next_ = uint64_t{1} << 32;
  uint64_t read_end_ = uint64_t{1} << 32;
};

}  // namespace texsift

#endif  // TEXSIFT_SCANNER_POSITIONS_H_
