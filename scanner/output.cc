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

void EmitToken() {
  const char* text = yytext;
  size_t size = static_cast<size_t>(yyleng);
  while (size > 0) {
    if (used == kOutputBlock) FlushOutput();
    const size_t room = std::min(size, kOutputBlock - used);
    std::memcpy(output + used, text, room);
    used += room;
    text += room;
    size -= room;
  }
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
