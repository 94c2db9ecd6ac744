// The filter as a library: runs in one process that do not touch each
// other, a run started again from scratch, files served from memory, the
// warnings as values, and what ends a run reported as its status.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/case_file.h"
#include "texsift/filter.h"

namespace texsift {
namespace {

Options Latex() {
  Options options;
  options.latex = true;
  return options;
}

// Serves files from a map, recording every path asked for.
struct Files {
  std::map<std::string, std::string> files;
  std::vector<std::string> asked;

  Resolver resolver() {
    return [this](const std::string& path) -> std::optional<std::string> {
      asked.push_back(path);
      auto it = files.find(path);
      if (it == files.end()) return std::nullopt;
      return it->second;
    };
  }
};

// A source that hands out its bytes a few at a time, and can run another
// filter between two reads.
class Trickle : public Source {
 public:
  Trickle(std::string bytes, size_t piece) : bytes_(std::move(bytes)), piece_(piece) {}
  std::function<void()> between;
  bool fail_at_end = false;

  long Read(char* buffer, size_t capacity) override {
    if (between) between();
    if (at_ == bytes_.size()) return fail_at_end ? -1 : 0;
    const size_t n = std::min({capacity, piece_, bytes_.size() - at_});
    bytes_.copy(buffer, n, at_);
    at_ += n;
    return static_cast<long>(n);
  }

