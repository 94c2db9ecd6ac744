// The fuzz target: one input is a set of options, a document and up to three
// files the document can include, all served from memory. The document is
// filtered whole by the fast engine or by the reference engine, and again in
// small pieces of random sizes by the fast engine, and the two must agree
// exactly: text, warnings, status and error, and, when the input asks for
// them, the origins of the text, which must also hold against the inputs'
// bytes. A disagreement, a broken invariant of the output, or (when built
// for fuzzing) a run slower than its budget aborts.
//
// The input:
//   byte 0  bit 0 -l, 1 -w, 2 -c, 3 -s, 4 -n, 5 -t, 6 named docsift,
//           7 search path "sub;." instead of "."
//   byte 1  bits 0-2 the ignore list (kIgnoreLists; 7 takes the first line
//           of the rest as the list), bits 3-4 the command-line inputs
//           (kInputPlans), bit 5 the chunked run reuses a finished filter,
//           bits 6-7 the largest piece (kPieceLimits)
//   byte 2  bit 0 the whole run takes the reference engine, bit 1 both runs
//           keep the text's origins (positions), bits 2-3 what formulas
//           write (kMathTexts), bit 4 lint, bit 5 learned macros; the whole
//           byte seeds the piece sizes
//   rest    when it begins with a 0x1d byte: after it, a line that is
//           Options::commands (a first '+' is taken away and sets body_only)
//           and a line that is Options::extra_ignore; then
//           the document, then up to three files, each after a 0x1e byte:
//           its first line is its name ("" names it a, b or c), the rest its
//           contents. A 0x1e beyond the third belongs to the third file.
// Missing header bytes count as 0. An input that holds a backslash is then
// checked again in the same way with the unicode option on.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/reference_filter.h"
#include "tests/support/chunked_source.h"
#include "tests/support/origins_check.h"
#include "texsift/filter.h"

