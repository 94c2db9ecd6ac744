// The scanner: one run's engine and rule-set state in one object, and what
// the rule sets share: the start conditions, the rule rows, the option
// flags, the engine's interface (token text, raw input, giving back, the
// input stack) and the output helpers. Each rule set is a unit of its own
// that sees only this header; the engine itself knows nothing of TeX.
//
// The driver makes a Scanner with the run's options, starts it on each
// command-line file and closes its inputs when a run is stopped; the rule
// sets' code reaches the rest through the calls below. Two Scanners share
// nothing but the program (automaton, actions, run tables), which is
// immutable: two runs in one process are independent.
#ifndef TEXSIFT_SCANNER_SCANNER_H_
#define TEXSIFT_SCANNER_SCANNER_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "scanner/automaton.h"
#include "scanner/declared.h"
#include "scanner/effect.h"
#include "scanner/host.h"
#include "scanner/input_stream.h"
#include "scanner/macros.h"
#include "scanner/origins.h"
#include "scanner/output.h"
#include "scanner/profile.h"
#include "texsift/io.h"

namespace texsift {

// ---------------------------------------------------------------------------
// Start conditions. Every rule belongs to exactly one; every input begins in
// Text, and every other condition leads back to it.
enum StartCondition : uint8_t {
  Text,
  AfterCommand,
  DefHead,
  DisplayMath,
  InlineMath,
  ParenMath,
  BracketMath,
  SkipArgument,
  SkipGroup,
  BeginName,
  IgnoredEnv,
  IgnoredEnd,
  Verbatim,
  InputName,
  IncludeName,
  IncludeOnlyList,
  kStartConditionCount
};
static_assert(Text == kTextCondition);
inline constexpr int kNoStartCondition = -1;
inline constexpr std::string_view kStartConditionNames[] = {
    "Text",        "AfterCommand", "DefHead",     "DisplayMath",     "InlineMath", "ParenMath",
    "BracketMath", "SkipArgument", "SkipGroup",   "BeginName",       "IgnoredEnv", "IgnoredEnd",
    "Verbatim",    "InputName",    "IncludeName", "IncludeOnlyList",
};
static_assert(std::size(kStartConditionNames) == kStartConditionCount,
              "one name for each start condition");

// ---------------------------------------------------------------------------
// Rules. One row per rule: number, start condition, pattern, action (an
// effect, or code). Each rule set keeps its rows in a table of its own;
// together they form one priority order, numbered densely from 1
// (rule_table.h checks this at compile time).
struct Rule {
  int number;
  StartCondition condition;
  std::string_view pattern;
  Action action;
};
inline constexpr int kRuleCount = 86;

class RunTables;
class BuiltInNames;

inline constexpr int kMaxSuspended = 100;  // inputs the input stack holds
inline constexpr int kMaxOpened = 10000;   // inputs opened per command-line file
inline constexpr int kMaxIncluded = 40;    // names of the \includeonly list
inline constexpr int kMaxKeptOpen = 100000;  // kept arguments open at once
// Learned macros: expansions open at once, and expansions and their bytes
// while one command-line file is filtered.
inline constexpr int kMaxExpansionsOpen = 64;
inline constexpr uint64_t kMaxExpansions = 1000000;
inline constexpr uint64_t kMaxExpansionBytes = uint64_t{256} << 20;

// The option flags a run starts with; \begin{document} changes fLatex.
struct ScanOptions {
  int fLatex = 0;     // LaTeX commands are interpreted
  int fWord = 0;      // -w: one word per line
  int fFollow = 1;    // follow \input and \include; -n clears it
  int fCite = 0;      // -c: keep the keys of \cite, \ref and \pageref
  int fSpace = 0;     // -s: a blank for each dropped control sequence
  int fForcetex = 0;  // -t: \begin{document} turns LaTeX mode off
  // Commands declared beside the rules; none (or none declared): a control
  // word is only a control word, and nothing looks up its name.
  const DeclaredCommands* commands = nullptr;
  // The text of each command-line file before its \begin{document} is
  // dropped but for its newlines (the host holds it: ScanHost::BodyBegins).
  bool body_only = false;
  // Where the origin of each byte of the text is recorded; none: nowhere,
  // and the engine records nothing.
  TextOrigins* origins = nullptr;
  // Report text the rules cannot read as its author meant (ScanHost::Notice).
  bool lint = false;
  // What a formula writes: 0 nothing but its newlines, 1 every byte as it
  // stands, 2 one word (MathText in filter.h).
  uint8_t math = 0;
  // Learn the macros the text defines and write their text where they are
  // used (macro_rules.cc).
  bool macros = false;
};
inline constexpr uint8_t kMathDrop = 0;
inline constexpr uint8_t kMathKeep = 1;
inline constexpr uint8_t kMathPlaceholder = 2;

// The rules the code refers to, by their number in the table; the file of
// each row checks at compile time that the row is the one named.
inline constexpr int kDocumentRule = 2;            // \begin{document}
inline constexpr int kLetterCommands2Rule = 71;    // \aa, \ss, ... and what ends them
inline constexpr int kLetterCommands1Rule = 72;    // \i, \o, ... and what ends them
inline constexpr int kControlWordRule = 73;        // a control word in Text, where a
                                                   // declared command acts
inline constexpr int kControlSymbolRule = 75;      // a backslash and one character
inline constexpr int kAfterCommandWordRule = 76;   // a control word in AfterCommand
inline constexpr int kDefRule = 37;                // \def in Text
inline constexpr int kIgnoredEndRule = 10;         // \end in an ignored environment
inline constexpr int kIgnoredByteRule = 12;        // any other byte of one

// A declared command whose kept argument is being scanned: what is left of
// its letters once the argument ends, and whether the argument's closing
// delimiter came (else the argument ran to the end of its input).
struct PendingArguments {
  const std::string* letters;
  size_t next;
  bool closed;
};

// What waited in the push-back store of an input set aside while a kept
// argument is scanned, and where its stream stood; taken up again when the
// argument ends.
struct InputAside {
  std::string bytes;
  std::vector<uint64_t> positions;
  std::vector<Origin> origins;  // the reference engine's, with origins kept
  uint64_t next = 0;
  uint64_t read_end = 0;
};

class Scanner;

// Rule 73 when commands are declared (declared_rules.cc): a declared name
// takes its arguments, any other is a control word as the rule says. And
// the rest of a declared command once its kept argument has ended.
void ControlWord(Scanner& s);
void TakeDeclared(Scanner& s, const std::string& letters);  // a declared one, found
void ResumeArguments(Scanner& s, const PendingArguments& then);
// A declared command whose arguments are all dropped, read from `p` (the
// byte after its name) as TakeDeclared reads it, where [p, end) tells: the
// byte after it, the newlines it writes counted in `newlines`. None where
// it does not tell: a letter that keeps its argument, a NUL byte, or the
// end before the command does.
const unsigned char* DroppedArgumentsEnd(const std::string& letters, const unsigned char* p,
                                         const unsigned char* end, size_t* newlines);
// Learned macros (macro_rules.cc): rules 73 and 76 look a control word up
// among the definition commands and the names learned, rule 37 reads a
// \def, and in an ignored environment a learned macro may end it.
void MacroWord(Scanner& s);
void MacroDefine(Scanner& s);
void MacroInIgnored(Scanner& s);
// Whether the learned macro `name`, met in the body of the environment
// `environment`, ends it; if so, its body's \end{environment} is that
// macro's first bytes.
const Macro* EndingMacro(const Scanner& s, std::string_view name, std::string_view environment);
// A math environment kept or stood in whose body ran to the end of an
// expansion goes on in the input after it (math_text_rules.cc).
void ResumeMathBody(Scanner& s);
// Rule 2 under body_only (environment_rules.cc).
void BeginBody(Scanner& s);
// Under lint (lint_rules.cc): a token that opens a formula, an environment,
// a skipped argument or a definition notes where it stands, then does as
// its rule says; the tokens of an inline formula watch for a blank line.
void NoteOpening(Scanner& s);
void FormulaNewline(Scanner& s);
void FormulaByte(Scanner& s);
// Formulas kept or stood in (math_text_rules.cc): what opens one of the four
// notations, and a math environment's \begin{NAME} as the rules read it.
void KeepOpenInLatex(Scanner& s);
void PlaceholderOpen(Scanner& s);
void MathBegin(Scanner& s);
void MathBeginByte(Scanner& s);
void MathBeginName(Scanner& s);


// A rule set compiled: its automaton, each rule's action by number (entry 0
// unused), and the run tables derived from both (none: no runs).
struct ScanProgram {
  const Automaton& automaton;
  std::span<const Action> actions;
  const RunTables* runs = nullptr;
};

// The engines, which give the same tokens and read the same bytes at the
// same moments: the fast one takes runs and the tokens whose actions are
// effects in one loop; the reference one reads a byte at a time, as the
// simple model says, for the tests that compare the two.
enum class EngineKind { kFast, kReference };

class Scanner {
 public:
  // The program outlives the scanner; the text goes to `sink`.
  Scanner(const ScanProgram& program, ScanHost& host, TextSink& sink, const ScanOptions& options,
          EngineKind engine = EngineKind::kFast);
  ~Scanner();
  Scanner(const Scanner&) = delete;
  Scanner& operator=(const Scanner&) = delete;

