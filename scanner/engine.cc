// The scanning engine: the recogniser, the push-back store, the input stack.
//
// A token request, in the simple model:
//   1. The selected start condition takes effect.
//   2. Bytes are read, and the automaton steps once per byte, until it dies:
//      no rule could match a text that begins with the bytes read. The byte
//      that killed it has been read too: exactly one byte beyond the longest
//      text some rule could still extend.
//   3. The longest text read that some rule matches is the token, the
//      lowest-numbered rule on a tie; the bytes read beyond it are given
//      back and read again by the next request. A token is never empty.
//   4. Nothing matched and the first byte is 0: the input has ended.
//   5. Nothing matched otherwise: the first byte is consumed and written (if
//      it is from 1 to 127), the rest are given back, and the request starts
//      over.
//
// The complications, one by one:
//
// (a) The push-back store `yysbuf` is a stack read before the input: bytes
//     given back are pushed last one first, so they are read again in their
//     order. It belongs to the engine, not to an input, so bytes waiting in
//     it when an input is suspended are read before the new input.
//
// (b) No trail is kept: step 3 needs only the last position after which
//     the automaton accepted, and its rule, which the request notes as it
//     reads. (The states of a failed read-ahead, which (e) records, are found
//     again from the text read.)
//
// (c) Speed. While the store is empty, bytes are taken straight from the
//     input's buffer in a tight loop, and when every byte to give back came
//     from that buffer in this request, the buffer is simply rewound: those
//     bytes count as given back, and waiting in the store, without being
//     copied there. When the input is suspended they are moved into the
//     store, so that they are still read before the new input.
//
// (d) Positions. Every byte read from an input takes the next stream
//     position; a byte given back keeps its own. The input's next byte has
//     position next_raw_ and the store holds the positions just before it,
//     so the next byte read has position next_raw_ - size of the store;
//     positions [next_raw_, raw_end_) were given back into the input's
//     buffer.
//
// (e) Failed lookahead is remembered. Step 2 can read far beyond the token
//     and fail (`\begin` and a long run of blanks that never reaches
//     `{verbatim}`), and the next request, starting one byte later, would
//     read the same run again: quadratic time. So when a request reads more
//     than a few bytes beyond its token (kUnrecordedReadAhead), the state it
//     was in before each byte after the token is recorded as a dead end at
//     that byte's position, and a later request that reaches the same state
//     at the same position stops there: no rule can match from there on. All
//     such bytes have been read already, so stopping early reads nothing
//     less from any input: the token choice and every read are exactly as
//     without it. A shorter failed read-ahead is simply read again, which
//     reads no byte more than a few times.
//
// (f) Buffers have no fixed size: the token and the store grow to the
//     longest token or read-ahead met and are then reused, so memory is
//     bounded by the longest token, never by the input. A long read-ahead
//     that goes back to the store takes the token buffer with it (GiveBack)
//     rather than a copy, and a dead-end run of one repeated state is kept
//     as that state alone, so a long token or read-ahead costs little more
//     than its own bytes.
//
// (g) Runs. Where the store is empty and no dead end is recorded, a
//     request first takes the stretch of bytes at the front of the input's
//     buffer that the run tables (fast_runs.h) mark as copied or dropped, in
//     one step: it writes (or skips) them whole. The stretch ends at a token
//     boundary by construction, so the request then goes on as above.
//     Nothing about reading changes: the bytes were in the buffer already,
//     a NUL byte always stops a run, and positions advance as if each byte
//     had been read.
//
// (h) A request whose token and read-ahead lie in the input's buffer (the
//     store empty, no dead end recorded) is found in a tight loop that keeps
//     only the last accepting position, and the token is copied to yytext
//     once it is known. With runs, a token whose rule's declared effect is to
//     write it, a line, a blank or nothing is written there and then, and
//     the loop goes on to the next run (ScanInBuffer). Whatever that loop
//     cannot decide, it leaves untouched for the general path.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <vector>

