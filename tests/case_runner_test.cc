// Runs every case in tests/cases/*.cases against the built program. Each case
// becomes a test named Cases.<file stem>/<case name>, or one test for each of
// its runs, Cases.<file stem>/<case name>/<run name>.

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/case_file.h"
#include "tests/support/run_program.h"

namespace texsift::testing {
namespace {

std::string HowItEnded(const Outcome& outcome) {
  if (outcome.signal == 0) return "exit status " + std::to_string(outcome.status);
  return "killed by signal " + std::to_string(outcome.signal) + " (" + strsignal(outcome.signal) + ")";
}

class CaseTest : public ::testing::Test {
 public:
  explicit CaseTest(Case c) : case_(std::move(c)) {}

  void TestBody() override {
    const TempDir dir;
    for (const std::string& sub : case_.dirs) std::filesystem::create_directories(dir / sub);
    for (const auto& [path, contents] : case_.files) WriteFile(dir / path, contents);
    Invocation invocation;
    invocation.program = TEXSIFT_BINARY;
    invocation.argv0 = case_.argv0;
    invocation.args = case_.args;
    invocation.env = case_.env;
    invocation.stdin_data = case_.stdin_data;
    invocation.cwd = dir.path();
    const Outcome outcome = texsift::testing::Run(invocation);
    Compare("stdout", case_.stdout_data, outcome.out);
    Compare("stderr", case_.stderr_data, outcome.err);
    if (outcome.signal != 0 || outcome.status != case_.status) {
      ADD_FAILURE_AT(case_.file.c_str(), case_.line)
          << Title(case_) << ": expected exit status " << case_.status << ", got "
          << HowItEnded(outcome);
    }
  }

 private:
  void Compare(std::string_view stream, const std::string& expected,
               const std::string& actual) const {
    const std::string mismatch = Mismatch(stream, expected, actual);
    if (!mismatch.empty()) {
      ADD_FAILURE_AT(case_.file.c_str(), case_.line) << Title(case_) << ": " << mismatch;
    }
  }

  Case case_;
};

// Stands for a case file that did not load, or for the lack of any.
class BrokenTest : public ::testing::Test {
 public:
  explicit BrokenTest(std::string message) : message_(std::move(message)) {}
  void TestBody() override { ADD_FAILURE() << message_; }

 private:
  std::string message_;
};

bool RegisterAll() {
  ForEachCase(
      TEXSIFT_CASES_DIR,
      [](const std::string& name, const Case& c) {
        ::testing::RegisterTest("Cases", name.c_str(), nullptr, nullptr, c.file.c_str(), c.line,
                                [c]() -> ::testing::Test* { return new CaseTest(c); });
      },
      [](const std::string& name, const std::string& message) {
        ::testing::RegisterTest("Cases", name.c_str(), nullptr, nullptr, __FILE__, __LINE__,
                                [message]() -> ::testing::Test* { return new BrokenTest(message); });
      });
  return true;
}

const bool registered = RegisterAll();

}  // namespace
}  // namespace texsift::testing