  // --- For the driver ------------------------------------------------------
  // Scans a file named on the command line (or standard input), and
  // everything it includes, from Text; the inputs it opens are counted from
  // 0. A read or write error throws RunAborted.
  void StartFile(std::unique_ptr<InputStream> input);
  // Closes the current input and every suspended one: a run that was
  // stopped by an error leaves them open.
  void CloseInputs();
  // The start condition in effect at the last token request, or
  // kNoStartCondition before the first.
  int yyestate() const { return yyestate_; }
  // Hands what is buffered to the sink; a refusal throws RunAborted.
  void FlushOutput() { output_.Flush(); }
  // The same without throwing: false once the sink has refused anything.
  bool TryFlushOutput() { return output_.TryFlush(); }

  // --- For the rules' code -------------------------------------------------
  // The token and its length, valid until the next token request or yyless.
  const char* yytext() const { return yytext_; }
  int yyleng() const { return yyleng_; }
  int yyinput();        // the next raw character; 0 at the end of the input
  void yyunput(int c);  // c becomes the next character read
  void yyless(int n);   // keeps n characters of the token, gives back the rest
  void Begin(int condition) { yybgin_ = condition; }
  int yybgin() const { return yybgin_; }

  // Suspends the current input and makes `next` the current one; bytes read
  // ahead of the suspended input are read first. The caller checks the
  // depth.
  void SuspendInput(std::unique_ptr<InputStream> next);
  int Suspended() const { return Open(FrameKind::kFile); }  // files on the input stack
  // Scans `text`, a kept argument read from the current input, as an input
  // of its own in the start condition selected now; when it ends, the
  // current input resumes where the argument ended and `then` is carried
  // on (ResumeArguments). It counts toward no limit of the input stack.
  // With origins kept, `start` is where the argument's first byte lies in
  // the input it was read from (ArgumentStart).
  // Read from an input put together from pieces (an expansion), `pieces`
  // say where its bytes came from instead.
  void KeepArgument(std::string text, PendingArguments then, Origin start,
                    TextPieces pieces = {});
  // The same for text that lies in the input's block (RawAhead), which
  // stays there while the argument is scanned: it is read in place.
  void KeepArgumentInPlace(std::string_view text, PendingArguments then, Origin start,
                           TextPieces pieces = {});
  // With origins kept, whether the current input is put together from
  // pieces.
  bool InPieces() const { return yyin_ != nullptr && !yyin_->pieces().empty(); }
  // With origins kept, where the byte after the one read raw last lies: the
  // first byte of an argument whose opening delimiter was read last.
  Origin ArgumentStart() const;
  // Raw input in bulk: the bytes the next yyinput calls would give, as far
  // as they lie in one piece (empty at the end; a NUL byte among them is
  // to be read by yyinput), and the first `n` of them read.
  std::span<const unsigned char> RawAhead(bool* in_block = nullptr);
  void RawRead(size_t n);
  // The current input ends before a dropped argument closes: if it is the
  // last input to end, the run ends inside a construct.
  void ArgumentOpenAtEnd() { argument_open_ = true; }
  // Whether the last input to end ended inside a construct: in a start
  // condition other than Text, or inside a dropped argument.
  bool EndedInside() const {
    return yyestate_ != Text || ended_in_argument_;
  }
  const DeclaredCommands* commands() const { return options_.commands; }
  // The rule whose code runs, and what the program's own action for it is
  // (the code of an override carries it out).
  int current_rule() const { return current_rule_; }
  void ActOwn() { Do(profile_.own_actions()[static_cast<size_t>(current_rule_)]); }
  // What the rule does without the last override that applies to it (a
  // rule overridden twice: the first one's action).
  void ActBelow() { Do(profile_.below_actions()[static_cast<size_t>(current_rule_)]); }
  void Do(const Action& action) {
    if (action.code != nullptr) {
      action.code(*this);
    } else {
      Apply(action.effect);
    }
  }
  // A \begin under kept or stood-in math, while its name is read: whether
  // it may still open a math environment, and the blank of -s it owes.
  struct MathBeginning {
    enum Stage : uint8_t { kNone, kBegin, kBrace } stage = kNone;
    bool owes_blank = false;
    Origin at{};        // the \begin's first byte, with origins kept
    Origin brace_at{};  // and the brace's after it
  };
  MathBeginning& math_beginning() { return math_beginning_; }
  // The blank a \begin owed, written where it stands, and nothing pending.
  void PayBlank();
  uint8_t math() const { return options_.math; }
  bool EndsInLoneA() const { return output_.EndsInLoneA(); }
  // Bytes written for what stands at `at` (with origins kept), and bytes
  // copied from the input read raw: byte i of RawAhead on.
  void EmitWrittenFor(Origin at, const char* bytes, size_t size);
  void EmitAhead(const unsigned char* ahead, size_t i, size_t n);
  void EmitCopiedFrom(Origin from, const char* bytes, size_t size);
  // With origins kept: where byte i of RawAhead lies.
  Origin AheadOrigin(size_t i) const;
  // Under lint: the construct opened last, and what an inline formula has
  // met since its last newline.
  struct Opening {
    bool noted = false;
    bool located = false;       // with origins kept
    Origin at{};
    bool blank_line = false;    // only blanks and tabs since the formula's last newline
    bool warned = false;        // its blank line has been reported
  };
  Opening& opening() { return opening_; }
  const Opening& opening() const { return opening_; }
  // The origin of the token's first byte; only with origins kept.
  Origin TokenOrigin() const;
  // Whether as many kept arguments are open as may be: a declared command
  // that keeps one is then a plain control word. The first such command of
  // a command-line file is warned of.
  bool KeptArgumentsFull() const { return Open(FrameKind::kKeptArgument) == kMaxKeptOpen; }
  bool WarnKeptArgumentsFull() { return !std::exchange(kept_full_warned_, true); }
  // Kept arguments inside kept arguments: where the text of one that a raw
  // read met in the current kept argument's memory closes (the '}' or ']'
  // after it; the end of the text read, when it runs there), so that the
  // same text is not read again at each level of a deep nesting. A braced
  // argument and an optional one (`optional`) are noted apart. None where
  // not known.
  bool InKeptArgument() const {
    return !rgfp_.empty() && rgfp_.back().kind == FrameKind::kKeptArgument;
  }
  // Whether the current input's block is its last (a kept argument's
  // memory, a buffer): text read in it stays in place.
  bool InLastBlock() const { return yyin_ != nullptr && yyin_->LastBlock(); }

