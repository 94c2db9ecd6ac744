// The run: program name, search path, options, ignore list, then each input
// in turn, and at the end a check of how the last input ended.
#include <unistd.h>

#include <cstdlib>
#include <new>
#include <string>

#include "driver/config.h"
#include "driver/diagnostics.h"
#include "driver/file_search.h"
#include "scanner/rule_table.h"
#include "scanner/scanner.h"

namespace texsift {

namespace {

[[noreturn]] void usage() {
  std::string text = "\n" + sbProgName +
                     " [ -clnstw ] [ -e environment-list ] [ filename[.tex] ... ]\n";
  text +=
      "  -c  echo LaTeX \\cite, \\ref, and \\pageref values\n"
      "  -e  <env-list> list of LaTeX environments to ignore\n"
      "  -l  force latex mode\n"
      "  -n  do not follow \\input and \\include\n"
      "  -s  replace control sequences with space\n"
      "  -t  force tex mode\n"
      "  -w  word only output\n";
  for (char c : text) yyoutput(c);
  FlushOutput();
  std::exit(0);
}

// Reads the option groups from argv[1] on; gives the index of the first
// file name. Each 'e' takes the next argument no earlier 'e' has taken,
// whatever it looks like; none left makes the list empty.
int ReadOptions(int argc, char** argv, const char** env_list) {
  int next = 1;
  while (next < argc && argv[next][0] == '-') {
    int last = next;  // the last argument this group has used up
    for (const char* letter = argv[next] + 1; *letter != '\0'; ++letter) {
      switch (*letter) {
        case 'c': fCite = 1; break;
        case 'e':
          if (last + 1 < argc) {
            *env_list = argv[++last];
          } else {
            *env_list = nullptr;
          }
          break;
        case 'l': fLatex = 1; break;
        case 'n': fFollow = 0; break;
        case 's': fSpace = 1; break;
        case 't': fForcetex = 1; break;
        case 'w': fWord = 1; break;
        default: usage();
      }
    }
    next = last + 1;
  }
  return next;
}

void Scan(std::unique_ptr<InputStream> input) {
  yyin = std::move(input);
  Begin(Text);
  yylex();
}

}  // namespace
}  // namespace texsift

int main(int argc, char** argv) {
  using namespace texsift;
  std::set_new_handler([] { ErrorExit("out of memory"); });

  sbProgName = ProgramName(argc > 0 ? argv[0] : "texsift");
  if (sbProgName == "docsift") fLatex = 1;
  InitScanner(CompiledAutomaton());
  SetSMPaths();

  const char* env_list = DEFAULTENV;
  const int first_file = ReadOptions(argc, argv, &env_list);
  SetEnvIgnore(env_list);

  bool scanned = false;
  if (first_file < argc) {
    for (int i = first_file; i < argc; ++i) {
      std::unique_ptr<InputStream> input = TexOpen(argv[i]);
      if (input == nullptr) {
        Warning("can't open file", argv[i]);
        continue;
      }
      Scan(std::move(input));
      scanned = true;
    }
  } else {
    if (::isatty(STDIN_FILENO)) usage();
    Scan(InputStream::StandardInput());
    scanned = true;
  }

  // Only the last scanned input is judged.
  if (scanned && yyestate != Text) {
    ErrorExit("input contains an unterminated mode or environment");
  }
  FlushOutput();
  return 0;
}
