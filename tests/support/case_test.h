#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "tests/support/case_file.h"
#include "tests/support/files.h"

// What the runners of the case files share: a test of one case run that
// reports each mismatch at the case's file:line, a stand-in for a case file
// that did not load, and their registration.
namespace texsift::testing {

class CaseRunTest : public ::testing::Test {
 public:
  explicit CaseRunTest(Case c) : case_(std::move(c)) {}

 protected:
  // Compares what a run wrote to one stream with what the case expects.
  void Compare(std::string_view stream, const std::string& expected,
               const std::string& actual) const {
    const std::string mismatch = Mismatch(stream, expected, actual);
    if (!mismatch.empty()) {
      ADD_FAILURE_AT(case_.file.c_str(), case_.line) << Title(case_) << ": " << mismatch;
    }
  }
  // Makes the case's directories and files in `dir`.
  void MakeFiles(const TempDir& dir) const {
    for (const std::string& sub : case_.dirs) std::filesystem::create_directories(dir / sub);
    for (const auto& [path, contents] : case_.files) WriteFile(dir / path, contents);
  }
  // `how` says how the run ended when that was not with `status`.
  void CompareStatus(int status, const std::string& how) const {
    if (status != case_.status) {
      ADD_FAILURE_AT(case_.file.c_str(), case_.line)
          << Title(case_) << ": expected exit status " << case_.status << ", got " << how;
    }
  }

  Case case_;
};

// Stands for a case file that did not load, or for the lack of any.
class BrokenCaseFileTest : public ::testing::Test {
 public:
  explicit BrokenCaseFileTest(std::string message) : message_(std::move(message)) {}
  void TestBody() override { ADD_FAILURE() << message_; }

 private:
  std::string message_;
};

// Registers a test `Test` (a CaseRunTest) for every case run in `dir`, in the
// suite `suite`; with `takes`, only for the runs it takes.
template <typename Test>
bool RegisterCaseTests(const char* suite, const std::string& dir,
                       bool (*takes)(const Case&) = nullptr) {
  ForEachCase(
      dir,
      [suite, takes](const std::string& name, const Case& c) {
        if (takes != nullptr && !takes(c)) return;
        ::testing::RegisterTest(suite, name.c_str(), nullptr, nullptr, c.file.c_str(), c.line,
                                [c]() -> ::testing::Test* { return new Test(c); });
      },
      [suite](const std::string& name, const std::string& message) {
        ::testing::RegisterTest(suite, name.c_str(), nullptr, nullptr, __FILE__, __LINE__,
                                [message]() -> ::testing::Test* {
                                  return new BrokenCaseFileTest(message);
                                });
      });
  return true;
}

}  // namespace texsift::testing
