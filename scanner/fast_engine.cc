// The fast engine: one loop that takes runs, finds tokens and carries out
// the effects of their rules, calling the code of those that have code, and
// leaving it only at the end of an input. It keeps the simple model exactly
// (engine.h): the same tokens, the same bytes read at the same moments (a
// NUL byte is met, and warned of, when a request reads it), the same
// push-back store across input switches. It is fast in these ways:
//
// (a) Spans. The loop reads one piece of memory at a time: the push-back
//     store while it holds anything, else the input's block. A request
//     steps the automaton over the span with a pointer, noting only where
//     it last accepted; the bytes it read beyond its token are given back
//     by stepping the pointer back, within the span they lie in. A request
//     that runs past the end of its span carries its bytes into the store
//     and reads on there, the input carried in after them a piece at a
//     time (Carry), so a token and its read-ahead always lie in one piece.
//
// (b) Positions (positions.h). Every byte read from an input takes the next
//     stream position, and keeps it while given back (dead_ends.h relies on
//     it). Bytes read and given back into the input's block go to the store
//     if the input is suspended. Bytes carried into the store ahead of any
//     request are still the input's: the store counts them as unread, and
//     hands them back to the input when it is suspended.
//
// (c) Effects as steps. Each rule's effect is resolved once for the run's
//     options (Resolve, effect.h), for fLatex off and on; the loop carries
//     out a step inline: most only write the token, a line, a blank, a
//     newline or nothing.
//
// (d) Runs. Where the run tables (fast_runs.h) mark a stretch of bytes as
//     copied or dropped, its tokens are taken in one step: the stretch is
//     written (or skipped) whole. It ends at a token boundary by
//     construction, a NUL byte always stops it, and every byte of it would
//     have been read by its tokens anyway. Its end is looked for sixteen
//     bytes at a time (byte_scan.h).
//
// (e) Loops. A state of a token's automaton that many bytes lead back to
//     (a word's letters, the rest of a comment line) is left only by a
//     byte outside them: the stretch is passed over at once.
//
// (f) Dead ends (dead_ends.h). A request that reads more than a few bytes
//     beyond its token and fails records what it passed; while anything is
//     recorded, the loop checks each step against the records (and passes
//     over a loop only up to where a record may stop it). One-byte tokens
//     at dead ends over a run of one repeated byte are taken together, and
//     so are opening braces repeated in a skipped group.
//
// (g) Declared commands. A control word whose name may be declared (its
//     first and last letters and its length say so, declared.h) is looked
//     up; a declared one whose arguments are all dropped and lie in the
//     span is taken in one step, as its code would take it (TakeInSpan).
//     With learned macros a control word in Text or AfterCommand whose
//     name may be learned (or a definition command) is looked up the same
//     way, and so is a backslash in an ignored environment that a learned
//     macro may end: the rule's code takes them.
//
// The loop is one template, made for each combination of what it may meet:
// runs or not (a rule set with no run tables), dead ends recorded or not,
// declared commands or none (then no control word is looked up), learned
// macros or not. It leaves with kAgain when the combination changes, and
// with kLookUp for a token looked up that its rule's code is to take.
#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "scanner/byte_scan.h"
#include "scanner/dead_ends.h"
#include "scanner/engine.h"
#include "scanner/fast_runs.h"
#include "scanner/positions.h"
#include "scanner/push_back.h"

namespace texsift {

class Scanner::FastEngine final : public Scanner::Engine {
 public:
  explicit FastEngine(Scanner& s);

  int Next() override;
  int Input() override;
  void Unput(int c) override;
  void Less(int n) override;
  void Suspending() override;
  void SetAside(InputAside& aside) override;
  void TakeUp(InputAside& aside) override;
  std::span<const unsigned char> Ahead(bool* in_block) override;
  void ReadAhead(size_t n) override;
  void GiveBack(std::string_view bytes) override;
  void Reset() override {
    store_.Clear();
    dead_ends_.Clear();
    positions_.NewInput();
    segments_.clear();
  }
  Origin TokenOrigin(size_t i) const override { return OriginAt(token_at_ + i); }
  Origin InputOrigin() const override { return OriginAt(input_at_); }
  Origin AheadOrigin(size_t i) const override { return OriginAt(AheadAt() + i); }

 private:
  using State = Automaton::State;
  static constexpr int kAgain = -1;  // the loop must be entered again
  static constexpr int kLookUp = -2;  // a declared command's code is to run

  // The runs of one start condition under the run's options: each byte's
  // class, and for each class the bytes of the others, where they are few
  // enough to be looked for sixteen at a time.
  struct RunView {
    uint8_t classes[256];
    StopSet stops[3];  // by class; kStop's is unused
  };

  // The piece of memory being read: the store's bytes, or the input's
  // block; `base` is the stream position of `begin`.
  struct Span {
    const unsigned char* begin;
    const unsigned char* end;
    uint64_t base;
    bool store;
  };

