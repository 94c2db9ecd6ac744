#pragma once

#include <string>
#include <vector>

#include "tests/support/files.h"

namespace texsift::testing {

// One run of a program as a child process.
struct Invocation {
  std::string program;             // path of the executable to exec
  std::string argv0 = "texsift";   // argv[0] as the child sees it
  std::vector<std::string> args;   // argv[1..]
  // "NAME=value" entries: the child's whole environment, except that
  // ASAN_OPTIONS, UBSAN_OPTIONS and LSAN_OPTIONS are passed through from the
  // parent when set there and not given here.
  std::vector<std::string> env;
  // The child's stdin, from a file holding these bytes. With stdin_tty they
  // are typed on the terminal instead, followed by end of file; keep them to
  // a few short lines then.
  std::string stdin_data;
  bool stdin_tty = false;          // stdin is the slave side of a pseudo-terminal
  std::string stdin_path;          // when set, stdin is this path opened for reading
  // When set, stdin is a pipe that stdin_data is fed into in pieces of 1 to
  // this many bytes, with a pause after each, so that the child's reads end
  // at many different places.
  size_t stdin_pieces = 0;
  // When set, stdout goes there and is not captured; with stdout_append
  // the file is opened for appending (made if it is not there), and what
  // the child appended to it is captured.
  std::string stdout_path;
  bool stdout_append = false;
  bool stdout_pipe = false;        // stdout is a pipe, read to its end as the child runs
  std::string cwd;                 // working directory; empty keeps ours
  // When set, the program that runs `program` (an emulator, such as Wine for
  // a Windows program): it is given the program's path, then the arguments.
  // Since argv[0] cannot pass through it, the program is run through a link
  // made at argv0 in a directory of its own, whose path then ends as argv0
  // does.
  std::string emulator;
  // When set, the child is killed (SIGKILL) if it has not ended after this
  // many seconds, so that a program that waits forever fails its test
  // rather than hanging it.
  unsigned timeout_seconds = 0;
};

struct Outcome {
  std::string out;   // everything written to stdout
  std::string err;   // everything written to stderr
  int status = -1;   // exit status, or -1 when a signal ended the child
  int signal = 0;    // the signal that ended it, or 0
  bool timed_out = false;  // it was killed after Invocation::timeout_seconds
};

// Runs the program to completion. Throws std::runtime_error when it cannot be
// started (no such program, no such directory, ...).
Outcome Run(const Invocation& invocation);

}  // namespace texsift::testing
