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
#include "tests/support/chunked_source.h"
#include "driver/reference_filter.h"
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
testing::ChunkedSource Trickle(std::string_view bytes, size_t piece) {
  return testing::ChunkedSource(bytes, testing::ChunkedSource::Fixed(piece));
}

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
  testing::ChunkedSource source = Trickle("\\begin{figure}x\\end{figure}\\cite{k}y\n", 3);
  source.before_read = [&] {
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
  // Also with the pieces counted against limits they do not reach, and with
  // a NUL byte at the start of a piece and inside one.
  std::string nul_at_start = "abcd";
  nul_at_start += '\0';
  nul_at_start += "efgh";
  for (const std::string& input : {text, nul_at_start, "abcdef" + nul_at_start}) {
    const Result expected = FilterText(input, options);
    for (const bool limits : {false, true}) {
      Options counted = options;
      if (limits) counted.max_file_bytes = counted.max_read_bytes = 1000;
      for (size_t piece : {1, 2, 3, 4, 7}) {
        Filter filter(counted);
        testing::ChunkedSource source = Trickle(input, piece);
        filter.FilterSource(source, "standard input");
        const Result pieced = filter.Finish();
        EXPECT_EQ(pieced.text, expected.text) << piece << limits;
        EXPECT_EQ(pieced.error_lines(), expected.error_lines()) << piece << limits;
      }
    }
  }
  EXPECT_EQ(FilterText(nul_at_start, options).error_lines(),
            "texsift: warning: NUL byte ends input standard input\n");
}

// "kept text $" from a source that fails at its end.
Result ReadErrorAtTheEnd(const Options& options) {
  Filter filter(options);
  testing::ChunkedSource source = Trickle("kept text $", 4);
  source.fail_at_end = true;
  filter.FilterSource(source, "paper.tex");
  return filter.Finish();
}

