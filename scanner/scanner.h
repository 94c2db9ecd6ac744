// The scanner: one run's engine state and rule-set state in one object,
// and what the rule sets share: the start conditions, the rule rows, the
// option flags, the engine's interface (token text, raw input, giving back,
// the input stack) and the output helpers. Each rule set is a unit of its
// own that sees only this header; the engine itself knows nothing of TeX.
//
// Two Scanners share nothing but the automaton, which is immutable: two
// runs in one process are independent.
#ifndef TEXSIFT_SCANNER_SCANNER_H_
#define TEXSIFT_SCANNER_SCANNER_H_

#include <array>
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "scanner/automaton.h"
#include "scanner/host.h"
#include "scanner/input_stream.h"
#include "texsift/io.h"

namespace texsift {

// ---------------------------------------------------------------------------
// Start conditions. Every rule belongs to exactly one; every input begins in
// Text, and every other condition leads back to it.
enum StartCondition : int {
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
inline constexpr int kNoStartCondition = -1;
inline constexpr std::string_view kStartConditionNames[] = {
    "Text",       "AfterCommand", "DefHead",    "DisplayMath", "InlineMath",  "ParenMath",
    "BracketMath", "SkipArgument", "SkipGroup",  "BeginName",   "IgnoredEnv",  "IgnoredEnd",
    "Verbatim",   "InputName",    "IncludeName", "IncludeOnlyList",
};
static_assert(std::size(kStartConditionNames) == kStartConditionCount,
              "one name for each start condition");

// ---------------------------------------------------------------------------
// Rules. One row per rule: number, start condition, pattern, action. Each
// rule set keeps its rows in a table of its own; together they form one
// priority order, numbered densely from 1 (rule_table.h checks this at
// compile time).
class Scanner;
using RuleAction = void (*)(Scanner&);

// What an action does to the output, declared beside it so that the engine
// can take a run of such tokens in one step (fast_runs.h). kOther is always
// right; the others promise that the action does exactly that and changes
// nothing else (no start condition, no state), which a test checks.
enum class Effect : uint8_t {
  kOther,           // anything: the action runs for each token
  kDrop,            // writes nothing
  kCopy,            // writes the token as matched, whatever the options
  kCopyUnlessWord,  // writes the token unless fWord
  kWord,            // writes the token, under fWord with a newline after it
  kSpace,           // EmitSpace
  kNewline,         // EmitNewline; the token is one newline
};

struct Action {
  template <typename F>
  constexpr Action(F run_, Effect effect_ = Effect::kOther) : run(run_), effect(effect_) {}
  RuleAction run;
  Effect effect;
};

struct Rule {
  int number;
  StartCondition condition;
  std::string_view pattern;
  Action action;
};
inline constexpr int kRuleCount = 86;

class RunTables;

inline constexpr int kMaxSuspended = 100;   // inputs the input stack holds
inline constexpr int kMaxOpened = 10000;    // inputs opened per command-line file
inline constexpr int kMaxIncluded = 40;     // names of the \includeonly list
inline constexpr size_t kMinTokenBuffer = 256;  // bytes yytext always holds

class Scanner {
 public:
  // `actions[n]` is the action of rule n (entry 0 is unused); the automaton
  // and the actions outlive the scanner. The text goes to `sink`.
  Scanner(const Automaton& automaton, std::span<const RuleAction> actions, ScanHost& host,
          TextSink& sink);

  // Lets the engine take runs of copied or dropped bytes in one step, by
  // the tables derived from this automaton and its rules' effects; without
  // them (the plain engine) every token goes through the automaton.
  // `effects[n]` is the declared effect of rule n.
  void UseRunTables(const RunTables* runs, std::span<const Effect> effects) {
    runs_ = runs;
    effects_ = effects;
  }
  ~Scanner();
  Scanner(const Scanner&) = delete;
  Scanner& operator=(const Scanner&) = delete;

  // Scans `input`, and everything it includes, from Text; the driver's one
  // entry into the engine. A read or write error throws RunAborted.
  void Scan(std::unique_ptr<InputStream> input);

  // --- The engine ----------------------------------------------------------
  int yylex();           // scans the current input and all it includes; 0
  int yylook();          // the next token's rule number, 0 at the end of input
  int yywrap();          // closes the input; 0 when a suspended one resumes
  int yyinput();         // the next raw character; 0 at the end of the input
  void yyunput(int c);   // c becomes the next character read
  void yyless(int n);    // keeps n characters of the token, gives back the rest
  void Begin(StartCondition condition) { yybgin = condition; }