  // Learned macros.
  bool MacrosOn() const { return options_.macros; }
  LearnedMacros& macros() { return macros_.learned; }
  const LearnedMacros& macros() const { return macros_.learned; }
  // A name learned: control words of that name are looked up from now on.
  void MayLookUp(std::string_view name) { macros_.lookups.Add(name); }
  // Whether a use may be expanded now; if not, the first use refused in a
  // command-line file is warned of (`name` with its backslash).
  bool MayExpand(std::string_view name);
  // Scans `text`, a macro's expansion, as an input of its own from the
  // start condition selected now; when it ends, the current input goes on
  // after the use. `pieces` say where its bytes came from, with origins
  // kept. One that is `counted` counts toward the limits of expansions.
  void Expand(std::string text, TextPieces pieces, bool counted);
  // Whether the current input is an expansion.
  bool InExpansion() const {
    return !rgfp_.empty() && (rgfp_.back().kind == FrameKind::kExpansion ||
                              rgfp_.back().kind == FrameKind::kEnding);
  }
  // A math environment's body that runs on past the end of an expansion:
  // its name, with a '*' when it has one (empty: none), and how much of its
  // \end{NAME} was read last.
  struct PendingMathBody {
    std::string name;
    size_t matched = 0;
  };
  PendingMathBody& pending_math_body() { return pending_math_body_; }
  // Whether `name` has a rule of its own in the run's program.
  bool HasRuleOfItsOwn(std::string_view name);
  // Raw bytes read from a mark on go back, to be scanned again (a part of a
  // definition that does not have its form); MarkRaw(false) ends the mark.
  void MarkRaw(bool on = true);
  void GiveBackRaw(std::string_view bytes);
  const unsigned char* Closing(const unsigned char* text, bool optional) const;
  // A raw read notes each argument that may open in the text it reads, in
  // the order they open: OpenNote gives the note's number, CloseNote sets
  // where it closes, and EndNotes keeps what the read closed (a read that
  // met a NUL byte closes none of the open ones).
  size_t OpenNote(const unsigned char* text, bool optional);
  void CloseNote(size_t note, const unsigned char* closing);
  void EndNotes();