TEST(FilterTest, ReadAndWriteErrorsEndTheRun) {
  const Result read = ReadErrorAtTheEnd({});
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

TEST(FilterTest, ViewsAreAskedFirstAndTheDiskNeverRead) {
  const std::string shared = "Shared ";
  std::vector<std::string> asked;
  Hooks hooks;
  hooks.view_resolver = [&](const std::string& path) -> std::optional<std::string_view> {
    asked.push_back(path);
    if (path == "./a.tex") return std::string_view(shared);
    return std::nullopt;
  };
  Files files;
  files.files["./a.tex"] = "Copy";
  files.files["./b"] = "B";
  hooks.resolver = files.resolver();
  const Result result = FilterText("\\input{a}\\input{a}\\input{b}\\input{/etc/hostname}", {}, hooks);
  EXPECT_EQ(result.text, "Shared Shared B");
  EXPECT_EQ(asked, (std::vector<std::string>{"./a.tex", "./a.tex", "./b.tex", "./b",
                                             "/etc/hostname.tex", "/etc/hostname"}));
  EXPECT_EQ(files.asked, (std::vector<std::string>{"./b.tex", "./b", "/etc/hostname.tex",
                                                   "/etc/hostname"}));
  // Views alone keep the filter off the disk too.
  hooks.resolver = nullptr;
  EXPECT_EQ(FilterText("\\input{/etc/hostname}", {}, hooks).warnings.size(), 1u);
}

// A run with one limit set, the files of `files` served from memory.
Result Limited(std::string_view text, uint64_t Options::*limit, uint64_t value,
               const std::map<std::string, std::string>& files = {}, TextSink* sink = nullptr) {
  Options options;
  options.*limit = value;
  Hooks hooks;
  hooks.resolver = [&files](const std::string& path) -> std::optional<std::string> {
    auto it = files.find(path);
    if (it == files.end()) return std::nullopt;
    return it->second;
  };
  hooks.text = sink;
  return FilterText(text, options, hooks);
}

TEST(FilterTest, LimitsOfBytesEndTheRunWithTheTextSoFar) {
  const std::string big(30, 'b');
  const std::map<std::string, std::string> files = {
      {"./big.tex", big}, {"./self.tex", "s\\input{self}\\input{self}"}};
  struct Case {
    std::string_view input;
    uint64_t Options::*limit;
    uint64_t value;
    Status status;
    std::string text, error;
  };
  const Case cases[] = {
      {"abc", &Options::max_file_bytes, 3, Status::kNormal, "abc", ""},
      {"abcd", &Options::max_file_bytes, 3, Status::kFileTooLarge, "",
       "file over the size limit: standard input"},
      {"A\\input{big}B", &Options::max_file_bytes, 30, Status::kNormal, "A" + big + "B", ""},
      {"A\\input{big}B", &Options::max_file_bytes, 29, Status::kFileTooLarge, "A",
       "file over the size limit: big"},
      // Every opening counts: the file that inputs itself is read again and again.
      {"\\input{self}", &Options::max_read_bytes, 12 + 3 * 26, Status::kReadTooLarge, "sss",
       "reading over the limit at self"},
      {"\\input{big}\\input{big}", &Options::max_read_bytes, 22 + 60, Status::kNormal, big + big,
       ""},
      {"\\input{big}\\input{big}", &Options::max_read_bytes, 22 + 59, Status::kReadTooLarge, big,
       "reading over the limit at big"},
      {"ab\\input{big}cd", &Options::max_text_bytes, 34, Status::kNormal, "ab" + big + "cd", ""},
      {"ab\\input{big}cd", &Options::max_text_bytes, 5, Status::kTextTooLarge, "abbbb",
       "text over the size limit at standard input"},
      // 10,000 openings of a few bytes: the limit cuts the text there.
      {"\\input{self}", &Options::max_text_bytes, 1000, Status::kTextTooLarge,
       std::string(1000, 's'), "text over the size limit at standard input"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.input) + " " + std::to_string(c.value));
    const Result result = Limited(c.input, c.limit, c.value, files);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.text, c.text);
    EXPECT_EQ(result.error, c.error);
    EXPECT_FALSE(result.write_failed);
  }

  // A caller's sink gets exactly the text up to the limit, and has not failed.
  struct Collect : TextSink {
    std::string got;
    bool Write(std::string_view block) override {
      got += block;
      return true;
    }
  } sink;
  const Result sunk = Limited(std::string(200000, 'x'), &Options::max_text_bytes, 70000, {}, &sink);
  EXPECT_EQ(sunk.status, Status::kTextTooLarge);
  EXPECT_EQ(sink.got, std::string(70000, 'x'));
  EXPECT_EQ(sunk.error_lines(), "texsift: error: text over the size limit at standard input\n");
  EXPECT_FALSE(sunk.write_failed);

  // A sink that refuses the block the limit cuts has failed all the same,
  // whether the text fits the limit or passes it.
  struct Refusing : TextSink {
    bool Write(std::string_view) override { return false; }
  } refusing;
  for (const std::string& text : {std::string("short"), std::string(100, 'x')}) {
    SCOPED_TRACE(text.size());
    const Result refused = Limited(text, &Options::max_text_bytes, 10, {}, &refusing);
    EXPECT_EQ(refused.status, text.size() > 10 ? Status::kTextTooLarge : Status::kWriteError);
    EXPECT_TRUE(refused.write_failed);
    EXPECT_EQ(refused.error_lines(),
              text.size() > 10 ? "texsift: error: write error on standard output\n"
                                 "texsift: error: text over the size limit at standard input\n"
                               : "texsift: error: write error on standard output\n");
  }

  // A source read in pieces is stopped at the piece that passes.
  Options options;
  options.max_file_bytes = 10;
  Filter filter(options);
  testing::ChunkedSource source = Trickle("abcd efgh ijkl", 4);
  filter.FilterSource(source, "paper.tex");
  const Result pieced = filter.Finish();
  EXPECT_EQ(pieced.text, "abcd efg");
  EXPECT_EQ(pieced.error, "file over the size limit: paper.tex");
}

