/*
 * Stores failed read-aheads as runs of equal-state stretches and looks them up by stream position.
 * Record adds a run by replaying the request's text, the queries find the stretch at a position by
 * binary search, and DropPassed discards runs that lie behind. Adding and dropping must both keep
 * first_end_ in step with runs_, since DropBefore relies on it without looking at the runs.
 */
#include "scanner/dead_ends.h"

#include <algorithm>

#include "scanner/byte_scan.h"

namespace texsift {

// Needs i < size. The remembered range starts as [0, 0), so the first call misses it and searches.
DeadEnds::State DeadEnds::Run::At(uint64_t i) const {
  if (i < from || i >= to) {
    const size_t k = StretchOf(i);
    from = starts[k];
    to = StretchEnd(k);
    state = states[k];
  }
  return state;
}

// The request kept no trail, so its states are found again by stepping
// over the text it read.
void DeadEnds::Record(const Automaton& a, State start, const unsigned char* text, size_t token,
                      size_t read, bool killed, uint64_t first) {
  // At least 1, so the start state is not recorded and from - 1 below cannot wrap.
  const size_t from = std::max<size_t>(token, 1);
  const size_t stop = killed ? read - 1 : read;
  if (from >= stop) return;
  State state = start;
  for (size_t i = 0; i + 1 < from; ++i) state = a.Next(state, text[i]);
  Run run{first + from, stop - from, {}, {}, 0, 0, 0};
  // Stepping over text[i] gives the state before text[i + 1]. The first pass stores a stretch at
  // offset 0, without which StretchOf could wrap.
  for (size_t i = from - 1; i + 1 < stop; ++i) {
    const State before = state;
    state = a.Next(state, text[i]);
    if (run.states.empty() || run.states.back() != state) {
      run.starts.push_back(i + 1 - from);
      run.states.push_back(state);
    }
    // A byte that led back to the same state does so again when repeated.
    if (state == before) i = static_cast<size_t>(SameByteEnd(text + i, text + stop - 1) - text) - 1;
  }
  end_ = std::max(end_, run.first + run.size);
  first_end_ = runs_.empty() ? run.first + run.size : std::min(first_end_, run.first + run.size);
  runs_.push_back(std::move(run));
}

bool DeadEnds::DropPassed(uint64_t position) {
  std::erase_if(runs_, [position](const Run& run) { return run.first + run.size <= position; });
  first_end_ = ~uint64_t{0};
  for (const Run& run : runs_) first_end_ = std::min(first_end_, run.first + run.size);
  // While runs remain end_ still holds, as the last-ending run goes only when all do.
  if (runs_.empty()) end_ = first_end_ = 0;
  return !runs_.empty();
}

// With a run at 100, size 10, stretches at 0 and 4: x = 102 gives 104, x = 105 gives 110.
uint64_t DeadEnds::SameUntil(uint64_t x) const {
  uint64_t until = ~uint64_t{0};
  auto after = [&](uint64_t boundary) {
    if (boundary > x && boundary < until) until = boundary;
  };
  for (const Run& run : runs_) {
    after(run.first);
    after(run.first + run.size);
    if (x >= run.first && x < run.first + run.size) {
      const size_t k = run.StretchOf(x - run.first);
      if (k + 1 < run.starts.size()) after(run.first + run.starts[k + 1]);
    } else if (x < run.first && run.starts.size() > 1) {
      after(run.first + run.starts[1]);
    }
  }
  return until;
}

uint64_t DeadEnds::NextStop(uint64_t position, State state) const {
  // A few stretches are looked at in each run; beyond them, a stop is
  // assumed.
  constexpr size_t kLookAhead = 4;
  uint64_t stop = ~uint64_t{0};
  for (const Run& run : runs_) {
    if (run.first + run.size <= position) continue;
    size_t k = position <= run.first ? 0 : run.StretchOf(position - run.first);
    uint64_t found = run.first + run.size;
    for (size_t n = 0; k < run.starts.size(); ++k, ++n) {
      if (n == kLookAhead) {
        found = run.first + run.starts[k];
        break;
      }
      if (run.states[k] == state) {
        // The stretch holding position may have begun before it.
        found = std::max(position, run.first + run.starts[k]);
        break;
      }
    }
    stop = std::min(stop, found);
  }
  return stop;
}

}  // namespace texsift
