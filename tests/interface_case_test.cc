// Runs the cases in tests/cases/*.cases through the public interface, in
// this process, doing what the command line does with it (all but those
// about where standard output goes, which this process cannot give): the same streams
// and exit status must come out. Each run of a case becomes a test named
// InterfaceCases.<file stem>/<case name>[/<run name>].
//
// Nothing here touches the process's environment or working directory: the
// search path comes from the case's env entries, and the case's files and
// directories are served from memory by a resolver.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "driver/reference_filter.h"
#include "tests/support/case_file.h"
#include "tests/support/case_test.h"
#include "tests/support/origins_check.h"
#include "texsift/filter.h"

namespace texsift::testing {
namespace {

struct Streams {
  std::string out;
  std::string err;
  int status = 0;
  std::string origin_faults;  // with positions: what the origins got wrong
};

// The value of NAME among the case's env entries, or none; the first entry
// for a name counts.
std::optional<std::string> EnvValue(const std::vector<std::string>& env, std::string_view name) {
  for (const std::string& entry : env) {
    const size_t equals = entry.find('=');
    if (std::string_view(entry).substr(0, equals) == name) return entry.substr(equals + 1);
  }
  return std::nullopt;
}


// The case's directory in memory: its files, and its directories (those it
// names and every parent of a file or directory). Paths are taken relative
// to it and resolved one name at a time, as the system does: every name but
// the last must be a directory, ".." steps back out of one, and climbing out
// of the case's directory finds nothing. Absolute paths are the disk's.
class CaseDirectory {
 public:
  explicit CaseDirectory(const Case& c) {
    for (const std::string& dir : c.dirs) AddParents(dir + "/");
    for (const auto& [path, contents] : c.files) {
      AddParents(path);
      files_[Normal(path)] = contents;
    }
  }

  std::optional<std::string> Read(const std::string& path) const {
    if (path.starts_with('/')) return ReadDisk(path);
    if (path.empty() || path.ends_with('/')) return std::nullopt;
    std::vector<std::string> names;
    size_t start = 0;
    while (start <= path.size()) {
      const size_t end = std::min(path.find('/', start), path.size());
      const std::string name = path.substr(start, end - start);
      const bool last = end == path.size();
      start = end + 1;
      if (name.empty() || name == ".") {
        if (last) return std::nullopt;  // the path names a directory
        continue;
      }
      if (name == "..") {
        if (names.empty() || last) return std::nullopt;
        names.pop_back();
        continue;
      }
      names.push_back(name);
      if (!last && !dirs_.contains(Join(names))) return std::nullopt;
    }
    const auto file = files_.find(Join(names));
    if (file == files_.end()) return std::nullopt;
    return file->second;
  }

 private:
  static std::string Join(const std::vector<std::string>& names) {
    std::string path;
    for (const std::string& name : names) path += (path.empty() ? "" : "/") + name;
    return path;
  }

  // A path as the case file writes it, without "." or empty names.
  static std::string Normal(std::string_view path) {
    std::vector<std::string> names;
    while (!path.empty()) {
      const size_t end = std::min(path.find('/'), path.size());
      const std::string_view name = path.substr(0, end);
      if (!name.empty() && name != ".") names.emplace_back(name);
      path.remove_prefix(std::min(end + 1, path.size()));
    }
    return Join(names);
  }

  // Every directory that holds `path`; "a/b/" holds b itself.
  void AddParents(const std::string& path) {
    for (size_t slash = path.find('/'); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
      dirs_.insert(Normal(path.substr(0, slash)));
    }
  }

  static std::optional<std::string> ReadDisk(const std::string& path) {
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) return std::nullopt;
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>{});
  }

  std::set<std::string> dirs_;
  std::map<std::string, std::string> files_;
};

std::string ErrorLine(std::string_view program, Status status) {
  std::string line(program);
  line += ": error: ";
  line += StatusMessage(status);
  line += '\n';
  return line;
}

