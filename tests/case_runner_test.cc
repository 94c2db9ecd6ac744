// Runs every case in tests/cases/*.cases, and in the cases of the system the
// program is built for (tests/cases/posix or tests/cases/windows), against
// the built program; a Windows program through its emulator. Each case
// becomes a test named Cases.<file stem>/<case name>, or one test for each of
// its runs, Cases.<file stem>/<case name>/<run name>.

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/case_file.h"
#include "tests/support/case_test.h"
#include "tests/support/run_program.h"

namespace texsift::testing {
namespace {

std::string HowItEnded(const Outcome& outcome) {
  if (outcome.signal == 0) return "exit status " + std::to_string(outcome.status);
  return "killed by signal " + std::to_string(outcome.signal) + " (" + strsignal(outcome.signal) + ")";
}

class CaseTest : public CaseRunTest {
 public:
  using CaseRunTest::CaseRunTest;

  void TestBody() override {
    const TempDir dir;
    MakeFiles(dir);
    Invocation invocation;
    invocation.program = TEXSIFT_BINARY;
    invocation.argv0 = case_.argv0;
    invocation.args = case_.args;
    invocation.env = case_.env;
    invocation.stdin_data = case_.stdin_data;
    invocation.stdout_pipe = case_.output_pipe;
    if (!case_.output_file.empty()) {
      invocation.stdout_path = dir / case_.output_file;
      invocation.stdout_append = true;
    }
    invocation.cwd = dir.path();
#ifdef TEXSIFT_EMULATOR
    invocation.emulator = TEXSIFT_EMULATOR;
#endif
    const Outcome outcome = texsift::testing::Run(invocation);
    Compare("stdout", case_.stdout_data, outcome.out);
    Compare("stderr", case_.stderr_data, outcome.err);
    CompareStatus(outcome.signal != 0 ? -1 : outcome.status, HowItEnded(outcome));
  }
};

const bool registered = RegisterCaseTests<CaseTest>("Cases", TEXSIFT_CASES_DIR) &&
                        RegisterCaseTests<CaseTest>("Cases", TEXSIFT_PLATFORM_CASES_DIR);

}  // namespace
}  // namespace texsift::testing
