// Runs the cases in tests/spell/*.cases against the built texsift-spell.
// In their arguments and environment, $FIXTURES stands for tests/spell,
// where the small dictionary the cases check with is kept; in the standard
// output they expect, $VERSION for the project's version. Then the runs a
// case file cannot make: inputs that are FIFOs, and files too large to
// write out.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/case_file.h"
#include "tests/support/case_test.h"
#include "tests/support/files.h"
#include "tests/support/run_program.h"

namespace texsift::testing {
namespace {

std::string Replaced(std::string value, const std::string& name, const std::string& by) {
  for (std::size_t at = value.find(name); at != std::string::npos;
       at = value.find(name, at + by.size())) {
    value.replace(at, name.size(), by);
  }
  return value;
}
std::string WithFixtures(std::string value) {
  return Replaced(std::move(value), "$FIXTURES", TEXSIFT_SPELL_CASES_DIR);
}

class SpellCaseTest : public CaseRunTest {
 public:
  using CaseRunTest::CaseRunTest;

  void TestBody() override {
    const TempDir dir;
    MakeFiles(dir);
    Invocation invocation;
    invocation.program = TEXSIFT_SPELL_BINARY;
    invocation.argv0 = case_.argv0 == "texsift" ? "texsift-spell" : case_.argv0;
    for (const std::string& arg : case_.args) invocation.args.push_back(WithFixtures(arg));
    for (const std::string& env : case_.env) invocation.env.push_back(WithFixtures(env));
    invocation.stdin_data = case_.stdin_data;
    invocation.stdout_pipe = case_.output_pipe;
    invocation.cwd = dir.path();
    const Outcome outcome = texsift::testing::Run(invocation);
    Compare("stdout", Replaced(case_.stdout_data, "$VERSION", TEXSIFT_SPELL_VERSION), outcome.out);
    Compare("stderr", case_.stderr_data, outcome.err);
    CompareStatus(outcome.signal != 0 ? -1 : outcome.status,
                  outcome.signal != 0 ? "a signal" : "exit status " + std::to_string(outcome.status));
  }
};

const bool registered = RegisterCaseTests<SpellCaseTest>("SpellCases", TEXSIFT_SPELL_CASES_DIR);

// A run that waits forever is killed after this long, and fails.
constexpr unsigned kTimeoutSeconds = 20;

struct SpecialRun {
  const char* name;
  std::function<void(const TempDir&)> make;  // the files of the run
  std::vector<std::string> args;              // after -d of the small dictionary
  std::string out;
  std::string err;
  int status;
};

void ExpectRun(const SpecialRun& run) {
  SCOPED_TRACE(run.name);
  const TempDir dir;
  run.make(dir);
  Invocation invocation;
  invocation.program = TEXSIFT_SPELL_BINARY;
  invocation.argv0 = "texsift-spell";
  invocation.args = {"-d", std::string(TEXSIFT_SPELL_CASES_DIR) + "/tiny"};
  invocation.args.insert(invocation.args.end(), run.args.begin(), run.args.end());
  invocation.cwd = dir.path();
  invocation.timeout_seconds = kTimeoutSeconds;
  const Outcome outcome = texsift::testing::Run(invocation);
  ASSERT_FALSE(outcome.timed_out) << "still running after " << kTimeoutSeconds << " s";
  EXPECT_EQ(outcome.out, run.out);
  EXPECT_EQ(outcome.err, run.err);
  EXPECT_EQ(outcome.signal, 0);
  EXPECT_EQ(outcome.status, run.status);
}

void MakeFifo(const std::string& path) {
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << path;
}

// A file of `size` bytes, "wrod" its first line and then holes that read
// as NUL bytes.
void MakeSparse(const std::string& path, off_t size) {
  WriteFile(path, "wrod\n");
  ASSERT_EQ(truncate(path.c_str(), size), 0) << path;
}

constexpr off_t kMostWordList = off_t{64} << 20;

// A personal word list must be a regular file of at most 64 MiB; anything
// else is refused before it is read, so that a FIFO without a writer or a
// device without end cannot hold the run.
TEST(SpellSpecialFiles, WordListsThatAreRefused) {
  const std::string refused = "texsift-spell: error: can't open word list words.txt\n";
  const auto main_file = [](const TempDir& dir) { WriteFile(dir / "main.tex", "One wrod\n"); };
  const SpecialRun runs[] = {
      {"a FIFO that no one writes",
       [&](const TempDir& dir) {
         main_file(dir);
         MakeFifo(dir / "words.txt");
       },
       {"-p", "words.txt", "main.tex"}, "", refused, 2},
      {"a regular file one byte past 64 MiB",
       [&](const TempDir& dir) {
         main_file(dir);
         MakeSparse(dir / "words.txt", kMostWordList + 1);
       },
       {"-p", "words.txt", "main.tex"}, "", refused, 2},
      {"a regular file of exactly 64 MiB is taken",
       [&](const TempDir& dir) {
         main_file(dir);
         WriteFile(dir / "words.txt", "wrod\n" + std::string(kMostWordList - 5, '\n'));
       },
       {"-p", "words.txt", "main.tex"}, "", "", 0},
  };
  for (const SpecialRun& run : runs) ExpectRun(run);
}

}  // namespace
}  // namespace texsift::testing
