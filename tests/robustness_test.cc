// End-to-end runs that a case file cannot express: a terminal on standard
// input, output that cannot be written, read errors, and inputs too big or
// too deep to write out by hand. Each compares every stream exactly.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/support/case_file.h"
#include "tests/support/run_program.h"

namespace texsift {
namespace {

using testing::Outcome;
using testing::TempDir;
using testing::WriteFile;

const std::string kUsage = testing::UsageFor("texsift");
const char kUnterminated[] =
    "texsift: error: input contains an unterminated mode or environment\n";

class RobustnessTest : public ::testing::Test {
 protected:
  Outcome Run(std::vector<std::string> args, std::string stdin_data = "") {
    testing::Invocation invocation;
    invocation.program = TEXSIFT_BINARY;
    invocation.args = std::move(args);
    invocation.stdin_data = std::move(stdin_data);
    invocation.cwd = dir_.path();
    return testing::Run(invocation);
  }
  void Write(const std::string& name, std::string_view bytes) { WriteFile(dir_ / name, bytes); }

  TempDir dir_;
};

void ExpectOutcome(const Outcome& got, const std::string& out, const std::string& err,
                   int status) {
  EXPECT_EQ(got.signal, 0);
  EXPECT_EQ(got.status, status);
  EXPECT_EQ(got.err, err);
  EXPECT_EQ(got.out.size(), out.size());
  EXPECT_TRUE(got.out == out) << "output differs";
}

TEST_F(RobustnessTest, TerminalOnStandardInputGivesTheUsage) {
  testing::Invocation invocation;
  invocation.program = TEXSIFT_BINARY;
  invocation.stdin_tty = true;
  invocation.stdin_data = "Hello\n";
  invocation.cwd = dir_.path();
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"-w", "-l"}, {"-"}, {"-e", "figure"}}) {
    invocation.args = args;
    ExpectOutcome(testing::Run(invocation), kUsage, "", 0);
  }
  // A named file is read, whatever standard input is.
  Write("paper.tex", "Words.\n");
  invocation.args = {"paper"};
  ExpectOutcome(testing::Run(invocation), "Words.\n", "", 0);
  // So is none at all when every named file fails: no usage either.
  invocation.args = {"nope"};
  ExpectOutcome(testing::Run(invocation), "", "texsift: warning: can't open file nope\n", 0);
}

TEST_F(RobustnessTest, OutputThatCannotBeWrittenIsAnError) {
  testing::Invocation invocation;
  invocation.program = TEXSIFT_BINARY;
  invocation.stdout_path = "/dev/full";
  invocation.stdin_data = "Some text.\n";
  const Outcome got = testing::Run(invocation);
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(got.err, "texsift: error: write error on standard output\n");
  // With an error of its own pending, the lost output is reported first.
  invocation.stdin_data = "Some $math";
  const Outcome both = testing::Run(invocation);
  EXPECT_EQ(both.status, 1);
  EXPECT_EQ(both.err, std::string("texsift: error: write error on standard output\n") +
                          kUnterminated);
}

TEST_F(RobustnessTest, ReadErrorsEndTheRun) {
  testing::Invocation invocation;
  invocation.program = TEXSIFT_BINARY;
  invocation.stdin_path = dir_.path();  // a directory: every read fails
  ExpectOutcome(testing::Run(invocation), "", "texsift: error: read error on standard input\n",
                1);
  // A named file that opens and cannot be read; what came before is kept.
  // Reading a process's own memory at address 0 fails where /proc is there.
  char byte;
  const int mem = open("/proc/self/mem", O_RDONLY);
  const bool fails = mem >= 0 && read(mem, &byte, 1) < 0;
  if (mem >= 0) close(mem);
  if (!fails) GTEST_SKIP() << "no /proc/self/mem to fail reading";
  Write("a.tex", "First file.\n");
  ExpectOutcome(Run({"a", "/proc/self/mem"}), "First file.\n",
                "texsift: error: read error on /proc/self/mem\n", 1);
}

