// The command line: a thin user of the filter's interface. It reads the
// arguments, runs one Filter over the named files (or standard input) with
// the text going to standard output and each warning to the error stream as
// it happens, and turns the result into the exit status. Only here does the
// process end.
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "driver/platform.h"
#include "texsift/filter.h"

namespace texsift {
namespace {

std::string sbProgName = "texsift";

[[noreturn]] void ErrorExit(std::string_view message) {
  platform::WriteErrorLine({sbProgName, ": error: ", message, "\n"});
  std::_Exit(1);
}

// Standard output, written whole block by block.
class StandardOutput final : public TextSink {
 public:
  bool Write(std::string_view block) override { return platform::WriteStandardOutput(block); }
};

[[noreturn]] void usage(StandardOutput& out) {
  if (!out.Write(UsageText(sbProgName))) ErrorExit(StatusMessage(Status::kWriteError));
  std::exit(0);
}

int Main(std::vector<std::string> args) {
  if (args.empty()) args.emplace_back("texsift");
  const CommandLine line = ParseCommandLine(args);
  sbProgName = line.options.program_name;
  // The search path, declared commands and more ignored environments, from
  // the environment.
  Options options = line.options;
  std::string error;
  const Status status = OptionsFromEnvironment(options, ProcessEnvironment, &error);

  StandardOutput out;
  // The search path is judged before the options, the ignore list after.
  if (status == Status::kTooManyPaths) ErrorExit(error);
  if (line.usage) usage(out);
  if (status != Status::kNormal) ErrorExit(error);

  Hooks hooks;
  hooks.text = &out;
  hooks.text_is_standard_output = true;
  hooks.on_warning = [](const Warning& warning) { platform::WriteErrorLine({warning.line}); };
  Filter filter(options, hooks);
  if (filter.status() != Status::kNormal) ErrorExit(filter.Finish().error);

  if (!line.files.empty()) {
    for (const std::string& file : line.files) {
      filter.FilterFile(file);
      if (filter.status() != Status::kNormal) break;
    }
  } else {
    if (platform::StandardInputIsTerminal()) usage(out);
    filter.FilterStandardInput();
  }

  const Result result = filter.Finish();
  // Text that could not be written is reported first, then what ended the
  // run.
  if (result.write_failed && result.status != Status::kWriteError) {
    platform::WriteErrorLine({sbProgName, ": error: ", StatusMessage(Status::kWriteError), "\n"});
  }
  if (result.status != Status::kNormal) ErrorExit(result.error);
  return 0;
}

}  // namespace
}  // namespace texsift

#ifdef _WIN32
// The arguments come in wide characters, and are used as UTF-8.
int wmain(int argc, wchar_t** argv) {
  try {
    return texsift::Main(texsift::platform::Arguments(argc, argv));
  } catch (const std::bad_alloc&) {
    texsift::ErrorExit("out of memory");
  }
}
#else
int main(int argc, char** argv) {
  try {
    return texsift::Main(std::vector<std::string>(argv, argv + argc));
  } catch (const std::bad_alloc&) {
    texsift::ErrorExit("out of memory");
  }
}
#endif
