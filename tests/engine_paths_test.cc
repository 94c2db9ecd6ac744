// The fast engine against the reference engine, which reads a byte at a
// time as the simple model does: random documents, read whole and in pieces,
// long read-aheads and the corpus must give the same text, warnings and
// status byte for byte. And the run tables the program carries against the
// rules' effects.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "driver/reference_filter.h"
#include "scanner/fast_runs.h"
#include "scanner/rule_table.h"
#include "tests/support/chunked_source.h"
#include "texsift/filter.h"

namespace texsift {
namespace {

struct Outcome {
  std::string text;
  std::string errors;
  Status status;
  bool operator==(const Outcome&) const = default;
};

Outcome Filtered(std::string_view text, const Options& options, bool fast,
                 const std::vector<size_t>& pieces = {}) {
  Hooks hooks;
  hooks.resolver = [](const std::string& path) -> std::optional<std::string> {
    if (path == "./ch.tex") return std::string("In ch: \\begin{verbatim}v $x$\\end{verbatim} w\n");
    if (path == "./m.tex") return std::string("$open math ");
    return std::nullopt;
  };
  std::unique_ptr<Filter> filter = fast ? std::make_unique<Filter>(options, hooks)
                                        : std::make_unique<ReferenceFilter>(options, hooks);
  if (pieces.empty()) {
    filter->FilterBuffer(text);
  } else {
    testing::ChunkedSource source(text, testing::ChunkedSource::Cycle(pieces));
    filter->FilterSource(source, "standard input");
  }
  const Result result = filter->Finish();
  return {result.text, result.error_lines(), result.status};
}

std::vector<Options> OptionSets() {
  std::vector<Options> sets;
  for (int bits = 0; bits < 16; ++bits) {
    Options o;
    o.latex = (bits & 1) != 0;
    o.words = (bits & 2) != 0;
    o.space = (bits & 4) != 0;
    o.cite = (bits & 8) != 0;
    if (bits == 5) o.ignore = "figure";  // verbatim is copied
    sets.push_back(o);
  }
  return sets;
}

// `rounds` documents of `length` pieces each, a NUL byte at 1/`nul_at` of
// every 25th, under each option set in turn as `adjust` leaves it: read
// whole and in pieces by the fast engine, as by the reference engine.
void CompareOnRandomDocuments(const std::vector<std::string>& pieces, unsigned seed, int rounds,
                              int length, size_t nul_at,
                              const std::function<void(Options&, int)>& adjust) {
  const std::vector<Options> sets = OptionSets();
  std::mt19937 random(seed);
  std::uniform_int_distribution<size_t> pick(0, pieces.size() - 1);
  std::uniform_int_distribution<size_t> piece_size(1, 40);
  for (int round = 0; round < rounds; ++round) {
    std::string text;
    for (int n = 0; n < length; ++n) text += pieces[pick(random)];
    if (round % 25 == 24) text.insert(text.size() / nul_at, 1, '\0');
    Options options = sets[static_cast<size_t>(round) % sets.size()];
    adjust(options, round);
    const Outcome reference = Filtered(text, options, false);
    ASSERT_EQ(Filtered(text, options, true), reference) << "round " << round;
    const std::vector<size_t> sizes = {piece_size(random), piece_size(random), 1};
    ASSERT_EQ(Filtered(text, options, true, sizes), reference) << "round " << round << " in pieces";
  }
}

TEST(EnginePathsTest, RandomDocumentsGiveTheSameResult) {
  const std::vector<std::string> pieces = {
      "\\begin{", "\\end{", "figure}", "verbatim}", "document}", "\\verb|", "$", "$$",
      "\\cite{", "\\ref{", "%", "{", "}", "\\\\", " ", "\n", "word", "Some plain prose, ",
      "don't", "rock'n'roll", "\\ss ", "\\input ch ", "\\input{m}", "\\input nope ",
      "\\def\\x#1{", "\\(", "\\)", "\\[", "\\]", "\xc3\xa9", "\\foo", "-3pt", "=", "~",
      "\t", "\\", "\\begin  \n  ", "\\includeonly{a,b}", "!`", "?", "12345", "x\\y", "''",
      std::string(40, 'a'), std::string(40, ' '), std::string(20, '\n'), "\\index{k}",
  };
  CompareOnRandomDocuments(pieces, 91, 400, 120, 3, [](Options&, int) {});
}

// Declared commands, whose kept arguments are inputs of their own and whose
// lookups and raw reads give bytes back to the store and the input's block,
// and body_only.
TEST(EnginePathsTest, RandomDocumentsWithDeclarationsGiveTheSameResult) {
  const std::vector<std::string> pieces = {
      "\\emph{", "\\emph", "\\cref{", "\\href{", "\\item[", "\\foo", "\\bar", "[", "]", "{",
      "}", "}", "}{", "\\\\", "\\}", "%", " ", "\n", "\n\n", "word", "Some prose, ",
      "\\begin{", "\\end{", "figure}", "gather}", "verbatim}", "document}", "\\verb|", "$",
      "\\cite{", "\\input ch ", "\\input{m}", "\\relax", "\\ss ", std::string(30, ' '),
      std::string(10, '\n'), "\\begin  \n  ", "x\\\\y", "\\emph{a}{b}", "\\def\\x#1{",
  };
  CompareOnRandomDocuments(pieces, 57, 300, 100, 2, [](Options& options, int round) {
    options.commands = round % 2 == 0 ? "emph:P,cref:p,href:pP,item:O,foo:oPp,bar:Op"
                                      : "emph:PP,foo:op,bar:o,item:p";
    options.extra_ignore = "gather";
    options.body_only = round % 3 == 0;
  });
}

// Long failed read-aheads, which run past the input's blocks into the store
// and are then taken as one-byte tokens at dead ends.
TEST(EnginePathsTest, LongReadAheadsGiveTheSameResult) {
  Options latex;
  latex.latex = true;
  Options verbatim = latex;
  verbatim.ignore = "figure";
  Options declared = latex;
  declared.commands = "emph:P,cref:p";
  for (const size_t length : {size_t{3}, size_t{70000}, size_t{200000}}) {
    for (const std::string& run : {std::string(length, '\n'), std::string(length, ' '),
                                   std::string(length / 2, ' ') + std::string(length / 2, '\n')}) {
      for (const std::string& text :
           {"\\begin" + run + "{figure}x\\end{figure}y\n", "\\begin{" + run,
            "a \\begin" + run + "{verbatim}v\\end{verbatim}\n", "\\begin" + run + "\\cite{k}"}) {
        for (const Options& options : {latex, verbatim}) {
          const Outcome reference = Filtered(text, options, false);
          ASSERT_EQ(Filtered(text, options, true), reference) << length;
          ASSERT_EQ(Filtered(text, options, true, {4093, 1, 70001}), reference) << length;
        }
      }
      // Inside kept arguments and before declared ones.
      for (const std::string& text :
           {"\\emph{\\begin" + run + "}\\begin" + run + "\\emph" + run + "{x}",
            "\\cref" + run + "{" + run + "}\\begin" + run + "\\emph{" + run}) {
        const Outcome reference = Filtered(text, declared, false);
        ASSERT_EQ(Filtered(text, declared, true), reference) << length;
        ASSERT_EQ(Filtered(text, declared, true, {4093, 1, 70001}), reference) << length;
      }
    }
  }
}

// The real documents of the corpus, every .tex file under the folder
// TEXSIFT_CORPUS names, else under ../shared/corpus beside the source tree.
TEST(EnginePathsTest, CorpusGivesTheSameResult) {
  const char* given = std::getenv("TEXSIFT_CORPUS");
  const bool named = given != nullptr && *given != '\0';
  const std::filesystem::path corpus =
      named ? std::filesystem::path(given)
            : std::filesystem::path(TEXSIFT_SOURCE_DIR) / ".." / "shared" / "corpus";
  std::error_code error;
  if (!std::filesystem::is_directory(corpus, error)) {
    ASSERT_FALSE(named) << "TEXSIFT_CORPUS names no folder: " << corpus;
    GTEST_SKIP() << "no corpus at " << corpus
                 << " (TEXSIFT_CORPUS names a folder of .tex files): the engines were compared "
                    "on the case files and the generated inputs of the other tests only";
  }
  Options latex;
  latex.latex = true;
  Options words;
  words.words = true;
  Options spaced = latex;
  spaced.space = true;
  Options declared = latex;
  declared.commands = "cref:p,Cref:p,eqref:p,autoref:p,citep:op,citet:op,indexdef:p,"
                      "indexsee:pp,href:pP,url:p,usepackage:op,documentclass:op,emph:P,"
                      "textbf:P,footnote:P,section:OP,chapter:OP";
  declared.extra_ignore = "align,gather,multline,mathpar,tikzpicture,comment";
  int files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus)) {
    if (entry.path().extension() != ".tex") continue;
    std::ifstream file(entry.path(), std::ios::binary);
    const std::string text(std::istreambuf_iterator<char>(file), {});
    for (const Options& options : {Options{}, latex, words, spaced, declared}) {
      ASSERT_EQ(Filtered(text, options, true), Filtered(text, options, false)) << entry.path();
    }
    ++files;
  }
  EXPECT_GT(files, 0);
}