// What the command line does with the case's arguments, environment, files
// and standard input (which in a case is never a terminal).
// With `limits`, every limit is set far above what a case reaches, so that
// the inputs are counted as they are read.
// With `unicode`, the library's option of that name is on. With
// `positions`, the text's origins are kept, and checked against the case's
// inputs.
// With `math`, formulas are written so, whatever the case's environment
// says; with `captured`, the run's Result goes there when the run filters.
Streams RunThroughInterface(const Case& c, bool fast, bool limits, bool unicode,
                            bool positions = false, const MathText* math = nullptr,
                            Result* captured = nullptr) {
  std::vector<std::string> argv = {c.argv0};
  argv.insert(argv.end(), c.args.begin(), c.args.end());
  const CommandLine line = ParseCommandLine(argv);
  const std::string& program = line.options.program_name;
  Options options = line.options;
  options.unicode = unicode;
  // The case's environment is the program's whole environment; the filter
  // below judges the options again, as a library caller's run does.
  std::string environment_error;
  const Status environment = OptionsFromEnvironment(
      options, [&c](std::string_view name) { return EnvValue(c.env, name); }, &environment_error);
  if (limits) {
    options.max_file_bytes = options.max_read_bytes = options.max_text_bytes = 1ull << 40;
    options.max_warnings = 1ull << 40;
  }
  options.positions = positions;
  if (math != nullptr) options.math = *math;
  const CaseDirectory directory(c);
  Hooks hooks;
  hooks.resolver = [&directory](const std::string& path) { return directory.Read(path); };
  std::unique_ptr<Filter> made = fast ? std::make_unique<Filter>(options, hooks)
                                      : std::make_unique<ReferenceFilter>(options, hooks);
  Filter& filter = *made;

  // The search path is judged before the options, the ignore list after.
  if (filter.status() == Status::kTooManyPaths) return {"", ErrorLine(program, filter.status()), 1, ""};
  if (line.usage) return {UsageText(program), "", 0, ""};
  if (filter.status() != Status::kNormal) {
    return {"", program + ": error: " + filter.Finish().error + "\n", 1, ""};
  }
  // A value that Options cannot hold is the environment's fault alone.
  if (environment == Status::kBadMathValue || environment == Status::kBadMacrosValue) {
    return {"", program + ": error: " + environment_error + "\n", 1, ""};
  }

  if (!line.files.empty()) {
    for (const std::string& file : line.files) {
      filter.FilterFile(file);
      if (filter.status() != Status::kNormal) break;
    }
  } else {
    filter.FilterBuffer(c.stdin_data, "standard input");
  }
  Result result = filter.Finish();
  std::string faults;
  if (positions) {
    // Under -n without -w the lines of the text are the lines of the source.
    const bool lines = !options.follow && !options.words;
    faults = CheckOrigins(
        result, result.text,
        [&](const std::string& name) -> std::optional<std::string> {
          if (line.files.empty() && name == "standard input") return c.stdin_data;
          return directory.Read(name);
        },
        lines, true, !options.macros);
  }
  Streams streams{result.text, result.error_lines(program), result.exit_status(), faults};
  if (captured != nullptr) *captured = std::move(result);
  return streams;
}

