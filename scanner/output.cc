// Standard output through one buffer. A write that fails (a full disk, a
// closed descriptor) ends the run with an error rather than losing text.
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "driver/diagnostics.h"
#include "scanner/scanner.h"

namespace texsift {
namespace {

constexpr size_t kOutputBlock = 1 << 16;
char output[kOutputBlock];
size_t used = 0;
bool failed = false;  // once a write failed, nothing more is attempted

bool WriteAll(const char* data, size_t size) {
  while (size > 0) {
    const ssize_t put = ::write(STDOUT_FILENO, data, size);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    data += put;
    size -= static_cast<size_t>(put);
  }
  return true;
}

inline void Put(char c) {
  if (used == kOutputBlock) FlushOutput();
  output[used++] = c;
}

}  // namespace

bool TryFlushOutput() {
  if (failed) return false;
  const size_t size = used;
  used = 0;
  if (!WriteAll(output, size)) failed = true;
  return !failed;
}

void FlushOutput() {
  if (!TryFlushOutput()) ErrorExit("write error on standard output");
}

void yyoutput(int c) { Put(static_cast<char>(c)); }

namespace {

[[gnu::noinline]] void EmitLong(const char* text, size_t size) {
  while (size > 0) {
    if (used == kOutputBlock) FlushOutput();
    const size_t room = std::min(size, kOutputBlock - used);
    std::memcpy(output + used, text, room);
    used += room;
    text += room;
    size -= room;
  }
}

}  // namespace

void EmitToken() {
  // Most tokens are short: eight bytes are copied at once where there is
  // room, the token buffer always holding at least that many.
  static_assert(kMinTokenBuffer >= 8);
  const auto size = static_cast<size_t>(yyleng);
  if (size <= 8 && kOutputBlock - used >= 8) {
    std::memcpy(output + used, yytext, 8);
    used += size;
    return;
  }
  EmitLong(yytext, size);
}

void EmitSpace() {
  if (fSpace && !fWord) Put(' ');
}

void EmitBlank() {
  if (!fWord) Put(' ');
}

void EmitNewline() {
  if (!fWord) Put('\n');
}

}  // namespace texsift
