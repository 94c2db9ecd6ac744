/*
 * Turns the *.cases files of a directory into test cases and words the differences when a run's
 * output is not as expected. ForEachCase lists and sorts the files, and LoadCases reads one and
 * hands its text to a Parser, which goes line by line and expands a case into one Case for each of
 * its runs. Values are written with visible marks for blanks, tabs, newlines and odd bytes; Decode
 * turns these into bytes, and Visible does roughly the reverse for failure messages. A file with
 * an error yields no cases, just one report through the broken callback.
 */
#include "tests/support/case_file.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <fstream>
#include <iterator>
#include <set>

namespace texsift::testing {
namespace {

// These marks take several bytes each in UTF-8, so code that steps over one must use its size()
// and not count it as one character.
constexpr std::string_view kNewline = "⏎";
constexpr std::string_view kBlank = "␣";
constexpr std::string_view kTab = "⇥";
constexpr std::string_view kOpen = "⟨";
constexpr std::string_view kClose = "⟩";
constexpr std::string_view kUsage = "usage:";

// A key added here also needs a branch in Set, whose last else takes whatever is left as "status",
// and a place in RunKey if runs may give it.
constexpr std::array<std::string_view, 10> kKeys = {
    "args", "argv0", "env", "dir", "file", "stdin", "output", "stdout", "stderr", "status"};

// These keys add to a list. A second line of another key would replace the first, so Line refuses
// it.
bool Repeatable(std::string_view key) { return key == "env" || key == "dir" || key == "file"; }
// The keys a run may give; the others belong to the whole case.
bool RunKey(std::string_view key) {
  return key == "args" || key == "argv0" || key == "output" || key == "stdout" ||
         key == "stderr" || key == "status";
}

bool IsHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// Reads ⟨hh⟩ at the start of text into byte; returns its length.
size_t DecodeByte(std::string_view text, char& byte) {
  // The text must start with ⟨. substr stops at the end of the text, so a short value shows as
  // fewer than two digits; that test comes first because the later substr would throw
  // std::out_of_range past the end.
  const std::string_view digits = text.substr(kOpen.size(), 2);
  if (digits.size() != 2 || !IsHex(digits[0]) || !IsHex(digits[1]) ||
      !text.substr(kOpen.size() + 2).starts_with(kClose)) {
    throw std::invalid_argument("⟨ must be followed by two hex digits and ⟩");
  }
  unsigned value = 0;
  std::from_chars(digits.data(), digits.data() + 2, value, 16);
  byte = static_cast<char>(value);
  // For ⟨0a⟩ the byte is 10 and the length is 3 + 2 + 3 = 8 bytes.
  return kOpen.size() + 2 + kClose.size();
}

// Reads ⟨usage:NAME⟩ at the start of text into bytes; returns its length.
size_t DecodeUsage(std::string_view text, std::string& bytes) {
  const size_t start = kOpen.size() + kUsage.size();
  const size_t close = text.find(kClose, start);
  if (close == std::string_view::npos) throw std::invalid_argument("⟨usage: needs a closing ⟩");
  // The name may hold marks such as ␣, but not a ⟨hh⟩: the search above stops at the first ⟩,
  // which would be the inner one, and Decode then fails on the unclosed rest.
  const std::string name = Decode(text.substr(start, close - start));
  if (name.empty()) throw std::invalid_argument("⟨usage:NAME⟩ needs a program name");
  bytes += UsageFor(name);
  return close + kClose.size();
}

// Good for one text: Parse moves the collected runs out at its end, and the line number and the
// ids seen are not reset.
class Parser {
 public:
  explicit Parser(std::string file) : file_(std::move(file)) {}

  std::vector<Case> Parse(std::string_view text) {
    while (!text.empty()) {
      ++line_number_;
      // A last line without a newline ends at the end of the text; the same limit below keeps
      // remove_prefix within it.
      const size_t end = std::min(text.find('\n'), text.size());
      Line(text.substr(0, end));
      text.remove_prefix(std::min(end + 1, text.size()));
    }
    // A case is closed by the next "===", so the last one has to be closed here or it would be
    // lost.
    EndCase();
    return std::move(runs_);
  }

 private:
  [[noreturn]] void Fail(const std::string& message) const {
    throw CaseFileError(file_ + ":" + std::to_string(line_number_) + ": " + message);
  }

  std::string Value(std::string_view text) const {
    try {
      // Decode knows nothing of files or lines; its message gets both from Fail.
      return Decode(text);
    } catch (const std::invalid_argument& error) {
      Fail(error.what());
    }
  }

