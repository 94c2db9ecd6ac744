// The fast engine against the reference engine, which reads a byte at a
// time as the simple model does: random documents, read whole and in pieces,
// long read-aheads and the corpus must give the same text, warnings and
// status byte for byte. And the run tables the program carries against the
// rules' effects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "driver/reference_filter.h"
#include "scanner/fast_runs.h"
#include "scanner/rule_table.h"
#include "scanner/input_stream.h"
#include "scanner/profile.h"
#include "scanner/scanner.h"
#include "tests/support/chunked_source.h"
#include "tests/support/corpus.h"
#include "tests/support/fake_host.h"
#include "tests/support/origins_check.h"
#include "texsift/filter.h"

namespace texsift {
namespace {

struct Outcome {
  std::string text;
  std::string errors;
  Status status;
  // With positions: each byte's origin, and what the origins got wrong.
  testing::OriginList origins;
  std::string origin_faults;
  std::string notices;  // under lint, one line each
  bool operator==(const Outcome&) const = default;
};

std::optional<std::string> Served(const std::string& path) {
  if (path == "./ch.tex") return std::string("In ch: \\begin{verbatim}v $x$\\end{verbatim} w\n");
  if (path == "./m.tex") return std::string("$open math ");
  return std::nullopt;
}

Outcome Filtered(std::string_view text, const Options& options, bool fast,
                 const std::vector<size_t>& pieces = {}) {
  Hooks hooks;
  hooks.resolver = Served;
  std::unique_ptr<Filter> filter = fast ? std::make_unique<Filter>(options, hooks)
                                        : std::make_unique<ReferenceFilter>(options, hooks);
  if (pieces.empty()) {
    filter->FilterBuffer(text);
  } else {
    testing::ChunkedSource source(text, testing::ChunkedSource::Cycle(pieces));
    filter->FilterSource(source, "standard input");
  }
  const Result result = filter->Finish();
  Outcome outcome{result.text, result.error_lines(), result.status, {}, {}, {}};
  for (const Notice& notice : result.notices) {
    outcome.notices += std::to_string(static_cast<int>(notice.kind)) + " " + notice.message;
    if (notice.where) {
      outcome.notices += " at " + notice.where->input + ":" + std::to_string(notice.where->line) +
                         ":" + std::to_string(notice.where->column);
    }
    outcome.notices += "\n";
  }
  if (options.positions) {
    outcome.origins = testing::ByteOrigins(*result.origins);
    outcome.origin_faults = testing::CheckOrigins(
        result, result.text,
        [&](const std::string& name) -> std::optional<std::string> {
          if (name == "standard input") return std::string(text);
          return Served(name);
        },
        !options.follow && !options.words, true, !options.macros);
  }
  return outcome;
}

std::vector<Options> OptionSets(bool unicode = false) {
  std::vector<Options> sets;
  for (int bits = 0; bits < 16; ++bits) {
    Options o;
    o.latex = (bits & 1) != 0;
    o.words = (bits & 2) != 0;
    o.space = (bits & 4) != 0;
    o.cite = (bits & 8) != 0;
    o.unicode = unicode;
    if (bits == 5) o.ignore = "figure";  // verbatim is copied
    sets.push_back(o);
  }
  return sets;
}

// Documents of random pieces, under each set of options in turn, read whole
// and in pieces.
void CompareOnRandomDocuments(const std::vector<std::string>& pieces,
                              const std::vector<Options>& sets, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<size_t> pick(0, pieces.size() - 1);
  std::uniform_int_distribution<size_t> piece_size(1, 40);
  for (int round = 0; round < 400; ++round) {
    std::string text;
    for (int n = 0; n < 120; ++n) text += pieces[pick(random)];
    if (round % 25 == 24) text.insert(text.size() / 3, 1, '\0');
    // Every fourth round keeps the text's origins, which must agree too.
    Options options = sets[static_cast<size_t>(round) % sets.size()];
    options.positions = round % 4 == 3;
    // Every third round also reports what cannot be read as meant, which
    // changes nothing else.
    options.lint = round % 3 == 1;
    const Outcome reference = Filtered(text, options, false);
    if (options.lint) {
      Options quiet = options;
      quiet.lint = false;
      Outcome plain = Filtered(text, quiet, false);
      plain.notices = reference.notices;
      ASSERT_EQ(plain, reference) << "round " << round << " under lint";
    }
    ASSERT_EQ(reference.origin_faults, "") << "round " << round;
    ASSERT_EQ(Filtered(text, options, true), reference) << "round " << round;
    const std::vector<size_t> sizes = {piece_size(random), piece_size(random), 1};
    ASSERT_EQ(Filtered(text, options, true, sizes), reference) << "round " << round << " in pieces";
    if (options.positions) {
      // Not following the inputs, the lines of the text are the source's.
      options.follow = false;
      const Outcome alone = Filtered(text, options, false);
      ASSERT_EQ(alone.origin_faults, "") << "round " << round << " under -n";
      ASSERT_EQ(Filtered(text, options, true, sizes), alone) << "round " << round << " under -n";
    }
  }
}

// Declared commands, whose kept arguments are inputs of their own and whose
// lookups and raw reads give bytes back to the store and the input's block,
// and body_only; with the unicode option's tables too.
TEST(EnginePathsTest, RandomDocumentsWithDeclarationsGiveTheSameResult) {
  const std::vector<std::string> pieces = {
      "\\emph{", "\\emph", "\\cref{", "\\href{", "\\item[", "\\foo", "\\bar", "[", "]", "{",
      "}", "}", "}{", "\\\\", "\\}", "%", " ", "\n", "\n\n", "word", "Some prose, ",
      "\\begin{", "\\end{", "figure}", "gather}", "verbatim}", "document}", "\\verb|", "$",
      "\\cite{", "\\input ch ", "\\input{m}", "\\relax", "\\ss ", std::string(30, ' '),
      std::string(10, '\n'), "\\begin  \n  ", "x\\\\y", "\\emph{a}{b}", "\\def\\x#1{",
      "\\\"o", "\\emph{\\emph{\\emph{", "}}}", "x\\\n",
  };
  std::vector<Options> sets = OptionSets();
  const std::vector<Options> unicode = OptionSets(true);
  sets.insert(sets.end(), unicode.begin(), unicode.end());
  for (size_t i = 0; i < sets.size(); ++i) {
    sets[i].commands = i % 2 == 0 ? "emph:P,cref:p,href:pP,item:O,foo:oPp,bar:Op"
                                  : "emph:PP,foo:op,bar:o,item:p";
    sets[i].extra_ignore = "gather";
    sets[i].body_only = i % 3 == 0;
  }
  CompareOnRandomDocuments(pieces, sets, 57);
}

// A plain reading of a text of letters, blanks, newlines, brackets, braces,
// escapes, comments and two declared commands, `\item` (one kept optional
// argument) and `\foo` (one kept braced argument), each always followed by
// its opening delimiter: each kept argument's text is read afresh from the
// byte after its opening delimiter, at every level, as only a shallow
// nesting can afford. What the filter writes with these declarations (with
// -s: a blank for each name, each delimiter, each brace and each escape).
// `depth` is the deepest nesting of kept arguments met.
std::string PlainReading(std::string_view t, bool spaced, int level, int* depth) {
  *depth = std::max(*depth, level);
  const std::string blank = spaced ? " " : "";
  std::string out;
  for (size_t i = 0; i < t.size();) {
    const bool item = t.substr(i).starts_with("\\item[");
    if (item || t.substr(i).starts_with("\\foo{")) {
      out += blank + blank;  // the name and the opening delimiter
      i += item ? 6 : 5;
      const size_t start = i;
      int count = item ? 0 : 1;
      bool closed = false;
      for (; i < t.size(); ++i) {
        if (t[i] == '\\') {
          ++i;
        } else if (t[i] == '%') {
          while (i < t.size() && t[i] != '\n') ++i;
          if (i == t.size()) break;
        } else if (t[i] == '{') {
          ++count;
        } else if (t[i] == '}' && --count == 0 && !item) {
          closed = true;
          break;
        } else if (t[i] == ']' && item && count <= 0) {
          closed = true;
          break;
        }
      }
      i = std::min(i, t.size());
      out += PlainReading(t.substr(start, i - start), spaced, level + 1, depth);
      if (closed) {
        out += blank;
        ++i;
      }
    } else if (t[i] == '%') {
      while (i < t.size() && t[i] != '\n') ++i;
    } else if (t[i] == '\\') {
      out += blank;
      i += 2;
    } else {
      if (t[i] == '{' || t[i] == '}') {
        out += blank;
      } else {
        out += t[i];
      }
      ++i;
    }
  }
  return out;
}

// Kept arguments inside kept arguments are read once, where each one inside
// closes noted as the one around it is read: random nestings of them must
// give what reading each level afresh gives, with either engine, read whole
// and in pieces.
TEST(EnginePathsTest, KeptArgumentsNestedGiveWhatAPlainReadingGives) {
  const std::vector<std::string> pieces = {
      "\\item[", "\\item[", "\\foo{", "\\foo{", "[", "]", "]", "]", "{", "}", "}",
      "\\]", "\\{", "\\}", "\\\\", "%c]}\n", "%", "x", "y", " ", "\n",
  };
  std::mt19937 random(4011);
  std::uniform_int_distribution<size_t> pick(0, pieces.size() - 1);
  int deep = 0;  // documents whose kept arguments nest four deep or more
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    for (int n = 0; n < 40; ++n) text += pieces[pick(random)];
    Options options;
    options.commands = "item:O,foo:P";
    options.space = round % 2 == 1;
    int depth = 0;
    const std::string plain = PlainReading(text, options.space, 0, &depth);
    deep += depth >= 4;
    ASSERT_EQ(Filtered(text, options, true).text, plain) << "round " << round << ": " << text;
    if (round % 10 == 0) {
      ASSERT_EQ(Filtered(text, options, false).text, plain) << "round " << round << ": " << text;
      ASSERT_EQ(Filtered(text, options, true, {7, 1, 3}).text, plain) << "round " << round;
    }
  }
  EXPECT_GT(deep, 1000);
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
  CompareOnRandomDocuments(pieces, OptionSets(), 91);
}

// Formulas kept and stood in: the four notations, math environments, and
// what only looks like one, under every set of options.
TEST(EnginePathsTest, RandomDocumentsWithMathGiveTheSameResult) {
  const std::vector<std::string> pieces = {
      "$", "$$", "\\(", "\\)", "\\[", "\\]", "\\$", "\\begin{", "\\begin", "{", "}",
      "equation", "align", "*", "}", "\\end{equation}", "\\end{align*}", "\\end{", "figure}",
      "\\begin{equation}", "\\begin{gather*}", "\\end{gather*}", "a ", "A ", " a", "x", "%",
      "\n", "\n\n", " ", "word", "Some prose, ", "\\cite{", "\\verb|", "|", "\\input{m}",
      std::string(30, ' '), "\\\\", "\\", "\t",
  };
  std::vector<Options> sets;
  for (Options o : OptionSets()) {
    for (const MathText math : {MathText::kKeep, MathText::kPlaceholder}) {
      o.math = math;
      sets.push_back(o);
    }
  }
  CompareOnRandomDocuments(pieces, sets, 29);
}

// Learned macros: random definitions (recursive ones among them) and uses,
// with their arguments read raw, given back where a part has not its form,
// and expanded as inputs of their own, inside declared commands' kept
// arguments too, and the environments a macro opens and ends.
TEST(EnginePathsTest, RandomDocumentsWithMacrosGiveTheSameResult) {
  const std::vector<std::string> pieces = {
      "\\newcommand{\\a}{A\\b}", "\\newcommand\\b[1]{<#1>}", "\\renewcommand{\\c}[2][d]{#2#1}",
      "\\def\\d#1#2{#2\\a#1}", "\\def\\r{r\\r}", "\\let\\e\\c", "\\let\\f=\\nope",
      "\\providecommand{ \\g }{G}", "\\newcommand{\\be}{\\begin{equation}}",
      "\\newcommand{\\ee}{\\end{equation}}", "\\newcommand{\\x}[x]{", "\\def\\y#2{", "\\def{",
      "\\a", "\\b", "\\c", "\\d", "\\e", "\\f", "\\g", "\\r", "\\be", "\\ee", "\\emph{",
      "\\noindent\\a", "[", "]", "{", "}", "##", "#1", "%", " ", "\n", "word", "x", "\\",
      "\\begin{equation}", "\\end{equation}", "\\begin{figure}", "\\end{figure}", "$", "\\cite{",
      "\\input{m}", "\\verb|", "|", "\\makeatletter\\def\\m@{M}", "\\m@", "\xc3\xa9",
  };
  std::vector<Options> sets;
  for (const bool unicode : {false, true}) {
    for (Options o : OptionSets(unicode)) {
      o.macros = true;
      sets.push_back(o);
    }
  }
  for (size_t i = 0; i < sets.size(); ++i) {
    if (i % 3 == 1) sets[i].commands = "emph:P,g:p";
    if (i % 4 == 2) sets[i].math = MathText::kKeep;
    if (i % 4 == 3) sets[i].math = MathText::kPlaceholder;
  }
  CompareOnRandomDocuments(pieces, sets, 2027);
}

// The unicode option's rules, whose tokens run over accents, braces and
// letter commands, and give a byte back after a bare one.
TEST(EnginePathsTest, RandomDocumentsGiveTheSameResultUnderUnicode) {
  const std::vector<std::string> pieces = {
      "Schr", "\\\"", "o", "\\'", "\\c", " ", "{", "}", "{}", "\\i", "\\ss", "\\ae", "\\o",
      ".", "@", "x", "\\H{o}", "\\%", "\\&", "\\", "'", "\n", "\t", "$", "\\cite{",
      "\\begin{", "figure}", "verbatim}", "\\end{", "\\foo", "\xc3\xa9", "word ",
      std::string(30, 'a'), std::string(20, ' '), "\\input ch ",
  };
  CompareOnRandomDocuments(pieces, OptionSets(true), 1822);
}

// Without -w the unicode option runs on a table whose letters rule begins
// only at an accented letter or a letter command; the -w table's, which
// begins at a word's first letter, must write the same text there.
TEST(EnginePathsTest, UnicodeTablesWriteTheSameTextWithoutWords) {
  const std::vector<std::string> pieces = {
      "Schr", "\\\"", "o", "\\'", "\\c", " ", "{", "}", "{}", "\\i", "\\ss", "\\ae",
      "\\o", ".", "@", "x", "\\H{o}", "{\\\"u}", "\\%", "\\", "'", "''", "\n", "$",
      "\\foo", "ab", "\xc3\xa9",
  };
  std::mt19937 random(1823);
  std::uniform_int_distribution<size_t> pick(0, pieces.size() - 1);
  int composed = 0;  // rounds whose text holds a composed letter or a letter command's
  for (int round = 0; round < 400; ++round) {
    std::string text;
    for (int n = 0; n < 60; ++n) text += pieces[pick(random)];
    ScanOptions options;
    options.fLatex = round % 2;
    options.fSpace = (round / 2) % 2;
    std::string got[2];
    int ended[2];
    for (const bool words : {false, true}) {
      testing::FakeHost host;
      Scanner scanner(CompiledUnicodeProgram(words), host, host, options);
      scanner.StartFile(MemoryInput::View(text, "input", &host));
      scanner.FlushOutput();
      got[words] = host.text;
      ended[words] = scanner.yyestate();
    }
    ASSERT_EQ(got[0], got[1]) << "round " << round << ": " << text;
    ASSERT_EQ(ended[0], ended[1]) << "round " << round << ": " << text;
    for (const char* letter : {"\xc3\xb6", "\xc3\x9f", "\xc3\xa6", "\xc3\xb8", "\xc4\xb1"}) {
      if (got[0].find(letter) != std::string::npos) {
        ++composed;
        break;
      }
    }
  }
  EXPECT_GT(composed, 200);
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
  const testing::Corpus found = testing::FindCorpus(TEXSIFT_SOURCE_DIR);
  const std::filesystem::path& corpus = found.path;
  if (!found.found) {
    ASSERT_FALSE(found.named) << "TEXSIFT_CORPUS names no folder: " << corpus;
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
  Options unicode = latex;
  unicode.unicode = true;
  Options unicode_words = words;
  unicode_words.unicode = true;
  int files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus)) {
    if (entry.path().extension() != ".tex") continue;
    std::ifstream file(entry.path(), std::ios::binary);
    const std::string text(std::istreambuf_iterator<char>(file), {});
    Options macros = declared;
    macros.macros = true;
    for (const Options& options :
         {Options{}, latex, words, spaced, declared, unicode, unicode_words, macros}) {
      ASSERT_EQ(Filtered(text, options, true), Filtered(text, options, false)) << entry.path();
    }
    ++files;
  }
  EXPECT_GT(files, 0);
}