TEST_F(RobustnessTest, StandardInputThatIsTheFileOfTheOutputIsNotRead) {
  // texsift < a.tex >> a.tex would read its own text back while it grows.
  Write("a.tex", "Old text.\n");
  testing::Invocation invocation;
  invocation.program = TEXSIFT_BINARY;
  invocation.stdin_path = dir_ / "a.tex";
  invocation.stdout_path = dir_ / "a.tex";
  invocation.stdout_append = true;
  ExpectOutcome(testing::Run(invocation), "", "texsift: error: read error on standard input\n",
                1);
  EXPECT_EQ(testing::ReadFile(dir_ / "a.tex"), "Old text.\n");
}

TEST_F(RobustnessTest, UnreadableFilesDoNotOpen) {
  if (geteuid() == 0) GTEST_SKIP() << "every file is readable to root";
  Write("secret.tex", "hidden\n");
  ASSERT_EQ(chmod((dir_ / "secret.tex").c_str(), 0), 0);
  Write("secret", "the other candidate\n");
  ASSERT_EQ(chmod((dir_ / "secret").c_str(), 0), 0);
  ExpectOutcome(Run({"secret"}), "", "texsift: warning: can't open file secret\n", 0);
  ExpectOutcome(Run({}, "a\\input{secret}b\n"), "ab\n",
                "texsift: warning: can't open \\input file secret\n", 0);
}

TEST_F(RobustnessTest, HugeTokensAreWhole) {
  const std::string body(20 << 20, 'c');
  ExpectOutcome(Run({}, "%" + body + "\nx\n"), "\nx\n", "", 0);
  // A word of 20 MB, and a control word of 20 MB at the very end.
  ExpectOutcome(Run({"-w"}, "ab" + body + " z\n"), "ab" + body + "\n", "", 0);
  ExpectOutcome(Run({}, "y \\" + body), "y ", kUnterminated, 1);
}

TEST_F(RobustnessTest, InputsOfOneCharacterRepeated) {
  const std::string backslashes(1 << 20, '\\');
  ExpectOutcome(Run({}, backslashes), "", "", 0);  // control symbols \\, pairwise
  ExpectOutcome(Run({}, backslashes + "\\"), "", "", 0);  // a lone one at the end
  ExpectOutcome(Run({"-s"}, std::string(1 << 20, '{') + std::string(1 << 20, '}')),
                std::string(2 << 20, ' '), "", 0);
  // A million opening braces in a citation, closed again: the skip ends
  // with the last.
  ExpectOutcome(Run({"-l"}, "a \\cite" + std::string(1000000, '{') + std::string(1000000, '}') +
                                " b\n"),
                "a  b\n", "", 0);
  ExpectOutcome(Run({"-l"}, "a \\cite" + std::string(1000000, '{')), "a ", kUnterminated, 1);
}

// Kept arguments of a declared command nested 100,000 deep (600 KB), closed
// and never closed: each level's text is read in place, and where the one
// around it ends is known, so nothing is read or held once per level.
TEST_F(RobustnessTest, KeptArgumentsNestedDeepAreReadOnce) {
  testing::Invocation invocation;
  invocation.program = TEXSIFT_BINARY;
  invocation.env = {"TEXSIFT_COMMANDS=emph:P"};
  invocation.cwd = dir_.path();
  std::string open;
  for (int i = 0; i < 100000; ++i) open += "\\emph{";
  invocation.stdin_data = open + "x" + std::string(100000, '}') + "\n";
  ExpectOutcome(testing::Run(invocation), "x\n", "", 0);
  invocation.stdin_data = open + "x";
  ExpectOutcome(testing::Run(invocation), "x", "", 0);
}

