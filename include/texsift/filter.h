// texsift as a library: the filter of the command line, run over files or
// buffers in memory, any number of times in one process.
//
//   texsift::Options options;
//   options.latex = true;
//   texsift::Result result = texsift::FilterText("A \\cite{k} B\n", options);
//   // result.text == "A  B\n", result.status == texsift::Status::kNormal
//
// A Filter is one run of the command line: the files given to it one after
// another share what a run shares (LaTeX mode once \begin{document} switched
// it on, the \includeonly list, an unclosed brace count), and Finish judges
// how the last one ended. Filters are independent of each other; one Filter
// is used by one thread at a time.
//
// The hooks (the resolver, the warning hook, the text sink) and a Source
// being read are called from inside the filter's calls. They may use other
// filters, but not their own: a call of this filter's FilterFile,
// FilterBuffer, FilterSource, FilterStandardInput, Finish or Reset from one
// of them throws std::logic_error, which names the call and the hook, and
// changes nothing. status() may be asked. Nor may a hook destroy its filter.
//
// An exception thrown by a hook or a Source comes out of the call that was
// filtering, unchanged, and stops the input being filtered (it and the
// inputs it had opened are closed). That input did not end, so Finish()
// makes no end-of-run check for it: its Result holds the text and warnings
// up to the exception and the status the run had (kNormal unless an error
// had ended it), and nothing else. A further input of the same run is
// filtered, and judged at Finish, as usual.
#ifndef TEXSIFT_FILTER_H_
#define TEXSIFT_FILTER_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "texsift/io.h"
#include "texsift/messages.h"
#include "texsift/positions.h"

namespace texsift {

inline constexpr std::string_view kDefaultEnvironments =
    "array,eqnarray,equation,figure,mathmatica,picture,table,verbatim";
inline constexpr std::string_view kDefaultSearchPath = ".;/tdist/texinput";
// A limit of Options that is not set: the default of each, as on the command
// line.
inline constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();

// What a formula writes (TEXSIFT_MATH): nothing but its newlines (drop),
// every byte as it stands (keep, for corpora), or one word in its place
// (placeholder, for grammar checkers).
enum class MathText { kDrop, kKeep, kPlaceholder };

// What the command line's options and name say.
struct Options {
  bool latex = false;   // -l: LaTeX mode from the start
  bool words = false;   // -w: one word per line
  bool cite = false;    // -c: keep the keys of \cite, \ref and \pageref
  bool space = false;   // -s: a blank for each dropped control sequence
  bool follow = true;   // false is -n: do not follow \input and \include
  bool tex = false;     // -t: \begin{document} turns LaTeX mode off
  // The ignore list as -e takes it: names separated by ',', at most 10.
  // None is what -e without an argument gives: an empty list.
  std::optional<std::string> ignore = std::string(kDefaultEnvironments);
  // The search path: directories separated by ';' (on POSIX also by ':'), at
  // most 10. None takes it from TEXINPUT, else TEXINPUTS, else
  // kDefaultSearchPath.
  std::optional<std::string> search_path;
  // The name in messages; "docsift" starts in LaTeX mode, as on the command
  // line.
  std::string program_name = "texsift";
  // Text for corpora (the command line has no such option): accent
  // commands with their letter (`\"o`, `\c{c}`, `\'\i`), the letter commands
  // (`\ss`, `\o`, `\ae`, ...) and `\%`, `\&`, `\#`, `\$`, `\_` become their
  // characters in UTF-8 (NFC), and a word that holds them is one word under
  // -w (`Schr\"odinger` gives "Schrödinger"). A letter with no composed form
  // under its accent is followed by the combining mark. With positions, each
  // such character stands at the start of its command, and the newline of -w
  // after a word that holds one at the start of its last command.
  bool unicode = false;