  // Output, buffered. What the rules write stands for the token (its origin
  // is the token's first byte, or the last byte read raw after it), but for
  // EmitToken, which copies it, and EmitReadNewline, which copies the
  // newline yyinput gave last.
  void yyoutput(int c) {
    output_.Put(static_cast<char>(c));
    if (options_.origins != nullptr) [[unlikely]]
      NoteWritten(1);
  }
  // Bytes the rule writes for its token (the letters of \ss, a composed
  // character): with origins kept they stand at the token's start.
  void EmitWritten(const char* bytes, size_t size) {
    output_.Write(bytes, size);
    if (options_.origins != nullptr) [[unlikely]]
      NoteWritten(size);
  }
  // `count` newlines unless fWord is set: those of the text the host
  // dropped (ScanHost::BodyBegins), whose origins it kept for them.
  void EmitNewlines(size_t count) {
    if (!options_.fWord) output_.Repeat('\n', count);
  }
  // A newline read raw: byte `i` of what RawAhead gave.
  void EmitAheadNewline(size_t i) {
    if (!options_.fWord) {
      output_.Put('\n');
      if (options_.origins != nullptr) [[unlikely]]
        NoteAhead(i);
    }
  }
  // With origins kept, a rule that writes its token's bytes in its own order
  // says where each comes from: byte `i` of the token copied, or bytes
  // written for the command that starts at token byte `i`.
  bool KeepsOrigins() const { return options_.origins != nullptr; }
  void EmitTokenByte(size_t i);
  void EmitWrittenAt(size_t i, const char* bytes, size_t size);
  void EmitToken() {
    output_.Write(yytext_, static_cast<size_t>(yyleng_));
    if (options_.origins != nullptr) [[unlikely]]
      NoteToken();
  }
  void EmitSpace() {  // a blank when fSpace is set and fWord is not
    if (options_.fSpace && !options_.fWord) yyoutput(' ');
  }
  void EmitBlank() {  // a blank unless fWord is set
    if (!options_.fWord) yyoutput(' ');
  }
  void EmitNewline() {  // a newline unless fWord is set
    if (!options_.fWord) yyoutput('\n');
  }
  void EmitReadNewline() {  // the same, for the newline yyinput gave last
    if (!options_.fWord) {
      output_.Put('\n');
      if (options_.origins != nullptr) [[unlikely]]
        NoteRead();
    }
  }