namespace {

using texsift::Filter;
using texsift::Hooks;
using texsift::MathText;
using texsift::Options;
using texsift::Result;
using texsift::Status;
using texsift::Warning;

constexpr char kFileSeparator = '\x1e';
constexpr char kDeclarations = '\x1d';
constexpr size_t kMaxFiles = 3;

// nullopt is -e without an argument.
const std::optional<std::string> kIgnoreLists[] = {
    std::string(texsift::kDefaultEnvironments),
    std::nullopt,
    std::string(""),
    std::string("array,eqnarray,equation,figure,mathmatica,picture,table"),
    std::string("array,eqnarray,equation,figure,mathmatica,picture,table,verbatim,a,itemize"),
    std::string("array,eqnarray,equation,figure,mathmatica,picture,table,verbatim,a,itemize,b"),
    std::string("figure,,verbatim,"),
};

// What the run filters, in order: the document (from the buffer, or the
// source), and file a found as a command-line name.
enum class Input { kDocument, kFileA };
const std::vector<Input> kInputPlans[] = {
    {Input::kDocument},
    {Input::kDocument, Input::kDocument},
    {Input::kDocument, Input::kFileA},
    {Input::kFileA, Input::kDocument},
};

const size_t kPieceLimits[] = {1, 7, 64, 4096};

[[noreturn]] void Fail(const char* what, std::string_view detail = {}) {
  std::fprintf(stderr, "filter_fuzzer: %s\n%.*s\n", what, static_cast<int>(detail.size()),
               detail.data());
  std::abort();
}

struct File {
  std::string name;
  std::string contents;
};

struct Case {
  Options options;
  std::vector<Input> plan;
  bool reuse = false;
  bool reference = false;  // the whole run takes the reference engine
  size_t piece_limit = 1;
  uint32_t seed = 0;
  std::string document;
  std::vector<File> files;
  bool verbatim_ignored = false;  // "verbatim" is on the ignore list
};

Case Parse(const uint8_t* data, size_t size) {
  auto header = [&](size_t i) -> unsigned { return i < size ? data[i] : 0u; };
  const unsigned flags = header(0);
  const unsigned choice = header(1);
  Case c;
  c.options.latex = (flags & 1) != 0;
  c.options.words = (flags & 2) != 0;
  c.options.cite = (flags & 4) != 0;
  c.options.space = (flags & 8) != 0;
  c.options.follow = (flags & 16) == 0;
  c.options.tex = (flags & 32) != 0;
  if ((flags & 64) != 0) c.options.program_name = "docsift";
  c.options.search_path = (flags & 128) != 0 ? "sub;." : ".";
  c.plan = kInputPlans[(choice >> 3) & 3];
  c.reuse = (choice & 32) != 0;
  c.piece_limit = kPieceLimits[choice >> 6];
  c.reference = (header(2) & 1) != 0;
  c.options.positions = (header(2) & 2) != 0;
  constexpr MathText kMathTexts[] = {MathText::kDrop, MathText::kKeep, MathText::kPlaceholder,
                                     MathText::kKeep};
  c.options.math = kMathTexts[(header(2) >> 2) & 3];
  c.options.lint = (header(2) & 16) != 0;
  c.options.macros = (header(2) & 32) != 0;
  c.seed = header(2) + 1;

  std::string_view rest;
  if (size > 3) rest = std::string_view(reinterpret_cast<const char*>(data) + 3, size - 3);
  // The first line of what is left, taken away.
  auto line = [&rest] {
    const size_t newline = rest.find('\n');
    const std::string_view first = rest.substr(0, newline);
    rest = newline == std::string_view::npos ? std::string_view() : rest.substr(newline + 1);
    return std::string(first);
  };
  if (!rest.empty() && rest.front() == kDeclarations) {
    rest.remove_prefix(1);
    c.options.commands = line();
    if (!c.options.commands.empty() && c.options.commands.front() == '+') {
      c.options.commands.erase(0, 1);
      c.options.body_only = true;
    }
    c.options.extra_ignore = line();
  }
  const unsigned list = choice & 7;
  if (list < std::size(kIgnoreLists)) {
    c.options.ignore = kIgnoreLists[list];
  } else {
    const size_t newline = rest.find('\n');
    c.options.ignore = std::string(rest.substr(0, newline));
    rest = newline == std::string_view::npos ? std::string_view() : rest.substr(newline + 1);
  }
  for (const std::string& given : {c.options.ignore.value_or(""), c.options.extra_ignore}) {
    std::string_view names = given;
    for (;;) {
      const size_t comma = names.find(',');
      if (names.substr(0, comma) == "verbatim") c.verbatim_ignored = true;
      if (comma == std::string_view::npos) break;
      names.remove_prefix(comma + 1);
    }
  }

  size_t cut = rest.find(kFileSeparator);
  c.document = rest.substr(0, cut);
  static const char* const kFixedNames[] = {"a", "b", "c"};
  while (cut != std::string_view::npos) {
    rest.remove_prefix(cut + 1);
    cut = c.files.size() + 1 < kMaxFiles ? rest.find(kFileSeparator) : std::string_view::npos;
    const std::string_view part = rest.substr(0, cut);
    const size_t newline = part.find('\n');
    File file;
    file.name = part.substr(0, newline);
    if (file.name.empty()) file.name = kFixedNames[c.files.size()];
    if (newline != std::string_view::npos) file.contents = part.substr(newline + 1);
    c.files.push_back(std::move(file));
  }
  return c;
}

// Pieces of 1 to `limit` bytes, their sizes from a small generator with a
// fixed definition, so every build splits an input alike.
std::function<size_t()> PieceSizes(size_t limit, uint32_t seed) {
  return [limit, state = seed]() mutable {
    state = state * 1103515245u + 12345u;
    return 1 + (state >> 16) % limit;
  };
}

class Collect final : public texsift::TextSink {
 public:
  bool Write(std::string_view block) override {
    text.append(block);
    return true;
  }
  std::string text;
};

// Serves the case's files at "./name" (and at the name itself, which the
// search tries as it is when it starts with '/' or holds ':'), counting the
// bytes served.
struct Served {
  const Case& c;
  size_t bytes = 0;