  std::string RelativePath(std::string_view text) const {
    // The checks look at the decoded path, so dots or slashes written as ⟨2e⟩ or ⟨2f⟩ count too.
    // "a/../b" and "a/.." are refused, while "..a" is an ordinary name.
    const std::string path = Value(text);
    if (path.empty() || path.front() == '/' || path == ".." || path.starts_with("../") ||
        path.find("/../") != std::string::npos || path.ends_with("/..")) {
      Fail("'" + path + "' must be a path inside the case's directory");
    }
    return path;
  }

  void Line(std::string_view line) {
    if (line.empty() || line.front() == '#') return;
    // Such an ending can't be seen in an editor, so it must be spelled out. This also refuses
    // files with CRLF line ends.
    if (const char last = line.back(); last == ' ' || last == '\t' || last == '\r') {
      Fail("raw blank, tab or carriage return at the end of the line: write ␣ or ⇥");
    }
    // Headings are taken before the colon is looked for, since a case or run name may hold one.
    if (line.starts_with("===")) return StartCase(line);
    if (line.starts_with("---")) return StartRun(line);
    const size_t colon = line.find(':');
    const std::string_view key = line.substr(0, colon);
    if (colon == std::string_view::npos) {
      Fail("expected '=== name', '--- run', 'key: value', a '#' comment or an empty line");
    }
    if (std::find(kKeys.begin(), kKeys.end(), key) == kKeys.end()) {
      Fail("unknown key '" + std::string(key) + "'");
    }
    if (!in_case_) Fail("'" + std::string(key) + ":' before the first '=== name'");
    // A run is already a copy of its case, so a file or stdin given after the first "---" would
    // not reach the runs before it.
    if (!case_runs_.empty() && !RunKey(key)) {
      Fail("'" + std::string(key) + ":' belongs to the whole case: give it before its first '---'");
    }
    // StartRun empties keys_seen_, so a run may give a key its case gave and replace that value;
    // twice within one part is an error.
    if (!Repeatable(key) && !keys_seen_.insert(std::string(key)).second) {
      Fail("'" + std::string(key) + ":' given twice in one " +
           (case_runs_.empty() ? "case" : "run"));
    }
    std::string_view value = line.substr(colon + 1);
    if (!value.empty()) {
      if (value.front() != ' ') Fail("expected a blank after '" + std::string(key) + ":'");
      // One blank is the separator; any further ones belong to the value.
      value.remove_prefix(1);
    }
    Set(key, value, case_runs_.empty() ? case_ : case_runs_.back());
  }

  void StartCase(std::string_view line) {
    if (!line.starts_with("=== ")) Fail("expected '=== name'");
    // This must come before case_ is replaced below, as it stores the previous case and clears its
    // runs.
    EndCase();
    Case c;
    c.name = std::string(line.substr(4));
    c.id = SanitizeName(c.name);
    c.file = file_;
    c.line = line_number_;
    if (c.id.empty()) Fail("case name '" + c.name + "' has no letter or digit");
    // Ids are compared, not names: "a b" and "a-b" both become "a_b" and would clash as test
    // names.
    if (!ids_.insert(c.id).second) Fail("a case named '" + c.id + "' comes earlier in this file");
    keys_seen_.clear();
    case_ = std::move(c);
    in_case_ = true;
  }

  // A run starts from everything its case gives before the first "---".
  void StartRun(std::string_view line) {
    if (!line.starts_with("--- ")) Fail("expected '--- run'");
    if (!in_case_) Fail("'--- run' before the first '=== name'");
    // The copy is of the case, not of the run before, so what one run sets does not carry over to
    // the next.
    Case run = case_;
    run.run = std::string(line.substr(4));
    const std::string id = SanitizeName(run.run);
    if (id.empty()) Fail("run name '" + run.run + "' has no letter or digit");
    if (!run_ids_.insert(id).second) Fail("a run named '" + id + "' comes earlier in this case");
    run.id += "/" + id;
    run.line = line_number_;
    keys_seen_.clear();
    case_runs_.push_back(std::move(run));
  }

  // The case just read is run once as it stands, or once for each of its runs.
  void EndCase() {
    if (!in_case_) return;
    if (case_runs_.empty()) {
      // case_ is left moved from, which is harmless because in_case_ turns false and StartCase
      // assigns a new one before it is used again.
      runs_.push_back(std::move(case_));
    } else {
      for (Case& run : case_runs_) runs_.push_back(std::move(run));
    }
    case_runs_.clear();
    run_ids_.clear();
    in_case_ = false;
  }

