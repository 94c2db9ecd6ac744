/*
 * Writes fill the block to its last byte and hand it on only when more must go in, so one write
 * may be split between blocks. A block handed on can't be read again, so its last byte and its
 * lone-a answer are carried over for later questions.
 */
#include "scanner/output.h"

#include <algorithm>
#include <string_view>

#include "scanner/host.h"

namespace texsift {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Of `size` bytes at `text`, after the byte `before`: 1 when they end in a
// lone a, blanks aside, 0 when they end otherwise, -1 when all are blanks.
int LoneA(const char* text, size_t size, char before) {
  size_t k = size;
  while (k > 0 && IsBlank(text[k - 1])) --k;
  if (k == 0) return -1;
  const char c = text[k - 1];
  // With "a" first in the buffer, the byte before it was handed on: after "n" it ends a word,
  // after a blank it stands alone.
  const char prior = k >= 2 ? text[k - 2] : before;
  return (c == 'a' || c == 'A') && !IsLetter(prior) ? 1 : 0;
}

}  // namespace

void Output::Handed(const char* block, size_t size) {
  if (size == 0) return;
  const int lone = LoneA(block, size, handed_last_);
  // A block of blanks alone leaves the earlier answer standing.
  if (lone >= 0) handed_lone_a_ = lone == 1;
  handed_last_ = block[size - 1];
}

bool Output::EndsInLoneA() const {
  const int lone = LoneA(buffer_.get(), used_, handed_last_);
  return lone < 0 ? handed_lone_a_ : lone == 1;
}

bool Output::TryFlush() {
  if (failed_) return false;
  const size_t size = used_;
  used_ = 0;
  if (watch_lone_a_) Handed(buffer_.get(), size);
  if (size > 0 && !sink_.Write(std::string_view(buffer_.get(), size))) failed_ = true;
  return !failed_;
}

void Output::Flush() {
  if (!TryFlush()) throw RunAborted{Status::kWriteError, ""};
}

[[gnu::noinline]] void Output::WriteLong(const char* bytes, size_t size) {
  while (size > 0) {
    // With 65530 bytes held, a write of 10 copies 6, flushes, then copies 4.
    if (used_ == kBlock) Flush();
    const size_t room = std::min(size, kBlock - used_);
    std::memcpy(buffer_.get() + used_, bytes, room);
    used_ += room;
    bytes += room;
    size -= room;
  }
}

void Output::Repeat(char c, size_t count) {
  while (count > 0) {
    if (used_ == kBlock) Flush();
    const size_t room = std::min(count, kBlock - used_);
    std::memset(buffer_.get() + used_, c, room);
    used_ += room;
    count -= room;
  }
}

}  // namespace texsift