  template <bool kRuns, bool kRecords, bool kLookups, bool kMacros, bool kOrigins>
  int Loop();
  template <bool kLookups, bool kMacros, bool kOrigins>
  int Loops();
  static char* Write(Output& output, char* o_end, const Step& step, const unsigned char* token,
                     size_t size, const unsigned char* end, char* o);
  char* WriteTimes(const Step& step, const unsigned char* token, size_t times,
                   const unsigned char* end, char* o);
  // A control word whose name may be declared, its token [token, last):
  // where the text goes on when it is taken in [last, end), and the place
  // the text is written at. None: it is not declared. The token itself: the
  // rule's code is to take it.
  struct Taken {
    const unsigned char* after;
    char* o;
  };
  Taken TakeInSpan(const unsigned char* token, const unsigned char* last,
                   const unsigned char* end, char* o);
  Span CurrentSpan() const;

  void Consume(const Span& span, const unsigned char* upto, const unsigned char* read_end);
  bool Carry(Span& span, size_t& from, size_t read);

  // The text's origins, when they are kept. Stream positions go on from
  // input to input, so a stretch of them maps to one input: a segment,
  // from its start up to the next one's. The bytes waiting in the store
  // lie before the input's next byte, so a new segment only ever replaces
  // the ones that begin where it begins or later.
  struct Segment {
    uint64_t start;   // stream position
    uint64_t offset;  // in the input, of the byte at start
    uint32_t input;
  };
  void Follow(InputStream& in);
  void FollowPieces(InputStream& in, uint64_t start);
  // The stream position of the first byte Ahead gives.
  uint64_t AheadAt() const { return positions_.next() - store_.size(); }
  size_t SegmentAt(uint64_t at) const;
  Origin OriginAt(uint64_t at) const;
  void NoteCopied(uint64_t at, uint64_t n, TextOrigins::Kind kind);
  void NoteRun(const unsigned char* run, uint64_t at, size_t n);
  void NoteStep(const Step& step, uint64_t at, size_t size);
  void NoteTimes(const Step& step, uint64_t at, size_t times);

