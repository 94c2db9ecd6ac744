#pragma once

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Cases for the end-to-end tests, written in the notation that
// tests/cases/README.md describes.
namespace texsift::testing {

// One run of the program: a case, or one run of a case that has several.
struct Case {
  std::string name;   // as written after "=== "
  std::string run;    // as written after "--- "; empty for a case without runs
  std::string id;     // the name reduced to [A-Za-z0-9_], then "/" and the run's, if any
  std::string file;   // where the case is written ...
  int line = 0;       // ... and the line of its "=== ", or of the run's "--- "
  std::vector<std::string> args;
  std::string argv0 = "texsift";
  std::vector<std::string> env;
  std::vector<std::string> dirs;                            // relative paths
  std::vector<std::pair<std::string, std::string>> files;   // relative path, contents
  std::string stdin_data;
  // Where standard output goes: a temporary file of its own (neither set), a
  // pipe, or a file of the case's directory it is appended to.
  bool output_pipe = false;
  std::string output_file;
  std::string stdout_data;
  std::string stderr_data;
  int status = 0;
};

// A case file that cannot be read; what() starts with "file:line: ".
class CaseFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The usage text the program writes when invoked as `program_name`: the one
// place the cases and the other tests take it from (⟨usage:NAME⟩ in a value).
std::string UsageFor(std::string_view program_name);

// The bytes a value stands for. Throws std::invalid_argument on a malformed
// ⟨hh⟩ or ⟨usage:NAME⟩.
std::string Decode(std::string_view value);
// Arguments split at raw blanks, each decoded; "" alone is an empty argument.
std::vector<std::string> SplitArgs(std::string_view value);
// Bytes in the same notation, for messages: a newline shows as ⏎ and a line break.
std::string Visible(std::string_view bytes);
// Runs of characters other than [A-Za-z0-9_] become one '_', none at either end.
std::string SanitizeName(std::string_view name);

// The runs of the cases in text read from file_name (used in messages only),
// in the order they are written.
std::vector<Case> ParseCases(std::string_view text, const std::string& file_name);
std::vector<Case> LoadCases(const std::string& path);
// Every run of every case in the *.cases files of dir, with its test name
// "<file stem>/<id>", in the order of the sorted files. A file that does not
// load gives broken("<file stem>/load_error", what is wrong), and a dir
// without case files broken("setup/no_case_files", ...).
void ForEachCase(const std::string& dir,
                 const std::function<void(const std::string& name, const Case& c)>& each,
                 const std::function<void(const std::string& name,
                                          const std::string& message)>& broken);

// For failure messages: "case 'name'" or "case 'name', run 'run'".
std::string Title(const Case& c);
// Empty when expected == actual; otherwise how `stream` differs: the byte of
// the first difference, then both in the notation above.
std::string Mismatch(std::string_view stream, const std::string& expected,
                     const std::string& actual);

}  // namespace texsift::testing