  // Suspends the current input and makes `next` the current one. A 0 that
  // waits in the push-back store for the end of the suspended input is
  // dropped, so that `next` is read in full. The caller checks the depth.
  void SuspendInput(std::unique_ptr<InputStream> next);

  int yybgin = Text;                 // the selected start condition
  int yyestate = kNoStartCondition;  // the one in effect at the last request
  char* yytext = nullptr;            // the token, followed by a zero byte
  int yyleng = 0;                    // its length
  // The current input; the input stack holds the suspended ones, the one
  // suspended last on top.
  std::unique_ptr<InputStream> yyin;
  std::array<std::unique_ptr<InputStream>, kMaxSuspended> rgfp;
  int cfp = 0;
  // For tests: called with each token's rule before its action runs.
  void (*yytrace)(Scanner&, int rule) = nullptr;

  // --- Output, buffered ----------------------------------------------------
  void yyoutput(int c) { Put(static_cast<char>(c)); }
  void EmitToken();  // yytext as matched
  void EmitSpace() {  // a blank when fSpace is set and fWord is not
    if (fSpace && !fWord) Put(' ');
  }
  void EmitBlank() {  // a blank unless fWord is set
    if (!fWord) Put(' ');
  }
  void EmitNewline() {  // a newline unless fWord is set
    if (!fWord) Put('\n');
  }
  // Hands what is buffered to the sink; a refusal throws RunAborted.
  void FlushOutput();
  // The same without throwing: false once the sink has refused anything.
  bool TryFlushOutput();

  // --- Option flags, set by the driver; \begin{document} changes fLatex ----
  int fLatex = 0;     // LaTeX commands are interpreted
  int fWord = 0;      // -w: one word per line
  int fFollow = 1;    // follow \input and \include; -n clears it
  int fCite = 0;      // -c: keep the keys of \cite, \ref and \pageref
  int fSpace = 0;     // -s: a blank for each dropped control sequence
  int fForcetex = 0;  // -t: \begin{document} turns LaTeX mode off

  // --- The rule sets' state, carried from input to input -------------------
  int32_t cOpenBrace = 0;    // brace depth of SkipGroup; never reset
  std::string sbCurrentEnv;  // the ignored environment entered last
  // The \includeonly list. An empty entry (nullopt) holds no name and
  // excludes everything; it can only stand first.
  std::array<std::optional<std::string>, kMaxIncluded> rgsbIncList;
  int csbIncList = 0;
  // Inputs opened by \input and \include since the command-line file began.
  int cOpened = 0;

  ScanHost& host;

 private:
  using State = Automaton::State;
  static constexpr size_t kOutputBlock = 1 << 16;
  // Bytes read beyond a token, the one that killed the automaton included,
  // that a failed read-ahead may take without being recorded as dead ends.
  static constexpr size_t kUnrecordedReadAhead = 3;

  // Dead ends, one run per request that recorded them, at the stream
  // positions [first, first + size). The states come in stretches of one
  // repeated state (a long run of blanks is one stretch): stretch k begins
  // at offset starts[k] and holds states[k].
  struct DeadEndRun {
    uint64_t first;
    uint64_t size;
    std::vector<uint64_t> starts;
    std::vector<State> states;
    // The stretch found last, as offsets [from, to): requests move forward.
    mutable uint64_t from = 0;
    mutable uint64_t to = 0;
    mutable State state = 0;
    State At(uint64_t i) const {
      if (i < from || i >= to) {
        const auto k = static_cast<size_t>(
            std::upper_bound(starts.begin(), starts.end(), i) - starts.begin()) - 1;
        from = starts[k];
        to = k + 1 < starts.size() ? starts[k + 1] : size;
        state = states[k];
      }
      return state;
    }
  };

  void Put(char c) {
    if (used_ == kOutputBlock) FlushOutput();
    output_[used_++] = c;
  }
  void EmitLong(const char* text, size_t size);
  int ScanInBuffer();

  inline int ReadByte();
  inline void EmitBytes(const unsigned char* bytes, size_t size, const unsigned char* end);
  uint64_t NextPosition() const { return next_raw_ - yysbuf_.size(); }
  void PushBack(char c) { yysbuf_.push_back(c); }
  void GiveBack(size_t keep, size_t read);
  bool IsDeadEnd(uint64_t position, State state) const;
  void DropPassedDeadEnds(uint64_t first);
  void RecordDeadEnds(uint64_t first, size_t token, size_t read, bool killed);
  void ForgetDeadEnds() { dead_ends_.clear(); }
  bool TakeDeadEndTokens();
  uint64_t DeadEndsSameUntil(uint64_t x) const;
  void GrowTokenBuffers();