#include "scanner/automaton.h"
#include "scanner/fast_runs.h"
#include "scanner/scanner.h"

namespace texsift {

Scanner::Scanner(const Automaton& automaton, std::span<const RuleAction> actions, ScanHost& h,
                 TextSink& sink)
    : host(h),
      automaton_(automaton),
      actions_(actions),
      text_buffer_(kMinTokenBuffer),
      text_capacity_(kMinTokenBuffer),
      sink_(sink),
      output_(new char[kOutputBlock]) {
  yytext = text_buffer_.data();
  yytext[0] = 0;
}

void Scanner::Bytes::Resize(size_t capacity) {
  char* grown = static_cast<char*>(std::realloc(data_, capacity));
  if (grown == nullptr) throw std::bad_alloc();
  data_ = grown;
  capacity_ = capacity;
}

void Scanner::Store::Reserve(size_t size) {
  if (size <= bytes_.capacity()) return;
  bytes_.Resize(std::max(size, bytes_.capacity() + bytes_.capacity() / 2));
}

void Scanner::Store::InsertBottomReversed(const unsigned char* bytes, size_t n) {
  Reserve(size_ + n);
  char* const data = bytes_.data();
  std::memmove(data + n, data, size_);
  for (size_t i = 0; i < n; ++i) data[i] = static_cast<char>(bytes[n - 1 - i]);
  size_ += n;
}

void Scanner::Store::EraseBottom() {
  std::memmove(bytes_.data(), bytes_.data() + 1, size_ - 1);
  --size_;
}

Scanner::~Scanner() = default;

void Scanner::Scan(std::unique_ptr<InputStream> input) {
  yyin = std::move(input);
  Begin(Text);
  yylex();
}

bool Scanner::IsDeadEnd(uint64_t position, State state) const {
  for (const DeadEndRun& run : dead_ends_) {
    const uint64_t i = position - run.first;  // wraps when before the run
    if (i < run.size && run.At(i) == state) return true;
  }
  return false;
}

// Runs that lie wholly before a request's first byte can never be met again.
void Scanner::DropPassedDeadEnds(uint64_t first) {
  std::erase_if(dead_ends_,
                [first](const DeadEndRun& run) { return run.first + run.size <= first; });
}

// Records the dead ends a request passed: the state before each byte after
// the token, up to the one that killed the automaton (or where a dead end
// stopped it). The request kept no trail, so its states are found again by
// stepping over the text it read.
void Scanner::RecordDeadEnds(uint64_t first, size_t token, size_t read, bool killed) {
  const size_t from = std::max<size_t>(token, 1);
  const size_t stop = killed ? read - 1 : read;
  if (from >= stop) return;
  const Automaton& a = automaton_;
  State state = a.Start(yyestate);
  for (size_t i = 0; i + 1 < from; ++i) state = a.Next(state, static_cast<unsigned char>(yytext[i]));
  DeadEndRun run{first + from, stop - from, {}, {}, 0, 0, 0};
  for (size_t i = from - 1; i + 1 < stop; ++i) {
    state = a.Next(state, static_cast<unsigned char>(yytext[i]));
    if (run.states.empty() || run.states.back() != state) {
      run.starts.push_back(i + 1 - from);
      run.states.push_back(state);
    }
  }
  dead_ends_.push_back(std::move(run));
}

// The bytes after the first `keep` of the `read` in yytext go back to the
// store, the last one first. A long read-ahead given back to an empty store
// hands it the token buffer itself, reversed, instead of a copy, so that it
// is held once.
void Scanner::GiveBack(size_t keep, size_t read) {
  constexpr size_t kHandOver = 1 << 16;
  if (!yysbuf_.empty() || read - keep < kHandOver) {
    yysbuf_.Reserve(yysbuf_.size() + (read - keep));
    for (size_t m = read; m-- > keep;) PushBack(yytext[m]);
    return;
  }
  Bytes token(std::max(kMinTokenBuffer, keep + 1));
  std::memcpy(token.data(), yytext, keep);
  char* const text = text_buffer_.data();
  std::reverse(text + keep, text + read);
  std::memmove(text, text + keep, read - keep);
  yysbuf_.Adopt(text_buffer_, read - keep);  // the store's memory comes back
  text_buffer_.Swap(token);
  text_capacity_ = text_buffer_.capacity();
  yytext = text_buffer_.data();
}

// The raw reader: the top of the push-back store, else the next input byte.
inline int Scanner::ReadByte() {
  if (!yysbuf_.empty()) {
    const int c = static_cast<unsigned char>(yysbuf_.back());
    yysbuf_.pop_back();
    return c;
  }
  if (++next_raw_ > raw_end_) raw_end_ = next_raw_;
  return yyin->Get();
}

// Bytes of a run that are copied, from a buffer that ends at `end`; most
// runs are short, and sixteen bytes are copied at once where both buffers
// hold them.
inline void Scanner::EmitBytes(const unsigned char* bytes, size_t size,
                               const unsigned char* end) {
  if (size <= 16 && end - bytes >= 16 && kOutputBlock - used_ >= 16) {
    std::memcpy(output_.get() + used_, bytes, 16);
    used_ += size;
    return;
  }
  if (kOutputBlock - used_ >= size) {
    std::memcpy(output_.get() + used_, bytes, size);
    used_ += size;
    return;
  }
  EmitLong(reinterpret_cast<const char*>(bytes), size);
}

// The part of a request that the input's buffer alone decides, in one loop
// over the buffer that keeps its tables and positions in registers: first
// the run at the front, if any (with runs); then the token there, found
// without a trail, the last accepting position being all that step 3 needs
// when the read-ahead is too short to be recorded as dead ends. A token
// whose rule only writes it, a line, a blank or nothing is written here as
// its action would write it, and the loop goes on. It stops at a token whose
// action must run, giving its rule with yytext set; or with 0 where only the
// general path can decide (the buffer ends first, a NUL byte, no rule
// matches, or a longer failed read-ahead), having taken nothing of that
// token.
inline int Scanner::ScanInBuffer() {
  InputStream* const in = yyin.get();
  const unsigned char* const begin = in->Buffered();
  const unsigned char* const end = in->BufferEnd();
  const uint8_t* const cls = runs_ != nullptr ? runs_->Classes(yybgin, run_variant_) : nullptr;
  const State* const next = automaton_.NextTable();
  const int16_t* const accept = automaton_.AcceptTable();
  const size_t start = automaton_.Start(yybgin);
  const unsigned char* p = begin;
  const unsigned char* read_end = begin;  // past the last byte read
  int result = 0;
  for (;;) {
    while (cls != nullptr && p < end) {
      const auto c = static_cast<RunTables::Class>(cls[*p]);
      if (c == RunTables::kStop) break;
      const unsigned char* const run = p++;
      // Four bytes a step while four are left.
      while (end - p >= 4 && cls[p[0]] == c && cls[p[1]] == c && cls[p[2]] == c &&
             cls[p[3]] == c) {
        p += 4;
      }
      while (p < end && cls[*p] == c) ++p;
      if (c == RunTables::kCopy) EmitBytes(run, static_cast<size_t>(p - run), end);
    }
    size_t state = start;
    const unsigned char* q = p;
    const unsigned char* last = p;
    int rule = 0;
    for (;;) {
      if (q == end) goto done;
      state = next[(state << 8) | *q++];
      if (state == Automaton::kDead) break;
      if (const int accepted = accept[state]) {
        last = q;
        rule = accepted;
      }
    }
    if (rule == 0 || static_cast<size_t>(q - last) > kUnrecordedReadAhead || q[-1] == 0) goto done;
    read_end = std::max(read_end, q);
    const auto length = static_cast<size_t>(last - p);
    if (cls != nullptr) {
      const uint8_t write = rule_write_[static_cast<size_t>(rule)];
      if (write != kAction) {
        if (write == kWrite || write == kWriteLine) EmitBytes(p, length, end);
        if (write == kWriteLine) Put('\n');
        if (write == kBlank) Put(' ');
        p = last;
        continue;
      }
    }
    while (length + 1 > text_capacity_) GrowTokenBuffers();
    // Most tokens are short: sixteen bytes are copied at once where both
    // buffers hold them.
    static_assert(kMinTokenBuffer >= 16);
    if (length <= 16 && end - p >= 16) {
      std::memcpy(yytext, p, 16);
    } else {
      std::memcpy(yytext, p, length);
    }
    yytext[length] = 0;
    yyleng = static_cast<int>(length);
    p = last;
    result = rule;
    break;
  }
done:
  if (p != begin) in->Take(p);
  const uint64_t base = next_raw_;
  next_raw_ = base + static_cast<uint64_t>(p - begin);
  raw_end_ = std::max({raw_end_, next_raw_, base + static_cast<uint64_t>(read_end - begin)});
  return result;
}

// After a long failed read-ahead its bytes wait in the store, and each
// request over them reads a byte or two and stops at a dead end (a long run
// of blanks after \begin). Such requests, whose tokens are copied or
// dropped, are taken here in a loop: each is worked out as the general path
// would, on the store's bytes in place, and its token taken; gives whether
// it took any. It records no new dead ends, which only ever save reading,
// and so leaves a request that reads further than a few bytes to the
// general path, which does.
bool Scanner::TakeDeadEndTokens() {
  constexpr size_t kFew = 16;
  const Automaton& a = automaton_;
  const State start = a.Start(yybgin);
  bool took = false;
  for (;;) {
    const size_t stored = yysbuf_.size();
    const char* const top = yysbuf_.data() + stored;  // read downwards
    const uint64_t position = NextPosition();
    State state = start;
    size_t read = 0;
    size_t token = 0;
    int rule = 0;
    for (;;) {
      if (read > 0 && IsDeadEnd(position + read, state)) break;
      if (read == kFew || read == stored || top[-1 - static_cast<ptrdiff_t>(read)] == 0) {
        return took;
      }
      state = a.Next(state, static_cast<unsigned char>(top[-1 - static_cast<ptrdiff_t>(read)]));
      ++read;
      if (state == Automaton::kDead) break;
      if (const int accepted = a.Accept(state)) {
        token = read;
        rule = accepted;
      }
    }
    if (token == 0) return took;
    const uint8_t write = rule_write_[static_cast<size_t>(rule)];
    if (write != kWrite && write != kSkip) return took;
    size_t take = token;
    if (token == 1) {
      // The requests at the next positions read the same byte again and
      // again (a run of blanks) and meet the same dead ends, as long as no
      // stretch of recorded states begins or ends under them: they all take
      // one byte as this one did, and are taken together.
      uint64_t more = stored - 1;
      for (size_t i = 1; i <= read && more > 0; ++i) {
        more = std::min(more, DeadEndsSameUntil(position + i) - (position + i));
      }
      // Each of them reads `read` bytes from its own position on.
      const char b = top[-1];
      size_t same = 1;
      while (same < more + read && same < stored && top[-1 - static_cast<ptrdiff_t>(same)] == b) {
        ++same;
      }
      more = std::min<uint64_t>(more, same >= read ? same - read : 0);
      take += static_cast<size_t>(more);
    }
    for (size_t i = 0; i < take; ++i) {
      const char c = yysbuf_.back();
      yysbuf_.pop_back();
      if (write == kWrite) Put(c);
    }
    took = true;
  }
}

// The first position after x where a recorded stretch of dead ends begins
// or ends: up to it, whether (position, state) is a dead end is the same for
// every position as at x.
uint64_t Scanner::DeadEndsSameUntil(uint64_t x) const {
  uint64_t until = ~uint64_t{0};
  auto after = [&](uint64_t boundary) {
    if (boundary > x && boundary < until) until = boundary;
  };
  for (const DeadEndRun& run : dead_ends_) {
    after(run.first);
    after(run.first + run.size);
    if (x >= run.first && x < run.first + run.size) {
      const auto k = static_cast<size_t>(
          std::upper_bound(run.starts.begin(), run.starts.end(), x - run.first) - run.starts.begin());
      if (k < run.starts.size()) after(run.first + run.starts[k]);
    } else if (x < run.first && run.starts.size() > 1) {
      after(run.first + run.starts[1]);
    }
  }
  return until;
}

void Scanner::GrowTokenBuffers() {
  text_capacity_ += text_capacity_ / 2;
  text_buffer_.Resize(text_capacity_);
  yytext = text_buffer_.data();
}

// The recogniser, inlined into yylex: the loop around it is the program's
// inner loop.
[[gnu::always_inline]] inline int Scanner::yylook() {
  const Automaton& a = automaton_;
  constexpr size_t kNone = ~size_t{0};
  for (;;) {
    yyestate = yybgin;
    if (yysbuf_.empty() && dead_ends_.empty()) {
      if (const int rule = ScanInBuffer()) return rule;
    } else if (runs_ != nullptr && !dead_ends_.empty() && TakeDeadEndTokens()) {
      continue;
    }
    State state = a.Start(yybgin);
    const uint64_t first = NextPosition();
    InputStream* const in = yyin.get();
    if (!dead_ends_.empty()) DropPassedDeadEnds(first);
    size_t read = 0;
    size_t token = 0;            // the longest text read that some rule matches
    int rule = 0;                // and its rule
    size_t from_buffer = kNone;  // where the bytes taken from the buffer begin
    bool killed = false;         // by a byte, rather than stopped at a dead end
    while (!killed) {
      if (read + 1 >= text_capacity_) GrowTokenBuffers();  // room for the 0
      if (!yysbuf_.empty() || !dead_ends_.empty() || in->Buffered() == in->BufferEnd()) {
        // One byte at a time: from the store, a refill, or past dead ends.
        if (read > 0 && !dead_ends_.empty() && IsDeadEnd(NextPosition(), state)) break;
        const int c = ReadByte();
        state = a.Next(state, static_cast<unsigned char>(c));
        yytext[read++] = static_cast<char>(c);
        from_buffer = kNone;
        killed = state == Automaton::kDead;
        if (const int accepted = a.Accept(state)) {
          token = read;
          rule = accepted;
        }
        continue;
      }
      // Straight from the input's buffer, as far as it and the token
      // buffer reach.
      const unsigned char* p = in->Buffered();
      const unsigned char* end = in->BufferEnd();
      if (static_cast<size_t>(end - p) > text_capacity_ - 1 - read) {
        end = p + (text_capacity_ - 1 - read);
      }
      if (from_buffer == kNone) from_buffer = read;
      char* const text = yytext;
      const State* const next = a.NextTable();
      const int16_t* const accept = a.AcceptTable();
      size_t n = read;
      unsigned char c = 0;
      size_t at = state;
      while (p < end) {
        c = *p++;
        at = next[(at << 8) | c];
        text[n++] = static_cast<char>(c);
        if (at == Automaton::kDead) {
          killed = true;
          break;
        }
        if (const int accepted = accept[at]) {
          token = n;
          rule = accepted;
        }
      }
      state = static_cast<State>(at);
      in->Take(p);
      next_raw_ += n - read;
      raw_end_ = std::max(raw_end_, next_raw_);
      read = n;
      if (killed && c == 0) {
        in->Take(p - 1);
        in->EndAtNul();  // a NUL byte in the buffer ends the input
        from_buffer = kNone;
      }
    }

    // A failed read-ahead of up to three bytes beyond the token (the one
    // that killed the automaton included) is not recorded: reading them
    // again costs less, and time stays linear, as no byte is read more than
    // four times for it.
    if (read - token > kUnrecordedReadAhead || !killed) RecordDeadEnds(first, token, read, killed);

    // What is given back: everything after the token, or after the first
    // byte when nothing matched.
    const size_t keep = token > 0 ? token : 1;
    if (yytext[0] != 0 || token > 0) {
      if (from_buffer != kNone && from_buffer <= keep) {
        const size_t back = read - keep;
        in->Take(in->Buffered() - back);
        next_raw_ -= back;
      } else {
        GiveBack(keep, read);
      }
    }

    if (token > 0) {
      yyleng = static_cast<int>(token);
      yytext[token] = 0;
      return rule;
    }
    if (yytext[0] == 0) {
      // The end of the input. What waits in the store after it is emptied
      // with it.
      yysbuf_.clear();
      yyleng = 0;
      return 0;
    }
    // No rule matches: the first byte goes through unchanged.
    const auto c = static_cast<unsigned char>(yytext[0]);
    if (c < 128) yyoutput(c);
  }
}

int Scanner::yylex() {
  run_variant_ = RunTables::Variant(fWord != 0, fSpace != 0);
  if (runs_ != nullptr) {
    rule_write_.assign(effects_.size(), kAction);
    for (size_t r = 1; r < effects_.size(); ++r) {
      const Effect effect = effects_[r];
      switch (RunTables::ClassOf(effect, fWord != 0, fSpace != 0)) {
        case RunTables::kCopy: rule_write_[r] = kWrite; break;
        case RunTables::kDrop: rule_write_[r] = kSkip; break;
        case RunTables::kStop:
          if (effect == Effect::kWord) rule_write_[r] = kWriteLine;  // under -w
          if (effect == Effect::kSpace) rule_write_[r] = kBlank;     // under -s
          break;
      }
    }
  }
  for (;;) {
    const int rule = yylook();
    if (rule != 0) {
      if (yytrace != nullptr) yytrace(*this, rule);
      actions_[static_cast<size_t>(rule)](*this);
      continue;
    }
    if (yywrap()) return 0;
  }
}

int Scanner::yywrap() {
  yyin.reset();
  if (cfp == 0) return 1;
  yyin = std::move(rgfp[static_cast<size_t>(--cfp)]);
  return 0;
}

int Scanner::yyinput() { return ReadByte(); }

// A byte pushed from outside has no stream position of its own: positions
// shift, and every recorded dead end is forgotten.
void Scanner::yyunput(int c) {
  yysbuf_.push_back(static_cast<char>(c));
  ForgetDeadEnds();
}

void Scanner::yyless(int n) {
  for (int m = yyleng; m-- > n;) PushBack(yytext[m]);
  yyleng = n;
  yytext[n] = 0;
}

void Scanner::SuspendInput(std::unique_ptr<InputStream> next) {
  // Bytes given back into the suspended input's buffer wait in the store,
  // beneath what is there already.
  if (raw_end_ > next_raw_) {
    const unsigned char* p = yyin->Buffered();
    const auto n = static_cast<size_t>(raw_end_ - next_raw_);
    yysbuf_.InsertBottomReversed(p, n);
    yyin->Take(p + n);
    next_raw_ = raw_end_;
  }
  // Nothing is read after a 0, so a 0 can only wait at the bottom of the
  // store. It belongs to the suspended input alone, which gives its end
  // again when it resumes. Removing it shifts the positions above it.
  if (!yysbuf_.empty() && yysbuf_.front() == 0) {
    yysbuf_.EraseBottom();
    ForgetDeadEnds();
  }
  rgfp[static_cast<size_t>(cfp++)] = std::move(yyin);
  yyin = std::move(next);
}

}  // namespace texsift