// Past 100,000 kept arguments open at once, a declared command that keeps
// one is a plain control word, warned of once for each named file: its
// braces and text are ordinary text, so nesting takes no more memory.
TEST_F(RobustnessTest, KeptArgumentsOpenAtOnceAreBounded) {
  testing::Invocation invocation;
  invocation.program = TEXSIFT_BINARY;
  invocation.env = {"TEXSIFT_COMMANDS=emph:P,cut:p,item:O"};
  invocation.cwd = dir_.path();
  std::string open;
  for (int i = 0; i < 100000; ++i) open += "\\emph{";
  const std::string close(100000, '}');
  // The 100,001st is a control word; its argument is a group of the text,
  // and the dropped argument of the one after it is still dropped.
  Write("deep.tex", open + "\\emph{x\\cut{y}}\\item[z]" + close + " \\emph{w}\n");
  Write("next.tex", open + "\\item[a]\\emph{b}" + close + "\n");
  invocation.args = {"deep", "next", "deep"};
  const std::string warning = "texsift: warning: kept argument limit reached at \\";
  ExpectOutcome(testing::Run(invocation), "x[z] w\n[a]b\nx[z] w\n",
                warning + "emph\n" + warning + "item\n" + warning + "emph\n", 0);
  // Below the limit nothing changes, and it is open at once, not in all.
  std::string siblings;
  for (int i = 0; i < 3; ++i) siblings += open + "x" + close;
  invocation.args = {};
  invocation.stdin_data = siblings + "\n";
  ExpectOutcome(testing::Run(invocation), "xxx\n", "", 0);
}

// Macros that grow without end stop at the limits of expansion, warned of
// once for each named file: one that doubles its uses at the million
// expansions, one that doubles its argument at the 256 MiB of their text.
TEST_F(RobustnessTest, MacroExpansionIsBounded) {
  testing::Invocation invocation;
  invocation.program = TEXSIFT_BINARY;
  invocation.env = {"TEXSIFT_MACROS=1"};
  invocation.cwd = dir_.path();
  Write("uses.tex", "\\def\\a{\\a\\a}\\a.\\a.\n");
  // The text of \relax grows to 128 MiB, and the use that would pass the
  // limit is a plain control word: nothing but the newline is written.
  Write("argument.tex", "\\def\\d#1{\\d{#1#1}}\\d{\\relax}\n");
  invocation.args = {"uses", "argument", "uses"};
  const std::string warning = "texsift: warning: macro expansion limit reached at \\";
  ExpectOutcome(testing::Run(invocation), "..\n\n..\n",
                warning + "a\n" + warning + "d\n" + warning + "a\n", 0);
}

// Brackets do not nest: the first ']' closes the outermost argument, every
// one inside runs to its end, and the other brackets are text.
TEST_F(RobustnessTest, KeptOptionalArgumentsNestedDeepAreReadOnce) {
  testing::Invocation invocation;
  invocation.program = TEXSIFT_BINARY;
  invocation.env = {"TEXSIFT_COMMANDS=item:O,emph:P"};
  invocation.cwd = dir_.path();
  std::string open;
  for (int i = 0; i < 100000; ++i) open += "\\item[";
  invocation.stdin_data = open + "x" + std::string(100000, ']') + "\n";
  ExpectOutcome(testing::Run(invocation), "x" + std::string(99999, ']') + "\n", "", 0);
  invocation.stdin_data = open + "x";
  ExpectOutcome(testing::Run(invocation), "x", "", 0);
  // Each optional argument in braces holds the braced one inside it whole.
  std::string mixed;
  for (int i = 0; i < 50000; ++i) mixed += "\\emph{\\item[";
  mixed += "x";
  for (int i = 0; i < 50000; ++i) mixed += "]}";
  invocation.stdin_data = mixed + "\n";
  ExpectOutcome(testing::Run(invocation), "x\n", "", 0);
}

TEST_F(RobustnessTest, BinaryInputIsTextOrEndsAtItsFirstNul) {
  // Every byte from 1 to 255 in order: text up to the '$', which opens a
  // formula that never closes.
  std::string all;
  for (int byte = 1; byte < 256; ++byte) all += static_cast<char>(byte);
  ExpectOutcome(Run({}, all), all.substr(0, 35), kUnterminated, 1);
  std::string bytes = "ab";
  bytes += '\0';
  bytes += "cd\n";
  ExpectOutcome(Run({}, bytes), "ab", "texsift: warning: NUL byte ends input standard input\n",
                0);
  // A UTF-16 file: the first NUL comes right after the first letter.
  ExpectOutcome(Run({}, std::string("\xff\xfeH\0i\0", 6)), "\xff\xfeH",
                "texsift: warning: NUL byte ends input standard input\n", 0);
}

