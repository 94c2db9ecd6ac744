// Runs the cases in tests/spell/*.cases against the built texsift-spell.
// In their arguments and environment, $FIXTURES stands for tests/spell,
// where the small dictionary the cases check with is kept; in the standard
// output they expect, $VERSION for the project's version.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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

}  // namespace
}  // namespace texsift::testing