  // Commands declared beside the rules, as the program takes them from
  // TEXSIFT_COMMANDS: entries "name:letters" separated by ',' (blanks and
  // tabs around an entry, and empty entries, are passed over). The name is
  // ASCII letters, without its backslash; each letter is one argument, in
  // order: 'p' a braced argument dropped, 'P' one kept (its text scanned as
  // ordinary text), 'o' an optional [...] argument dropped when present,
  // 'O' one kept when present. A name given twice: the last entry holds.
  // Empty: none, and the filter is as without them. A malformed entry
  // fails the run with Status::kBadCommandEntry, a name that has a rule of
  // its own (cite, input, begin, ...; with `unicode` also the accent
  // commands c, H, k, r, u and v) with Status::kBuiltInCommand, before
  // anything is read and after the search path and the ignore list.
  std::string commands;
  // More environments whose bodies are dropped, as the program takes them
  // from TEXSIFT_ENVIRONMENTS: names separated by ',' (blanks and tabs
  // around a name, and empty names, passed over), added to `ignore`, with
  // no limit on their number.
  std::string extra_ignore;
  // Only the body: for each file named to the run (each FilterFile,
  // FilterBuffer, FilterSource or FilterStandardInput), the text before its
  // first \begin{document} is dropped but for its newlines (none under
  // `words`), so that the lines keep their numbers; the \begin{document}
  // that counts is the first one the filter takes as such (in the file or
  // in any file it includes: not after a control word, not inside a
  // comment, a formula or a skipped argument), and the token goes with what
  // comes before it. It switches LaTeX mode on as it always does. A file
  // without one is filtered whole. Until it comes, the file's text is held
  // in memory: the text before \begin{document}, or all of a file that has
  // none (the limit on text counts it once it is handed on).
  bool body_only = false;

  // Limits for documents from elsewhere (paper archives, uploads), none by
  // default. Bytes are counted as the scanner takes them, before they are
  // scanned. Past a limit of bytes the run ends with its status, and the text
  // so far is kept, as after a read error.
  //
  // The bytes of any one input: a buffer, a Source, a file named, an \input
  // or \include file. Past it: Status::kFileTooLarge with the input's name.
  std::uint64_t max_file_bytes = kNoLimit;
  // The bytes of all inputs the run reads, an input opened twice counting
  // twice. Past it: Status::kReadTooLarge with the name of the input read.
  std::uint64_t max_read_bytes = kNoLimit;
  // The bytes of text the run writes, to Result::text or a TextSink. The text
  // stops at exactly this many bytes: Status::kTextTooLarge with the name of
  // the buffer or file named to the run whose text passed it
  // (Result::write_failed tells whether a TextSink refused text too).
  std::uint64_t max_text_bytes = kNoLimit;
  // The warnings kept in Result::warnings; the ones after them are only
  // counted, in Result::omitted_warnings. The on_warning hook hears every one.
  std::uint64_t max_warnings = kNoLimit;

  // Keep an origin for every byte of the text, so that Result::locate can
  // tell where in the inputs it came from. Off, the run records nothing and
  // costs nothing more.
  bool positions = false;

  // Formulas: $...$ and $$...$$, \(...\) and \[...\] in LaTeX mode, and in
  // LaTeX mode a math environment (equation, eqnarray, align, alignat,
  // flalign, gather, multline, displaymath, math, each also with *) from a
  // \begin{NAME} written without blanks to the first \end{NAME} after it,
  // whether or not the name is on the ignore list. kKeep writes every byte
  // of a formula as it stands (copies, with positions), and -s no blank
  // before it; kPlaceholder writes one word, "B" where the text so far ends
  // in a lone "a" or "A" (its trailing blanks and newlines aside), else "X",
  // then the formula's newlines (standing at the formula's first byte, with
  // positions). Under -w a formula writes nothing, whatever this says.
  MathText math = MathText::kDrop;

  // Learn the macros the text defines (TEXSIFT_MACROS=1) and write their
  // text where they are used, as TeX would. Learned: \newcommand,
  // \renewcommand, \providecommand (a name not learned yet),
  // \DeclareRobustCommand (each with [n] arguments and a [default] for the
  // first), \DeclareMathOperator, \def, \gdef, \edef and \xdef with
  // parameters #1#2... and nothing else, and \let\a\b; the last definition
  // read holds, across every input of the run (a macro file named first is
  // learned for the files after it). A definition writes only its newlines.
  // A control word of a learned name (in text, not in formulas, skipped
  // arguments or verbatim) takes its arguments (braced, a control sequence
  // or one character; [...] for an optional first) and is replaced by the
  // body, scanned as text; in an ignored environment a learned macro whose
  // body begins with that environment's \end{NAME} ends it. A name declared
  // in `commands`, or with a rule of its own, is never a macro. At most 64
  // expansions open at once, 1,000,000 expansions and 256 MiB of their text
  // for each file named: past that a use is a plain control word, and one
  // warning says "macro expansion limit reached at" with the name. With
  // `positions`, a body's bytes stand at the definition, an argument's at
  // the argument.
  bool macros = false;

