// The text, through one buffer, to the run's sink. A sink that refuses a
// block (a full disk, a closed descriptor) ends the run with an error
// rather than losing text.
#include <algorithm>
#include <cstring>

#include "scanner/scanner.h"

namespace texsift {

bool Scanner::TryFlushOutput() {
  if (sink_failed_) return false;
  const size_t size = used_;
  used_ = 0;
  if (size > 0 && !sink_.Write(std::string_view(output_.get(), size))) sink_failed_ = true;
  return !sink_failed_;
}

void Scanner::FlushOutput() {
  if (!TryFlushOutput()) throw RunAborted{Status::kWriteError, ""};
}

[[gnu::noinline]] void Scanner::EmitLong(const char* text, size_t size) {
  while (size > 0) {
    if (used_ == kOutputBlock) FlushOutput();
    const size_t room = std::min(size, kOutputBlock - used_);
    std::memcpy(output_.get() + used_, text, room);
    used_ += room;
    text += room;
    size -= room;
  }
}

void Scanner::EmitToken() {
  // Most tokens are short: sixteen bytes are copied at once where there is
  // room, the token buffer always holding at least that many.
  static_assert(kMinTokenBuffer >= 16);
  const auto size = static_cast<size_t>(yyleng);
  if (size <= 16 && kOutputBlock - used_ >= 16) {
    std::memcpy(output_.get() + used_, yytext, 16);
    used_ += size;
    return;
  }
  EmitLong(yytext, size);
}

}  // namespace texsift
