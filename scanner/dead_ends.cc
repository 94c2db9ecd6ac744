#include "scanner/dead_ends.h"

#include <algorithm>

namespace texsift {

DeadEnds::State DeadEnds::Run::At(uint64_t i) const {
  if (i < from || i >= to) {
    const auto k = static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), i) -
                                       starts.begin()) - 1;
    from = starts[k];
    to = k + 1 < starts.size() ? starts[k + 1] : size;
    state = states[k];
  }
  return state;
}

// The request kept no trail, so its states are found again by stepping
// over the text it read.
void DeadEnds::Record(const Automaton& a, State start, const unsigned char* text, size_t token,
                      size_t read, bool killed, uint64_t first) {
  const size_t from = std::max<size_t>(token, 1);
  const size_t stop = killed ? read - 1 : read;
  if (from >= stop) return;
  State state = start;
  for (size_t i = 0; i + 1 < from; ++i) state = a.Next(state, text[i]);
  Run run{first + from, stop - from, {}, {}, 0, 0, 0};
  for (size_t i = from - 1; i + 1 < stop; ++i) {
    state = a.Next(state, text[i]);
    if (run.states.empty() || run.states.back() != state) {
      run.starts.push_back(i + 1 - from);
      run.states.push_back(state);
    }
  }
  end_ = std::max(end_, run.first + run.size);
  runs_.push_back(std::move(run));
}

bool DeadEnds::DropBefore(uint64_t position) {
  std::erase_if(runs_, [position](const Run& run) { return run.first + run.size <= position; });
  if (runs_.empty()) end_ = 0;
  return !runs_.empty();
}

uint64_t DeadEnds::SameUntil(uint64_t x) const {
  uint64_t until = ~uint64_t{0};
  auto after = [&](uint64_t boundary) {
    if (boundary > x && boundary < until) until = boundary;
  };
  for (const Run& run : runs_) {
    after(run.first);
    after(run.first + run.size);
    if (x >= run.first && x < run.first + run.size) {
      const auto k = static_cast<size_t>(
          std::upper_bound(run.starts.begin(), run.starts.end(), x - run.first) -
          run.starts.begin());
      if (k < run.starts.size()) after(run.first + run.starts[k]);
    } else if (x < run.first && run.starts.size() > 1) {
      after(run.first + run.starts[1]);
    }
  }
  return until;
}

}  // namespace texsift
