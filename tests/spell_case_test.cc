// Runs the cases in tests/spell/*.cases against the built texsift-spell.
// In their arguments and environment, $FIXTURES stands for tests/spell,
// where the small dictionary the cases check with is kept; in the standard
// output they expect, $VERSION for the project's version. Then the runs a
// case file cannot make (SpellCases.spell_files/...): FIFOs with a writer in
// the background, files too large to write out, reads that fail.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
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

// A run of texsift-spell with the small dictionary (-d before `args`), in a
// temporary directory that `make` fills, compared exactly.
struct SpecialRun {
  const char* name;  // its test: SpellCases.spell_files/<name>
  std::function<void(const TempDir&, Writers&)> make;
  std::vector<std::string> args;
  std::string out;
  std::string err;
  int status;
  bool reads_memory = false;  // needs /proc/self/mem to fail reading
};

class SpecialRunTest : public ::testing::Test {
 public:
  explicit SpecialRunTest(const SpecialRun& run) : run_(run) {}

  void TestBody() override {
    if (run_.reads_memory && !MemoryFailsReading()) {
      GTEST_SKIP() << "no /proc/self/mem to fail reading";
    }
    const TempDir dir;
    Writers writers;
    run_.make(dir, writers);
    Invocation invocation;
    invocation.program = TEXSIFT_SPELL_BINARY;
    invocation.argv0 = "texsift-spell";
    invocation.args = {"-d", std::string(TEXSIFT_SPELL_CASES_DIR) + "/tiny"};
    invocation.args.insert(invocation.args.end(), run_.args.begin(), run_.args.end());
    invocation.cwd = dir.path();
    invocation.timeout_seconds = kTimeoutSeconds;
    const Outcome outcome = texsift::testing::Run(invocation);
    writers.clear();
    ASSERT_FALSE(outcome.timed_out) << "still running after " << kTimeoutSeconds << " s";
    EXPECT_EQ(outcome.out, run_.out);
    EXPECT_EQ(outcome.err, run_.err);
    EXPECT_EQ(outcome.signal, 0);
    EXPECT_EQ(outcome.status, run_.status);
  }

 private:
  // Reading a process's own memory at address 0 fails where /proc is there.
  static bool MemoryFailsReading() {
    const int mem = open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    if (mem < 0) return false;
    char byte;
    const bool fails = read(mem, &byte, 1) < 0;
    close(mem);
    return fails;
  }

  const SpecialRun& run_;
};

