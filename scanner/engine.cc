// The scanning engine: the recogniser, the push-back store, the input stack.
//
// A token request, in the simple model:
//   1. The selected start condition takes effect.
//   2. Bytes are read, and the automaton steps once per byte, until it dies:
//      no rule could match a text that begins with the bytes read. The byte
//      that killed it has been read too: exactly one byte beyond the longest
//      text some rule could still extend.
//   3. The longest text read that some rule matches is the token, the
//      lowest-numbered rule on a tie; the bytes read beyond it are pushed
//      back and read again by the next request. A token is never empty.
//   4. Nothing matched and the first byte is 0: the input has ended.
//   5. Nothing matched otherwise: the first byte is consumed and written (if
//      it is from 1 to 127), the rest are read again, and the request starts
//      over.
//
// The complications, one by one:
//
// (a) The push-back store `yysbuf` is a stack read before the input: bytes
//     given back are pushed last one first, so they are read again in their
//     order. It belongs to the engine, not to an input, so bytes waiting in
//     it when an input is suspended are read before the new input.
//     Invariant: the store holds the bytes of stream positions
//     [next_index, raw_count), top first; every byte read from an input
//     takes the next position.
//
// (b) The trail `yylstate` has one entry per byte read during a request: the
//     state after that byte. Step 3 walks it back to the last accepting
//     state.
//
// (c) Failed lookahead is remembered. Step 2 can read far beyond the token
//     and fail (`\begin` and a long run of blanks that never reaches
//     `{verbatim}`), and the next request, starting one byte later, would
//     read the same run again: quadratic time. So when a request reads more
//     than one byte beyond its token, each (state, position) it passed after
//     the token is recorded as a dead end, and a later request that reaches
//     the same state at the same position stops there. The bytes concerned
//     all wait in the store, so stopping early reads nothing less from any
//     input: the token choice and every read are exactly as without it.
//
// (d) Buffers have no fixed size: the token, the trail and the store grow to
//     the longest token met and are then reused, so memory is bounded by the
//     longest token, never by the input.
#include <unordered_set>
#include <vector>

#include "driver/diagnostics.h"
#include "scanner/automaton.h"
#include "scanner/scanner.h"

