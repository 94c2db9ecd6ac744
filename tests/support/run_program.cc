/*
 * Starts a program as a child process with prepared stdin, stdout and stderr, waits for it to end,
 * and returns its output and how it ended. Everything that allocates memory or can throw is done
 * before the fork, so the child makes only system calls until exec. A close-on-exec pipe tells the
 * parent whether the child got that far: exec closes it silently, while a failed step sends a
 * ChildFailure through it. Where stdin or stdout is a pipe, a thread serves the parent's end while
 * the child runs; output sent to files is read back after the child has ended.
 */
#include "tests/support/run_program.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>

namespace texsift::testing {
namespace {

// The default argument reads errno at the call, so a caller that makes another call in between
// must save the error and pass it.
[[noreturn]] void Fail(const std::string& what, int error = errno) {
  throw std::runtime_error(what + ": " + std::strerror(error));
}

// Owns a file descriptor, always numbered 3 or above so that it cannot
// collide with the child's 0, 1 and 2 (ours may be closed), and closed on exec.
class Fd {
 public:
  Fd() = default;
  // Takes over `fd`: it is closed whether or not the copy succeeds. If our own stdin is closed,
  // open() may return 0; the copy is then 3 or higher.
  Fd(int fd, const std::string& what) {
    if (fd < 0) Fail(what);
    fd_ = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    // Saved because close() may overwrite errno.
    const int error = errno;
    close(fd);
    if (fd_ < 0) Fail(what, error);
  }
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    return *this;
  }
  ~Fd() { Close(); }

  int get() const { return fd_; }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// An unnamed temporary file: made, then unlinked at once.
Fd TempFile() {
  std::string name = TempBase() + "/texsift-io-XXXXXX";
  // mkostemp replaces the X's in `name` itself, so the unlink below removes the file actually
  // made. Its contents last as long as a descriptor is open on it.
  Fd fd(mkostemp(name.data(), O_CLOEXEC), "cannot make a temporary file in " + TempBase());
  unlink(name.c_str());
  return fd;
}

// A write may take only part of the bytes, so the rest is tried again. EAGAIN comes from the
// non-blocking terminal side that TerminalStdin sets up.
void WriteAll(int fd, std::string_view bytes, const std::string& what) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) throw std::runtime_error(what + ": too much to type at a terminal");
    if (n < 0) Fail(what);
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

// pread ignores the file offset, which the child shares and has moved by writing.
std::string ReadFromStart(int fd, off_t at = 0) {
  std::string bytes;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = pread(fd, buffer, sizeof buffer, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail("cannot read back the child's output");
    if (n == 0) return bytes;
    bytes.append(buffer, static_cast<size_t>(n));
    at += n;
  }
}

// The child's stdin: a file holding the bytes, or a terminal they are typed on.
struct Stdin {
  Fd fd;
  Fd master;  // the terminal's other side, kept open while the child runs
};

Stdin FileStdin(std::string_view bytes) {
  Stdin in{TempFile(), Fd()};
  WriteAll(in.fd.get(), bytes, "cannot write the child's stdin");
  // The child inherits this offset; without the rewind it would start at the end and read nothing.
  if (lseek(in.fd.get(), 0, SEEK_SET) != 0) Fail("cannot rewind the child's stdin");
  return in;
}

Stdin TerminalStdin(std::string_view bytes) {
  int master = -1;
  int slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) Fail("openpty");
  Stdin in{Fd(slave, "openpty"), Fd(master, "openpty")};
  termios mode{};
  if (tcgetattr(in.fd.get(), &mode) != 0) Fail("tcgetattr");
  // With echo on, the typed bytes would also come back as output on the master side, which nobody
  // reads.
  mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
  if (tcsetattr(in.fd.get(), TCSANOW, &mode) != 0) Fail("tcsetattr");
  // End of file is ^D at the start of a line; a first one ends a partial line.
  const char eof = static_cast<char>(mode.c_cc[VEOF]);
  std::string typed(bytes);
  // "ab" is typed as "ab^D^D": the first ^D hands over "ab", the second gives a read of zero
  // bytes. "ab\n" and empty input need just one.
  if (!typed.empty() && typed.back() != '\n') typed += eof;
  typed += eof;
  // Typing happens before the child exists, so a blocking write to a full terminal buffer would
  // hang; this way WriteAll throws.
  fcntl(in.master.get(), F_SETFL, O_NONBLOCK);
  WriteAll(in.master.get(), typed, "cannot type the child's stdin");
  return in;
}