TEST(FilterTest, WarningsPastTheLimitAreCountedNotKept) {
  Options options;
  options.max_warnings = 2;
  const Result result = FilterText("\\input{a}\\input{b}\\input{c}\\input{d}x", options,
                                   Hooks{[](const std::string&) { return std::nullopt; }, nullptr});
  EXPECT_EQ(result.text, "x");
  ASSERT_EQ(result.warnings.size(), 2u);
  EXPECT_EQ(result.warnings[1].subject, "b");
  EXPECT_EQ(result.omitted_warnings, 2u);
  EXPECT_EQ(result.error_lines(),
            "texsift: warning: can't open \\input file a\n"
            "texsift: warning: can't open \\input file b\n");
  // The hook hears every one.
  int heard = 0;
  Hooks hooks;
  hooks.resolver = [](const std::string&) { return std::nullopt; };
  hooks.on_warning = [&](const Warning&) { ++heard; };
  EXPECT_EQ(FilterText("\\input{a}\\input{b}\\input{c}", options, hooks).omitted_warnings, 0u);
  EXPECT_EQ(heard, 3);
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
         testing::ChunkedSource other = Trickle("x", 1);
         f.FilterSource(other, "other");
       }},
      {"FilterStandardInput", [](Filter& f) { f.FilterStandardInput(); }},
      {"Finish", [](Filter& f) { f.Finish(); }},
      {"Reset", [](Filter& f) { f.Reset(); }},
      {"status", [](Filter& f) { EXPECT_EQ(f.status(), Status::kNormal); }},
  };
  const std::string document = "A\\input{ch1}B\\input{nope}C\n";
  for (const char* hook : {"resolver", "view resolver", "warning hook", "text sink", "source"}) {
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
      hooks.view_resolver = [&](const std::string&) -> std::optional<std::string_view> {
        call("view resolver");
        return std::nullopt;
      };
      hooks.on_warning = [&](const Warning&) { call("warning hook"); };
      hooks.text = &sink;
      Filter filter({}, hooks);
      self = &filter;
      testing::ChunkedSource source = Trickle(document, 5);
      source.before_read = [&] { call("source"); };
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

TEST(FilterTest, DeclaredCommandsThatCannotBeReadEndTheRunBeforeAnything) {
  Files files;
  files.files["./a.tex"] = "A\n";
  Hooks hooks;
  hooks.resolver = files.resolver();
  const struct {
    std::string commands;
    Status status;
    std::string error;
  } cases[] = {
      {"cref:p, foo:x ,bar:p", Status::kBadCommandEntry, "TEXSIFT_COMMANDS: bad entry foo:x"},
      {"cref:p,index:P", Status::kBuiltInCommand, "TEXSIFT_COMMANDS: a built-in command index"},
  };
  for (const auto& c : cases) {
    Options options;
    options.commands = c.commands;
    Filter filter(options, hooks);
    EXPECT_EQ(filter.status(), c.status);
    EXPECT_FALSE(filter.FilterFile("a"));
    const Result result = filter.Finish();
    EXPECT_EQ(result.error, c.error);
    EXPECT_EQ(result.error_lines(), "texsift: error: " + c.error + "\n");
    EXPECT_EQ(result.text, "");
  }
  EXPECT_TRUE(files.asked.empty());

  // Under unicode the accent commands it composes have rules of their own
  // too: \c{c} would never reach a declaration of c.
  Options unicode;
  unicode.unicode = true;
  unicode.commands = "x:p,c:p";
  const Result refused = FilterText("\\c{c} \\x{y}", unicode);
  EXPECT_EQ(refused.status, Status::kBuiltInCommand);
  EXPECT_EQ(refused.error, "TEXSIFT_COMMANDS: a built-in command c");
  unicode.unicode = false;
  EXPECT_EQ(FilterText("\\c{c} \\x{y}z", unicode).text, " z");
}

TEST(FilterTest, BodyOnlyDropsWhatComesBeforeTheDocumentButItsNewlines) {
  Options body;
  body.body_only = true;
  Options words = body;
  words.words = true;
  Options spaced = body;
  spaced.space = true;
  Options tex = body;
  tex.tex = true;
  const std::string paper =
      "\\documentclass[11pt]{article}\n\\usepackage{amsmath}\n\\newcommand{\\R}{x}\n"
      "\\begin{document}\nHello world $x$.\n\\end{document}\n";
  const struct {
    Options options;
    std::string document;
    std::string text;
    Status status;
  } cases[] = {
      {body, paper, "\n\n\n\nHello world .\n\n", Status::kNormal},
      {words, paper, "Hello\nworld\n", Status::kNormal},
      {spaced, paper, "\n\n\n\nHello world  .\n \n", Status::kNormal},
      // TeX mode all along: \end{document} is not a skip.
      {tex, paper, "\n\n\n\nHello world .\ndocument\n", Status::kNormal},
      // None: the file is filtered whole.
      {body, "\\section{A}\ntext $x$\n", "A\ntext \n", Status::kNormal},
      // Only \begin{document} as a token counts, and only the first.
      {body, "a %\\begin{document}\n\\relax\\begin{document}b\n\\begin{document}c"
             "\\begin{document}d",
       "\n\ncd", Status::kNormal},
      {body, "pre\n\\begin {\n document}\nbody\\begin{document}", "\n\nbody", Status::kNormal},
      // The preamble's construct still ends the run inside it.
      {body, "$x\n", "\n", Status::kUnterminated},
      {body, "A\nB $x\n\\begin{document}", "A\nB \n", Status::kUnterminated},
  };
  for (const auto& c : cases) {
    const Result result = FilterText(c.document, c.options);
    EXPECT_EQ(result.text, c.text) << c.document;
    EXPECT_EQ(result.status, c.status) << c.document;
  }
}

TEST(FilterTest, BodyOnlyTakesEachFileOnItsOwnAndIncludedFilesAsItsOwn) {
  Files files;
  files.files["./pre.tex"] = "\\usepackage{x}\n\\begin{document}\nin pre\n";
  files.files["./a.tex"] = "A head\n\\input{pre}A body\n";
  files.files["./b.tex"] = "B head\n\\begin{document}B body\n";
  files.files["./c.tex"] = "C whole\n";
  Hooks hooks;
  hooks.resolver = files.resolver();
  Options body;
  body.body_only = true;
  const std::vector<std::string> names = {"a", "b", "c"};
  const Result result = FilterFiles(names, body, hooks);
  // pre.tex's \begin{document} counts for a.tex; LaTeX mode carries on.
  EXPECT_EQ(result.text, "\n\n\nin pre\nA body\n\nB body\nC whole\n");
  EXPECT_EQ(result.status, Status::kNormal);

  // A sink hears the held text once it is known what it is; text that
  // passes the limit is cut as ever.
  struct Collecting : TextSink {
    std::string text;
    bool Write(std::string_view block) override {
      text.append(block);
      return true;
    }
  } sink;
  Hooks to_sink = hooks;
  to_sink.text = &sink;
  Options limited = body;
  limited.max_text_bytes = 6;
  const Result cut = FilterFiles(std::vector<std::string>{"c", "b"}, limited, to_sink);
  EXPECT_EQ(sink.text, "C whol");
  EXPECT_EQ(cut.status, Status::kTextTooLarge);
  EXPECT_EQ(cut.error, "text over the size limit at c");

  // A read error hands on what was held, as the text so far.
  const Result read = ReadErrorAtTheEnd(body);
  EXPECT_EQ(read.text, "kept text ");
  EXPECT_EQ(read.status, Status::kReadError);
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

// Under lint, what cannot be read as meant is reported where it opened, by
// either engine, and the text, warnings and status are as without it.
TEST(FilterTest, LintReportsWhatCannotBeReadAsMeant) {
  const struct {
    std::string source;
    std::string notices;  // "kind message line:column" each, '|' between
  } rows[] = {
      {"a $x\n\ny$ b\n", "0 inline formula runs over a blank line 1:3"},
      {"a $x\n \t\ny$ $u\n\nv\n\nw$\n",
       "0 inline formula runs over a blank line 1:3|0 inline formula runs over a blank line 3:4"},
      {"a $x\ny\nz$ and $$p\n\nq$$\n", ""},
      {"\\(x\n\n\\)\n", "0 inline formula runs over a blank line 1:1"},
      {"ok $x\\$\n\ny$\n", "0 inline formula runs over a blank line 1:4"},
      {"text\n$x", "1 inline formula still open at the end 2:1"},
      {"$$x", "1 display formula still open at the end 1:1"},
      {"a \\begin{figure} x\n", "1 environment figure still open at the end 1:3"},
      {"\\begin{verbatim}x", "1 environment verbatim still open at the end 1:1"},
      {"see \\cite{a", "1 argument still open at the end 1:5"},
      {"\\def\\x", "1 definition still open at the end 1:1"},
      {"$a$ \\cite{k} done\n", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.source);
    Options options;
    options.latex = true;
    options.positions = true;
    const Result quiet = FilterText(row.source, options);
    options.lint = true;
    for (const bool fast : {true, false}) {
      std::unique_ptr<Filter> filter = fast ? std::make_unique<Filter>(options)
                                            : std::make_unique<ReferenceFilter>(options);
      filter->FilterBuffer(row.source);
      const Result result = filter->Finish();
      std::string got;
      for (const Notice& notice : result.notices) {
        if (!got.empty()) got += "|";
        got += std::to_string(static_cast<int>(notice.kind)) + " " + notice.message;
        ASSERT_TRUE(notice.where.has_value());
        EXPECT_EQ(notice.where->input, "standard input");
        got += ' ';
        got += std::to_string(notice.where->line);
        got += ':';
        got += std::to_string(notice.where->column);
      }
      EXPECT_EQ(got, row.notices) << (fast ? "fast" : "reference");
      EXPECT_EQ(result.text, quiet.text);
      EXPECT_EQ(result.error_lines(), quiet.error_lines());
    }
  }
  // Without positions a notice is not placed; without lint there is none.
  Options unplaced;
  unplaced.lint = true;
  const Result open = FilterText("a $x", unplaced);
  ASSERT_EQ(open.notices.size(), 1u);
  EXPECT_FALSE(open.notices[0].where.has_value());
  EXPECT_TRUE(FilterText("a $x", Options{}).notices.empty());
}

}  // namespace
}  // namespace texsift