// What keeping the formulas implies: the text kept, less the bytes copied
// from where the text dropped copies nothing (the formulas' bytes), is the
// text dropped, less what it wrote for those places (the blanks of -s, the
// letters of a command inside a formula); the newlines of formulas stay in
// both. Empty when that holds, else where it does not.
std::string KeptAgainstDropped(const Result& kept, const Result& dropped) {
  if (kept.origins == nullptr || dropped.origins == nullptr) return "no origins";
  using Place = std::pair<std::string, uint64_t>;
  std::set<Place> copied_dropped;
  OriginWalker walk_dropped(dropped);
  for (uint64_t k = 0; k < dropped.text.size(); ++k) {
    const std::optional<ByteOrigin> at = walk_dropped.At(k);
    if (at && at->copied) copied_dropped.emplace(std::string(at->input), at->offset);
  }
  std::set<Place> formulas;
  OriginWalker walk_kept(kept);
  std::string kept_less;
  for (uint64_t k = 0; k < kept.text.size(); ++k) {
    const std::optional<ByteOrigin> at = walk_kept.At(k);
    const bool formula = at && at->copied && !copied_dropped.contains({std::string(at->input), at->offset});
    if (formula) formulas.emplace(std::string(at->input), at->offset);
    if (!formula || kept.text[k] == '\n') kept_less += kept.text[k];
  }
  std::string dropped_less;
  OriginWalker again(dropped);
  for (uint64_t k = 0; k < dropped.text.size(); ++k) {
    const std::optional<ByteOrigin> at = again.At(k);
    const bool written_for_formula =
        at && !at->copied && formulas.contains({std::string(at->input), at->offset});
    if (!written_for_formula || dropped.text[k] == '\n') dropped_less += dropped.text[k];
  }
  if (kept_less == dropped_less) return "";
  return "kept, less its formulas:\n" + kept_less + "\ndropped, less what it wrote for them:\n" +
         dropped_less;
}

// What standing formulas in implies: the text stood in is the text kept
// with each formula, from its first byte to where the text goes on, made
// one word (X or B, written at the formula's first byte) and its newlines.
std::string StoodAgainstKept(const Result& stood, const Result& kept) {
  if (kept.origins == nullptr || stood.origins == nullptr) return "no origins";
  struct Byte {
    char c;
    std::optional<ByteOrigin> at;
  };
  const auto bytes_of = [](const Result& r) {
    std::vector<Byte> all;
    OriginWalker walker(r);
    for (uint64_t k = 0; k < r.text.size(); ++k) all.push_back({r.text[k], walker.At(k)});
    return all;
  };
  const std::vector<Byte> s = bytes_of(stood), k = bytes_of(kept);
  const auto same = [](const std::optional<ByteOrigin>& a, const std::optional<ByteOrigin>& b) {
    return a && b && a->input == b->input && a->offset == b->offset;
  };
  size_t i = 0, j = 0;
  while (i < s.size()) {
    const Byte& b = s[i];
    const bool word = (b.c == 'X' || b.c == 'B') && b.at && !b.at->copied;
    if (!word) {
      if (j >= k.size() || k[j].c != b.c) {
        return "stood in, byte " + std::to_string(i) + " '" + std::string(1, b.c) +
               "' is not the kept text's byte " + std::to_string(j);
      }
      ++i;
      ++j;
      continue;
    }
    // The formula in the kept text begins at the word's origin and runs to
    // the kept byte of the next byte stood in that was copied.
    while (j < k.size() && !same(k[j].at, b.at)) ++j;
    if (j == k.size()) return "no kept formula at the word at " + std::to_string(i);
    size_t next = i + 1;
    while (next < s.size() && s[next].c == '\n' && !(s[next].at && s[next].at->copied)) ++next;
    size_t end = j;
    if (next < s.size()) {
      while (end < k.size() && !same(k[end].at, s[next].at)) ++end;
    } else {
      end = k.size();
    }
    const auto newlines = static_cast<size_t>(std::count_if(
        k.begin() + static_cast<std::ptrdiff_t>(j), k.begin() + static_cast<std::ptrdiff_t>(end),
        [](const Byte& x) { return x.c == '\n'; }));
    if (newlines != next - i - 1) {
      return "the formula stood in at " + std::to_string(i) + " has " + std::to_string(next - i - 1) +
             " newlines, kept " + std::to_string(newlines);
    }
    i = next;
    j = end;
  }
  if (j != k.size()) return "the kept text goes on past the text stood in";
  return "";
}