  // The key must be one of kKeys, as Line has checked. Single values and the argument list are
  // replaced, so that a run can override its case; env, dir and file append.
  void Set(std::string_view key, std::string_view value, Case& c) const {
    if (key == "args") {
      try {
        c.args = SplitArgs(value);
      } catch (const std::invalid_argument& error) {
        Fail(error.what());
      }
    } else if (key == "argv0") {
      c.argv0 = Value(value);
    } else if (key == "env") {
      std::string entry = Value(value);
      // front() is reached only when a "=" was found, so the entry is not empty there.
      if (entry.find('=') == std::string::npos || entry.front() == '=') {
        Fail("expected 'env: NAME=value'");
      }
      c.env.push_back(std::move(entry));
    } else if (key == "dir") {
      c.dirs.push_back(RelativePath(value));
    } else if (key == "file") {
      SetFile(value, c);
    } else if (key == "stdin") {
      c.stdin_data = Value(value);
    } else if (key == "output") {
      c.output_pipe = value == "pipe";
      // Clears the path a run copied from its case: with "output: >>log" in the case and "output:
      // pipe" in the run, just the pipe is left.
      c.output_file.clear();
      if (value.starts_with(">>")) {
        c.output_file = RelativePath(value.substr(2));
      } else if (!c.output_pipe) {
        Fail("expected 'output: pipe' or 'output: >>path'");
      }
    } else if (key == "stdout") {
      c.stdout_data = Value(value);
    } else if (key == "stderr") {
      c.stderr_data = Value(value);
    } else {
      const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), c.status);
      // "7x" stops before the end of the value, "-1" and "256" parse but are out of range, and an
      // empty value or "+7" does not parse.
      if (value.empty() || error != std::errc() || end != value.data() + value.size() ||
          c.status < 0 || c.status > 255) {
        Fail("expected 'status: N' with N from 0 to 255");
      }
    }
  }

  // "path = contents", or "path =" for an empty file.
  void SetFile(std::string_view value, Case& c) const {
    // The first " = " splits, so contents may hold another: "a.tex = x = y" writes "x = y" to
    // a.tex. A blank in the path next to a "=" has to be written ␣.
    const size_t split = value.find(" = ");
    if (split != std::string_view::npos) {
      c.files.emplace_back(RelativePath(value.substr(0, split)), Value(value.substr(split + 3)));
    } else if (value.ends_with(" =")) {
      c.files.emplace_back(RelativePath(value.substr(0, value.size() - 2)), "");
    } else {
      Fail("expected 'file: path = contents'");
    }
  }

  std::string file_;
  int line_number_ = 0;
  std::vector<Case> runs_;        // of the cases read before the current one
  bool in_case_ = false;          // a "=== " was read
  Case case_;                     // the current case as given before its first "---"
  std::vector<Case> case_runs_;   // its runs so far
  std::set<std::string> ids_;     // of the cases in this file
  std::set<std::string> run_ids_; // of the runs in the current case
  std::set<std::string> keys_seen_;  // in the current case part or run
};

}  // namespace

std::string UsageFor(std::string_view program_name) {
  std::string text = "\n";
  text += program_name;
  text +=
      " [ -clnstw ] [ -e environment-list ] [ filename[.tex] ... ]\n"
      "  -c  echo LaTeX \\cite, \\ref, and \\pageref values\n"
      "  -e  <env-list> list of LaTeX environments to ignore\n"
      "  -l  force latex mode\n"
      "  -n  do not follow \\input and \\include\n"
      "  -s  replace control sequences with space\n"
      "  -t  force tex mode\n"
      "  -w  word only output\n";
  return text;
}

std::string Decode(std::string_view value) {
  std::string bytes;
  while (!value.empty()) {
    size_t used = 1;
    char byte = value.front();
    if (value.starts_with(kNewline)) {
      byte = '\n', used = kNewline.size();
    } else if (value.starts_with(kBlank)) {
      byte = ' ', used = kBlank.size();
    } else if (value.starts_with(kTab)) {
      byte = '\t', used = kTab.size();
    } else if (value.starts_with(kOpen) && value.substr(kOpen.size()).starts_with(kUsage)) {
      // The usage text is many bytes and is appended by DecodeUsage itself, so the single-byte
      // append at the end of the loop is skipped.
      value.remove_prefix(DecodeUsage(value, bytes));
      continue;
    } else if (value.starts_with(kOpen)) {
      used = DecodeByte(value, byte);
    }
    bytes += byte;
    value.remove_prefix(used);
  }
  return bytes;
}

