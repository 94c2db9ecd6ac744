/*
 * Pins down the case-file format that the table-driven tests are written in, from single values up
 * to whole files. The first tests take the notation alone: Decode turns visible marks into bytes,
 * Visible goes the other way, and SplitArgs cuts an argument line before decoding its parts. The
 * later ones give ParseCases whole files as text and look at the Case records it returns,
 * including how a case's fields pass down to its runs. The last feeds it broken files and looks
 * only at the place each error names. Nothing here touches the disk or starts a program.
 */
#include "tests/support/case_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace texsift::testing {
namespace {

using namespace std::string_literals;

TEST(CaseFile, DecodesTheVisibleNotation) {
  EXPECT_EQ(Decode("a␣b⇥c⏎"), "a b\tc\n");
  // The s suffix keeps the literal's full length; as a plain C string it would end at its leading
  // zero byte. Hex digits are taken in either case.
  EXPECT_EQ(Decode("⟨00⟩x⟨e9⟩⟨0A⟩"), "\0x\xe9\n"s);
  EXPECT_EQ(Decode("\\input{ch1} % raw blanks stay"), "\\input{ch1} % raw blanks stay");
  // A closing bracket with no opening one before it is ordinary text, as are other non-ASCII
  // characters.
  EXPECT_EQ(Decode("é→⟩"), "é→⟩");
  EXPECT_THROW(Decode("⟨0⟩"), std::invalid_argument);
  EXPECT_THROW(Decode("⟨zz⟩"), std::invalid_argument);
  EXPECT_THROW(Decode("x⟨41"), std::invalid_argument);
}

TEST(CaseFile, ExpandsTheUsageTextInAnyValue) {
  EXPECT_EQ(Decode("⟨usage:docsift⟩"), UsageFor("docsift"));
  // The program name is itself in the notation, so its ␣ is decoded to a blank before the usage
  // text is made.
  EXPECT_EQ(Decode("a⏎⟨usage:my␣prog⟩b"), "a\n" + UsageFor("my prog") + "b");
  EXPECT_EQ(Decode("⟨usage:x⟩⟨41⟩"), UsageFor("x") + "A");
  EXPECT_THROW(Decode("⟨usage:⟩"), std::invalid_argument);
  EXPECT_THROW(Decode("⟨usage:texsift"), std::invalid_argument);
  EXPECT_THROW(Decode("⟨usage⟩"), std::invalid_argument);
}

TEST(CaseFile, ShowsBytesInTheSameNotation) {
  // A newline shows as ⏎ followed by a real line break, and bytes from 0x80 up stay raw, even a
  // lone 0xe9 that is not valid UTF-8.
  EXPECT_EQ(Visible("a b\tc\n\x01\x7f\xe9é"s), "a␣b⇥c⏎\n⟨01⟩⟨7f⟩\xe9é");
  EXPECT_EQ(Visible("\0"s), "⟨00⟩");
}

TEST(CaseFile, SplitsArgumentsAtRawBlanks) {
  // Two blanks in a row add no empty argument; only "" does. Quotes written as ⟨22⟩⟨22⟩ come
  // through as two literal quote characters, so they are not taken for the empty argument.
  EXPECT_EQ(SplitArgs("-w  a␣b \"\" ⟨22⟩⟨22⟩"),
            (std::vector<std::string>{"-w", "a b", "", "\"\""}));
  EXPECT_TRUE(SplitArgs("").empty());
}

TEST(CaseFile, ReadsCasesWithDefaults) {
  const std::vector<Case> cases = ParseCases(
      "# leading comment\n"
      "=== first: one (1)\n"
      "args: -w \"\"\n"
      "argv0: docsift\n"
      "env: TEXINPUT=.;sub\n"
      "env: B=␣\n"
      "dir: sub\n"
      "file: sub/ch1.tex = One = two⏎\n"
      "file: empty.tex =\n"
      "\n"
      "stdin: Hello,␣world.␣%␣x⏎\n"
      "stdout:\n"
      "stderr: oops⏎\n"
      "status: 2\n"
      "=== second\n",
      "t.cases");
  ASSERT_EQ(cases.size(), 2u);
  const Case& first = cases[0];
  EXPECT_EQ(first.name, "first: one (1)");
  // Each stretch of other characters becomes one underscore, and none is left at the end: ": " and
  // " (" each give one, ")" gives nothing.
  EXPECT_EQ(first.id, "first_one_1");
  EXPECT_EQ(first.line, 2);
  EXPECT_EQ(first.args, (std::vector<std::string>{"-w", ""}));
  EXPECT_EQ(first.argv0, "docsift");
  EXPECT_EQ(first.env, (std::vector<std::string>{"TEXINPUT=.;sub", "B= "}));
  EXPECT_EQ(first.dirs, std::vector<std::string>{"sub"});
  ASSERT_EQ(first.files.size(), 2u);
  // The first " = " ends the path, so later ones belong to the contents.
  EXPECT_EQ(first.files[0], (std::pair<std::string, std::string>{"sub/ch1.tex", "One = two\n"}));
  EXPECT_EQ(first.files[1], (std::pair<std::string, std::string>{"empty.tex", ""}));
  EXPECT_EQ(first.stdin_data, "Hello, world. % x\n");
  EXPECT_EQ(first.stdout_data, "");
  EXPECT_EQ(first.stderr_data, "oops\n");
  EXPECT_EQ(first.status, 2);
  const Case& second = cases[1];
  // Comments and blank lines count towards the line number.
  EXPECT_EQ(second.line, 15);
  EXPECT_TRUE(second.args.empty() && second.env.empty() && second.files.empty());
  EXPECT_EQ(second.argv0, "texsift");
  EXPECT_EQ(second.status, 0);
}

TEST(CaseFile, RunsShareTheirCaseAndGiveTheirOwnOptions) {
  const std::vector<Case> runs = ParseCases(
      "=== one input\n"
      "env: TEXINPUT=sub\n"
      "dir: sub\n"
      "file: sub/a.tex = A\n"
      "stdin: x⏎\n"
      "args: -l\n"
      "stdout: shared⏎\n"
      "output: >>sub/out.txt\n"
      "--- as the case gives it\n"
      "--- under -w, by itself\n"
      "args: -w\n"
      "output: pipe\n"
      "argv0: docsift\n"
      "stdout:\n"
      "stderr: e⏎\n"
      "status: 1\n"
      "# a comment inside a run\n"
      "\n"
      "=== plain\n"
      "stdout: p\n",
      "t.cases");
  // Two runs and the plain case: a case with runs yields no record of its own.
  ASSERT_EQ(runs.size(), 3u);
  const Case& first = runs[0];
  EXPECT_EQ(first.name, "one input");
  EXPECT_EQ(first.run, "as the case gives it");
  EXPECT_EQ(first.id, "one_input/as_the_case_gives_it");
  EXPECT_EQ(first.line, 9);
  EXPECT_EQ(first.args, std::vector<std::string>{"-l"});
  EXPECT_EQ(first.argv0, "texsift");
  EXPECT_EQ(first.stdout_data, "shared\n");
  EXPECT_EQ(first.output_file, "sub/out.txt");
  EXPECT_FALSE(first.output_pipe);
  EXPECT_EQ(first.status, 0);
  const Case& second = runs[1];
  EXPECT_EQ(second.id, "one_input/under_w_by_itself");
  EXPECT_EQ(second.line, 10);
  // A run's args replace the case's -l instead of adding to it.
  EXPECT_EQ(second.args, std::vector<std::string>{"-w"});
  EXPECT_EQ(second.argv0, "docsift");
  // An empty field in a run still overrides the case's "shared".
  EXPECT_EQ(second.stdout_data, "");
  EXPECT_EQ(second.stderr_data, "e\n");
  EXPECT_EQ(second.status, 1);
  EXPECT_TRUE(second.output_pipe);
  // Choosing the pipe must also clear the file inherited from the case.
  EXPECT_EQ(second.output_file, "");
  for (const Case& run : {first, second}) {
    EXPECT_EQ(run.env, std::vector<std::string>{"TEXINPUT=sub"});
    EXPECT_EQ(run.dirs, std::vector<std::string>{"sub"});
    EXPECT_EQ(run.files, (std::vector<std::pair<std::string, std::string>>{{"sub/a.tex", "A"}}));
    EXPECT_EQ(run.stdin_data, "x\n");
  }
  EXPECT_EQ(runs[2].id, "plain");
  EXPECT_EQ(runs[2].run, "");
  EXPECT_EQ(runs[2].line, 19);
  EXPECT_TRUE(runs[2].args.empty() && runs[2].stdin_data.empty());
  EXPECT_TRUE(!runs[2].output_pipe && runs[2].output_file.empty());
}

TEST(CaseFile, RejectsMalformedFilesWithTheirLine) {
  // Names clash by their ids: "a b" and "a-b" both give a_b, and the second one's line is
  // reported. A run may override a field of its case, but may neither give the same field twice
  // nor set inputs such as stdin or file.
  const std::pair<std::string, std::string> bad[] = {
      {"=== a\nstdout: x\nstdout: y\n", "t.cases:3:"},
      {"=== a\nstdot: x\n", "t.cases:2:"},
      {"=== a\nstdout: x \n", "t.cases:2:"},
      {"=== a\nstdin: x\t\n", "t.cases:2:"},
      {"=== a\nstdout:x\n", "t.cases:2:"},
      {"=== a\nsome prose\n", "t.cases:2:"},
      {"stdin: x\n=== a\n", "t.cases:1:"},
      {"=== a b\n=== a-b\n", "t.cases:2:"},
      {"=== a\nstdout: ⟨4⟩\n", "t.cases:2:"},
      {"=== a\nstatus: x\n", "t.cases:2:"},
      {"=== a\nfile: /etc/x = y\n", "t.cases:2:"},
      {"=== a\nfile: x\n", "t.cases:2:"},
      {"=== a\noutput: file\n", "t.cases:2:"},
      {"=== a\noutput: >>../x\n", "t.cases:2:"},
      {"=== a\nenv: NOVALUE\n", "t.cases:2:"},
      {"===\n", "t.cases:1:"},
      {"=== a\nstdout: ⟨usage:⟩\n", "t.cases:2:"},
      {"=== a\nstdout: ⟨usage:texsift\n", "t.cases:2:"},
      {"--- r\n=== a\n", "t.cases:1:"},
      {"=== a\n--- r\nstdin: x\n", "t.cases:3:"},
      {"=== a\n--- r\nfile: x = y\n", "t.cases:3:"},
      {"=== a\n--- r\nargs: -w\nargs: -s\n", "t.cases:4:"},
      {"=== a\n--- r\n--- r!\n", "t.cases:3:"},
      {"=== a\n---\n", "t.cases:2:"},
      {"=== a\n--- !!\n", "t.cases:2:"},
      {"=== a\n---r\n", "t.cases:2:"},
  };
  for (const auto& [text, where] : bad) {
    try {
      ParseCases(text, "t.cases");
      ADD_FAILURE() << "accepted:\n" << text;
    } catch (const CaseFileError& error) {
      EXPECT_TRUE(std::string(error.what()).starts_with(where)) << error.what();
    }
  }
}

}  // namespace
}  // namespace texsift::testing