template <bool kUnicode>
class InterfaceCaseTest : public CaseRunTest {
 public:
  using CaseRunTest::CaseRunTest;

  // Each case runs with the fast engine and with the reference engine, with
  // its inputs counted against limits it does not reach, and keeping the
  // text's origins with either engine (which must agree on them).
  void TestBody() override {
    static const char* const kRuns[] = {"fast engine", "reference engine", "limits",
                                        "positions, fast engine", "positions, reference engine"};
    for (const int run : {0, 1, 2, 3, 4}) {
      SCOPED_TRACE(kRuns[run]);
      const Streams got =
          RunThroughInterface(case_, run != 1 && run != 4, run == 2, kUnicode, run >= 3);
      Compare("stdout", case_.stdout_data, got.out);
      Compare("stderr", case_.stderr_data, got.err);
      CompareStatus(got.status, std::to_string(got.status));
      if (!got.origin_faults.empty()) {
        ADD_FAILURE_AT(case_.file.c_str(), case_.line)
            << Title(case_) << ": origins: " << got.origin_faults;
      }
    }
    // Every case again with its formulas kept: dropping them again gives
    // its bytes (but under -w, where a math environment writes nothing
    // whatever its words).
    if (EnvValue(case_.env, "TEXSIFT_MATH") || Words(case_)) return;
    Result dropped, kept;
    const MathText drop = MathText::kDrop, keep = MathText::kKeep;
    RunThroughInterface(case_, true, false, kUnicode, true, &drop, &dropped);
    const Streams with_math = RunThroughInterface(case_, true, false, kUnicode, true, &keep, &kept);
    if (!with_math.origin_faults.empty()) {
      ADD_FAILURE_AT(case_.file.c_str(), case_.line)
          << Title(case_) << ": origins, math kept: " << with_math.origin_faults;
    }
    if (kept.origins == nullptr) return;  // the run stopped before it filtered
    const std::string implied = KeptAgainstDropped(kept, dropped);
    if (!implied.empty()) {
      ADD_FAILURE_AT(case_.file.c_str(), case_.line) << Title(case_) << ": math kept: " << implied;
    }
    // And stood in by a word.
    Result stood;
    const MathText placeholder = MathText::kPlaceholder;
    const Streams with_words =
        RunThroughInterface(case_, true, false, kUnicode, true, &placeholder, &stood);
    if (!with_words.origin_faults.empty()) {
      ADD_FAILURE_AT(case_.file.c_str(), case_.line)
          << Title(case_) << ": origins, math stood in: " << with_words.origin_faults;
    }
    const std::string words = StoodAgainstKept(stood, kept);
    if (!words.empty()) {
      ADD_FAILURE_AT(case_.file.c_str(), case_.line) << Title(case_) << ": math stood in: " << words;
    }
  }

  static bool Words(const Case& c) {
    std::vector<std::string> argv = {c.argv0};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    return ParseCommandLine(argv).options.words;
  }
};

// A case that says where standard output goes is about the program's own
// standard output, which a run in this process, its text in memory, has not.
bool InProcess(const Case& c) { return !c.output_pipe && c.output_file.empty(); }

// The cases of unicode/ are the library's `unicode` option, which the
// command line has not: they run here (and through the Python module) alone.
const bool registered =
    RegisterCaseTests<InterfaceCaseTest<false>>("InterfaceCases", TEXSIFT_CASES_DIR, InProcess)
#ifdef TEXSIFT_PLATFORM_CASES_DIR
    && RegisterCaseTests<InterfaceCaseTest<false>>("InterfaceCases", TEXSIFT_PLATFORM_CASES_DIR,
                                                   InProcess)
#endif
    && RegisterCaseTests<InterfaceCaseTest<true>>("InterfaceCases",
                                                  TEXSIFT_CASES_DIR "/unicode", InProcess);

}  // namespace
}  // namespace texsift::testing
