// Failed read-aheads, remembered so that time stays linear.
//
// A token request can read far beyond its token and fail (`\begin` and a
// long run of blanks that never reaches `{verbatim}`), and the next request,
// starting one byte later, would read the same run again: quadratic time.
// So when a request reads more than a few bytes beyond its token
// (kUnrecordedReadAhead) and fails, the state it was in before each byte
// after the token is recorded as a dead end at that byte's stream position,
// and a later request that reaches the same state at the same position
// stops there: no rule can match from there on, so it would read on to the
// same byte and die. All such bytes have been read already, so stopping
// early reads nothing less from any input: the token choice and every read
// are exactly as without it. A shorter failed read-ahead is simply read
// again, which reads no byte more than a few times.
//
// Stream positions: every byte read from an input takes the next position,
// and keeps it while it is given back; the engine that records dead ends
// keeps to that, and forgets them where it cannot (a byte pushed from
// outside, an input suspended at its end).
//
// The states of one request's read-ahead come in stretches of one repeated
// state (a long run of blanks is one stretch), and are kept so: a long
// read-ahead costs little more than its own bytes.
#ifndef TEXSIFT_SCANNER_DEAD_ENDS_H_
#define TEXSIFT_SCANNER_DEAD_ENDS_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "scanner/automaton.h"

namespace texsift {

class DeadEnds {
 public:
  using State = Automaton::State;
  // Bytes read beyond a token, the one that killed the automaton included,
  // that a failed read-ahead may take without being recorded.
  static constexpr size_t kUnrecordedReadAhead = 3;

  bool empty() const { return runs_.empty(); }
  void Clear() {
    runs_.clear();
    end_ = first_end_ = 0;
  }

  // Records the read-ahead of a request that began at stream position
  // `first` in the automaton's state `start` and read `read` bytes, `text`,
  // of which the first `token` are its token (none: 0). `killed`: the last
  // byte killed the automaton (else a dead end stopped it before the byte
  // after the last). The states before each byte after the token, up to the
  // one that killed it, are recorded.
  void Record(const Automaton& a, State start, const unsigned char* text, size_t token, size_t read,
              bool killed, uint64_t first);

  // Does a request in `state` stop before the byte at `position`?
  bool Stops(uint64_t position, State state) const {
    for (const Run& run : runs_) {
      const uint64_t i = position - run.first;  // wraps when before the run
      if (i < run.size && run.At(i) == state) return true;
    }
    return false;
  }

  // Forgets the runs that lie wholly before `position`: no request that
  // begins there can meet them. Gives whether any are left.
  bool DropBefore(uint64_t position) { return position < first_end_ ? true : DropPassed(position); }
  // Where the last run ends: a request that begins there or later meets
  // none.
  uint64_t end() const { return end_; }

  // A position at or before the first at or after `position` where a
  // request in `state` would stop: up to it, none stops there.
  uint64_t NextStop(uint64_t position, State state) const;
  // The first position after x where a recorded stretch begins or ends: up
  // to it, whether (position, state) is a dead end is the same for every
  // position as at x.
  uint64_t SameUntil(uint64_t x) const;

 private:
  // One request's dead ends, at the stream positions [first, first + size).
  // Stretch k begins at offset starts[k] and holds states[k].
  struct Run {
    uint64_t first;
    uint64_t size;
    std::vector<uint64_t> starts;
    std::vector<State> states;
    // The stretch found last, as offsets [from, to): requests move forward.
    mutable uint64_t from = 0;
    mutable uint64_t to = 0;
    mutable State state = 0;
    State At(uint64_t i) const;
    // The stretch that holds offset i.
    size_t StretchOf(uint64_t i) const {
      return static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), i) -
                                 starts.begin()) -
             1;
    }
    uint64_t StretchEnd(size_t k) const { return k + 1 < starts.size() ? starts[k + 1] : size; }
  };

  bool DropPassed(uint64_t position);

  std::vector<Run> runs_;
  uint64_t end_ = 0;        // where the last run ends
  uint64_t first_end_ = 0;  // where the first to end does
};

}  // namespace texsift

#endif  // TEXSIFT_SCANNER_DEAD_ENDS_H_