// Of the variants, all, or the one given.
void ExpectDerived(const ScanProgram& program, int variant = -1) {
  const Automaton& a = program.automaton;
  const RunTables& tables = *program.runs;
  const RunTables derived = RunTables::Derive(a, program.actions);
  for (int c = 0; c < kStartConditionCount; ++c) {
    for (int v = 0; v < RunTables::kVariants; ++v) {
      if (variant >= 0 && v != variant) continue;
      const std::string_view compiled(reinterpret_cast<const char*>(tables.Classes(c, v)), 256);
      const std::string_view fresh(reinterpret_cast<const char*>(derived.Classes(c, v)), 256);
      EXPECT_EQ(compiled, fresh) << kStartConditionNames[c] << " variant " << v;
    }
  }
  for (int state = 0; state < a.StateCount(); ++state) {
    const uint8_t compiled = tables.LoopOf()[state];
    ASSERT_EQ(compiled, derived.LoopOf()[state]) << "state " << state;
    const std::string_view compiled_loop(
        reinterpret_cast<const char*>(tables.Loops()) + compiled * 256, 256);
    const std::string_view fresh_loop(reinterpret_cast<const char*>(derived.Loops()) + compiled * 256,
                                      256);
    EXPECT_EQ(compiled_loop, fresh_loop) << "state " << state;
  }
}