namespace texsift {

const std::array<std::string_view, kStartConditionCount> kStartConditionNames = {
    "Text",         "AfterCommand", "DefHead",     "DisplayMath",
    "InlineMath",   "ParenMath",    "BracketMath", "SkipArgument",
    "SkipGroup",    "BeginName",    "IgnoredEnv",  "IgnoredEnd",
    "Verbatim",     "InputName",    "IncludeName", "IncludeOnlyList",
};

int yybgin = Text;
int yyestate = kNoStartCondition;
char* yytext = nullptr;
int yyleng = 0;
std::unique_ptr<InputStream> yyin;
std::array<std::unique_ptr<InputStream>, kMaxSuspended> rgfp;
int cfp = 0;
void (*yytrace)(int rule) = nullptr;

namespace {

using State = Automaton::State;

const Automaton* automaton = nullptr;
std::vector<RuleAction> actions;

std::vector<char> text_buffer(256);     // yytext points here
std::vector<State> yylstate(256);       // the trail
std::vector<unsigned char> yysbuf;      // the push-back store, top at back

// Stream positions, for the dead-end memo. Positions start high so that
// renumbering the store (after yyunput) never goes below zero.
uint64_t next_index = uint64_t{1} << 32;  // position of the next byte read
uint64_t raw_count = uint64_t{1} << 32;   // position of the next input byte
std::unordered_set<uint64_t> dead_ends;   // (position << 16) | state
size_t dead_end_purge_at = 4096;

inline uint64_t DeadEnd(uint64_t position, State state) {
  return (position << 16) | state;
}

// The raw reader: the top of the push-back store, else the next input byte.
inline int ReadByte() {
  ++next_index;
  if (!yysbuf.empty()) {
    const int c = yysbuf.back();
    yysbuf.pop_back();
    return c;
  }
  ++raw_count;
  return yyin->Get();
}

// Gives back a byte that was just read, keeping its stream position.
inline void PushBack(char c) {
  yysbuf.push_back(static_cast<unsigned char>(c));
  --next_index;
}

// After the store lost or gained bytes out of order, positions are renumbered
// and every recorded dead end is forgotten.
void RenumberStore() {
  dead_ends.clear();
  next_index = raw_count - yysbuf.size();
}

void GrowTokenBuffers() {
  text_buffer.resize(text_buffer.size() * 2);
  yylstate.resize(text_buffer.size());
  yytext = text_buffer.data();
}

// Records the dead ends a request passed: from each byte after the token up
// to the one that killed the automaton (or where a dead end stopped it).
void RecordDeadEnds(uint64_t first, size_t token, size_t read, bool killed) {
  const size_t stop = killed ? read - 1 : read;
  for (size_t m = std::max<size_t>(token, 1); m < stop; ++m) {
    dead_ends.insert(DeadEnd(first + m, yylstate[m - 1]));
  }
  if (dead_ends.size() >= dead_end_purge_at) {
    // Positions before this request's first byte are consumed for good.
    std::erase_if(dead_ends, [first](uint64_t key) { return (key >> 16) < first; });
    dead_end_purge_at = std::max<size_t>(4096, dead_ends.size() * 2);
  }
}

}  // namespace

void InstallRules(const Automaton* built, std::span<const RuleAction> table) {
  automaton = built;
  actions.assign(table.begin(), table.end());
  yytext = text_buffer.data();
  yytext[0] = 0;
}

int yylook() {
  const Automaton& a = *automaton;
  for (;;) {
    yyestate = yybgin;
    State state = a.Start(yybgin);
    const uint64_t first = next_index;
    size_t read = 0;
    bool killed = true;
    for (;;) {
      if (read > 0 && !dead_ends.empty() && !yysbuf.empty() &&
          dead_ends.count(DeadEnd(next_index, state)) != 0) {
        killed = false;
        break;
      }
      const int c = ReadByte();
      if (read + 1 == text_buffer.size()) GrowTokenBuffers();  // room for the 0
      const State to = a.Next(state, static_cast<unsigned char>(c));
      yytext[read] = static_cast<char>(c);
      yylstate[read] = to;
      ++read;
      if (to == Automaton::kDead) break;
      state = to;
    }

    size_t token = read;
    while (token > 0 && a.Accept(yylstate[token - 1]) == 0) --token;
    if (read - token > 1 || !killed) RecordDeadEnds(first, token, read, killed);

    if (token > 0) {
      for (size_t m = read; m-- > token;) PushBack(yytext[m]);
      yyleng = static_cast<int>(token);
      yytext[token] = 0;
      return a.Accept(yylstate[token - 1]);
    }
    if (yytext[0] == 0) {
      // The end of the input. What waits in the store after it is emptied
      // with it.
      yysbuf.clear();
      next_index = raw_count;
      yyleng = 0;
      return 0;
    }
    // No rule matches: the first byte goes through unchanged.
    for (size_t m = read; m-- > 1;) PushBack(yytext[m]);
    const auto c = static_cast<unsigned char>(yytext[0]);
    if (c < 128) yyoutput(c);
  }
}

int yylex() {
  for (;;) {
    const int rule = yylook();
    if (rule != 0) {
      if (yytrace != nullptr) yytrace(rule);
      actions[static_cast<size_t>(rule)]();
      continue;
    }
    if (yywrap()) return 0;
  }
}

int yywrap() {
  yyin.reset();
  if (cfp == 0) return 1;
  yyin = std::move(rgfp[static_cast<size_t>(--cfp)]);
  return 0;
}

int yyinput() { return ReadByte(); }

void yyunput(int c) {
  yysbuf.push_back(static_cast<unsigned char>(c));
  RenumberStore();
}

void yyless(int n) {
  for (int m = yyleng; m-- > n;) PushBack(yytext[m]);
  yyleng = n;
  yytext[n] = 0;
}

void SuspendInput(std::unique_ptr<InputStream> next) {
  // Nothing is read after a 0, so a 0 can only wait at the bottom of the
  // store. It belongs to the suspended input alone, which gives its end
  // again when it resumes.
  if (!yysbuf.empty() && yysbuf.front() == 0) {
    yysbuf.erase(yysbuf.begin());
    RenumberStore();
  }
  rgfp[static_cast<size_t>(cfp++)] = std::move(yyin);
  yyin = std::move(next);
}

}  // namespace texsift
