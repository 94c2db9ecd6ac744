// The text's origins (Options::positions, Result::locate): where bytes of a
// small document come from, how inputs are named, what a limit or a sink
// does to them, and, on the real documents of the corpus, what every byte's
// origin must satisfy, the same with either engine.
#include <gtest/gtest.h>

#include <cctype>

#include <cstdlib>
#include <functional>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "driver/reference_filter.h"
#include "scanner/input_stream.h"
#include "tests/support/corpus.h"
#include "tests/support/files.h"
#include "tests/support/origins_check.h"
#include "texsift/filter.h"

namespace texsift {
namespace {

Options Positions(bool latex = true) {
  Options options;
  options.latex = latex;
  options.positions = true;
  return options;
}

// Where the byte at each text offset comes from, in small documents.
TEST(PositionsTest, LocateGivesTheInputLineAndColumns) {
  struct Row {
    std::string source;
    std::string flags;  // s: -s, w: -w, u: unicode, m: learned macros
    std::string text;   // what the run writes, to be sure of the offsets
    uint64_t at;        // in the text
    uint64_t offset, line, column, char_column;
    bool copied;
  };
  const Row rows[] = {
      // Copied bytes are themselves, on later lines too.
      {"ab\ncd\n", "", "ab\ncd\n", 4, 4, 2, 2, 2, true},
      {"ab\ncd\n", "", "ab\ncd\n", 2, 2, 1, 3, 3, true},
      // Columns in characters count a UTF-8 character once, and a byte
      // inside one counts with it.
      {"\xc3\xa9t\xc3\xa9 x\n", "", "\xc3\xa9t\xc3\xa9 x\n", 6, 6, 1, 7, 5, true},
      {"\xc3\xa9t\xc3\xa9 x\n", "", "\xc3\xa9t\xc3\xa9 x\n", 4, 4, 1, 5, 3, true},
      {"\xe2\x82\xac\n\xe2\x82\xac\xe2\x82\xac!\n", "", "\xe2\x82\xac\n\xe2\x82\xac\xe2\x82\xac!\n",
       10, 10, 2, 7, 3, true},
      // Past a dropped construct.
      {"a $x^2$ b \\cite{k} c\n", "", "a  b  c\n", 6, 19, 1, 20, 20, true},
      // What the filter writes stands at the start of the token that wrote
      // it: the blank of -s, the newline of -w, the letters of \ss.
      {"x \\foo y\n", "s", "x   y\n", 2, 2, 1, 3, 3, false},
      {"one two\n", "w", "one\ntwo\n", 3, 0, 1, 1, 1, false},
      {"one two\n", "w", "one\ntwo\n", 7, 4, 1, 5, 5, false},
      {"Stra\\ss e\n", "", "Strasse\n", 5, 4, 1, 5, 5, false},
      // Under unicode a composed character stands at the start of its
      // command, the letters around it at themselves, and the newline of -w
      // after such a word at the start of its last command.
      {"Schr\\\"odinger\n", "u", "Schr\xc3\xb6" "dinger\n", 4, 4, 1, 5, 5, false},
      {"Schr\\\"odinger\n", "u", "Schr\xc3\xb6" "dinger\n", 5, 4, 1, 5, 5, false},
      {"Schr\\\"odinger\n", "u", "Schr\xc3\xb6" "dinger\n", 6, 7, 1, 8, 8, true},
      {"Schr\\\"odinger\n", "u", "Schr\xc3\xb6" "dinger\n", 0, 0, 1, 1, 1, true},
      {"Erd\\H{o}s \\\"a\\ss\n", "uw", "Erd\xc5\x91s\n\xc3\xa4\xc3\x9f\n", 3, 3, 1, 4, 4, false},
      {"Erd\\H{o}s \\\"a\\ss\n", "uw", "Erd\xc5\x91s\n\xc3\xa4\xc3\x9f\n", 5, 8, 1, 9, 9, true},
      {"Erd\\H{o}s \\\"a\\ss\n", "uw", "Erd\xc5\x91s\n\xc3\xa4\xc3\x9f\n", 6, 3, 1, 4, 4, false},
      {"Erd\\H{o}s \\\"a\\ss\n", "uw", "Erd\xc5\x91s\n\xc3\xa4\xc3\x9f\n", 9, 13, 1, 14, 14, false},
      {"Erd\\H{o}s \\\"a\\ss\n", "uw", "Erd\xc5\x91s\n\xc3\xa4\xc3\x9f\n", 11, 13, 1, 14, 14, false},
      // A newline inside a dropped argument is written for its own.
      {"a\\cite{k\nl}b\n", "", "a\nb\n", 1, 8, 1, 9, 9, false},
      // \verb's text is dropped but for its newlines; the blank of -s after
      // it stands at the last byte it read.
      {"a \\verb|x\ny| b\n", "s", "a \n  b\n", 2, 9, 1, 10, 10, true},
      {"a \\verb|x\ny| b\n", "s", "a \n  b\n", 3, 11, 2, 2, 2, false},
      // Learned macros: a body's bytes stand at the body in its definition,
      // an argument's at the argument, a default at the default, and the
      // bytes of a use inside an argument at its own body.
      {"\\newcommand{\\x}[1]{ab#1}\\x{cd}\n", "m", "abcd\n", 0, 19, 1, 20, 20, true},
      {"\\newcommand{\\x}[1]{ab#1}\\x{cd}\n", "m", "abcd\n", 2, 27, 1, 28, 28, true},
      {"\\newcommand{\\x}[1]{ab#1}\\x{cd}\n", "m", "abcd\n", 4, 30, 1, 31, 31, true},
      {"\\newcommand{\\y}[1][dd]{<#1>}\\y.", "m", "<dd>.", 1, 19, 1, 20, 20, true},
      {"\\newcommand{\\y}[1][dd]{<#1>}\\y.", "m", "<dd>.", 3, 26, 1, 27, 27, true},
      {"\\newcommand{\\q}[2][]{<1:#2z}\\q{\\q1:#2>}", "m", "<1:<1:1z:#2>z", 3, 21, 1, 22, 22, true},
      {"\\newcommand{\\q}[2][]{<1:#2z}\\q{\\q1:#2>}", "m", "<1:<1:1z:#2>z", 6, 33, 1, 34, 34, true},
      {"\\newcommand{\\q}[2][]{<1:#2z}\\q{\\q1:#2>}", "m", "<1:<1:1z:#2>z", 12, 26, 1, 27, 27, true},
  };
  for (const Row& row : rows) {
    Options options = Positions();
    options.space = row.flags.find('s') != std::string::npos;
    options.words = row.flags.find('w') != std::string::npos;
    options.unicode = row.flags.find('u') != std::string::npos;
    options.macros = row.flags.find('m') != std::string::npos;
    const Result result = FilterText(row.source, options);
    SCOPED_TRACE(row.source + " at " + std::to_string(row.at));
    ASSERT_EQ(result.text, row.text);
    const std::optional<SourceLocation> where = result.locate(row.at);
    ASSERT_TRUE(where.has_value());
    EXPECT_EQ(where->input, "standard input");
    EXPECT_EQ(where->offset, row.offset);
    EXPECT_EQ(where->line, row.line);
    EXPECT_EQ(where->column, row.column);
    EXPECT_EQ(where->char_column, row.char_column);
    EXPECT_EQ(where->copied, row.copied);
    EXPECT_FALSE(result.locate(row.text.size()));
  }
}

// Included files are named as the search found them, buffers by their name;
// after an included file the including one goes on where it was.
TEST(PositionsTest, InputsAreNamedAsOpened) {
  Hooks hooks;
  hooks.resolver = [](const std::string& path) -> std::optional<std::string> {
    if (path == "./ch1.tex") return std::string("In one.\n\\input{sub/two}");
    if (path == "./sub/two.tex") return std::string("Two\n");
    return std::nullopt;
  };
  Filter filter(Positions(), hooks);
  filter.FilterBuffer("Main \\include{ch1} end\n", "paper");
  const Result result = filter.Finish();
  ASSERT_EQ(result.text, "Main In one.\nTwo\n end\n");
  const auto input = [&](uint64_t at) { return result.locate(at).value().input; };
  EXPECT_EQ(input(0), "paper");
  EXPECT_EQ(input(5), "./ch1.tex");
  EXPECT_EQ(input(13), "./sub/two.tex");
  EXPECT_EQ(result.locate(13)->offset, 0u);
  EXPECT_EQ(input(17), "paper");
  EXPECT_EQ(result.locate(17)->offset, 18u);  // the blank after \include{ch1}
  EXPECT_EQ(result.locate(17)->column, 19u);
}

// Result::origin and an OriginWalker give what locate gives but for the
// line and the columns: for copied bytes and written ones (the blank of -s,
// the newline of -w, a letter of unicode), in an included file and after
// it, in the text's order, backwards, and jumping both ways; nothing past
// the text or without positions. The walker keeps the names it gives alive.
TEST(PositionsTest, OriginsWithoutLinesAgreeWithLocate) {
  Hooks hooks;
  hooks.resolver = [](const std::string& path) -> std::optional<std::string> {
    if (path == "./ch1.tex") return std::string("In \\emph{one} na\\\"ive.\n\\input{two}");
    if (path == "./two.tex") return std::string("Two \\ss\n");
    return std::nullopt;
  };
  const auto same = [](const std::optional<ByteOrigin>& origin,
                       const std::optional<SourceLocation>& where) {
    if (!origin || !where) return !origin && !where;
    return origin->input == where->input && origin->offset == where->offset &&
           origin->copied == where->copied;
  };
  for (const char* flags : {"", "s", "w", "su"}) {
    SCOPED_TRACE(flags);
    Options options = Positions();
    options.space = std::string_view(flags).find('s') != std::string_view::npos;
    options.words = std::string_view(flags).find('w') != std::string_view::npos;
    options.unicode = std::string_view(flags).find('u') != std::string_view::npos;
    std::optional<OriginWalker> kept;
    uint64_t size = 0;
    std::vector<std::optional<SourceLocation>> located;
    {
      Filter filter(options, hooks);
      filter.FilterBuffer("Main \\include{ch1} end \\foo x\n", "paper");
      const Result result = filter.Finish();
      size = result.text.size();
      for (uint64_t t = 0; t <= size + 1; ++t) located.push_back(result.locate(t));
      ASSERT_TRUE(located[size - 1].has_value());
      ASSERT_FALSE(located[size].has_value());
      OriginWalker forward(result);
      for (uint64_t t = 0; t < located.size(); ++t) {
        EXPECT_TRUE(same(forward.At(t), located[t])) << "forward " << t;
        EXPECT_TRUE(same(result.origin(t), located[t])) << t;
      }
      OriginWalker backward(result);
      for (uint64_t t = located.size(); t-- > 0;) {
        EXPECT_TRUE(same(backward.At(t), located[t])) << "backward " << t;
      }
      kept.emplace(result);
    }
    // Far and near, both ways, after the Result is gone.
    for (const uint64_t t : {size - 1, uint64_t{0}, size / 2, size / 2 + 1, uint64_t{1}, size,
                             uint64_t{5}, size - 2, uint64_t{6}}) {
      EXPECT_TRUE(same(kept->At(t), located[t])) << "jumping " << t;
    }
    // Copied bytes of each input, and written ones (\ss at least), were
    // among those asked for.
    std::set<std::pair<std::string, bool>> kinds;
    for (const auto& where : located) {
      if (where) kinds.emplace(where->input, where->copied);
    }
    for (const auto& kind : std::set<std::pair<std::string, bool>>{
             {"paper", true}, {"./ch1.tex", true}, {"./two.tex", true}, {"./two.tex", false}}) {
      EXPECT_TRUE(kinds.contains(kind)) << kind.first << (kind.second ? " copied" : " written");
    }
  }
  const Result off = FilterText("abc\n", Options{});
  EXPECT_FALSE(off.origin(0));
  EXPECT_FALSE(OriginWalker(off).At(0));
}

// The byte that ended an \input name was read ahead of the file it opens,
// and is read first there: blanks on both sides form one stretch of text,
// whose bytes come from two inputs. Either engine says so.
TEST(PositionsTest, AStretchOfTextMayBeginInOneInputAndEndInTheNext) {
  Hooks hooks;
  hooks.resolver = [](const std::string& path) -> std::optional<std::string> {
    if (path == "./a.tex") return std::string("  A\n");
    return std::nullopt;
  };
  for (const bool fast : {true, false}) {
    SCOPED_TRACE(fast ? "fast engine" : "reference engine");
    std::unique_ptr<Filter> filter = fast ? std::make_unique<Filter>(Positions(false), hooks)
                                          : std::make_unique<ReferenceFilter>(Positions(false), hooks);
    filter->FilterBuffer("x \\input a y\n", "main");
    const Result result = filter->Finish();
    ASSERT_EQ(result.text, "x    A\ny\n");
    const std::pair<const char*, uint64_t> expected[] = {
        {"main", 0}, {"main", 1}, {"main", 10}, {"./a.tex", 0}, {"./a.tex", 1}, {"./a.tex", 2},
        {"./a.tex", 3}, {"main", 11}, {"main", 12}};
    for (uint64_t t = 0; t < std::size(expected); ++t) {
      const std::optional<SourceLocation> where = result.locate(t);
      ASSERT_TRUE(where.has_value()) << t;
      EXPECT_EQ(where->input, expected[t].first) << t;
      EXPECT_EQ(where->offset, expected[t].second) << t;
    }
  }
}

// A file named to the run, read from the disk, is the path the search built.
TEST(PositionsTest, FilesFromTheDiskAreTheirPaths) {
  testing::TempDir dir;
  testing::WriteFile(dir / "doc.tex", "Doc \\input{part}.\n");
  testing::WriteFile(dir / "part.tex", "part");
  Options options = Positions();
  options.search_path = dir.path();
  Filter filter(options);
  ASSERT_TRUE(filter.FilterFile("doc"));
  const Result result = filter.Finish();
  ASSERT_EQ(result.text, "Doc part.\n");
  EXPECT_EQ(result.locate(0)->input, dir / "doc.tex");
  EXPECT_EQ(result.locate(4)->input, dir / "part.tex");
  EXPECT_EQ(result.locate(8)->input, dir / "doc.tex");
  EXPECT_EQ(result.locate(8)->offset, 16u);
}

// Without positions nothing is kept; with them, offsets count the whole text
// of the run, also when a sink takes it, and stop where a limit cut it.
TEST(PositionsTest, WhatTheRunKeeps) {
  EXPECT_EQ(FilterText("abc\n", Options{}).origins, nullptr);
  EXPECT_FALSE(FilterText("abc\n", Options{}).locate(0));

  struct Counting : TextSink {
    std::string taken;
    bool Write(std::string_view block) override {
      taken += block;
      return true;
    }
  } sink;
  Hooks hooks;
  hooks.text = &sink;
  Filter filter(Positions(), hooks);
  filter.FilterBuffer("first\n", "a");
  filter.FilterBuffer("second\n", "b");
  const Result sunk = filter.Finish();
  EXPECT_EQ(sunk.text, "");
  ASSERT_EQ(sink.taken, "first\nsecond\n");
  EXPECT_EQ(sunk.locate(7)->input, "b");
  EXPECT_EQ(sunk.locate(7)->offset, 1u);
  EXPECT_FALSE(sunk.locate(13));

  Options limited = Positions();
  limited.max_text_bytes = 4;
  const Result cut = FilterText("abcdefgh\n", limited);
  ASSERT_EQ(cut.status, Status::kTextTooLarge);
  EXPECT_EQ(cut.locate(3)->offset, 3u);
  EXPECT_FALSE(cut.locate(4));
}

// A stretch of an input scanned again as an input of its own counts its
// offsets from where the stretch lies in the other.
TEST(PositionsTest, AStretchOfAnInputMapsIntoIt) {
  const std::string bytes = "kept text";
  std::unique_ptr<InputStream> stretch = MemoryInput::View(bytes, "stretch", nullptr);
  EXPECT_FALSE(stretch->tracked());
  stretch->TrackWithin(2, 40);
  EXPECT_EQ(stretch->origin(), 2u);
  EXPECT_EQ(stretch->Offset(), 40u);
  stretch->Take(stretch->Buffered() + 5);
  EXPECT_EQ(stretch->Offset(), 45u);
}

// A declared command's kept argument is scanned as an input of its own; its
// words locate where they stand in the file it was read from, an included
// one too. Under body_only a word of the body locates at its line, and the
// newlines written in place of the preamble are the preamble's. Either
// engine says so, and every byte's origin holds.
TEST(PositionsTest, KeptArgumentsAndTheBodyKeepTheirPlaces) {
  const std::string main =
      "\\documentclass{book}\n\\usepackage{x}\n\\begin{document}\n"
      "See \\href{u}{a wrod}.\n\\input{ch1}\n\\end{document}\n";
  const std::string chapter = "One\n  \\href{http://x.org}{Some\n wrod} \\cref{a}end\n";
  Hooks hooks;
  hooks.resolver = [&chapter](const std::string& path) -> std::optional<std::string> {
    if (path == "./ch1.tex") return chapter;
    return std::nullopt;
  };
  Options options = Positions(false);
  options.commands = "href:pP,cref:p";
  options.body_only = true;
  for (const bool fast : {true, false}) {
    SCOPED_TRACE(fast ? "fast engine" : "reference engine");
    std::unique_ptr<Filter> filter = fast ? std::make_unique<Filter>(options, hooks)
                                          : std::make_unique<ReferenceFilter>(options, hooks);
    filter->FilterBuffer(main, "main");
    const Result result = filter->Finish();
    ASSERT_EQ(result.text, "\n\n\nSee a wrod.\nOne\n  Some\n wrod end\n\n\n");
    struct Place {
      uint64_t at;  // in the text
      const char* input;
      uint64_t line, column;
    };
    const Place places[] = {
        {0, "main", 1, 21},        // the preamble's newlines
        {1, "main", 2, 15},
        {3, "main", 4, 1},         // See
        {9, "main", 4, 16},        // wrod, in the kept argument
        {21, "./ch1.tex", 2, 23},  // Some
        {27, "./ch1.tex", 3, 2},   // wrod, on the argument's second line
        {32, "./ch1.tex", 3, 16},  // end, after a dropped argument
    };
    for (const Place& place : places) {
      const std::optional<SourceLocation> where = result.locate(place.at);
      ASSERT_TRUE(where.has_value()) << place.at;
      EXPECT_EQ(where->input, place.input) << place.at;
      EXPECT_EQ(where->line, place.line) << place.at;
      EXPECT_EQ(where->column, place.column) << place.at;
      EXPECT_TRUE(where->copied) << place.at;
    }
    EXPECT_EQ(testing::CheckOrigins(
                  result, result.text,
                  [&](const std::string& name) -> std::optional<std::string> {
                    if (name == "main") return main;
                    if (name == "./ch1.tex") return chapter;
                    return std::nullopt;
                  },
                  false),
              "");
  }
}

std::optional<std::string> ReadOrNothing(const std::string& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  return testing::ReadFile(path);
}

Result Filtered(const Options& options, bool fast, const std::function<void(Filter&)>& feed) {
  std::unique_ptr<Filter> filter =
      fast ? std::make_unique<Filter>(options) : std::make_unique<ReferenceFilter>(options);
  feed(*filter);
  return filter->Finish();
}

// The corpus (TEXSIFT_CORPUS, else ../shared/corpus beside the source tree):
// every file alone under -n -l, where the text's lines are the source's; and
// the main files of the book with all they include. Both engines give the
// same origins.
// A newline in a dropped stretch is written for its token, not copied, by
// either engine: in a formula, a skipped argument, an ignored environment, a
// definition's head; a newline of the text is a copy.
TEST(PositionsTest, NewlinesOfDroppedStretchesAreWritten) {
  const struct {
    std::string source;
    std::vector<bool> copied;  // of each byte of the text
  } rows[] = {
      {"$\n", {false}},
      {"$$\n$$", {false}},
      {"\\(\n\\)", {false}},
      {"\\[\n\n\\]", {false, false}},
      {"\\cite{a\nb}", {false}},
      {"\\label{\n}", {false}},
      {"\\begin{figure}\n\\end{figure}", {false}},
      {"\\def\\x\n{y}", {false, true}},
      {"a\n$x\n\ny$\nb", {true, true, false, false, true, true}},
      {"%c\nx", {true, true}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.source);
    for (const bool fast : {true, false}) {
      const Result result =
          Filtered(Positions(), fast, [&](Filter& filter) { filter.FilterBuffer(row.source); });
      ASSERT_EQ(result.text.size(), row.copied.size()) << (fast ? "fast" : "reference");
      for (size_t i = 0; i < row.copied.size(); ++i) {
        EXPECT_EQ(result.origin(i)->copied, row.copied[i])
            << (fast ? "fast" : "reference") << " byte " << i;
      }
    }
  }
}

// The formulas of a LaTeX file as its author wrote them, found apart from
// the filter: $...$, $$...$$, \(...\), \[...\] and the math environments
// from \begin{NAME} to the first \end{NAME}, outside comments, \verb and the
// bodies of the environments the default list ignores.
std::vector<std::string> FormulasOf(const std::string& text) {
  static const std::vector<std::string> kMath = {"equation", "eqnarray", "align", "alignat",
                                                 "flalign", "gather", "multline", "displaymath",
                                                 "math"};
  static const std::vector<std::string> kIgnored = {"array", "figure", "mathmatica", "picture",
                                                    "table", "verbatim"};
  std::vector<std::string> formulas;
  size_t i = 0;
  auto starts = [&](size_t at, std::string_view what) { return text.compare(at, what.size(), what) == 0; };
  auto closing = [&](size_t from, std::string_view end) {
    // The first `end` after `from` that a backslash does not escape.
    for (size_t k = from; k < text.size(); ++k) {
      if (text[k] == '\\' && !starts(k, end)) {
        ++k;
        continue;
      }
      if (starts(k, end)) return k;
    }
    return std::string::npos;
  };
  while (i < text.size()) {
    const char c = text[i];
    if (c == '%') {
      i = text.find('\n', i);
      if (i == std::string::npos) break;
      continue;
    }
    if (starts(i, "\\verb") && i + 5 < text.size() && !std::isalpha(static_cast<unsigned char>(text[i + 5]))) {
      const size_t end = text.find(text[i + 5], i + 6);
      i = end == std::string::npos ? text.size() : end + 1;
      continue;
    }
    if (starts(i, "\\begin{")) {
      const size_t close = text.find('}', i + 7);
      std::string name = text.substr(i + 7, close - i - 7);
      std::string bare = name;
      if (!bare.empty() && bare.back() == '*') bare.pop_back();
      const std::string end = "\\end{" + name + "}";
      if (std::find(kMath.begin(), kMath.end(), bare) != kMath.end()) {
        const size_t at = text.find(end, close);
        if (at == std::string::npos) break;
        formulas.push_back(text.substr(i, at + end.size() - i));
        i = at + end.size();
        continue;
      }
      if (std::find(kIgnored.begin(), kIgnored.end(), name) != kIgnored.end()) {
        const size_t at = text.find(end, close);
        i = at == std::string::npos ? text.size() : at + end.size();
        continue;
      }
      i = close;
      continue;
    }
    // The arguments the rules skip: the keys of citations, references,
    // labels and index entries.
    bool skipped = false;
    for (const std::string_view command : {"\\index", "\\label", "\\cite", "\\ref", "\\pageref",
                                           "\\bibitem", "\\bibliography"}) {
      if (!starts(i, command) || std::isalpha(static_cast<unsigned char>(text[i + command.size()]))) continue;
      size_t k = text.find('{', i + command.size());
      int depth = 0;
      for (; k < text.size(); ++k) {
        if (text[k] == '\\') {
          ++k;
        } else if (text[k] == '{') {
          ++depth;
        } else if (text[k] == '}' && --depth == 0) {
          break;
        }
      }
      i = k + 1;
      skipped = true;
      break;
    }
    if (skipped) continue;
    if (c == '\\') {
      for (const auto& [open, shut] : {std::pair<std::string_view, std::string_view>{"\\(", "\\)"},
                                       {"\\[", "\\]"}}) {
        if (starts(i, open)) {
          const size_t at = closing(i + 2, shut);
          if (at == std::string::npos) return formulas;
          formulas.push_back(text.substr(i, at + 2 - i));
          i = at + 2;
          goto next;
        }
      }
      i += 2;
      continue;
    }
    if (c == '$') {
      const std::string_view delimiter = starts(i, "$$") ? "$$" : "$";
      const size_t at = closing(i + delimiter.size(), delimiter);
      if (at == std::string::npos) break;
      formulas.push_back(text.substr(i, at + delimiter.size() - i));
      i = at + delimiter.size();
      continue;
    }
    ++i;
  next:;
  }
  return formulas;
}

// Math kept, on real documents: every formula stands in the text byte for
// byte and in order, and every file keeps its lines; stood in, each formula
// is one word.
TEST(PositionsTest, CorpusFormulasAreKeptAndStoodIn) {
  const testing::Corpus found = testing::FindCorpus(TEXSIFT_SOURCE_DIR);
  if (!found.found) {
    ASSERT_FALSE(found.named) << "TEXSIFT_CORPUS names no folder: " << found.path;
    GTEST_SKIP() << "no corpus at " << found.path << ": math was checked on the case files only";
  }
  int files = 0;
  size_t all = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(found.path)) {
    if (entry.path().extension() != ".tex") continue;
    const std::string path = entry.path().string();
    const std::string bytes = testing::ReadFile(path);
    // A file that ends inside a construct is left to the other tests.
    const std::vector<std::string> formulas = FormulasOf(bytes);
    Options options = Positions();
    options.follow = false;
    options.math = MathText::kKeep;
    const auto filtered = [&](const Options& o) {
      Filter filter(o);
      filter.FilterBuffer(bytes, path);
      return filter.Finish();
    };
    const Result kept = filtered(options);
    if (kept.status != Status::kNormal) continue;
    size_t at = 0;
    for (const std::string& formula : formulas) {
      const size_t where = kept.text.find(formula, at);
      ASSERT_NE(where, std::string::npos) << path << ": " << formula.substr(0, 80);
      at = where + formula.size();
    }
    const auto lines = [](const std::string& t) { return std::count(t.begin(), t.end(), '\n'); };
    EXPECT_EQ(lines(kept.text), lines(bytes)) << path;
    ASSERT_EQ(testing::CheckOrigins(kept, kept.text, ReadOrNothing, true), "") << path;

    options.math = MathText::kPlaceholder;
    const Result stood = filtered(options);
    EXPECT_EQ(lines(stood.text), lines(bytes)) << path;
    size_t words = 0;
    OriginWalker walker(stood);
    for (size_t k = 0; k < stood.text.size(); ++k) {
      if (stood.text[k] != 'X' && stood.text[k] != 'B') continue;
      words += !walker.At(k)->copied;
    }
    EXPECT_EQ(words, formulas.size()) << path;
    all += formulas.size();
    ++files;
  }
  EXPECT_GT(files, 0);
  EXPECT_GT(all, 0u);
}

TEST(PositionsTest, CorpusOriginsHold) {
  const testing::Corpus found = testing::FindCorpus(TEXSIFT_SOURCE_DIR);
  const std::filesystem::path& corpus = found.path;
  if (!found.found) {
    ASSERT_FALSE(found.named) << "TEXSIFT_CORPUS names no folder: " << corpus;
    GTEST_SKIP() << "no corpus at " << corpus
                 << " (TEXSIFT_CORPUS names a folder of .tex files): origins were checked on "
                    "the case files and the generated documents only";
  }
  int files = 0;
  int followed = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus)) {
    if (entry.path().extension() != ".tex") continue;
    const std::string path = entry.path().string();
    const std::string bytes = testing::ReadFile(path);
    Options alone = Positions();
    alone.follow = false;
    Options spaced = alone;
    spaced.space = true;
    for (const Options& options : {alone, spaced}) {
      const auto feed = [&](Filter& filter) { filter.FilterBuffer(bytes, path); };
      const Result fast = Filtered(options, true, feed);
      ASSERT_EQ(testing::CheckOrigins(fast, fast.text, ReadOrNothing, true), "") << path;
      ASSERT_EQ(testing::ByteOrigins(*fast.origins),
                testing::ByteOrigins(*Filtered(options, false, feed).origins))
          << path;
    }
    ++files;
    // A file that includes others, as the run finds them in its folder.
    if (bytes.find("\\include{") == std::string::npos) continue;
    Options following = Positions();
    following.search_path = entry.path().parent_path().string();
    Options words = following;
    words.words = true;
    for (const Options& options : {following, words}) {
      const auto feed = [&](Filter& filter) {
        filter.FilterFile(entry.path().filename().string());
      };
      const Result fast = Filtered(options, true, feed);
      ASSERT_EQ(testing::CheckOrigins(fast, fast.text, ReadOrNothing, false), "") << path;
      if (followed < 2) {
        ASSERT_EQ(testing::ByteOrigins(*fast.origins),
                  testing::ByteOrigins(*Filtered(options, false, feed).origins))
            << path;
      }
    }
    ++followed;
  }
  EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace texsift