// Long runs that the scanner may read far ahead into and back out of.
TEST_F(RobustnessTest, LongLookaheadRuns) {
  const std::string blanks(1 << 20, ' ');
  // After \begin in LaTeX mode every blank is dropped one by one while the
  // scanner looks for {verbatim}.
  ExpectOutcome(Run({"-l"}, "\\begin" + blanks + "{figure}x\\end{figure}y\n"), "y\n", "", 0);
  ExpectOutcome(Run({"-l"}, "\\begin" + blanks), "", kUnterminated, 1);
  ExpectOutcome(Run({}, "\\begin" + blanks + "{document} ok\n"), " ok\n", "", 0);
  const std::string newlines(1 << 20, '\n');
  ExpectOutcome(Run({"-l"}, "\\begin" + newlines + "{figure}x\\end{figure}y\n"),
                newlines + "y\n", "", 0);
  // Here the blank run belongs to the opening of verbatim.
  ExpectOutcome(Run({"-l", "-e", "figure"}, "\\begin" + newlines + "{verbatim}x\\end{verbatim}\n"),
                "x\n", "", 0);
  ExpectOutcome(Run({}, "\\oe" + blanks + "x\n"), "oex\n", "", 0);
  ExpectOutcome(Run({}, "ab" + std::string(1 << 20, '\'') + "\n"),
                "ab" + std::string(1 << 20, '\'') + "\n", "", 0);
}

TEST_F(RobustnessTest, LongStretchesKeepTheirNewlines) {
  std::string body;
  for (int i = 0; i < 500000; ++i) body += "x^{2} + y_i \\\\ %\n";
  ExpectOutcome(Run({}, "a $$" + body + "$$ b\n"), "a " + std::string(500000, '\n') + " b\n", "",
                0);
  ExpectOutcome(Run({"-l", "-e", "figure"}, "\\begin{verbatim}" + body + "\\end{verbatim}\n"),
                body + "\n", "", 0);
}

TEST_F(RobustnessTest, DeepAndLongNames) {
  // A chain 150 files deep: the file that would be the 102nd input is
  // refused with a warning, and the text around every \input still comes
  // out (the newline after each name is scanned before the file it names).
  auto numbered = [](std::string_view before, int i, std::string_view after) {
    std::string text(before);
    text += std::to_string(i);
    text += after;
    return text;
  };
  for (int i = 0; i < 150; ++i) {
    Write(numbered("c", i, ".tex"), numbered("<", i, ">") + numbered("\\input c", i + 1, "\n"));
  }
  Write("c150.tex", "end\n");
  std::string out;
  for (int i = 0; i <= 100; ++i) out += numbered("<", i, ">\n");
  const Outcome deep = Run({"c0"});
  ExpectOutcome(deep, out, "texsift: warning: too many nested input files, ignoring c101\n", 0);

  const std::string name(10000, 'n');
  ExpectOutcome(Run({"-l"}, "a\\input{" + name + "}b\n"), "ab\n",
                "texsift: warning: can't open \\input file " + name + "\n", 0);
  ExpectOutcome(Run({name}), "", "texsift: warning: can't open file " + name + "\n", 0);
  const std::string env(100000, 'e');
  ExpectOutcome(Run({"-l", "-e", env}, "\\begin{" + env + "}x\\end{" + env + "}y\n"), "y\n", "",
                0);
}