  // The option flags.
  int fLatex() const { return options_.fLatex; }
  int fWord() const { return options_.fWord; }
  int fFollow() const { return options_.fFollow; }
  int fCite() const { return options_.fCite; }
  int fSpace() const { return options_.fSpace; }
  int fForcetex() const { return options_.fForcetex; }

  ScanHost& host() { return host_; }

  // The rule sets' own state, carried from input to input.
  struct RuleState {
    int32_t cOpenBrace = 0;    // brace depth of SkipGroup; never reset
    std::string sbCurrentEnv;  // the ignored environment entered last
    // The \includeonly list. An empty entry (nullopt) holds no name and
    // excludes everything; it can only stand first.
    std::array<std::optional<std::string>, kMaxIncluded> rgsbIncList;
    int csbIncList = 0;
    // Inputs opened by \input and \include since the command-line file began.
    int cOpened = 0;
  };
  RuleState& rules() { return rules_; }
  const RuleState& rules() const { return rules_; }

  // Carries out an effect on the current token, one instruction at a time.
  void Apply(const Effect& effect);
  // The state an effect changes, for the engine that carries effects out
  // itself: SkipGroup's brace count, and LaTeX mode.
  int32_t& BraceCount() { return rules_.cOpenBrace; }
  void SetLatex(bool on) { options_.fLatex = on ? 1 : 0; }