  // Report what the filter cannot read as its author meant, in
  // Result::notices (for checkers; the text, warnings and status stay as
  // they are): an inline formula ($...$ or \(...\)) that runs over a blank
  // line, where TeX would have ended it, and a formula, an ignored or
  // verbatim environment, a skipped argument or a definition still open at
  // the end of the run. Each is placed where its construct opened when
  // `positions` is on. It costs a call for each byte of an inline formula.
  bool lint = false;
};

struct Warning {
  WarningKind kind;
  std::string subject;  // the file name the warning is about
  std::string line;     // exactly as the command line writes it, with its newline
};

// What Options::lint found.
struct Notice {
  NoticeKind kind;
  // "inline formula runs over a blank line", or what is still open:
  // "inline formula still open at the end", "environment figure still open
  // at the end", ...
  std::string message;
  // Where the construct opened: its first token's first byte (with
  // Options::positions; none without, or where it is not known).
  std::optional<SourceLocation> where;
};

// The origins of a run's text, kept as spans (see Result::locate).
class TextOrigins;

struct Result {
  std::string text;               // empty when a TextSink took the text
  std::vector<Warning> warnings;  // empty when a warning hook took them
  Status status = Status::kNormal;
  std::string error;              // the message of status, empty when normal
  bool write_failed = false;      // the TextSink refused text (status may be
                                  // an earlier error)
  std::uint64_t omitted_warnings = 0;  // past Options::max_warnings, not kept
  std::vector<Notice> notices;         // with Options::lint, in the order found
  // With Options::positions, where the text came from; none otherwise.
  std::shared_ptr<const TextOrigins> origins;

  // Where the byte at `text_offset` of the run's text came from (the offset
  // counts every byte of the text, also when a TextSink took it); none when
  // positions were off or the offset is past the text.
  std::optional<SourceLocation> locate(std::uint64_t text_offset) const;
  // The same byte's input, offset and whether it was copied, without the
  // line and the columns (none when locate gives none). Each call searches
  // the spans; OriginWalker reads bytes in the text's order more cheaply.
  std::optional<ByteOrigin> origin(std::uint64_t text_offset) const;

  int exit_status() const { return status == Status::kNormal ? 0 : 1; }
  // What the command line writes to its error stream: the warning lines
  // (those kept), then the error lines.
  std::string error_lines(std::string_view program_name = "texsift") const;
};

// The origins of a run's text read in the order of the text, as a reader of
// the text meets its bytes: a byte in the stretch of the one asked before,
// or in the stretch after it, is found without a search, where
// Result::origin searches all the text's stretches every time. Bytes asked
// in any other order are answered too, each after a search (of what lies
// ahead, or of what lies behind). It shares the run's origins
// (Result::origins), so the names it gives stay valid while it lives. One
// walker is used by one thread at a time; any number may read the same
// origins.
class OriginWalker {
 public:
  explicit OriginWalker(const Result& result);
  // As Result::origin(text_offset).
  std::optional<ByteOrigin> At(std::uint64_t text_offset);

 private:
  std::shared_ptr<const TextOrigins> origins_;
  std::size_t span_ = 0;    // where the last byte asked lay
  std::size_t change_ = 0;  // and the change of input it came after
  std::uint32_t input_ = std::numeric_limits<std::uint32_t>::max();  // its input, if any
  std::string_view name_;   // and that input's name
};

// Serves a file at a path the file search tried, exactly as it built it
// ("./ch1.tex", then "./ch1", ... along the search path): its bytes, or
// nothing when there is no such file.
using Resolver = std::function<std::optional<std::string>(const std::string& path)>;
// The same, serving a view of bytes that the caller keeps alive and unchanged
// until the run ends (Finish, Reset, or the Filter's end): they are read in
// place, and never copied, however often they are opened.
using ViewResolver = std::function<std::optional<std::string_view>(const std::string& path)>;

struct Hooks {
  // Where files come from: for each path the file search tries, view_resolver
  // is asked first, then resolver. With neither, files are read from the
  // disk; with either, the disk is never read.
  Resolver resolver;
  // Called with each warning as it happens; then it is not kept in Result.
  std::function<void(const Warning&)> on_warning;
  TextSink* text = nullptr;  // none: the text is kept in Result::text
  // The text goes to this process's standard output, as on the command
  // line. A file of the disk that is the same file as standard output
  // (`\input{/dev/stdout}`, or a file the output is appended to) then does
  // not open, and standard input that is that same regular file is not
  // read: "read error on standard input". Standard output is looked at once
  // for each run.
  bool text_is_standard_output = false;
  ViewResolver view_resolver = nullptr;  // asked before resolver, as said above
};

class Filter {
 public:
  // Builds the search path and the ignore list; when one is too long the
  // run has failed already (status()), and nothing is filtered.
  explicit Filter(const Options& options, Hooks hooks = {});
  ~Filter();
  Filter(const Filter&) = delete;
  Filter& operator=(const Filter&) = delete;