std::vector<std::string> SplitArgs(std::string_view value) {
  std::vector<std::string> args;
  while (!value.empty()) {
    // The cut is at raw blanks, before decoding, so "a␣b c" gives two arguments, "a b" and "c".
    // Doubled blanks add nothing; an empty argument is written as two quotes.
    const size_t end = std::min(value.find(' '), value.size());
    const std::string_view arg = value.substr(0, end);
    if (arg == "\"\"") {
      args.emplace_back();
    } else if (!arg.empty()) {
      args.push_back(Decode(arg));
    }
    value.remove_prefix(std::min(end + 1, value.size()));
  }
  return args;
}

std::string Visible(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string shown;
  for (const char c : bytes) {
    // As a signed char, a byte from 0x80 up would be negative and pass for a control character.
    // Such bytes are copied as they stand, which keeps UTF-8 text readable.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      shown += kNewline;
      shown += '\n';
    } else if (c == ' ') {
      shown += kBlank;
    } else if (c == '\t') {
      shown += kTab;
    } else if (byte < 0x20 || byte == 0x7f) {
      shown += kOpen;
      shown += kHex[byte >> 4];
      shown += kHex[byte & 0xf];
      shown += kClose;
    } else {
      shown += c;
    }
  }
  return shown;
}

std::string SanitizeName(std::string_view name) {
  std::string id;
  for (const char c : name) {
    if (std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_') {
      id += c;
    } else if (!id.empty() && id.back() != '_') {
      // A stretch of other characters becomes one underscore, and none at the start: "-a -- b!"
      // gives "a_b" once the last one is removed. The result may be empty, which the parser
      // refuses for cases and runs.
      id += '_';
    }
  }
  while (!id.empty() && id.back() == '_') id.pop_back();
  return id;
}

std::vector<Case> ParseCases(std::string_view text, const std::string& file_name) {
  return Parser(file_name).Parse(text);
}

void ForEachCase(const std::string& dir,
                 const std::function<void(const std::string& name, const Case& c)>& each,
                 const std::function<void(const std::string& name,
                                          const std::string& message)>& broken) {
  std::vector<std::filesystem::path> paths;
  std::error_code error;
  // With the error code, a directory that can't be opened does not throw but gives no entries, and
  // is then reported as having no case files.
  for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
    if (entry.path().extension() == ".cases") paths.push_back(entry.path());
  }
  // Directory order is unspecified; sorting keeps the order of the tests the same from run to run.
  std::sort(paths.begin(), paths.end());
  if (paths.empty()) broken("setup/no_case_files", "no *.cases file in " + dir);
  for (const auto& path : paths) {
    const std::string stem = SanitizeName(path.stem().string());
    std::vector<Case> cases;
    try {
      cases = LoadCases(path.string());
    } catch (const std::exception& load_error) {
      broken(stem + "/load_error", load_error.what());
      continue;
    }
    // The Case lives in a vector local to this loop, so a callback that keeps it must copy it.
    for (const Case& c : cases) each(stem + "/" + c.id, c);
  }
}

std::string Title(const Case& c) {
  std::string title = "case '" + c.name + "'";
  if (!c.run.empty()) title += ", run '" + c.run + "'";
  return title;
}

namespace {

constexpr size_t kShownBytes = 4096;

// How bytes show in a failure message.
std::string Shown(const std::string& bytes) {
  if (bytes.empty()) return "(nothing)\n";
  // The limit counts raw bytes, before marks make them longer: of 5000 bytes, 4096 are shown and
  // "904 bytes more" is added.
  std::string shown = Visible(std::string_view(bytes).substr(0, kShownBytes));
  if (bytes.size() > kShownBytes) {
    shown += "\n... and " + std::to_string(bytes.size() - kShownBytes) + " bytes more";
  }
  if (shown.back() != '\n') shown += '\n';
  return shown;
}

}  // namespace

std::string Mismatch(std::string_view stream, const std::string& expected,
                     const std::string& actual) {
  if (expected == actual) return "";
  // Given both ends, mismatch stops at the end of the shorter string: "abc" against "ab" differs
  // first at byte 2, counted from 0.
  const auto first = std::mismatch(expected.begin(), expected.end(), actual.begin(), actual.end());
  const std::string name(stream);
  return name + " differs, first at byte " + std::to_string(first.first - expected.begin()) +
         ":\n--- expected " + name + ":\n" + Shown(expected) + "--- actual " + name + ":\n" +
         Shown(actual) + "---";
}

std::vector<Case> LoadCases(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw CaseFileError(path + ": cannot read");
  // Stream buffer iterators skip no white space, and with binary mode the parser gets the file's
  // bytes unchanged.
  const std::string text(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>{});
  return ParseCases(text, path);
}

}  // namespace texsift::testing
