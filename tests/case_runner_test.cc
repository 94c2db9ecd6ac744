// Runs every case in tests/cases/*.cases against the built program. Each case
// becomes a test named Cases.<file stem>/<case name>, or one test for each of
// its runs, Cases.<file stem>/<case name>/<run name>.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/case_file.h"
#include "tests/support/run_program.h"

namespace texsift::testing {
namespace {

constexpr size_t kShownBytes = 4096;

// How bytes show in a failure message.
std::string Shown(const std::string& bytes) {
  if (bytes.empty()) return "(nothing)\n";
  std::string shown = Visible(std::string_view(bytes).substr(0, kShownBytes));
  if (bytes.size() > kShownBytes) {
    shown += "\n... and " + std::to_string(bytes.size() - kShownBytes) + " bytes more";
  }
  if (shown.back() != '\n') shown += '\n';
  return shown;
}

size_t FirstDifference(const std::string& a, const std::string& b) {
  return static_cast<size_t>(std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin());
}

// How a case or run is named in a failure message.
std::string Title(const Case& c) {
  std::string title = "case '" + c.name + "'";
  if (!c.run.empty()) title += ", run '" + c.run + "'";
  return title;
}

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
  void Compare(const std::string& stream, const std::string& expected, const std::string& actual) const {
    if (expected == actual) return;
    ADD_FAILURE_AT(case_.file.c_str(), case_.line)
        << Title(case_) << ": " << stream << " differs, first at byte "
        << FirstDifference(expected, actual) << ":\n"
        << "--- expected " << stream << ":\n" << Shown(expected)
        << "--- actual " << stream << ":\n" << Shown(actual) << "---";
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

void RegisterBroken(const std::string& name, const std::string& message) {
  ::testing::RegisterTest("Cases", name.c_str(), nullptr, nullptr, __FILE__, __LINE__,
                          [message]() -> ::testing::Test* { return new BrokenTest(message); });
}

std::vector<std::filesystem::path> CaseFiles() {
  std::vector<std::filesystem::path> paths;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(TEXSIFT_CASES_DIR, error)) {
    if (entry.path().extension() == ".cases") paths.push_back(entry.path());
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

bool RegisterAll() {
  const std::vector<std::filesystem::path> paths = CaseFiles();
  if (paths.empty()) RegisterBroken("setup/no_case_files", "no *.cases file in " TEXSIFT_CASES_DIR);
  for (const auto& path : paths) {
    const std::string stem = SanitizeName(path.stem().string());
    try {
      for (const Case& c : LoadCases(path.string())) {
        const std::string name = stem + "/" + c.id;
        ::testing::RegisterTest("Cases", name.c_str(), nullptr, nullptr, c.file.c_str(), c.line,
                                [c]() -> ::testing::Test* { return new CaseTest(c); });
      }
    } catch (const std::exception& error) {
      RegisterBroken(stem + "/load_error", error.what());
    }
  }
  return true;
}

const bool registered = RegisterAll();

}  // namespace
}  // namespace texsift::testing
