#include "driver/diagnostics.h"

#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <initializer_list>

#include "scanner/scanner.h"

namespace texsift {
namespace {

// One whole line goes to the error stream in one write, and nothing is
// allocated on the way: the error path also reports exhausted memory.
void WriteLine(std::initializer_list<std::string_view> parts) {
  iovec pieces[8];
  int count = 0;
  for (std::string_view part : parts) {
    pieces[count].iov_base = const_cast<char*>(part.data());
    pieces[count].iov_len = part.size();
    ++count;
  }
  int first = 0;
  while (first < count) {
    ssize_t put = ::writev(STDERR_FILENO, pieces + first, count - first);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    while (first < count && static_cast<size_t>(put) >= pieces[first].iov_len) {
      put -= static_cast<ssize_t>(pieces[first].iov_len);
      ++first;
    }
    if (first < count) {
      pieces[first].iov_base = static_cast<char*>(pieces[first].iov_base) + put;
      pieces[first].iov_len -= static_cast<size_t>(put);
    }
  }
}

}  // namespace

std::string sbProgName = "texsift";

std::string ProgramName(std::string_view invocation) {
  const size_t slash = invocation.rfind('/');
  std::string_view name =
      slash == std::string_view::npos ? invocation : invocation.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string_view::npos && dot != 0) name = name.substr(0, dot);
  return std::string(name);
}

void Warning(std::string_view message, std::string_view subject) {
  WriteLine({sbProgName, ": warning: ", message, " ", subject, "\n"});
}

void ErrorExit(std::string_view message) {
  // A failed flush here is the error worth reporting first: the output was
  // cut short.
  if (!TryFlushOutput() && message != "write error on standard output") {
    WriteLine({sbProgName, ": error: write error on standard output\n"});
  }
  WriteLine({sbProgName, ": error: ", message, "\n"});
  std::_Exit(1);
}

}  // namespace texsift
