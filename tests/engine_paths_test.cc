// The engine with its runs against the plain engine, which takes every
// token through the automaton: random documents, read whole and in pieces,
// and the corpus, must give the same text, warnings and status byte for
// byte. And the effect each rule declares, which the runs rely on, against
// what its action really does.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "scanner/fast_runs.h"
#include "scanner/rule_table.h"
#include "scanner/scanner.h"
#include "texsift/filter.h"

namespace texsift {
namespace {

struct Outcome {
  std::string text;
  std::string errors;
  Status status;
  bool operator==(const Outcome&) const = default;
};

// A source that hands out its bytes in pieces of the sizes given, in turn.
class Pieces : public Source {
 public:
  Pieces(std::string_view bytes, std::vector<size_t> sizes) : bytes_(bytes), sizes_(sizes) {}
  long Read(char* buffer, size_t capacity) override {
    const size_t n = std::min({capacity, sizes_[turn_++ % sizes_.size()], bytes_.size() - at_});
    bytes_.copy(buffer, n, at_);
    at_ += n;
    return static_cast<long>(n);
  }

 private:
  std::string_view bytes_;
  std::vector<size_t> sizes_;
  size_t at_ = 0;
  size_t turn_ = 0;
};

Outcome Filtered(std::string_view text, const Options& options, bool runs,
                 const std::vector<size_t>& pieces = {}) {
  EnableRuns(runs);
  Hooks hooks;
  hooks.resolver = [](const std::string& path) -> std::optional<std::string> {
    if (path == "./ch.tex") return std::string("In ch: \\begin{verbatim}v $x$\\end{verbatim} w\n");
    if (path == "./m.tex") return std::string("$open math ");
    return std::nullopt;
  };
  Filter filter(options, hooks);
  if (pieces.empty()) {
    filter.FilterBuffer(text);
  } else {
    Pieces source(text, pieces);
    filter.FilterSource(source, "standard input");
  }
  const Result result = filter.Finish();
  EnableRuns(true);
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

TEST(EnginePathsTest, RandomDocumentsGiveTheSameResult) {
  const std::vector<std::string> pieces = {
      "\\begin{", "\\end{", "figure}", "verbatim}", "document}", "\\verb|", "$", "$$",
      "\\cite{", "\\ref{", "%", "{", "}", "\\\\", " ", "\n", "word", "Some plain prose, ",
      "don't", "rock'n'roll", "\\ss ", "\\input ch ", "\\input{m}", "\\input nope ",
      "\\def\\x#1{", "\\(", "\\)", "\\[", "\\]", "\xc3\xa9", "\\foo", "-3pt", "=", "~",
      "\t", "\\", "\\begin  \n  ", "\\includeonly{a,b}", "!`", "?", "12345", "x\\y", "''",
      std::string(40, 'a'), std::string(40, ' '), std::string(20, '\n'), "\\index{k}",
  };
  const std::vector<Options> sets = OptionSets();
  std::mt19937 random(91);
  std::uniform_int_distribution<size_t> pick(0, pieces.size() - 1);
  std::uniform_int_distribution<size_t> piece_size(1, 40);
  for (int round = 0; round < 400; ++round) {
    std::string text;
    for (int n = 0; n < 120; ++n) text += pieces[pick(random)];
    if (round % 25 == 24) text.insert(text.size() / 3, 1, '\0');
    const Options& options = sets[static_cast<size_t>(round) % sets.size()];
    const Outcome plain = Filtered(text, options, false);
    ASSERT_EQ(Filtered(text, options, true), plain) << "round " << round;
    const std::vector<size_t> sizes = {piece_size(random), piece_size(random), 1};
    ASSERT_EQ(Filtered(text, options, true, sizes), plain) << "round " << round << " in pieces";
  }
}

// Long failed read-aheads, whose bytes go back to the store (handed over
// whole when long) and are then taken as one-byte tokens at dead ends.
TEST(EnginePathsTest, LongReadAheadsGiveTheSameResult) {
  Options latex;
  latex.latex = true;
  Options verbatim = latex;
  verbatim.ignore = "figure";
  for (const size_t length : {size_t{3}, size_t{70000}, size_t{200000}}) {
    for (const std::string& run : {std::string(length, '\n'), std::string(length, ' '),
                                   std::string(length / 2, ' ') + std::string(length / 2, '\n')}) {
      for (const std::string& text :
           {"\\begin" + run + "{figure}x\\end{figure}y\n", "\\begin{" + run,
            "a \\begin" + run + "{verbatim}v\\end{verbatim}\n", "\\begin" + run + "\\cite{k}"}) {
        for (const Options& options : {latex, verbatim}) {
          const Outcome plain = Filtered(text, options, false);
          ASSERT_EQ(Filtered(text, options, true), plain) << length;
          ASSERT_EQ(Filtered(text, options, true, {4093, 1, 70001}), plain) << length;
        }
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
  int files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus)) {
    if (entry.path().extension() != ".tex") continue;
    std::ifstream file(entry.path(), std::ios::binary);
    const std::string text(std::istreambuf_iterator<char>(file), {});
    for (const Options& options : {Options{}, latex, words, spaced}) {
      ASSERT_EQ(Filtered(text, options, true), Filtered(text, options, false)) << entry.path();
    }
    ++files;
  }
  EXPECT_GT(files, 0);
}

// The shortest text that rule `number` wins in its start condition.
std::string SampleOf(const Automaton& a, const Rule& rule) {
  std::map<Automaton::State, std::string> seen{{a.Start(rule.condition), ""}};
  std::vector<Automaton::State> layer{a.Start(rule.condition)};
  while (!layer.empty()) {
    std::vector<Automaton::State> next;
    for (const Automaton::State s : layer) {
      for (unsigned b = 1; b < 256; ++b) {
        const Automaton::State to = a.Next(s, static_cast<unsigned char>(b));
        if (to == Automaton::kDead || seen.count(to) != 0) continue;
        std::string text = seen[s];
        text.push_back(static_cast<char>(b));
        seen[to] = text;
        if (a.Accept(to) == rule.number) return seen[to];
        next.push_back(to);
      }
    }
    layer = std::move(next);
  }
  return "";
}

class NoHost : public ScanHost, public TextSink {
 public:
  std::unique_ptr<InputStream> TexOpen(std::string_view) override { return nullptr; }
  bool OnIgnoreList(std::string_view) const override { return true; }
  void Warning(WarningKind, std::string_view) override {}
  bool Write(std::string_view block) override {
    text.append(block);
    return true;
  }
  std::string text;
};

// A rule that declares what its action does must do exactly that, under
// every output option, and change nothing else.
TEST(EnginePathsTest, DeclaredEffectsAreWhatTheActionsDo) {
  const Automaton& a = CompiledAutomaton();
  int checked = 0;
  for (const Rule& rule : RuleTable()) {
    if (rule.action.effect == Effect::kOther) continue;
    const std::string sample = SampleOf(a, rule);
    ASSERT_FALSE(sample.empty()) << "rule " << rule.number;
    for (int variant = 0; variant < RunTables::kVariants; ++variant) {
      const bool word = (variant & 1) != 0;
      const bool space = (variant & 2) != 0;
      NoHost host;
      Scanner s(a, RuleActions(), host, host);
      s.fWord = word;
      s.fSpace = space;
      s.Begin(rule.condition);
      sample.copy(s.yytext, sample.size());
      s.yytext[sample.size()] = 0;
      s.yyleng = static_cast<int>(sample.size());
      rule.action.run(s);
      s.FlushOutput();
      std::string expected;
      switch (RunTables::ClassOf(rule.action.effect, word, space)) {
        case RunTables::kCopy: expected = sample; break;
        case RunTables::kDrop: break;
        case RunTables::kStop:  // what the runs leave to the action
          expected = rule.action.effect == Effect::kWord ? sample + "\n" : " ";
          break;
      }
      EXPECT_EQ(host.text, expected) << "rule " << rule.number << " variant " << variant;
      EXPECT_EQ(s.yybgin, rule.condition) << "rule " << rule.number;
      EXPECT_EQ(s.yyleng, static_cast<int>(sample.size())) << "rule " << rule.number;
      EXPECT_EQ(s.fLatex, 0);
      EXPECT_EQ(s.cOpenBrace, 0);
      EXPECT_EQ(s.sbCurrentEnv, "");
      EXPECT_EQ(s.csbIncList, 0);
      EXPECT_EQ(s.cfp, 0);
    }
    ++checked;
  }
  EXPECT_GT(checked, 30);
}

// The tables the program carries are the ones the rules give.
TEST(EnginePathsTest, CompiledRunTablesAreDerivedFromTheRules) {
  const Automaton& a = CompiledAutomaton();
  const RunTables derived = RunTables::Derive(a, RuleEffects());
  for (int c = 0; c < kStartConditionCount; ++c) {
    for (int v = 0; v < RunTables::kVariants; ++v) {
      const std::string_view compiled(reinterpret_cast<const char*>(CompiledRunTables().Classes(c, v)), 256);
      const std::string_view fresh(reinterpret_cast<const char*>(derived.Classes(c, v)), 256);
      EXPECT_EQ(compiled, fresh) << kStartConditionNames[c] << " variant " << v;
    }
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