// The child sees `given` and, of our own environment, just these sanitizer options; an entry in
// `given` wins over ours.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& given) {
  std::vector<std::string> env = given;
  for (const std::string name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    const char* value = std::getenv(name.c_str());
    const bool set_here = std::any_of(given.begin(), given.end(), [&](const std::string& entry) {
      return entry.starts_with(name + "=");
    });
    if (value != nullptr && !set_here) env.push_back(name + "=" + value);
  }
  return env;
}

// The pointers refer into `strings`, which must be neither changed nor destroyed while they are in
// use. execve needs the null at the end.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// What the child reports through the error pipe when it cannot get to exec.
struct ChildFailure {
  char step;  // 'c' for chdir, 'e' for exec, 'd' for dup2
  int error;
};

// errno is captured before write can change it. _exit skips the exit handlers and stdio buffers
// copied from the parent, which would otherwise run or be flushed twice.
[[noreturn]] void ChildFails(int report, char step) {
  const ChildFailure failure{step, errno};
  (void)!write(report, &failure, sizeof failure);
  _exit(127);
}

// Between fork and exec: async-signal-safe calls only.
[[noreturn]] void BecomeChild(int in, int out, int err, int report, const char* cwd,
                              const char* program, char* const* argv, char* const* envp) {
  // dup2 leaves close-on-exec off on 0, 1 and 2, so they survive exec while the originals close.
  // As the sources are 3 or above, no dup2 overwrites one still to be copied.
  if (dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) ChildFails(report, 'd');
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  // Ignored signals and the signal mask pass through exec, so the SIGPIPE setting made in Run
  // would otherwise reach the program.
  sigaction(SIGPIPE, &default_action, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // An empty cwd keeps the parent's directory. A relative program path is resolved after this
  // change.
  if (*cwd != '\0' && chdir(cwd) != 0) ChildFails(report, 'c');
  execve(program, argv, envp);
  ChildFails(report, 'e');
}

// Waits for the child; with a timeout, kills it once the time is up.
void Wait(pid_t pid, unsigned timeout_seconds, Outcome& outcome) {
  // A timeout of 0 means no limit: waitpid then blocks and the deadline is not consulted.
  // Otherwise the child is polled every 5 ms.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  int status = 0;
  for (;;) {
    const pid_t ended = waitpid(pid, &status, timeout_seconds > 0 ? WNOHANG : 0);
    if (ended == pid) break;
    if (ended < 0) {
      if (errno != EINTR) Fail("waitpid");
      continue;
    }
    if (std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    kill(pid, SIGKILL);
    outcome.timed_out = true;
    // Zero makes the next waitpid block until the killed child is reaped, so its status is still
    // recorded.
    timeout_seconds = 0;  // and it is waited for as it ends
  }
  if (WIFEXITED(status)) outcome.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
}

// Feeds `bytes` into the pipe in pieces of 1 to `largest` bytes, pausing
// after each; stops early when the child closes its end.
void FeedInPieces(int fd, std::string bytes, size_t largest) {
  // The fixed seed draws the same sequence of sizes in each run. With `largest` 4, seed % 4 is 0
  // to 3, giving 1 to 4 bytes; `largest` must not be 0.
  uint32_t seed = 2463534242u;
  for (size_t at = 0; at < bytes.size();) {
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    const size_t size = std::min<size_t>(bytes.size() - at, 1 + seed % largest);
    const ssize_t put = write(fd, bytes.data() + at, size);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    at += static_cast<size_t>(put);
    usleep(30);
  }
}

}  // namespace

Outcome Run(const Invocation& invocation) {
  Fd feed;
  if (invocation.stdin_pieces > 0) {
    signal(SIGPIPE, SIG_IGN);  // a child that stops reading must not end us
  }
  // The first setting that applies wins: pieces, then a path, then a terminal, then a plain file.
  Stdin in = invocation.stdin_pieces > 0
                 ? [&feed] {
                     int ends[2];
                     if (pipe2(ends, O_CLOEXEC) != 0) Fail("pipe");
                     feed = Fd(ends[1], "pipe");
                     return Stdin{Fd(ends[0], "pipe"), Fd()};
                   }()
             : !invocation.stdin_path.empty()
                 ? Stdin{Fd(open(invocation.stdin_path.c_str(), O_RDONLY | O_CLOEXEC),
                            "cannot open " + invocation.stdin_path),
                         Fd()}
             : invocation.stdin_tty ? TerminalStdin(invocation.stdin_data)
                                    : FileStdin(invocation.stdin_data);
  const std::string& out_path = invocation.stdout_path;
  Fd out_read;  // the reading end, when stdout is a pipe
  Fd out;
  if (invocation.stdout_pipe) {
    int out_ends[2];
    if (pipe2(out_ends, O_CLOEXEC) != 0) Fail("pipe");
    out_read = Fd(out_ends[0], "pipe");
    out = Fd(out_ends[1], "pipe");
  } else if (out_path.empty()) {
    out = TempFile();
  } else {
    // Appended to, it is read back too.
    const int mode = invocation.stdout_append ? O_RDWR | O_APPEND : O_WRONLY | O_TRUNC;
    out = Fd(open(out_path.c_str(), mode | O_CREAT | O_CLOEXEC, 0644), "cannot open " + out_path);
  }
  // If the file already holds 10 bytes, reading back starts at 10 and returns what was appended
  // since.
  const off_t out_start = invocation.stdout_append ? lseek(out.get(), 0, SEEK_END) : 0;
  Fd err = TempFile();
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) Fail("pipe");
  Fd report_read(ends[0], "pipe");
  Fd report_write(ends[1], "pipe");

  std::vector<std::string> arg_strings{invocation.argv0};
  // Declared out here so that the link exists until the child has been waited for.
  std::optional<TempDir> link_dir;
  if (!invocation.emulator.empty()) {
    arg_strings = {invocation.emulator, invocation.program};
    if (!invocation.argv0.empty()) {
      link_dir.emplace();
      // The link's path ends in argv0, minus a leading slash: "/usr/bin/x" becomes "usr/bin/x"
      // under the temporary directory.
      const std::filesystem::path link =
          link_dir->path() + "/" + invocation.argv0.substr(invocation.argv0.starts_with('/'));
      std::filesystem::create_directories(link.parent_path());
      std::filesystem::create_symlink(invocation.program, link);
      arg_strings.back() = link.string();
    }
  }
  const std::string& program = invocation.emulator.empty() ? invocation.program
                                                           : invocation.emulator;
  arg_strings.insert(arg_strings.end(), invocation.args.begin(), invocation.args.end());
  std::vector<std::string> env_strings = ChildEnvironment(invocation.env);
  // Taken once both string vectors are complete, as a later insertion could move the strings.
  const std::vector<char*> argv = Pointers(arg_strings);
  const std::vector<char*> envp = Pointers(env_strings);

  const pid_t pid = fork();
  if (pid < 0) Fail("fork");
  if (pid == 0) {
    BecomeChild(in.fd.get(), out.get(), err.get(), report_write.get(), invocation.cwd.c_str(),
                program.c_str(), argv.data(), envp.data());
  }
  // While the parent held this end open, the read of the report below would never see end of file.
  report_write.Close();
  Outcome outcome;
  std::thread reader;
  if (invocation.stdout_pipe) {
    out.Close();
    reader = std::thread([&out_read, &outcome] {
      char buffer[1 << 16];
      for (;;) {
        const ssize_t n = read(out_read.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        outcome.out.append(buffer, static_cast<size_t>(n));
      }
    });
  }
  std::thread feeder;
  if (invocation.stdin_pieces > 0) {
    // With our copy of the reading end closed, writes fail once the child stops reading, and the
    // feeder returns.
    in.fd.Close();
    feeder = std::thread([&feed, &invocation] {
      FeedInPieces(feed.get(), invocation.stdin_data, invocation.stdin_pieces);
      feed.Close();
    });
  }
  ChildFailure failure{};
  ssize_t got = 0;
  do {
    got = read(report_read.get(), &failure, sizeof failure);
  } while (got < 0 && errno == EINTR);

  // Waiting comes before the joins so that a timeout can kill a child whose open pipes keep the
  // threads busy.
  Wait(pid, invocation.timeout_seconds, outcome);
  if (feeder.joinable()) feeder.join();
  if (reader.joinable()) reader.join();
  // Checked after the joins, since an exception that destroys a joinable std::thread ends the
  // process.
  if (got == static_cast<ssize_t>(sizeof failure)) {
    if (failure.step == 'c') Fail("cannot change to directory " + invocation.cwd, failure.error);
    if (failure.step == 'e') Fail("cannot execute " + program, failure.error);
    Fail("cannot set up the child's stdin, stdout and stderr", failure.error);
  }
  // A file that was truncated rather than appended to is open for writing only; outcome.out is not
  // filled from it.
  if (invocation.stdout_append || (out_path.empty() && !invocation.stdout_pipe)) {
    outcome.out = ReadFromStart(out.get(), out_start);
  }
  outcome.err = ReadFromStart(err.get());
  return outcome;
}

}  // namespace texsift::testing