// The tables the program carries are the ones the rules give.
TEST(EnginePathsTest, CompiledRunTablesAreDerivedFromTheRules) {
  const Automaton& a = CompiledAutomaton();
  const RunTables derived = RunTables::Derive(a, RuleActions());
  for (int c = 0; c < kStartConditionCount; ++c) {
    for (int v = 0; v < RunTables::kVariants; ++v) {
      const std::string_view compiled(reinterpret_cast<const char*>(CompiledRunTables().Classes(c, v)), 256);
      const std::string_view fresh(reinterpret_cast<const char*>(derived.Classes(c, v)), 256);
      EXPECT_EQ(compiled, fresh) << kStartConditionNames[c] << " variant " << v;
    }
  }
  for (int state = 0; state < a.StateCount(); ++state) {
    const uint8_t compiled = CompiledRunTables().LoopOf()[state];
    ASSERT_EQ(compiled, derived.LoopOf()[state]) << "state " << state;
    const std::string_view compiled_loop(
        reinterpret_cast<const char*>(CompiledRunTables().Loops()) + compiled * 256, 256);
    const std::string_view fresh_loop(reinterpret_cast<const char*>(derived.Loops()) + compiled * 256,
                                      256);
    EXPECT_EQ(compiled_loop, fresh_loop) << "state " << state;
  }
  // Prose without -w is copied in runs; so are formulas dropped and
  // verbatim copied, whatever the options.
  const uint8_t* text = CompiledRunTables().Classes(Text, RunTables::Variant(false, false));
  for (const char c : std::string("Words, 42 blanks\n\t'.")) {
    EXPECT_EQ(text[static_cast<unsigned char>(c)], RunTables::kCopy) << c;
  }
  for (const char c : std::string("\\$%~")) EXPECT_EQ(text[static_cast<unsigned char>(c)], RunTables::kStop) << c;
  EXPECT_EQ(CompiledRunTables().Classes(InlineMath, 3)['x'], RunTables::kDrop);
  EXPECT_EQ(CompiledRunTables().Classes(Verbatim, 1)['x'], RunTables::kCopy);
}

}  // namespace
}  // namespace texsift