void MakeFifo(const std::string& path) {
  if (mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("cannot make a FIFO at " + path);
}

// A file of `size` bytes, "wrod" its first line and then holes that read
// as NUL bytes.
void MakeSparse(const std::string& path, off_t size) {
  WriteFile(path, "wrod\n");
  if (truncate(path.c_str(), size) != 0) throw std::runtime_error("cannot grow " + path);
}

constexpr off_t kMostWordList = off_t{64} << 20;
const std::string kRefused = "texsift-spell: error: can't open word list words.txt\n";
void OneWrod(const TempDir& dir) { WriteFile(dir / "main.tex", "One wrod\n"); }

// Between the letters of "na\"ive" lies the rest of its accent command,
// and between "wrod" and "Text" a command that parts them.
const std::string kPiped = "na\\\"ive wrod\\footnote{Text}\n";
const std::string kPipedFound = "pipe.tex:1:9: wrod\n";
const std::string kReadError = "texsift-spell: error: read error on /proc/self/mem\n";
void ReadErrorFiles(const TempDir& dir, Writers&) {
  WriteFile(dir / "a.tex", "One wrod\n");
  WriteFile(dir / "b.tex", "Two wrods\n");
  WriteFile(dir / "main.tex", "One wrod \\input{/proc/self/mem} teh\n");
}

const SpecialRun kSpecialRuns[] = {
    // A personal word list must be a regular file of at most 64 MiB;
    // anything else is refused before it is read, so that a FIFO without a
    // writer or a device without end cannot hold the run.
    {"word_list/a_FIFO_no_one_writes_is_refused",
     [](const TempDir& dir, Writers&) {
       OneWrod(dir);
       MakeFifo(dir / "words.txt");
     },
     {"-p", "words.txt", "main.tex"}, "", kRefused, 2},
    {"word_list/a_file_one_byte_past_64_MiB_is_refused",
     [](const TempDir& dir, Writers&) {
       OneWrod(dir);
       MakeSparse(dir / "words.txt", kMostWordList + 1);
     },
     {"-p", "words.txt", "main.tex"}, "", kRefused, 2},
    {"word_list/a_file_of_exactly_64_MiB_is_taken",
     [](const TempDir& dir, Writers&) {
       OneWrod(dir);
       WriteFile(dir / "words.txt", "wrod\n" + std::string(kMostWordList - 5, '\n'));
     },
     {"-p", "words.txt", "main.tex"}, "", "", 0},

    // Each file is read once, and the look at what the filter dropped
    // between two letters is at the bytes it filtered: a FIFO whose writer
    // writes once is read to its end and never opened again, and a file that
    // changes while the run goes on is looked at as it was when filtered.
    {"read_once/an_included_FIFO",
     [](const TempDir& dir, Writers& writers) {
       WriteFile(dir / "main.tex", "One \\input{pipe} end.\n");
       writers.push_back(std::make_unique<FifoWriter>(dir / "pipe.tex", kPiped));
     },
     {"main.tex"}, kPipedFound, "", 1},
    {"read_once/a_FIFO_named",
     [](const TempDir& dir, Writers& writers) {
       writers.push_back(std::make_unique<FifoWriter>(dir / "pipe.tex", kPiped));
     },
     {"pipe.tex"}, kPipedFound, "", 1},
    {"read_once/a_FIFO_included_twice",
     [](const TempDir& dir, Writers& writers) {
       WriteFile(dir / "main.tex", "\\input{pipe}\n\\input{pipe}\n");
       writers.push_back(std::make_unique<FifoWriter>(dir / "pipe.tex", kPiped));
     },
     {"main.tex"}, kPipedFound + kPipedFound, "", 1},
    // The FIFO is opened once ch1.tex has been filtered; its writer then
    // writes ch1.tex anew, of the same length, with a group closed and the
    // next opened where the accent's letter was.
    {"read_once/a_file_written_anew_after_it_was_filtered",
     [](const TempDir& dir, Writers& writers) {
       WriteFile(dir / "main.tex", "\\input{ch1}\n\\input{pipe}\n");
       WriteFile(dir / "ch1.tex", "na\\\"ive wrod\n");
       writers.push_back(std::make_unique<FifoWriter>(dir / "pipe.tex", "See.\n", [&dir] {
         WriteFile(dir / "ch1.tex", "na\\}{ve wrod\n");
       }));
     },
     {"main.tex"}, "ch1.tex:1:9: wrod\n", "", 1},

    // A file that opens and then fails a read ends the run, named as the
    // filter names it, after the words read before it; the files after it
    // are not checked.
    {"read_error_ends_the_run/named", ReadErrorFiles, {"a.tex", "/proc/self/mem", "b.tex"},
     "a.tex:1:5: wrod\n", kReadError, 2, true},
    {"read_error_ends_the_run/included", ReadErrorFiles, {"main.tex", "b.tex"},
     "main.tex:1:5: wrod\n", kReadError, 2, true},
};

const bool special_registered = [] {
  for (const SpecialRun& run : kSpecialRuns) {
    ::testing::RegisterTest("SpellCases", ("spell_files/" + std::string(run.name)).c_str(), nullptr,
                            nullptr, __FILE__, __LINE__,
                            [&run]() -> ::testing::Test* { return new SpecialRunTest(run); });
  }
  return true;
}();

// The summary goes to standard error when it is a terminal, and only then
// (the cases, whose standard error is a file, have none): run here with
// standard error on a pseudo-terminal, which writes a newline as "\r\n".
std::string SummaryOnTerminal(const std::vector<std::string>& args, const std::string& cwd) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    throw std::runtime_error("no pseudo-terminal");
  }
  const std::string slave_name = ptsname(master);
  std::vector<std::string> argv = {"texsift-spell"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> argp;
  for (std::string& arg : argv) argp.push_back(arg.data());
  argp.push_back(nullptr);
  std::string dicpath = std::string("DICPATH=") + TEXSIFT_SPELL_CASES_DIR;
  char* envp[] = {dicpath.data(), nullptr};
  const pid_t pid = fork();
  if (pid == 0) {
    const int slave = open(slave_name.c_str(), O_RDWR | O_NOCTTY);
    const int null = open("/dev/null", O_RDWR);
    if (slave < 0 || null < 0 || chdir(cwd.c_str()) != 0) _exit(127);
    dup2(null, 0), dup2(null, 1), dup2(slave, 2);
    execve(TEXSIFT_SPELL_BINARY, argp.data(), envp);
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  std::string err;
  char block[4096];
  // All the child wrote is in the terminal's buffer now; read it without
  // waiting for more.
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  for (ssize_t got; (got = read(master, block, sizeof block)) > 0;) err.append(block, got);
  close(master);
  return err;
}

TEST(SpellSummary, OnATerminalOnly) {
  const TempDir dir;
  WriteFile(dir / "main.tex", "teh wrod teh \\input{ch1}\n");
  WriteFile(dir / "ch1.tex", "chaptr\n");
  WriteFile(dir / "clean.tex", "One word.\n");
  EXPECT_EQ(SummaryOnTerminal({"-d", "tiny", "main.tex", "clean.tex"}, dir.path()),
            "texsift-spell: 4 unknown words in 2 files\r\n");
  EXPECT_EQ(SummaryOnTerminal({"--list", "-d", "tiny", "ch1.tex"}, dir.path()),
            "texsift-spell: 1 unknown word in 1 file\r\n");
  EXPECT_EQ(SummaryOnTerminal({"--format=json", "-d", "tiny", "clean.tex"}, dir.path()),
            "texsift-spell: 0 unknown words in 0 files\r\n");
}

}  // namespace
}  // namespace texsift::testing
