/*
 * Fills one fixed-size buffer and hands it to the sink when more room is needed or a flush is
 * asked for; the first refusal sets failed_, after which TryFlush returns false and Flush throws.
 */
#include "scanner/output.h"

#include <algorithm>
#include <string_view>

#include "scanner/host.h"

namespace texsift {

bool Output::TryFlush() {
  if (failed_) return false;
  const size_t size = used_;
  // Emptied before the sink answers, so a refused block is not offered again.
  used_ = 0;
  if (size > 0 && !sink_.Write(std::string_view(buffer_.get(), size))) failed_ = true;
  return !failed_;
}

void Output::Flush() {
  if (!TryFlush()) throw RunAborted{Status::kWriteError, ""};
}

[[gnu::noinline]] void Output::WriteLong(const char* bytes, size_t size) {
  while (size > 0) {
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
