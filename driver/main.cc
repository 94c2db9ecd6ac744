// The command line: a thin user of the filter's interface. It reads the
// arguments, runs one Filter over the named files (or standard input) with
// the text going to standard output and each warning to the error stream as
// it happens, and turns the result into the exit status. Only here does the
// process end.
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <initializer_list>
#include <new>
#include <string>
#include <vector>

#include "texsift/filter.h"

namespace texsift {
namespace {

std::string sbProgName = "texsift";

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

[[noreturn]] void ErrorExit(std::string_view message) {
  WriteLine({sbProgName, ": error: ", message, "\n"});
  std::_Exit(1);
}

// Standard output, written whole block by block.
class StandardOutput final : public TextSink {
 public:
  bool Write(std::string_view block) override {
    while (!block.empty()) {
      const ssize_t put = ::write(STDOUT_FILENO, block.data(), block.size());
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return false;
      block.remove_prefix(static_cast<size_t>(put));
    }
    return true;
  }
};

[[noreturn]] void usage(StandardOutput& out) {
  if (!out.Write(UsageText(sbProgName))) ErrorExit(StatusMessage(Status::kWriteError));
  std::exit(0);
}

int Main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  if (args.empty()) args.emplace_back("texsift");
  const CommandLine line = ParseCommandLine(args);
  sbProgName = line.options.program_name;

  StandardOutput out;
  Hooks hooks;
  hooks.text = &out;
  hooks.text_is_standard_output = true;
  hooks.on_warning = [](const Warning& warning) { WriteLine({warning.line}); };
  Filter filter(line.options, hooks);

  // The search path is judged before the options, the ignore list after.
  if (filter.status() == Status::kTooManyPaths) ErrorExit(StatusMessage(Status::kTooManyPaths));
  if (line.usage) usage(out);
  if (filter.status() != Status::kNormal) ErrorExit(StatusMessage(filter.status()));

  if (!line.files.empty()) {
    for (const std::string& file : line.files) {
      filter.FilterFile(file);
      if (filter.status() != Status::kNormal) break;
    }
  } else {
    if (::isatty(STDIN_FILENO)) usage(out);
    filter.FilterStandardInput();
  }

  const Result result = filter.Finish();
  // Text that could not be written is reported first, then what ended the
  // run.
  if (result.write_failed && result.status != Status::kWriteError) {
    WriteLine({sbProgName, ": error: ", StatusMessage(Status::kWriteError), "\n"});
  }
  if (result.status != Status::kNormal) ErrorExit(result.error);
  return 0;
}

}  // namespace
}  // namespace texsift

int main(int argc, char** argv) {
  try {
    return texsift::Main(argc, argv);
  } catch (const std::bad_alloc&) {
    texsift::ErrorExit("out of memory");
  }
}