  // kNormal, or the error that has ended the run.
  Status status() const;

  // A file as the command line names it, found along the search path; false
  // (with the warning "can't open file") when no candidate opens.
  bool FilterFile(std::string_view name);
  // Bytes in memory, named `name` in messages; standard input's name is
  // "standard input".
  void FilterBuffer(std::string_view bytes, std::string name = "standard input");
  void FilterSource(Source& source, std::string name);
  // The process's standard input.
  void FilterStandardInput();

  // The end-of-run check (when anything was filtered, did the last input end
  // outside every construct?), and the result. Whatever is filtered next
  // starts a new run from scratch.
  Result Finish();
  // Drops the run so far and starts again from scratch, with the same
  // options and hooks.
  void Reset();

 protected:
  // A filter whose runs use the reference engine, which reads a byte at a
  // time as the simple model does: for the tests that compare the engines.
  struct ReferenceEngine {};
  Filter(const Options& options, Hooks hooks, ReferenceEngine);

 private:
  class Run;
  void Enter(const char* what) const;
  Run& Current(const char* what);
  std::unique_ptr<Run> run_;
};

// One buffer, as standard input of the command line.
Result FilterText(std::string_view bytes, const Options& options = {}, Hooks hooks = {});
// Files named on the command line, in order.
Result FilterFiles(std::span<const std::string> names, const Options& options = {},
                   Hooks hooks = {});

// The command line read as the program reads it: argv[0] gives the program
// name, then option groups, then file names.
struct CommandLine {
  Options options;
  std::vector<std::string> files;
  bool usage = false;  // an option letter outside the table: show the usage
};
CommandLine ParseCommandLine(std::span<const std::string> argv);
// A variable's value, or none when it is not set (the process's
// environment, a test's, Python's os.environ).
using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;
// The process's environment.
std::optional<std::string> ProcessEnvironment(std::string_view name);
// The search path as the programs take it from their environment: TEXINPUT,
// else TEXINPUTS (set, even empty, it hides the next), else
// kDefaultSearchPath.
std::string SearchPathFromEnvironment(const EnvironmentLookup& lookup);
// The options as the programs run them, from their environment: every
// option that has variables in the table of texsift/options.h is taken from
// them. The search path only when `options` has none (none means "the
// environment's"); the declared commands (TEXSIFT_COMMANDS) and the more
// ignored environments (TEXSIFT_ENVIRONMENTS) whenever the variable is set,
// replacing what `options` held (a program's own default). Then the options
// are judged as a run judges them, in its order: the search path, the
// ignore list, the declared commands. Gives the first fault's status
// (kNormal when none), and its message as Result::error gives it in `error`
// when given.
// The fault a Filter made with `options` would have before it reads
// anything (Filter::status), judged without making one: the search path,
// then the ignore list, then the declared commands; the message, as
// Result::error gives it, in `error`.
Status JudgeOptions(const Options& options, std::string* error = nullptr);

Status OptionsFromEnvironment(Options& options, const EnvironmentLookup& lookup,
                              std::string* error = nullptr);
// The usage text for `program_name`, as the command line writes it.
std::string UsageText(std::string_view program_name);
// The program name of an invocation path: the text after its last '/' (on
// Windows also '\' or the ':' of a drive letter), cut before its last '.'
// unless that '.' is its first character.
std::string ProgramName(std::string_view invocation);

}  // namespace texsift

#endif  // TEXSIFT_FILTER_H_
