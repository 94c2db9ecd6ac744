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

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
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

// Writes `bytes` to a FIFO it makes at `path`, in the background, once:
// to the first reader that opens it, then closes it. `before` is done as a
// reader has opened it and before anything is written. A writer that no
// reader comes to gives up when it goes.
class FifoWriter {
 public:
  FifoWriter(std::string path, std::string bytes, std::function<void()> before = {})
      : path_(std::move(path)), bytes_(std::move(bytes)), before_(std::move(before)) {
    if (mkfifo(path_.c_str(), 0600) != 0) throw std::runtime_error("cannot make a FIFO at " + path_);
    thread_ = std::thread([this] { Serve(); });
  }
  ~FifoWriter() {
    stop_ = true;
    thread_.join();
  }
  FifoWriter(const FifoWriter&) = delete;
  FifoWriter& operator=(const FifoWriter&) = delete;

 private:
  void Serve() {
    // Opening to write without waiting fails until a reader has it open.
    int fd = -1;
    while (!stop_ && (fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (fd < 0) return;
    if (before_) before_();
    fcntl(fd, F_SETFL, 0);
    for (std::string_view rest = bytes_; !rest.empty();) {
      const ssize_t put = write(fd, rest.data(), rest.size());
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) break;
      rest.remove_prefix(static_cast<std::size_t>(put));
    }
    close(fd);
  }

  std::string path_;
  std::string bytes_;
  std::function<void()> before_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};
using Writers = std::vector<std::unique_ptr<FifoWriter>>;

struct SpecialRun {
  const char* name;
  std::function<void(const TempDir&, Writers&)> make;  // the files of the run
  std::vector<std::string> args;              // after -d of the small dictionary
  std::string out;
  std::string err;
  int status;
};

void ExpectRun(const SpecialRun& run) {
  SCOPED_TRACE(run.name);
  const TempDir dir;
  Writers writers;
  run.make(dir, writers);
  Invocation invocation;
  invocation.program = TEXSIFT_SPELL_BINARY;
  invocation.argv0 = "texsift-spell";
  invocation.args = {"-d", std::string(TEXSIFT_SPELL_CASES_DIR) + "/tiny"};
  invocation.args.insert(invocation.args.end(), run.args.begin(), run.args.end());
  invocation.cwd = dir.path();
  invocation.timeout_seconds = kTimeoutSeconds;
  const Outcome outcome = texsift::testing::Run(invocation);
  writers.clear();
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
       [&](const TempDir& dir, Writers&) {
         main_file(dir);
         MakeFifo(dir / "words.txt");
       },
       {"-p", "words.txt", "main.tex"}, "", refused, 2},
      {"a regular file one byte past 64 MiB",
       [&](const TempDir& dir, Writers&) {
         main_file(dir);
         MakeSparse(dir / "words.txt", kMostWordList + 1);
       },
       {"-p", "words.txt", "main.tex"}, "", refused, 2},
      {"a regular file of exactly 64 MiB is taken",
       [&](const TempDir& dir, Writers&) {
         main_file(dir);
         WriteFile(dir / "words.txt", "wrod\n" + std::string(kMostWordList - 5, '\n'));
       },
       {"-p", "words.txt", "main.tex"}, "", "", 0},
  };
  for (const SpecialRun& run : runs) ExpectRun(run);
}

// Each file is read once, and the look at what the filter dropped between
// two letters is at the bytes it filtered: a FIFO whose writer writes once
// is read to its end and never opened again, and a file that changes while
// the run goes on is looked at as it was when filtered.
TEST(SpellSpecialFiles, EachFileIsReadOnce) {
  // Between the letters of "na\"ive" lie the rest of its accent command,
  // and between "wrod" and "Text" a command that parts them.
  const std::string piped = "na\\\"ive wrod\\footnote{Text}\n";
  const std::string found = "pipe.tex:1:9: wrod\n";
  const SpecialRun runs[] = {
      {"an included FIFO",
       [&](const TempDir& dir, Writers& writers) {
         WriteFile(dir / "main.tex", "One \\input{pipe} end.\n");
         writers.push_back(std::make_unique<FifoWriter>(dir / "pipe.tex", piped));
       },
       {"main.tex"}, found, "", 1},
      {"a FIFO named",
       [&](const TempDir& dir, Writers& writers) {
         writers.push_back(std::make_unique<FifoWriter>(dir / "pipe.tex", piped));
       },
       {"pipe.tex"}, found, "", 1},
      {"a FIFO included twice, read once",
       [&](const TempDir& dir, Writers& writers) {
         WriteFile(dir / "main.tex", "\\input{pipe}\n\\input{pipe}\n");
         writers.push_back(std::make_unique<FifoWriter>(dir / "pipe.tex", piped));
       },
       {"main.tex"}, found + found, "", 1},
      // The FIFO is opened once ch1.tex has been filtered; its writer then
      // writes ch1.tex anew, of the same length, with a group closed and the
      // next opened where the accent's letter was.
      {"a file written anew after it was filtered",
       [&](const TempDir& dir, Writers& writers) {
         WriteFile(dir / "main.tex", "\\input{ch1}\n\\input{pipe}\n");
         WriteFile(dir / "ch1.tex", "na\\\"ive wrod\n");
         writers.push_back(std::make_unique<FifoWriter>(dir / "pipe.tex", "See.\n", [&dir] {
           WriteFile(dir / "ch1.tex", "na\\}{ve wrod\n");
         }));
       },
       {"main.tex"}, "ch1.tex:1:9: wrod\n", "", 1},
  };
  for (const SpecialRun& run : runs) ExpectRun(run);
}

// A file that opens and then fails a read ends the run, named as the filter
// names it, after the words read before it; the files after it are not
// checked.
TEST(SpellSpecialFiles, ReadErrorsEndTheRun) {
  // Reading a process's own memory at address 0 fails where /proc is there.
  const int mem = open("/proc/self/mem", O_RDONLY);
  char byte;
  const bool fails = mem >= 0 && read(mem, &byte, 1) < 0;
  if (mem >= 0) close(mem);
  if (!fails) GTEST_SKIP() << "no /proc/self/mem to fail reading";
  const std::string error = "texsift-spell: error: read error on /proc/self/mem\n";
  const auto files = [](const TempDir& dir, Writers&) {
    WriteFile(dir / "a.tex", "One wrod\n");
    WriteFile(dir / "b.tex", "Two wrods\n");
    WriteFile(dir / "main.tex", "One wrod \\input{/proc/self/mem} teh\n");
  };
  const SpecialRun runs[] = {
      {"named", files, {"a.tex", "/proc/self/mem", "b.tex"}, "a.tex:1:5: wrod\n", error, 2},
      {"included", files, {"main.tex", "b.tex"}, "main.tex:1:5: wrod\n", error, 2},
  };
  for (const SpecialRun& run : runs) ExpectRun(run);
}

}  // namespace
}  // namespace texsift::testing