  // For tests: called with the rule of each token whose action is code,
  // before it runs (the reference engine: of every token).
  using Trace = void (*)(Scanner&, int rule);
  void SetTrace(Trace trace) { trace_ = trace; }

 private:
  class Engine;
  class FastEngine;
  class ReferenceEngine;
  static std::unique_ptr<Engine> MakeFastEngine(Scanner& s);
  static std::unique_ptr<Engine> MakeReferenceEngine(Scanner& s);

  // The current input goes on the input stack for a kept argument.
  void SetAsideFor(const PendingArguments& then, Origin start);
  // With origins kept, the kept argument just made maps to `pieces`, or
  // from `start` on in one stretch.
  void TrackArgument(Origin start, TextPieces pieces);

  // The origins of what the rules wrote last.
  void NoteWritten(size_t n);
  void NoteToken();
  void NoteRead();
  void NoteAhead(size_t i);
  // The input becomes current: with origins kept, it is numbered and its
  // lines are counted. The engines track an input that became current
  // another way when they first read it.
  void Track(InputStream& input);

  int yylex();   // scans the current input and all it includes; 0
  int yywrap();  // closes the input; 0 when a suspended one resumes
  // Runs the action of `rule` on the token in yytext.
  void Act(int rule) {
    if (trace_ != nullptr) trace_(*this, rule);
    written_for_ = WrittenFor::kToken;
    const Action& action = profile_.actions()[static_cast<size_t>(rule)];
    if (action.code != nullptr) {
      current_rule_ = rule;
      action.code(*this);
    } else {
      Apply(action.effect);
    }
  }

  ScanOptions options_;
  // The program's rules as the options make them (profile.h).
  RunProfile profile_;
  ScanHost& host_;
  Output output_;
  RuleState rules_;
  Trace trace_ = nullptr;
  // What the rules write stands for, with origins kept: the token; once the
  // rule's code has read raw input past it (\verb, a declared command's
  // arguments), the last byte it read, so that the origins keep the order
  // and the lines of the input; once a kept argument has ended, its closing
  // delimiter.
  enum class WrittenFor : uint8_t { kToken, kRead, kClosing };
  WrittenFor written_for_ = WrittenFor::kToken;
  Origin closing_;  // of the kept argument that ended last