 private:
  std::string bytes_;
  size_t piece_;
  size_t at_ = 0;
};

TEST(FilterTest, FiltersABufferAsStandardInput) {
  const Result result = FilterText("see \\cite{knuth} and $x$ here.\n", Latex());
  EXPECT_EQ(result.text, "see  and  here.\n");
  EXPECT_EQ(result.status, Status::kNormal);
  EXPECT_EQ(result.error, "");
  EXPECT_TRUE(result.warnings.empty());
  EXPECT_EQ(result.exit_status(), 0);
}

TEST(FilterTest, EndsAsTheCommandLineDoes) {
  const Result open = FilterText("Hello $x");
  EXPECT_EQ(open.text, "Hello ");
  EXPECT_EQ(open.status, Status::kUnterminated);
  EXPECT_EQ(open.error_lines(),
            "texsift: error: input contains an unterminated mode or environment\n");
  EXPECT_EQ(open.exit_status(), 1);

  Options many;
  many.ignore = "a,b,c,d,e,f,g,h,i,j,k";
  Filter filter(many);
  EXPECT_EQ(filter.status(), Status::kTooManyEnvironments);
  filter.FilterBuffer("not filtered\n");
  const Result refused = filter.Finish();
  EXPECT_EQ(refused.text, "");
  EXPECT_EQ(refused.error, "The environtment list contains too many environments");

  Options paths;
  paths.search_path = "1;2;3;4;5;6;7;8;9;10;11";
  paths.ignore = many.ignore;  // the search path is judged first
  EXPECT_EQ(Filter(paths).status(), Status::kTooManyPaths);
}

TEST(FilterTest, WarningsAreValuesAndLines) {
  Files files;
  Options options = Latex();
  options.program_name = "docsift";
  options.search_path = "d";
  const Result result = FilterText("a\\input{nope}b\\include{gone}c", options,
                                   Hooks{files.resolver(), nullptr, nullptr});
  EXPECT_EQ(result.text, "abc");
  ASSERT_EQ(result.warnings.size(), 2u);
  EXPECT_EQ(result.warnings[0].kind, WarningKind::kCantOpenInput);
  EXPECT_EQ(result.warnings[0].subject, "nope");
  EXPECT_EQ(result.warnings[0].line, "docsift: warning: can't open \\input file nope\n");
  EXPECT_EQ(result.warnings[1].kind, WarningKind::kCantOpenInclude);
  EXPECT_EQ(result.error_lines("docsift"),
            "docsift: warning: can't open \\input file nope\n"
            "docsift: warning: can't open \\include file gone\n");
  // The resolver is asked exactly the paths the file search builds.
  EXPECT_EQ(files.asked, (std::vector<std::string>{"d/nope.tex", "d/nope", "d/gone.tex", "d/gone"}));

  std::vector<std::string> heard;
  Hooks hooks;
  hooks.on_warning = [&](const Warning& warning) { heard.push_back(warning.line); };
  const Result taken = FilterText(std::string("x\0y", 3), {}, hooks);
  EXPECT_TRUE(taken.warnings.empty());
  EXPECT_EQ(heard, (std::vector<std::string>{"texsift: warning: NUL byte ends input standard input\n"}));
}

TEST(FilterTest, IncludedFilesFromMemory) {
  Files files;
  files.files["./ch1.tex"] = "One \\input{ch2}\n";
  files.files["./ch2"] = "Two";
  const Result result =
      FilterText("A\\include{ch1}B\n", Latex(), Hooks{files.resolver(), nullptr, nullptr});
  EXPECT_EQ(result.text, "AOne Two\nB\n");
  EXPECT_TRUE(result.warnings.empty());
  EXPECT_EQ(files.asked, (std::vector<std::string>{"./ch1.tex", "./ch2.tex", "./ch2"}));
}

TEST(FilterTest, FilesOfOneRunShareItsState) {
  Files files;
  files.files["./a.tex"] = "\\begin{document}\\cite{x";
  files.files["./b.tex"] = "B\\cite{y} C}D\n";
  const Result result = FilterFiles(std::vector<std::string>{"a", "nope", "b"}, {},
                                    Hooks{files.resolver(), nullptr, nullptr});
  // LaTeX mode and the open brace of a.tex carry into b.tex.
  EXPECT_EQ(result.text, "BD\n");
  ASSERT_EQ(result.warnings.size(), 1u);
  EXPECT_EQ(result.warnings[0].line, "texsift: warning: can't open file nope\n");
  EXPECT_EQ(result.status, Status::kNormal);
}

TEST(FilterTest, TwoRunsInOneProcessAreIndependent) {
  // While one filter is between two reads of its input, another runs whole,
  // with other options; neither sees the other's state.
  Filter latex(Latex());
  Filter tex({});
  Result inner;
  Trickle source("\\begin{figure}x\\end{figure}\\cite{k}y\n", 3);
  source.between = [&] {
    if (inner.text.empty()) {
      tex.FilterBuffer("\\begin{figure}x\\end{figure}\\cite{k}y $z");
      inner = tex.Finish();
    }
  };
  latex.FilterSource(source, "source");
  const Result outer = latex.Finish();
  EXPECT_EQ(outer.text, "y\n");
  EXPECT_EQ(outer.status, Status::kNormal);
  EXPECT_EQ(inner.text, "figurexfigureky ");
  EXPECT_EQ(inner.status, Status::kUnterminated);

  // And in threads at once.
  std::vector<Result> results(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < results.size(); ++i) {
    threads.emplace_back([&, i] {
      Options options;
      options.words = i % 2 == 1;
      std::string text;
      for (int n = 0; n < 2000; ++n) text += "Some words, \\emph{more} words. ";
      results[i] = FilterText(text, options);
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (size_t i = 2; i < results.size(); ++i) EXPECT_EQ(results[i].text, results[i % 2].text);
  EXPECT_NE(results[0].text, results[1].text);
}

TEST(FilterTest, FinishStartsTheNextRunFromScratch) {
  Filter filter({});
  filter.FilterBuffer("\\begin{document}\\includeonly{}\\cite{x");
  EXPECT_EQ(filter.Finish().status, Status::kUnterminated);
  // No LaTeX mode, no brace count, no \includeonly list carried over.
  filter.FilterBuffer("\\cite{y}z\\begin{figure}w\\end{figure}\n");
  const Result again = filter.Finish();
  EXPECT_EQ(again.text, "yzfigurewfigure\n");
  EXPECT_EQ(again.status, Status::kNormal);

  filter.FilterBuffer("$open");
  filter.Reset();
  filter.FilterBuffer("closed\n");
  EXPECT_EQ(filter.Finish().status, Status::kNormal);
}

TEST(FilterTest, SourcesInPiecesGiveTheSameText) {
  const std::string text =
      "\\begin  \n {verbatim}x\\end{verbatim} \\verb|a$b| $$m$$ w\\input{x}\n";
  Options options = Latex();
  options.ignore = "figure";
  const Result whole = FilterText(text, options);
  for (size_t piece : {1, 2, 3, 7}) {
    Filter filter(options);
    Trickle source(text, piece);
    filter.FilterSource(source, "standard input");
    const Result pieced = filter.Finish();
    EXPECT_EQ(pieced.text, whole.text) << piece;
    EXPECT_EQ(pieced.error_lines(), whole.error_lines()) << piece;
  }
}

TEST(FilterTest, ReadAndWriteErrorsEndTheRun) {
  Filter filter({});
  Trickle source("kept text $", 4);
  source.fail_at_end = true;
  filter.FilterSource(source, "paper.tex");
  const Result read = filter.Finish();
  EXPECT_EQ(read.text, "kept text ");
  EXPECT_EQ(read.status, Status::kReadError);
  EXPECT_EQ(read.error, "read error on paper.tex");

  struct Refusing : TextSink {
    bool Write(std::string_view) override { return false; }
  } refusing;
  Hooks hooks;
  hooks.text = &refusing;
  const Result lost = FilterText("Some text.\n", {}, hooks);
  EXPECT_EQ(lost.status, Status::kWriteError);
  EXPECT_TRUE(lost.write_failed);
  EXPECT_EQ(lost.error_lines(), "texsift: error: write error on standard output\n");
  const Result both = FilterText("Some $math", {}, hooks);
  EXPECT_EQ(both.status, Status::kUnterminated);
  EXPECT_EQ(both.error_lines(),
            "texsift: error: write error on standard output\n"
            "texsift: error: input contains an unterminated mode or environment\n");
}

// A sink that collects the text and calls `each` before taking a block.
struct CallingSink : TextSink {
  std::string text;
  std::function<void()> each;
  bool Write(std::string_view block) override {
    if (each) each();
    text.append(block);
    return true;
  }
};

TEST(FilterTest, AFilterIsNotUsedFromItsOwnHooks) {
  // Each entry point, called from each hook while the filter is running it:
  // refused, and the run goes on as if nothing had been called. (Under the
  // sanitizers, a run destroyed from its own hook would show as a
  // use-after-free.)
  const std::pair<const char*, std::function<void(Filter&)>> entries[] = {
      {"FilterFile", [](Filter& f) { f.FilterFile("ch1"); }},
      {"FilterBuffer", [](Filter& f) { f.FilterBuffer("x"); }},
      {"FilterSource",
       [](Filter& f) {
         Trickle other("x", 1);
         f.FilterSource(other, "other");
       }},
      {"FilterStandardInput", [](Filter& f) { f.FilterStandardInput(); }},
      {"Finish", [](Filter& f) { f.Finish(); }},
      {"Reset", [](Filter& f) { f.Reset(); }},
      {"status", [](Filter& f) { EXPECT_EQ(f.status(), Status::kNormal); }},
  };
  const std::string document = "A\\input{ch1}B\\input{nope}C\n";
  for (const char* hook : {"resolver", "warning hook", "text sink", "source"}) {
    for (const auto& [entry, use] : entries) {
      SCOPED_TRACE(std::string(entry) + " from the " + hook);
      Filter* self = nullptr;
      std::vector<std::string> refused;
      auto call = [&](std::string_view from) {
        if (from != hook) return;
        try {
          use(*self);
        } catch (const std::logic_error& error) {
          refused.push_back(error.what());
        }
      };
      CallingSink sink;
      sink.each = [&] { call("text sink"); };
      Hooks hooks;
      hooks.resolver = [&](const std::string& path) -> std::optional<std::string> {
        call("resolver");
        if (path == "./ch1.tex") return "In\n";
        return std::nullopt;
      };
      hooks.on_warning = [&](const Warning&) { call("warning hook"); };
      hooks.text = &sink;
      Filter filter({}, hooks);
      self = &filter;
      Trickle source(document, 5);
      source.between = [&] { call("source"); };
      filter.FilterSource(source, "standard input");
      const Result result = filter.Finish();
      EXPECT_EQ(sink.text, "AIn\nBC\n");
      EXPECT_EQ(result.status, Status::kNormal);
      if (std::string_view(entry) == "status") {
        EXPECT_TRUE(refused.empty());
        continue;
      }
      ASSERT_FALSE(refused.empty());
      for (const std::string& message : refused) {
        EXPECT_EQ(message, std::string("texsift::Filter::") + entry +
                               "() called from the filter's own " + hook);
      }
    }
  }
}

TEST(FilterTest, ARunStoppedByTheCallersExceptionIsNotJudged) {
  // The caller's exception comes out as it was thrown, from inside a name
  // or a verbatim environment; Finish then reports nothing of its own, and
  // gives what came before.
  struct Stop {};
  Hooks resolver;
  resolver.resolver = [](const std::string&) -> std::optional<std::string> { throw Stop{}; };
  Hooks warning;
  warning.on_warning = [](const Warning&) { throw Stop{}; };
  CallingSink sink;
  Hooks text;
  text.text = &sink;
  Options verbatim = Latex();
  verbatim.ignore = "figure";
  const std::string copied(100000, 'a');  // more than one block of output
  const struct {
    Hooks hooks;
    std::string document;
    std::string text;
  } cases[] = {
      {resolver, "A\\input{ch1}B", "A"},
      {warning, "A\\input{nope}B", "A"},
      {text, "A\\begin{verbatim}" + copied, ""},
  };
  for (const auto& c : cases) {
    sink.each = [] { throw Stop{}; };
    Filter filter(verbatim, c.hooks);
    EXPECT_THROW(filter.FilterBuffer(c.document), Stop);
    sink.each = nullptr;
    const Result stopped = filter.Finish();
    EXPECT_EQ(stopped.text, c.text);
    EXPECT_EQ(stopped.status, Status::kNormal);
    EXPECT_EQ(stopped.error, "");
  }
  // An input filtered after the stopped one is judged.
  Filter filter({}, resolver);
  EXPECT_THROW(filter.FilterBuffer("a\\input{ch1}"), Stop);
  filter.FilterBuffer("Hello $x");
  const Result judged = filter.Finish();
  EXPECT_EQ(judged.text, "aHello ");
  EXPECT_EQ(judged.status, Status::kUnterminated);
}

TEST(CommandLineTest, ReadsOptionsAsTheProgramDoes) {
  const std::vector<std::string> argv = {"/usr/bin/docsift", "-ew", "figure", "-", "-c",
                                         "paper", "-l"};
  const CommandLine line = ParseCommandLine(argv);
  EXPECT_FALSE(line.usage);
  EXPECT_EQ(line.options.program_name, "docsift");
  EXPECT_TRUE(line.options.words);
  EXPECT_TRUE(line.options.cite);
  EXPECT_FALSE(line.options.latex);  // the name does it, when the filter starts
  EXPECT_EQ(line.options.ignore, "figure");
  EXPECT_EQ(line.files, (std::vector<std::string>{"paper", "-l"}));
  EXPECT_TRUE(ParseCommandLine(std::vector<std::string>{"texsift", "-lW"}).usage);
  EXPECT_FALSE(ParseCommandLine(std::vector<std::string>{"texsift", "-e"}).options.ignore);
  EXPECT_EQ(UsageText("prog"), testing::UsageFor("prog"));
}

}  // namespace
}  // namespace texsift