// The tables the program carries are the ones the rules give, for the
// default rules and for those of the unicode option.
TEST(EnginePathsTest, CompiledRunTablesAreDerivedFromTheRules) {
  ExpectDerived(CompiledProgram());
  ExpectDerived(CompiledUnicodeProgram(false));
  ExpectDerived(CompiledUnicodeProgram(true));
  // Under the unicode option without -w prose is still copied in runs.
  const uint8_t* unicode = CompiledUnicodeRunTables().Classes(Text, RunTables::Variant(false, false));
  for (const char c : std::string("Words, 42 blanks\n\t'.")) {
    EXPECT_EQ(unicode[static_cast<unsigned char>(c)], RunTables::kCopy) << c;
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

// The overrides of the options leave the program's run tables in place;
// an override that changes how a rule's tokens stand in runs gets tables
// derived for it, made once and shared by every run after.
TEST(EnginePathsTest, ProfilesDeriveRunTablesOnlyWhereAnOverrideChangesThem) {
  DeclaredCommands commands;
  commands.Declare("emph", "P");
  ScanOptions options;
  options.commands = &commands;
  options.body_only = true;
  const ScanProgram program = CompiledProgram();
  const RunProfile own(program, options, RuleOverrides());
  EXPECT_FALSE(own.derived());
  EXPECT_EQ(own.runs(), &CompiledRunTables());
  EXPECT_EQ(own.actions()[kControlWordRule].code, Action(ControlWord).code);
  // The fast loop looks a control word up itself: its step stays the rule's.
  EXPECT_EQ(own.steps(false)[kControlWordRule],
            Resolve(program.actions[kControlWordRule], RunFlags{}, false));

  // The text of an inline formula copied (rule 57, "." in InlineMath).
  const RuleOverride copying[] = {
      {57, [](const ScanOptions& o) { return o.fSpace == 0; }, CopyToken},
  };
  const RunProfile copied(program, ScanOptions{}, copying);
  ASSERT_TRUE(copied.derived());
  EXPECT_EQ(copied.runs()->Classes(InlineMath, 0)['x'], RunTables::kCopy);
  EXPECT_EQ(program.runs->Classes(InlineMath, 0)['x'], RunTables::kDrop);
  std::vector<Action> actions(program.actions.begin(), program.actions.end());
  actions[57] = CopyToken;
  ExpectDerived(ScanProgram{program.automaton, actions, copied.runs()}, copied.variant());
  EXPECT_EQ(RunProfile(program, ScanOptions{}, copying).runs(), copied.runs());
  ScanOptions spaced;
  spaced.fSpace = 1;
  EXPECT_EQ(RunProfile(program, spaced, copying).runs(), &CompiledRunTables());

  // The profiles of the options whose rows change the runs: formulas kept
  // or stood in, and lint; the classes derived again where they change are
  // the ones a whole derivation gives.
  for (const uint8_t math : {kMathDrop, kMathKeep, kMathPlaceholder}) {
    for (const bool lint : {false, true}) {
      for (const ScanProgram& rules : {CompiledProgram(), CompiledUnicodeProgram(false)}) {
        for (const int space : {0, 1}) {
          ScanOptions o;
          o.math = math;
          o.lint = lint;
          o.fSpace = space;
          const RunProfile profile(rules, o, RuleOverrides());
          SCOPED_TRACE(std::to_string(math) + (lint ? " lint" : "") + (space ? " -s" : ""));
          EXPECT_EQ(profile.derived(), math != kMathDrop || lint);
          ExpectDerived(ScanProgram{rules.automaton, profile.actions(), profile.runs()},
                        profile.variant());
        }
      }
    }
  }
}

}  // namespace
}  // namespace texsift