  int yybgin_ = Text;                 // the selected start condition
  int yyestate_ = kNoStartCondition;  // the one in effect at the last request
  const char* yytext_ = "";           // the token, followed by a zero byte
  int yyleng_ = 0;                    // its length
  // The current input; the input stack holds the suspended ones, the one
  // suspended last on top.
  std::unique_ptr<InputStream> yyin_;
  // A suspended input, by what set it aside: a file that included another,
  // or an input whose kept argument is being scanned. Each kind has its own
  // count of frames open, and its own limit.
  enum class FrameKind : uint8_t { kFile, kKeptArgument, kExpansion, kEnding };
  static constexpr size_t kFrameKinds = 4;
  struct Frame;
  // What happens when the input above a frame ends, once the frame's input
  // is current again; none for a file, which simply goes on.
  using FrameEnd = void (*)(Scanner& s, Frame& frame);
  struct Frame {
    FrameKind kind = FrameKind::kFile;
    std::unique_ptr<InputStream> input;
    FrameEnd at_end = nullptr;
    InputAside aside;
    PendingArguments then{};
    // A kept argument whose memory is not a stretch of the memory of the
    // one around it (the outermost, or one whose text was copied) begins a
    // chain: the notes of its memory are those from chain_start_ on. The
    // chain before it, taken up again when it ends; none for one inside
    // the chain.
    struct Chain {
      size_t start;
      const unsigned char* begin;
      const unsigned char* end;
    };
    Chain chain_before{kNoChain, nullptr, nullptr};
    Origin closing{};  // with origins kept, of the argument's closing delimiter
  };
  static constexpr size_t kNoChain = static_cast<size_t>(-1);
  // The kept argument just made reads [begin, end): it begins a chain
  // unless that lies in the chain's memory.
  void ChainFor(const unsigned char* begin, const unsigned char* end);
  // Kept in 8 bytes each, ordered by `text`, the text's offset in the
  // chain's memory: how far its closing lies from the text, shifted left by
  // one, and in the low bit whether it is an optional argument's. One not
  // closed yet is kNotClosed far; what does not fit is not noted.
  struct Note {
    uint32_t text;
    uint32_t packed;
    bool closed() const { return packed >> 1 != kNotClosed; }
  };
  static constexpr uint32_t kNotClosed = ~uint32_t{0} >> 1;
  static constexpr size_t kNoNote = static_cast<size_t>(-1);
  static constexpr size_t kNoBatch = static_cast<size_t>(-1);
  std::vector<Note> notes_;
  size_t batch_ = kNoBatch;  // the first note of the read that notes
  size_t chain_start_ = 0;   // the first note of the current chain
  const unsigned char* chain_begin_ = nullptr;  // and its memory
  const unsigned char* chain_end_ = nullptr;
  std::vector<Frame> rgfp_;
  // The frames open of each kind: files, which the nesting limit counts, and
  // kept arguments.
  std::array<int, kFrameKinds> open_{};
  int& Open(FrameKind kind) { return open_[static_cast<size_t>(kind)]; }
  int Open(FrameKind kind) const { return open_[static_cast<size_t>(kind)]; }
  // The end of a kept argument: its chain's notes go, what waited in the
  // store is taken up again, and the declared command goes on.
  static void EndKeptArgument(Scanner& s, Frame& frame);
  // The end of an expansion: what waited in the store is taken up again,
  // and a control word's AfterCommand left at its end gives way to Text.
  static void EndExpansion(Scanner& s, Frame& frame);
  // The learned macros and the limits of their expansion.
  struct MacroState {
    LearnedMacros learned;
    // The names the fast engine looks up: the declared commands', the
    // definition commands' and those learned.
    NameBits lookups{true};
    uint64_t expansions = 0;  // since the command-line file began
    uint64_t bytes = 0;
    bool warned = false;
  };
  MacroState macros_;
  PendingMathBody pending_math_body_;
  std::unique_ptr<BuiltInNames> built_in_;  // made when a name is first asked of it
  int current_rule_ = 0;
  Opening opening_;
  MathBeginning math_beginning_;
  bool kept_full_warned_ = false;  // since the command-line file began
  bool argument_open_ = false;     // the current input ends in a dropped argument
  bool ended_in_argument_ = false;  // the last input to end did
  // What the fast engine looks control words up in; none: nothing.
  const NameBits* lookups_ = nullptr;

  std::unique_ptr<Engine> engine_;
};

}  // namespace texsift

#endif  // TEXSIFT_SCANNER_SCANNER_H_