  std::optional<std::string> operator()(const std::string& path) {
    for (const File& file : c.files) {
      if (path == "./" + file.name || path == file.name) {
        bytes += file.contents.size();
        return file.contents;
      }
    }
    return std::nullopt;
  }
};

struct Outcome {
  Result result;
  std::vector<Warning> warnings;  // from the hook or the result
  std::string text;
  std::string errors;             // what the command line would write to its
                                  // error stream
  size_t bytes_read = 0;          // the document each time it is filtered,
                                  // and every file each time it is served
};

// After an error the filter takes no more input, so the plan is followed
// to its end whatever happens.
void RunPlan(Filter& filter, const Case& c, bool pieces, Outcome& out) {
  for (const Input input : c.plan) {
    if (input == Input::kFileA) {
      filter.FilterFile("a");
      continue;
    }
    out.bytes_read += c.document.size();
    if (pieces) {
      texsift::testing::ChunkedSource source(c.document, PieceSizes(c.piece_limit, c.seed));
      filter.FilterSource(source, "standard input");
    } else {
      filter.FilterBuffer(c.document);
    }
  }
}

#ifdef TEXSIFT_FUZZ_TIME_BUDGET
// A run may take 1 s for each 64 KB it reads, and 1 s in any case; with
// learned macros, which may expand a few bytes to the limits of expansion
// (a million expansions, 256 MiB of text), five minutes: the reference
// engine keeping origins, sanitized, takes more than one on such an input.
void CheckTime(std::chrono::steady_clock::time_point start, size_t bytes_read, bool macros) {
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double budget = macros ? 300.0 : std::max(1.0, static_cast<double>(bytes_read) / 65536.0);
  if (seconds > budget) {
    Fail("hang: over the time budget",
         std::to_string(seconds) + " s for " + std::to_string(bytes_read) + " bytes read");
  }
}
#else
void CheckTime(std::chrono::steady_clock::time_point, size_t, bool) {}
#endif

// One run over `filter`, whose hooks serve files through `served`; `sink`
// and `heard` are its text sink and warning hook, when it has them.
Outcome Run(Filter& filter, const Case& c, Served& served, bool pieces, Collect* sink,
            std::vector<Warning>* heard) {
  const auto start = std::chrono::steady_clock::now();
  Outcome out;
  served.bytes = 0;
  RunPlan(filter, c, pieces, out);
  out.result = filter.Finish();
  out.bytes_read += served.bytes;
  CheckTime(start, out.bytes_read, c.options.macros);
  if (sink != nullptr) {
    if (!out.result.text.empty()) Fail("a sink was given, and the result kept text");
    out.text = sink->text;
  } else {
    out.text = out.result.text;
  }
  if (heard != nullptr) {
    if (!out.result.warnings.empty()) Fail("a warning hook was given, and the result kept warnings");
    out.warnings = *heard;
    for (const Warning& warning : out.warnings) out.errors += warning.line;
  } else {
    out.warnings = out.result.warnings;
  }
  out.errors += out.result.error_lines(c.options.program_name);
  return out;
}

std::string Describe(const Outcome& out) {
  std::string text = "status " + std::to_string(static_cast<int>(out.result.status)) +
                     " error '" + out.result.error + "'\nwarnings:\n";
  for (const Warning& warning : out.warnings) text += "  " + warning.line;
  text += "text (" + std::to_string(out.text.size()) + " bytes)";
  return text;
}

void Compare(const Case& c, const Outcome& whole, const Outcome& pieces) {
  bool same = whole.text == pieces.text && whole.result.status == pieces.result.status &&
              whole.result.error == pieces.result.error &&
              whole.result.write_failed == pieces.result.write_failed &&
              whole.errors == pieces.errors &&
              whole.warnings.size() == pieces.warnings.size();
  for (size_t i = 0; same && i < whole.warnings.size(); ++i) {
    same = whole.warnings[i].kind == pieces.warnings[i].kind &&
           whole.warnings[i].subject == pieces.warnings[i].subject &&
           whole.warnings[i].line == pieces.warnings[i].line;
  }
  if (!same) {
    Fail(c.reference ? "whole by the reference engine and pieces by the fast one differ"
                     : "whole and pieces differ",
         "whole: " + Describe(whole) + "\npieces: " + Describe(pieces));
  }
  if (c.options.positions) {
    // Byte by byte; a long text (what macros may expand a few bytes to) is
    // walked, not listed.
    bool differ = false;
    if (whole.text.size() < (size_t{1} << 20)) {
      differ = texsift::testing::ByteOrigins(*whole.result.origins) !=
               texsift::testing::ByteOrigins(*pieces.result.origins);
    } else {
      texsift::OriginWalker a(whole.result);
      texsift::OriginWalker b(pieces.result);
      for (uint64_t t = 0; t < whole.text.size() && !differ; ++t) {
        const std::optional<texsift::ByteOrigin> x = a.At(t);
        const std::optional<texsift::ByteOrigin> y = b.At(t);
        differ = x.has_value() != y.has_value() ||
                 (x && (x->input != y->input || x->offset != y->offset || x->copied != y->copied));
      }
    }
    if (differ) Fail("whole and pieces give the text different origins");
  }
}

// The origins of the text against the bytes they point at: the document is
// standard input, a file is the path it was served at. Under -n without -w
// the lines of the text are the inputs' wherever the text keeps every
// newline they hold (a \verb delimited by newlines, or a NUL byte, loses
// some).
void CheckOrigins(const Case& c, const Outcome& out) {
  if (!c.options.positions) return;
  size_t newlines = 0;
  for (const Input input : c.plan) {
    if (input == Input::kDocument) {
      newlines += static_cast<size_t>(std::count(c.document.begin(), c.document.end(), '\n'));
    } else {
      for (const File& file : c.files) {
        if (file.name == "a") {
          newlines += static_cast<size_t>(std::count(file.contents.begin(), file.contents.end(), '\n'));
          break;
        }
      }
    }
  }
  const bool lines = !c.options.follow && !c.options.words &&
                     static_cast<size_t>(std::count(out.text.begin(), out.text.end(), '\n')) ==
                         newlines;
  const std::string faults = texsift::testing::CheckOrigins(
      out.result, out.text,
      [&c](const std::string& name) -> std::optional<std::string> {
        if (name == "standard input") return c.document;
        for (const File& file : c.files) {
          if (name == "./" + file.name || name == file.name) return file.contents;
        }
        return std::nullopt;
      },
      lines, true, !c.options.macros);
  if (!faults.empty()) Fail("the text's origins do not hold", faults);
}

bool IsLetter(char ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'); }

// Invariants of the text alone.
void CheckText(const Case& c, const Outcome& out) {
  const std::string& text = out.text;
  if (out.result.write_failed) Fail("the sink refused nothing, and the result says it did");
  // Every token writes at most as many bytes as it has, but for a word under
  // -w, which gains its newline (and the tokens of a macro's expansions,
  // which were never read).
  if (!c.options.words && !c.options.macros && text.size() > out.bytes_read) {
    Fail("more text than bytes read", std::to_string(text.size()) + " > " +
                                          std::to_string(out.bytes_read));
  }
  // Under -w, where verbatim cannot be copied through (it is ignored, or
  // LaTeX mode is never on), the text is words, one a line: runs of two or
  // more letters with apostrophes only inside, the letters of accented-
  // letter commands glued to them or alone at the very end. Under the
  // unicode option the letters of a word may be the UTF-8 bytes of accented
  // letters and letter commands.
  const bool never_latex = !c.options.latex && c.options.program_name != "docsift" &&
                           c.options.tex;
  if (c.options.words && (c.verbatim_ignored || never_latex)) {
    size_t line_start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
      if (i < text.size() && text[i] != '\n') {
        const bool composed = c.options.unicode && static_cast<unsigned char>(text[i]) >= 0x80;
        if (!IsLetter(text[i]) && !composed && text[i] != '\'') {
          Fail("under -w, a byte not of a word", text);
        }
        continue;
      }
      const std::string_view line(text.data() + line_start, i - line_start);
      line_start = i + 1;
      if (i == text.size() && line.empty()) break;
      if (i < text.size() && line.size() < 2) Fail("under -w, a line shorter than a word", text);
      if (line.empty() || line.front() == '\'' || line.back() == '\'') {
        Fail("under -w, a line that is not a word", text);
      }
    }
  }
}

// The whole run keeps text and warnings in its result: by the fast engine,
// or (bit 0 of byte 2) by the reference engine. The run in pieces, always by
// the fast engine, either starts again on a fast filter once it has finished
// a run (the whole one, or one of its own), or has a filter of its own with a
// text sink and a warning hook.
void Check(const Case& c) {
  Served served{c};
  Hooks hooks;
  hooks.resolver = [&served](const std::string& path) { return served(path); };
  Filter fast(c.options, hooks);
  texsift::ReferenceFilter reference(c.options, hooks);
  const Outcome whole = Run(c.reference ? reference : fast, c, served, false, nullptr, nullptr);
  CheckText(c, whole);
  CheckOrigins(c, whole);
  Outcome pieces;
  if (c.reuse) {
    if (c.reference) Run(fast, c, served, false, nullptr, nullptr);
    pieces = Run(fast, c, served, true, nullptr, nullptr);
  } else {
    Collect sink;
    std::vector<Warning> heard;
    Hooks own = hooks;
    own.on_warning = [&heard](const Warning& warning) { heard.push_back(warning); };
    own.text = &sink;
    Filter separate(c.options, own);
    pieces = Run(separate, c, served, true, &sink, &heard);
  }
  CheckText(c, pieces);
  CheckOrigins(c, pieces);
  Compare(c, whole, pieces);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Case c = Parse(data, size);
  Check(c);
  if (std::string_view(reinterpret_cast<const char*>(data), size).find('\\') !=
      std::string_view::npos) {
    Case unicode = c;
    unicode.options.unicode = true;
    Check(unicode);
  }
  return 0;
}