// A file that inputs itself twice would open 2^100 inputs. At most 10,000
// are opened while one command-line file is filtered; the depth test comes
// first, so a name refused at depth 100 still warns for depth.
TEST_F(RobustnessTest, OpenedInputsAreBoundedPerCommandLineFile) {
  Write("a.tex", "A\\input{a}\\input{a}");
  // The expected run, input by input: each writes its A, then tries twice.
  std::string out;
  std::string err;
  int opened = 0;
  auto run = [&](auto& self, int suspended) -> void {
    out += 'A';
    for (int i = 0; i < 2; ++i) {
      if (suspended == 100) {
        err += "texsift: warning: too many nested input files, ignoring a\n";
      } else if (opened == 10000) {
        err += "texsift: warning: too many input files, ignoring a\n";
      } else {
        ++opened;
        self(self, suspended + 1);
      }
    }
  };
  run(run, 0);
  ASSERT_EQ(out.size(), 10001u);
  ExpectOutcome(Run({"a"}), out, err, 0);
  // The count starts again with the next file named.
  ExpectOutcome(Run({"a", "a.tex"}), out + out, err + err, 0);

  // Only inputs that opened count: an empty file 10,000 times, each time
  // followed by a missing one; once the last has opened, the limit holds
  // for both names.
  Write("e.tex", "");
  std::string text;
  for (int i = 0; i < 10001; ++i) text += "\\input{e}\\input{missing}";
  std::string missing;
  for (int i = 0; i < 9999; ++i) missing += "texsift: warning: can't open \\input file missing\n";
  ExpectOutcome(Run({}, text), "",
                missing +
                    "texsift: warning: too many input files, ignoring missing\n"
                    "texsift: warning: too many input files, ignoring e\n"
                    "texsift: warning: too many input files, ignoring missing\n",
                0);
}

// Every input is closed when it ends: with room for only a few open files,
// a thousand inputs one after another are all read.
TEST_F(RobustnessTest, EveryInputIsClosed) {
  std::string main_text;
  std::string out;
  for (int i = 0; i < 1000; ++i) {
    std::string name = "f";
    name += std::to_string(i);
    Write(name + ".tex", name + "\n");
    main_text += "\\input " + name + "\n";
    out += "\n" + name + "\n";
  }
  Write("main.tex", main_text);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit few = saved;
  few.rlim_cur = 32;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &few), 0);
  const Outcome got = Run({"main"});
  setrlimit(RLIMIT_NOFILE, &saved);
  ExpectOutcome(got, out, "", 0);
}

// Where the reads of an input happen to end must never show: random
// documents give exactly the same streams and status read from a file and
// from a pipe fed a few bytes at a time.
TEST_F(RobustnessTest, ReadsEndingAnywhereGiveTheSameText) {
  const std::vector<std::string> pieces = {
      "\\begin{", "\\end{", "figure}", "verbatim}", "document}", "\\verb|", "$", "$$",
      "\\cite{", "\\ref{", "%", "{",   "}", "\\\\", " ", "\n", "word", "\\ss ", "\\input nope ",
      "\\def\\x#1{", "\\(", "\\)", "\\[", "\\]", "don't", "\xc3\xa9", "\\foo", "-3pt", "=",
      "~", "\t", "\\", "\\begin  \n  ", "\\includeonly{a,b}",
  };
  const std::vector<std::vector<std::string>> options = {
      {}, {"-l"}, {"-l", "-s"}, {"-w"}, {"-l", "-c", "-e", "figure"}, {"-s", "-w"}};
  std::mt19937 random(1222);
  std::uniform_int_distribution<size_t> pick(0, pieces.size() - 1);
  for (int round = 0; round < 40; ++round) {
    std::string text;
    for (int n = 0; n < 150; ++n) text += pieces[pick(random)];
    if (round % 10 == 9) text.insert(text.size() / 2, 1, '\0');
    testing::Invocation invocation;
    invocation.program = TEXSIFT_BINARY;
    invocation.args = options[static_cast<size_t>(round) % options.size()];
    invocation.stdin_data = text;
    invocation.cwd = dir_.path();
    const Outcome whole = testing::Run(invocation);
    invocation.stdin_pieces = 1 + static_cast<size_t>(round) % 7;
    const Outcome pieced = testing::Run(invocation);
    ASSERT_EQ(pieced.out, whole.out) << "round " << round;
    ASSERT_EQ(pieced.err, whole.err) << "round " << round;
    ASSERT_EQ(pieced.status, whole.status) << "round " << round;
  }
}

}  // namespace
}  // namespace texsift
