// The command line as the program reads it: the program name from the
// invocation path, option groups, then file names.
#include <string>

#include "driver/platform.h"
#include "texsift/filter.h"

namespace texsift {

std::string ProgramName(std::string_view invocation) {
  const size_t slash = invocation.find_last_of(platform::kDirectoryEnds);
  std::string_view name =
      slash == std::string_view::npos ? invocation : invocation.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string_view::npos && dot != 0) name = name.substr(0, dot);
  return std::string(name);
}

// Groups are read from argv[1] up to the first argument that does not begin
// with '-'. Each 'e' takes the next argument no earlier 'e' has taken,
// whatever it looks like; none left makes the list empty. A letter outside
// the table stops the reading: the usage text is all that follows.
CommandLine ParseCommandLine(std::span<const std::string> argv) {
  CommandLine line;
  Options& o = line.options;
  o.program_name = ProgramName(argv.empty() ? "texsift" : argv[0]);
  size_t next = 1;
  while (next < argv.size() && argv[next].starts_with('-')) {
    size_t last = next;  // the last argument this group has used up
    for (const char letter : std::string_view(argv[next]).substr(1)) {
      switch (letter) {
        case 'c': o.cite = true; break;
        case 'e':
          if (last + 1 < argv.size()) {
            o.ignore = argv[++last];
          } else {
            o.ignore.reset();
          }
          break;
        case 'l': o.latex = true; break;
        case 'n': o.follow = false; break;
        case 's': o.space = true; break;
        case 't': o.tex = true; break;
        case 'w': o.words = true; break;
        default:
          line.usage = true;
          return line;
      }
    }
    next = last + 1;
  }
  line.files.assign(argv.begin() + static_cast<std::ptrdiff_t>(std::min(next, argv.size())),
                    argv.end());
  return line;
}

std::string UsageText(std::string_view program_name) {
  std::string text = "\n";
  text += program_name;
  text += " [ -clnstw ] [ -e environment-list ] [ filename[.tex] ... ]\n";
  text +=
      "  -c  echo LaTeX \\cite, \\ref, and \\pageref values\n"
      "  -e  <env-list> list of LaTeX environments to ignore\n"
      "  -l  force latex mode\n"
      "  -n  do not follow \\input and \\include\n"
      "  -s  replace control sequences with space\n"
      "  -t  force tex mode\n"
      "  -w  word only output\n";
  return text;
}

}  // namespace texsift