  const Automaton& automaton_;
  std::span<const RuleAction> actions_;
  const RunTables* runs_ = nullptr;
  std::span<const Effect> effects_;
  int run_variant_ = 0;              // of the runs, by the output options
  // What a token of each rule writes under the options, where its action
  // need not run for it: the engine writes it itself.
  enum TokenWrite : uint8_t {
    kAction,     // the action runs
    kWrite,      // the token as matched
    kSkip,       // nothing
    kWriteLine,  // the token and a newline
    kBlank,      // one blank
  };
  std::vector<uint8_t> rule_write_;

  // Bytes in memory of the C library's, which grows a large block in place
  // (a long token is not held twice while its buffer grows).
  class Bytes {
   public:
    explicit Bytes(size_t capacity) { Resize(capacity); }
    ~Bytes() { std::free(data_); }
    Bytes(const Bytes&) = delete;
    Bytes& operator=(const Bytes&) = delete;
    char* data() const { return data_; }
    size_t capacity() const { return capacity_; }
    void Resize(size_t capacity);
    void Swap(Bytes& other) {
      std::swap(data_, other.data_);
      std::swap(capacity_, other.capacity_);
    }

   private:
    char* data_ = nullptr;
    size_t capacity_ = 0;
  };

  // The push-back store: a stack of bytes, top at the end.
  class Store {
   public:
    Store() : bytes_(kMinTokenBuffer) {}
    bool empty() const { return size_ == 0; }
    size_t size() const { return size_; }
    char back() const { return bytes_.data()[size_ - 1]; }
    const char* data() const { return bytes_.data(); }
    char front() const { return bytes_.data()[0]; }
    void pop_back() { --size_; }
    void clear() { size_ = 0; }
    void push_back(char c) {
      if (size_ == bytes_.capacity()) Reserve(size_ + 1);
      bytes_.data()[size_++] = c;
    }
    void Reserve(size_t size);
    // Puts bytes[n - 1], ..., bytes[0] beneath what the store holds.
    void InsertBottomReversed(const unsigned char* bytes, size_t n);
    void EraseBottom();
    // Takes `buffer`, whose first `size` bytes become the store, bottom
    // first; the store's own memory goes to `buffer`.
    void Adopt(Bytes& buffer, size_t size) {
      bytes_.Swap(buffer);
      size_ = size;
    }

   private:
    Bytes bytes_;
    size_t size_ = 0;
  };

  Bytes text_buffer_;      // yytext points here
  size_t text_capacity_;   // of yytext
  Store yysbuf_;           // the push-back store
  // Stream positions: every byte read from an input takes the next one.
  // next_raw_ is that of the input's next byte; [next_raw_, raw_end_) were
  // given back into the input's buffer. They start high so that those of
  // the store never go below zero.
  uint64_t next_raw_ = uint64_t{1} << 32;
  uint64_t raw_end_ = uint64_t{1} << 32;
  std::vector<DeadEndRun> dead_ends_;

  TextSink& sink_;
  std::unique_ptr<char[]> output_;
  size_t used_ = 0;
  bool sink_failed_ = false;  // once the sink refused, nothing more is offered
};

// The actions many rules share, with their effects.
inline void DropTokenAction(Scanner&) {}
inline void SpaceTokenAction(Scanner& s) { s.EmitSpace(); }
inline void NewlineTokenAction(Scanner& s) { s.EmitNewline(); }
inline void CopyTokenAction(Scanner& s) { s.EmitToken(); }
inline void CopyUnlessWordAction(Scanner& s) {
  if (!s.fWord) s.EmitToken();
}
inline constexpr Action DropToken{DropTokenAction, Effect::kDrop};
inline constexpr Action SpaceToken{SpaceTokenAction, Effect::kSpace};
inline constexpr Action NewlineToken{NewlineTokenAction, Effect::kNewline};
inline constexpr Action CopyToken{CopyTokenAction, Effect::kCopy};
inline constexpr Action CopyUnlessWord{CopyUnlessWordAction, Effect::kCopyUnlessWord};

}  // namespace texsift

#endif  // TEXSIFT_SCANNER_SCANNER_H_