  const Automaton& a_;
  const RunTables* const runs_;
  std::vector<RunView> views_;  // by start condition, with runs
  // By start condition: a newline of a copied run is written for its token
  // (EmitNewline), not copied, so its origin is the token's and it is no
  // copy of the input.
  std::vector<bool> newlines_written_;
  std::vector<LoopSet> loops_;  // by loop, with runs
  std::vector<Step> steps_[2];  // by fLatex
  PushBack store_;
  DeadEnds dead_ends_;
  TokenBuffer token_;
  StreamPositions positions_;
  TextOrigins* const origins_;
  std::vector<Segment> segments_;
  int lookup_rule_ = 0;    // the rule whose code a token looked up goes to
  uint64_t token_at_ = 0;  // the stream position of the token the rules' code has
  uint64_t input_at_ = 0;  // that of the byte Input() gave last
};

Scanner::FastEngine::FastEngine(Scanner& s)
    : Engine(s),
      a_(s.profile_.automaton()),
      runs_(s.profile_.runs()),
      origins_(s.options_.origins) {
  if (runs_ != nullptr) {
    const int variant = s.profile_.variant();
    views_.resize(static_cast<size_t>(a_.ConditionCount()));
    for (size_t c = 0; c < views_.size(); ++c) {
      RunView& view = views_[c];
      std::memcpy(view.classes, runs_->Classes(static_cast<int>(c), variant), 256);
      for (const uint8_t mine : {RunTables::kCopy, RunTables::kDrop}) {
        view.stops[mine] = StopSet::Of([&](unsigned char b) { return view.classes[b] != mine; });
      }
      const int newline_rule = a_.Accept(a_.Next(a_.Start(static_cast<int>(c)), '\n'));
      bool written = false;
      if (newline_rule > 0 && static_cast<size_t>(newline_rule) < s.profile_.actions().size()) {
        const Action& action = s.profile_.actions()[static_cast<size_t>(newline_rule)];
        written = action.code == nullptr && action.effect.write == Effect::Write::kNewline;
      }
      newlines_written_.push_back(written);
    }
    const uint8_t* const loop_of = runs_->LoopOf();
    int loops = 1;
    for (int state = 0; state < a_.StateCount(); ++state) {
      loops = std::max(loops, loop_of[state] + 1);
    }
    for (int loop = 0; loop < loops; ++loop) {
      loops_.push_back(LoopSet::Of(runs_->Loops() + static_cast<size_t>(loop) * 256));
    }
  }
  for (const bool latex : {false, true}) {
    const std::span<const Step> steps = s.profile_.steps(latex);
    steps_[latex ? 1 : 0].assign(steps.begin(), steps.end());
  }
}

std::unique_ptr<Scanner::Engine> Scanner::MakeFastEngine(Scanner& s) {
  return std::make_unique<FastEngine>(s);
}

int Scanner::FastEngine::Next() {
  if (s_.options_.macros) {
    return origins_ != nullptr ? Loops<true, true, true>() : Loops<true, true, false>();
  }
  if (s_.lookups_ != nullptr) {
    return origins_ != nullptr ? Loops<true, false, true>() : Loops<true, false, false>();
  }
  return origins_ != nullptr ? Loops<false, false, true>() : Loops<false, false, false>();
}

template <bool kLookups, bool kMacros, bool kOrigins>
int Scanner::FastEngine::Loops() {
  for (;;) {
    const bool records = !dead_ends_.empty();
    int rule;
    if (runs_ != nullptr) {
      rule = records ? Loop<true, true, kLookups, kMacros, kOrigins>()
                     : Loop<true, false, kLookups, kMacros, kOrigins>();
    } else {
      rule = records ? Loop<false, true, kLookups, kMacros, kOrigins>()
                     : Loop<false, false, kLookups, kMacros, kOrigins>();
    }
    if (rule == kLookUp) {
      s_.Act(lookup_rule_);
      continue;
    }
    if (rule != kAgain) return rule;
  }
}

// The input is current: its next byte takes the next stream position.
void Scanner::FastEngine::Follow(InputStream& in) {
  if (!in.tracked()) s_.Track(in);
  const uint64_t start = positions_.next();
  if (!in.pieces().empty()) {
    FollowPieces(in, start);
    return;
  }
  // The same input goes on where its segment says; a stretch of it scanned
  // as an input of its own (a kept argument), or the input again after
  // one, maps elsewhere.
  if (!segments_.empty() && segments_.back().input == in.origin() &&
      OriginAt(start).offset == in.Offset()) {
    return;
  }
  while (!segments_.empty() && segments_.back().start >= start) segments_.pop_back();
  segments_.push_back(Segment{start, in.Offset(), in.origin()});
}

// An input put together from pieces maps, from its next byte on, to the
// rest of the piece that byte lies in and to each piece after it.
void Scanner::FastEngine::FollowPieces(InputStream& in, uint64_t start) {
  const std::vector<InputStream::Piece>& pieces = in.pieces();
  const uint64_t offset = in.Offset();
  size_t first = pieces.size() - 1;
  while (first > 0 && pieces[first].at > offset) --first;
  const auto segment = [&](size_t i) {
    if (i == first) {
      const Origin from = in.OriginOf(offset);
      return Segment{start, from.offset, from.input};
    }
    return Segment{start + (pieces[i].at - offset), pieces[i].origin.offset, pieces[i].origin.input};
  };
  // Followed already when the last segments are those of the pieces left.
  const size_t left = pieces.size() - first;
  if (segments_.size() >= left) {
    bool same = true;
    for (size_t i = 0; i < left && same; ++i) {
      const Segment want = segment(first + i);
      const Segment& have = segments_[segments_.size() - left + i];
      same = have.start == want.start && have.offset == want.offset && have.input == want.input;
    }
    if (same) return;
  }
  while (!segments_.empty() && segments_.back().start >= start) segments_.pop_back();
  for (size_t i = first; i < pieces.size(); ++i) segments_.push_back(segment(i));
}

size_t Scanner::FastEngine::SegmentAt(uint64_t at) const {
  size_t i = segments_.size() - 1;
  while (i > 0 && segments_[i].start > at) --i;
  return i;
}

Origin Scanner::FastEngine::OriginAt(uint64_t at) const {
  const Segment& segment = segments_[SegmentAt(at)];
  // A byte pushed back from outside may stand before every segment.
  return {segment.input, segment.offset + (at > segment.start ? at - segment.start : 0)};
}

// `n` bytes from the stream position `at` on, each standing for itself (or
// for its own one-byte token), split where they cross from input to input.
void Scanner::FastEngine::NoteCopied(uint64_t at, uint64_t n, TextOrigins::Kind kind) {
  while (n > 0) {
    const size_t i = SegmentAt(at);
    uint64_t here = n;
    if (i + 1 < segments_.size() && segments_[i + 1].start - at < here) {
      here = segments_[i + 1].start - at;
    }
    const Origin from = OriginAt(at);
    if (kind == TextOrigins::kCopied) {
      origins_->Copied(from, here);
    } else {
      origins_->Stepped(from, here);
    }
    at += here;
    n -= here;
  }
}

// A copied run of `n` bytes at `run` (stream position `at`) in a start
// condition whose newlines are written for their tokens: the newlines stand
// for themselves, the other bytes are copies.
void Scanner::FastEngine::NoteRun(const unsigned char* run, uint64_t at, size_t n) {
  size_t i = 0;
  while (i < n) {
    const bool newline = run[i] == '\n';
    size_t j = i + 1;
    while (j < n && (run[j] == '\n') == newline) ++j;
    NoteCopied(at + i, j - i, newline ? TextOrigins::kStepped : TextOrigins::kCopied);
    i = j;
  }
}

// What Write writes for a step, noted: the token's bytes are its own, the
// rest stands for the token.
void Scanner::FastEngine::NoteStep(const Step& step, uint64_t at, size_t size) {
  switch (step.write) {
    case Step::kNothing:
      break;
    case Step::kToken:
      NoteCopied(at, size, TextOrigins::kCopied);
      break;
    case Step::kTokenLine:
      NoteCopied(at, size, TextOrigins::kCopied);
      origins_->Written(OriginAt(at), 1);
      break;
    case Step::kBlank:
    case Step::kNewline:
      origins_->Written(OriginAt(at), 1);
      break;
    case Step::kLetters:
      origins_->Written(OriginAt(at), step.letters);
      break;
  }
}

// What WriteTimes writes, noted.
[[gnu::noinline]] void Scanner::FastEngine::NoteTimes(const Step& step, uint64_t at,
                                                      size_t times) {
  switch (step.write) {
    case Step::kNothing:
      break;
    case Step::kToken:
      NoteCopied(at, times, TextOrigins::kCopied);
      break;
    case Step::kBlank:
    case Step::kNewline:
      NoteCopied(at, times, TextOrigins::kStepped);
      break;
    default:
      for (size_t i = 0; i < times; ++i) NoteStep(step, at + i, 1);
      break;
  }
}

Scanner::FastEngine::Span Scanner::FastEngine::CurrentSpan() const {
  const uint64_t next = positions_.next();
  if (!store_.empty()) return {store_.begin(), store_.end(), next - store_.size(), true};
  const InputStream& in = *s_.yyin_;
  return {in.Buffered(), in.BufferEnd(), next, false};
}

// The bytes of the span before `upto` have been taken, and those before
// `read_end` read.
void Scanner::FastEngine::Consume(const Span& span, const unsigned char* upto,
                                  const unsigned char* read_end) {
  if (span.store) {
    store_.ReadUpTo(read_end);
    store_.Consume(static_cast<size_t>(upto - span.begin));
    return;
  }
  s_.yyin_->Take(upto);
  positions_.MovedTo(span.base + static_cast<uint64_t>(upto - span.begin),
                     span.base + static_cast<uint64_t>(read_end - span.begin));
}

// A request that has read `read` bytes from span.begin + from and reached
// the span's end: its bytes go to the front of the store (they are there
// already when the span is the store's), and a piece of the input follows
// them, up to a NUL byte. Afterwards the span is the store's and the
// request's bytes begin at its front (from == 0). False when the input
// ends instead, here and now: its end, or a NUL byte, which is warned of.
[[gnu::noinline]] bool Scanner::FastEngine::Carry(Span& span, size_t& from, size_t read) {
  InputStream& in = *s_.yyin_;
  const unsigned char* const p = span.begin + from;
  if (span.store) {
    store_.Consume(from);
    store_.ReadUpTo(store_.end());
  } else {
    Consume(span, p, span.end);
    const auto size = static_cast<size_t>(span.end - p);
    store_.Append(p, size, 0);
    in.Take(span.end);
    positions_.Carried(size);
  }
  from = 0;
  bool more = in.Buffered() != in.BufferEnd() || in.NextBlock();
  if (more && *in.Buffered() == 0) more = in.EndAtNul() != 0;
  if (more) {
    // As much again as the request has read, at least a few hundred bytes,
    // at most the block, up to a NUL byte.
    const unsigned char* const at = in.Buffered();
    size_t n = std::min(std::max<size_t>(read, 256), static_cast<size_t>(in.BufferEnd() - at));
    if (const void* nul = std::memchr(at, 0, n))
      n = static_cast<size_t>(static_cast<const unsigned char*>(nul) - at);
    store_.Append(at, n, n);
    in.Take(at + n);
    positions_.Carried(n);
  }
  span = CurrentSpan();
  return more;
}

template <bool kRuns, bool kRecords, bool kLookups, bool kMacros, bool kOrigins>
int Scanner::FastEngine::Loop() {
  Scanner& s = s_;
  Output& output = s.output_;
  InputStream* in = s.yyin_.get();
  if constexpr (kOrigins) Follow(*in);
  const State* const next = a_.NextTable();
  const int16_t* const accept = a_.AcceptTable();
  const State* const starts = a_.StartTable();
  const uint8_t* const loop_of = kRuns ? runs_->LoopOf() : nullptr;
  const LoopSet* const loops = kRuns ? loops_.data() : nullptr;
  int cond = s.yybgin_;
  const Step* steps = steps_[s.options_.fLatex != 0 ? 1 : 0].data();
  const RunView* view = kRuns ? &views_[static_cast<size_t>(cond)] : nullptr;
  size_t start = starts[cond];
  // The place the text is written at, kept here while the loop runs.
  char* o = output.cursor();
  char* const o_end = output.limit();

  // Leaves the loop with what it has taken and read given back to the
  // input or the store, the text's place and the start condition where the
  // scanner keeps them.
  auto leave = [this, &s, &output](const Span& span, const unsigned char* p,
                                   const unsigned char* read_end, char* at, int condition,
                                   int result) {
    Consume(span, p, read_end);
    output.Release(at);
    s.yybgin_ = s.yyestate_ = condition;
    return result;
  };

  for (;;) {
  next_span:
    if (store_.empty() && in->Buffered() == in->BufferEnd() && !in->NextBlock()) {
      // A request that begins at the end of the input.
      positions_.NewInput();
      output.Release(o);
      s.yybgin_ = s.yyestate_ = cond;
      s.yyleng_ = 0;
      return 0;
    }
    Span span = CurrentSpan();
    const unsigned char* p = span.begin;
    const unsigned char* end = span.end;
    const unsigned char* read_end = p;  // past the last byte read

    for (;;) {
      if constexpr (kRuns) {
        while (p < end) {
          const uint8_t c = view->classes[*p];
          if (c == RunTables::kStop) break;
          const unsigned char* const run = p++;
          // Most runs are short: their first bytes one at a time.
          while (p < end && view->classes[*p] == c) {
            if (++p - run == 4) {
              p = view->stops[c].Find(p, end);
              while (p < end && view->classes[*p] == c) ++p;
              break;
            }
          }
          if (c == RunTables::kCopy) {
            const auto n = static_cast<size_t>(p - run);
            if constexpr (kOrigins) {
              const uint64_t at = span.base + static_cast<uint64_t>(run - span.begin);
              if (newlines_written_[static_cast<size_t>(view - views_.data())]) {
                NoteRun(run, at, n);
              } else {
                NoteCopied(at, n, TextOrigins::kCopied);
              }
            }
            if (n <= 16 && end - run >= 16 && o_end - o >= 16) {
              std::memcpy(o, run, 16);
              o += n;
            } else {
              o = output.WriteFrom(o, reinterpret_cast<const char*>(run), n);
            }
          }
        }
      }
      if (p == end) break;
      if constexpr (kRecords) {
        // Those that lie wholly behind can never be met again.
        if (!dead_ends_.DropBefore(span.base + static_cast<uint64_t>(p - span.begin))) {
          return leave(span, p, read_end, o, cond, kAgain);
        }
      }

      // The token: the automaton steps until it dies, noting where it last
      // accepted.
      size_t state = start;
      const unsigned char* q = p;
      const unsigned char* last = p;
      int rule = 0;
      bool killed = true;  // else a dead end stopped it
      bool ended = false;  // the input's end (or a NUL byte) killed it
      for (;;) {
        if (q == end) [[unlikely]] {
          size_t from = static_cast<size_t>(p - span.begin);
          const auto read = static_cast<size_t>(q - p);
          const auto accepted = static_cast<size_t>(last - p);
          const bool more = Carry(span, from, read);
          p = span.begin;
          end = span.end;
          q = p + read;
          last = p + accepted;
          read_end = p;
          if (!more) {
            ended = true;
            goto walked;
          }
        }
        state = next[(state << 8) | *q++];
        if (state == Automaton::kDead) break;
        const int accepted = accept[state];
        if (accepted != 0) {
          last = q;
          rule = accepted;
        }
        if constexpr (kRecords) {
          const uint64_t at = span.base + static_cast<uint64_t>(q - span.begin);
          if (dead_ends_.Stops(at, static_cast<State>(state))) {
            killed = false;
            goto walked;
          }
          // Bytes that lead back to the same state are passed over at once,
          // up to where a dead end may stop the request.
          if constexpr (kRuns) {
            if (const uint8_t loop = loop_of[state]) {
              const uint64_t stop = dead_ends_.NextStop(at, static_cast<State>(state));
              const unsigned char* const bound =
                  stop - at < static_cast<uint64_t>(end - q) ? q + (stop - at) : end;
              const unsigned char* const from = q;
              q = loops[loop].Pass(q, bound);
              if (q != from) {
                if (accepted != 0) last = q;
                if (dead_ends_.Stops(span.base + static_cast<uint64_t>(q - span.begin),
                                     static_cast<State>(state))) {
                  killed = false;
                  goto walked;
                }
              }
            }
          }
        } else if constexpr (kRuns) {
          // Bytes that lead back to the same state are passed over at once.
          if (const uint8_t loop = loop_of[state]) {
            q = loops[loop].Pass(q, end);
            if (accepted != 0) last = q;
          }
        }
      }
      // Killed by a byte: a NUL byte in the input's block ends the input
      // where it stands.
      if (q[-1] == 0 && !span.store) [[unlikely]] {
        --q;
        in->Take(q);
        in->EndAtNul();
        span.end = end = q;
        ended = true;
      }
    walked:
      if (q > read_end) read_end = q;

      // A request that read more than a few bytes beyond its token and
      // failed, or that a dead end stopped there, records what it passed.
      // The end of the input, when it killed the automaton, counts as a
      // byte read.
      bool recorded = false;
      if (static_cast<size_t>(q - last) + (ended ? 1 : 0) > DeadEnds::kUnrecordedReadAhead)
          [[unlikely]] {
        const size_t token = rule != 0 ? static_cast<size_t>(last - p) : 0;
        dead_ends_.Record(a_, static_cast<State>(start), p, token,
                          static_cast<size_t>(q - p) + (ended ? 1 : 0), killed,
                          span.base + static_cast<uint64_t>(p - span.begin));
        recorded = !kRecords && !dead_ends_.empty();
      }

      if (rule == 0) [[unlikely]] {
        if (p == q || *p == 0) {
          // The request began with the end of the input; what waits in the
          // store after it is emptied with it.
          if (span.store) {
            store_.Clear();
          } else {
            Consume(span, p, read_end);
          }
          positions_.NewInput();
          output.Release(o);
          s.yybgin_ = s.yyestate_ = cond;
          s.yyleng_ = 0;
          return 0;
        }
        // No rule matches: the first byte goes through unchanged.
        if (*p < 128) {
          if constexpr (kOrigins) {
            NoteCopied(span.base + static_cast<uint64_t>(p - span.begin), 1, TextOrigins::kCopied);
          }
          if (o == o_end) o = output.FlushFrom(o);
          *o++ = static_cast<char>(*p);
        }
        ++p;
        if (recorded) return leave(span, p, read_end, o, cond, kAgain);
        continue;
      }

      const auto token = static_cast<size_t>(last - p);
      if constexpr (kLookups) {
        // A control word whose name may be declared (or learned, or one of
        // the definition commands) is looked up. One that is not does as
        // its rule says; a declared one is taken here when it can be, else
        // the loop leaves for the rule's code to take it, as it does for
        // the others. (Before the step is read: its copy then stays in
        // registers.)
        bool code = false;
        if (rule == kControlWordRule && s.lookups_->MayBe(p + 1, token - 1)) [[unlikely]] {
          Taken taken{nullptr, o};
          if (s.options_.commands != nullptr) {
            taken = TakeInSpan(p, last, end, o);
            o = taken.o;
          }
          if (taken.after != nullptr && taken.after != p) {
            p = taken.after;
            if (p > read_end) read_end = p;
            if (recorded) [[unlikely]]
              return leave(span, p, read_end, o, cond, kAgain);
            continue;
          }
          code = taken.after == p || kMacros;
        } else if (kMacros && (rule == kAfterCommandWordRule ? s.lookups_->MayBe(p + 1, token - 1)
                                                            : rule == kIgnoredByteRule && *p == '\\'))
            [[unlikely]] {
          code = true;
        }
        if (code) [[unlikely]] {
          s.yytext_ = token_.Set(p, token, end - p >= 16);
          s.yyleng_ = static_cast<int>(token);
          if constexpr (kOrigins) token_at_ = span.base + static_cast<uint64_t>(p - span.begin);
          lookup_rule_ = rule;
          return leave(span, last, read_end, o, cond, kLookUp);
        }
      }
      const Step step = steps[rule];
      if (step.flags != 0) [[unlikely]] {
        if (step.flags & Step::kCode) {
          // The rule's code runs here, with all the loop has taken and read
          // where the scanner keeps it; it may read raw input, give bytes
          // back, suspend the input or select a start condition, so the
          // loop takes all of that up again afterwards.
          s.yytext_ = token_.Set(p, token, end - p >= 16);
          s.yyleng_ = static_cast<int>(token);
          if constexpr (kOrigins) token_at_ = span.base + static_cast<uint64_t>(p - span.begin);
          leave(span, last, read_end, o, cond, 0);
          s.Act(rule);
          if (dead_ends_.empty() == kRecords) return kAgain;
          in = s.yyin_.get();
          if constexpr (kOrigins) Follow(*in);
          cond = s.yybgin_;
          steps = steps_[s.options_.fLatex != 0 ? 1 : 0].data();
          if constexpr (kRuns) view = &views_[static_cast<size_t>(cond)];
          start = starts[cond];
          o = output.cursor();
          goto next_span;
        }
        uint8_t to = step.to;
        int32_t& count = s.BraceCount();  // wraps like the machine's arithmetic
        if (step.flags & Step::kCountOpen) {
          // A one-byte token killed by the same byte again: the requests
          // after it take the same token while the byte repeats.
          uint32_t times = 1;
          if (step.flags == Step::kCountOpen && to == kNoSelect && token == 1 && q - p == 2 &&
              p[1] == p[0]) {
            const unsigned char* const r = SameByteEnd(p, end);
            times += static_cast<uint32_t>(r - q);
            last = r - 1;
            read_end = std::max(read_end, r);
          }
          count = static_cast<int32_t>(static_cast<uint32_t>(count) + times);
        }
        if (step.flags & Step::kCountClose) {
          count = static_cast<int32_t>(static_cast<uint32_t>(count) - 1u);
          if (count != 0) to = kNoSelect;
        }
        if (step.flags & (Step::kLatexOn | Step::kLatexOff)) {
          s.SetLatex((step.flags & Step::kLatexOn) != 0);
          steps = steps_[s.options_.fLatex].data();
        }
        if constexpr (kOrigins) NoteStep(step, span.base + static_cast<uint64_t>(p - span.begin), token);
        o = Write(output, o_end, step, p, token, end, o);
        if (to != kNoSelect) {
          cond = to;
          if constexpr (kRuns) view = &views_[static_cast<size_t>(cond)];
          start = starts[cond];
        }
        if (!(step.flags & Step::kGiveBack)) p = last;
        if (recorded) return leave(span, p, read_end, o, cond, kAgain);
        continue;
      }
      if (step.write != Step::kNothing) {
        if constexpr (kOrigins) {
          NoteStep(step, span.base + static_cast<uint64_t>(p - span.begin), token);
        }
        o = Write(output, o_end, step, p, token, end, o);
      }
      if (step.to != kNoSelect) {
        cond = step.to;
        if constexpr (kRuns) view = &views_[static_cast<size_t>(cond)];
        start = starts[cond];
      } else if constexpr (kRecords) {
        if (!killed && token == 1) {
          // A one-byte token of a request that a dead end stopped (a run of
          // blanks after \begin): the requests at the next positions read
          // the same byte again and meet the same dead ends, as long as the
          // byte repeats and no recorded stretch begins or ends under them.
          // They take one byte each, as this one did, and are taken at once.
          const uint64_t at = span.base + static_cast<uint64_t>(p - span.begin);
          const auto read = static_cast<size_t>(q - p);
          uint64_t more = static_cast<uint64_t>(end - q);
          for (size_t i = 1; i <= read && more > 0; ++i) {
            more = std::min(more, dead_ends_.SameUntil(at + i) - (at + i));
          }
          // Each of them reads `read` bytes from its own position on.
          const auto same = static_cast<size_t>(SameByteEnd(p, end) - p);
          more = std::min<uint64_t>(more, same > read ? same - read : 0);
          if (more > 0) {
            if constexpr (kOrigins) {
              NoteTimes(step, span.base + static_cast<uint64_t>(last - span.begin),
                        static_cast<size_t>(more));
            }
            o = WriteTimes(step, last, static_cast<size_t>(more), end, o);
            last += more;
            read_end = std::max(read_end, last + (read - 1));
          }
        }
      }
      p = last;
      if (recorded) [[unlikely]]
        return leave(span, p, read_end, o, cond, kAgain);
    }
    // The span is used up.
    Consume(span, p, read_end);
  }
}

// Most declared commands drop all their arguments, which lie in the span:
// they are taken at once. Newlines read raw have origins of their own, so
// with origins kept the code takes them.
[[gnu::noinline]] Scanner::FastEngine::Taken Scanner::FastEngine::TakeInSpan(
    const unsigned char* token, const unsigned char* last, const unsigned char* end, char* o) {
  Scanner& s = s_;
  const std::string* letters = s.options_.commands->Find(std::string_view(
      reinterpret_cast<const char*>(token) + 1, static_cast<size_t>(last - token - 1)));
  if (letters == nullptr) return {nullptr, o};
  if (origins_ != nullptr || s.trace_ != nullptr) return {token, o};
  size_t newlines = 0;
  const unsigned char* const after = DroppedArgumentsEnd(*letters, last, end, &newlines);
  if (after == nullptr) return {token, o};
  if (!s.options_.fWord) {
    Output& output = s.output_;
    output.Release(o);
    if (s.options_.fSpace) output.Put(' ');
    output.Repeat('\n', newlines);
    o = output.cursor();
  }
  return {after, o};
}

// What `times` one-byte tokens at `token` of one step write.
[[gnu::noinline]] char* Scanner::FastEngine::WriteTimes(const Step& step,
                                                        const unsigned char* token, size_t times,
                                                        const unsigned char* end, char* o) {
  Output& output = s_.output_;
  switch (step.write) {
    case Step::kNothing:
      return o;
    case Step::kToken:
      return output.WriteFrom(o, reinterpret_cast<const char*>(token), times);
    case Step::kBlank:
    case Step::kNewline:
      output.Release(o);
      output.Repeat(step.write == Step::kBlank ? ' ' : '\n', times);
      return output.cursor();
    default:
      for (size_t i = 0; i < times; ++i)
        o = Write(output, output.limit(), step, token + i, 1, end, o);
      return o;
  }
}

// What a step writes, at the loop's place `o`: gives the place after it.
[[gnu::always_inline]] inline char* Scanner::FastEngine::Write(Output& output, char* o_end,
                                                               const Step& step,
                                                               const unsigned char* token,
                                                               size_t size,
                                                               const unsigned char* end, char* o) {
  switch (step.write) {
    case Step::kNothing:
      break;
    case Step::kToken:
    case Step::kTokenLine:
      if (size <= 16 && end - token >= 16 && o_end - o >= 17) {
        std::memcpy(o, token, 16);
        o += size;
      } else {
        o = output.WriteFrom(o, reinterpret_cast<const char*>(token), size);
      }
      if (step.write == Step::kTokenLine) {
        if (o == o_end) o = output.FlushFrom(o);
        *o++ = '\n';
      }
      break;
    case Step::kBlank:
    case Step::kNewline:
      if (o == o_end) o = output.FlushFrom(o);
      *o++ = step.write == Step::kBlank ? ' ' : '\n';
      break;
    case Step::kLetters:
      o = output.WriteFrom(o, reinterpret_cast<const char*>(token) + 1, step.letters);
      break;
  }
  return o;
}

int Scanner::FastEngine::Input() {
  if (!store_.empty()) {
    input_at_ = positions_.next() - store_.size();
    const int c = *store_.begin();
    store_.Consume(1);
    return c;
  }
  InputStream& in = *s_.yyin_;
  input_at_ = positions_.next();
  const int c = in.Get();
  if (c != 0) positions_.Read(1);
  return c;
}

// Bytes carried in ahead of any request go back to the input; the store's
// other bytes (read, and given back) wait for it with its positions. The
// argument's bytes take the positions after them; what was recorded of
// dead ends is forgotten at both ends of it.
void Scanner::FastEngine::SetAside(InputAside& aside) {
  InputStream& in = *s_.yyin_;
  if (const size_t unread = store_.DropUnread()) {
    in.Take(in.Buffered() - unread);
    positions_.Returned(unread);
  }
  aside.bytes.assign(reinterpret_cast<const char*>(store_.begin()), store_.size());
  store_.Clear();
  aside.next = positions_.next();
  aside.read_end = positions_.read_end();
  positions_.NewInput();
  dead_ends_.Clear();
}

void Scanner::FastEngine::TakeUp(InputAside& aside) {
  store_.Clear();
  if (!aside.bytes.empty()) {
    store_.Append(reinterpret_cast<const unsigned char*>(aside.bytes.data()), aside.bytes.size(),
                  0);
  }
  positions_.Restore(aside.next, aside.read_end);
  dead_ends_.Clear();
  if (origins_ != nullptr) Follow(*s_.yyin_);
}

std::span<const unsigned char> Scanner::FastEngine::Ahead(bool* in_block) {
  if (in_block != nullptr) *in_block = store_.empty();
  if (!store_.empty()) return {store_.begin(), store_.end()};
  InputStream& in = *s_.yyin_;
  if (in.Buffered() == in.BufferEnd() && !in.NextBlock()) return {};
  return {in.Buffered(), in.BufferEnd()};
}

void Scanner::FastEngine::ReadAhead(size_t n) {
  if (n == 0) return;
  if (origins_ != nullptr) input_at_ = AheadAt() + n - 1;
  if (!store_.empty()) {
    store_.Consume(n);
    return;
  }
  InputStream& in = *s_.yyin_;
  in.Take(in.Buffered() + n);
  positions_.Read(n);
}

// The bytes were the last taken, from the store's front or the input: in
// front of what the store holds, they stand where they stood.
void Scanner::FastEngine::GiveBack(std::string_view bytes) {
  store_.Prepend(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

// A byte pushed from outside has no stream position of its own: positions
// shift, and every recorded dead end is forgotten.
void Scanner::FastEngine::Unput(int c) {
  const auto byte = static_cast<unsigned char>(c);
  store_.Prepend(&byte, 1);
  dead_ends_.Clear();
}

// The token's bytes were the last taken, so those given back keep their
// positions in front of the store.
void Scanner::FastEngine::Less(int n) {
  unsigned char* const text = token_.data();
  store_.Prepend(text + n, static_cast<size_t>(s_.yyleng_ - n));
  text[n] = 0;
  s_.yyleng_ = n;
}

void Scanner::FastEngine::Suspending() {
  InputStream& in = *s_.yyin_;
  // Bytes carried into the store ahead of any request go back to the
  // input; bytes read and given back into its block wait in the store,
  // after what is there already.
  if (const size_t unread = store_.DropUnread()) {
    in.Take(in.Buffered() - unread);
    positions_.Returned(unread);
  }
  if (const size_t n = positions_.GivenBack()) {
    store_.Append(in.Buffered(), n, 0);
    in.Take(in.Buffered() + n);
    positions_.Read(n);
  }
  positions_.NewInput();
  // What was recorded may have died at the suspended input's end, which
  // the new input's bytes now follow.
  if (in.ended()) dead_ends_.Clear();
}

}  // namespace texsift
