/*
 * Builds byte-class tables by searching the scanner's automaton, so that a stretch of input can be
 * taken in one step. For one start condition and one pair of options, a deriver first guesses a
 * class for each byte, then withdraws guesses until the rest hold together. The table builder runs
 * it over the conditions and variants, and also numbers the sets of bytes that lead a state back
 * to itself. The results can be partly derived again for changed actions, or printed as C++
 * source. Readers go through raw pointers, which refer either to vectors the object owns or to
 * storage that must outlive it.
 */
#include "scanner/fast_runs.h"

#include <algorithm>
#include <vector>

#include "scanner/scanner.h"

namespace texsift {
namespace {

using State = Automaton::State;

// One start condition under one set of options.
class Deriver {
 public:
  Deriver(const Automaton& a, std::span<const Action> actions, int condition, bool word,
          bool space)
      : a_(a), actions_(actions), word_(word), space_(space), start_(a.Start(condition)) {}

  // Fills 256 entries at `cls`. The first pass is only a guess from the state after one byte;
  // longer tokens are checked by Keeps.
  void Derive(uint8_t* cls) {
    cls[0] = RunTables::kStop;
    for (unsigned b = 1; b < 256; ++b) {
      const State q = a_.Next(start_, static_cast<unsigned char>(b));
      if (q == Automaton::kDead) {
        cls[b] = b < 128 ? RunTables::kCopy : RunTables::kDrop;
      } else {
        // A state that accepts nothing yet gives rule 0, hence kStop, even if a longer token would
        // be copied.
        cls[b] = RuleClass(a_.Accept(q));
      }
    }
    // Take away each byte whose tokens break the promise, until none does.
    for (bool changed = true; changed;) {
      // One removal can invalidate a byte already checked: if 'a' may be followed by 'b' and 'b'
      // becomes kStop, 'a' must go too. Classes only ever change to kStop, so at most 255 removals
      // happen and the loop ends.
      changed = false;
      for (unsigned b = 1; b < 256; ++b) {
        if (cls[b] != RunTables::kStop && !Keeps(cls, static_cast<unsigned char>(b))) {
          cls[b] = RunTables::kStop;
          changed = true;
        }
      }
    }
  }

 private:
  RunTables::Class RuleClass(int rule) const {
    if (rule == 0) return RunTables::kStop;
    return RunTables::ClassOf(actions_[static_cast<size_t>(rule)], word_, space_);
  }

  // Every state that a token beginning with b reaches among bytes of b's
  // class accepts only rules of that class, and dies at every other byte.
  bool Keeps(const uint8_t* cls, unsigned char b) const {
    const State first = a_.Next(start_, b);
    if (first == Automaton::kDead) return true;  // a byte no rule matches
    const uint8_t mine = cls[b];
    // The states seen are stamped with the search: one table for them all.
    if (seen_.empty()) seen_.assign(static_cast<size_t>(a_.StateCount()), 0);
    // When the stamp wraps to 0, old stamps could match again, so the table is cleared and
    // counting restarts at 1.
    if (++search_ == 0) {
      std::fill(seen_.begin(), seen_.end(), 0);
      search_ = 1;
    }
    todo_.assign(1, first);
    seen_[first] = search_;
    while (!todo_.empty()) {
      const State s = todo_.back();
      todo_.pop_back();
      if (a_.Accept(s) != 0 && RuleClass(a_.Accept(s)) != mine) return false;
      for (unsigned x = 0; x < 256; ++x) {
        const State to = a_.Next(s, static_cast<unsigned char>(x));
        if (to == Automaton::kDead) continue;
        // The caller passes no kStop byte, so `mine` is copy or drop; a live move on byte 0, whose
        // class is kStop, therefore fails here.
        if (cls[x] != mine) return false;
        if (seen_[to] != search_) {
          // Stamping before the push queues a state once per search, so cycles in the automaton
          // end.
          seen_[to] = search_;
          todo_.push_back(to);
        }
      }
    }
    return true;
  }

  // Scratch space kept between calls of the const Keeps to avoid allocating for each byte.
  mutable std::vector<uint32_t> seen_;
  mutable uint32_t search_ = 0;
  mutable std::vector<State> todo_;

  const Automaton& a_;
  std::span<const Action> actions_;
  bool word_;
  bool space_;
  State start_;
};

}  // namespace

RunTables::Class RunTables::ClassOf(const Action& action, bool word, bool space) {
  bool copy = false;
  if (!InRuns(action, word, space, &copy)) return kStop;
  return copy ? kCopy : kDrop;
}

RunTables RunTables::Derive(const Automaton& automaton, std::span<const Action> actions) {
  RunTables tables;
  const auto conditions = static_cast<size_t>(automaton.ConditionCount());
  tables.owned_.assign(conditions * kVariants * 256, kStop);
  for (size_t c = 0; c < conditions; ++c) {
    for (int v = 0; v < kVariants; ++v) {
      // The bits of `v` must agree with Variant(). Condition 2 with variant 3 starts at (2 * 4 +
      // 3) * 256 = 2816.
      Deriver(automaton, actions, static_cast<int>(c), (v & 1) != 0, (v & 2) != 0)
          .Derive(tables.owned_.data() + (c * kVariants + static_cast<size_t>(v)) * 256);
    }
  }
  tables.classes_ = tables.owned_.data();

  // Loop 0 is none; the others are numbered as they are met. A state whose
  // loop would be the 256th gets none: it is stepped byte by byte.
  const auto states = static_cast<size_t>(automaton.StateCount());
  tables.owned_loop_of_.assign(states, 0);
  tables.owned_loops_.assign(256, 0);
  for (size_t s = 1; s < states; ++s) {
    std::vector<uint8_t> loop(256, 0);
    bool any = false;
    // Byte 0 is left out, so its entry stays 0 and no loop passes over it.
    for (unsigned b = 1; b < 256; ++b) {
      if (automaton.Next(static_cast<State>(s), static_cast<unsigned char>(b)) == s) {
        loop[b] = 1;
        any = true;
      }
    }
    if (!any) continue;
    // States with equal loops share an id. With loops 1 to 3 stored the size is 1024; no match
    // leaves id 4, and 4 * 256 equals the size, so the loop is appended.
    size_t id = 1;
    while (id * 256 < tables.owned_loops_.size() &&
           !std::equal(loop.begin(), loop.end(), tables.owned_loops_.begin() + static_cast<ptrdiff_t>(id * 256))) {
      ++id;
    }
    if (id > 255) continue;
    if (id * 256 == tables.owned_loops_.size()) {
      tables.owned_loops_.insert(tables.owned_loops_.end(), loop.begin(), loop.end());
    }
    tables.owned_loop_of_[s] = static_cast<uint8_t>(id);
  }
  tables.loop_of_ = tables.owned_loop_of_.data();
  tables.loops_ = tables.owned_loops_.data();
  // Moving a vector keeps its buffer, so the raw pointers stay valid in the returned object.
  return tables;
}

RunTables RunTables::Rederive(const RunTables& from, const Automaton& automaton,
                              std::span<const Action> actions, std::span<const int> conditions,
                              int variant) {
  RunTables tables;
  const auto condition_count = static_cast<size_t>(automaton.ConditionCount());
  tables.owned_.assign(from.classes_, from.classes_ + condition_count * kVariants * 256);
  for (const int c : conditions) {
    Deriver(automaton, actions, c, (variant & 1) != 0, (variant & 2) != 0)
        .Derive(tables.owned_.data() +
                (static_cast<size_t>(c) * kVariants + static_cast<size_t>(variant)) * 256);
  }
  tables.classes_ = tables.owned_.data();
  // The loop tables are borrowed, not copied: whatever owns the storage behind `from` must outlive
  // the result.
  tables.loop_of_ = from.loop_of_;
  tables.loops_ = from.loops_;
  return tables;
}

// The counts must be those of the automaton the tables came from, as the pointers carry no
// lengths.
std::string RunTables::ToSource(std::string_view function, int condition_count,
                                int state_count) const {
  std::string out = "#include \"scanner/fast_runs.h\"\n\nnamespace texsift {\nnamespace {\n\n";
  auto list = [&out](std::string_view name, const uint8_t* values, size_t size) {
    out += "constexpr uint8_t ";
    out += name;
    out += "[] = {";
    for (size_t i = 0; i < size; ++i) {
      out += i % 32 == 0 ? "\n    " : " ";
      out += std::to_string(values[i]);
      out += ',';
    }
    out += "\n};\n\n";
  };
  list("kRunClasses", classes_, static_cast<size_t>(condition_count) * kVariants * 256);
  list("kLoopOf", loop_of_, static_cast<size_t>(state_count));
  // The number of loops is recovered from the largest id in use: 6 gives 7 tables, 1792 values,
  // with loop 0 included.
  size_t loops = 1;
  for (size_t s = 0; s < static_cast<size_t>(state_count); ++s) {
    loops = std::max<size_t>(loops, size_t{loop_of_[s]} + 1);
  }
  list("kLoops", loops_, loops * 256);
  out += "}  // namespace\n\nconst RunTables& ";
  out += function;
  out += "() {\n  static const RunTables tables(kRunClasses, kLoopOf, kLoops);\n  return tables;\n}\n\n";
  out += "}  // namespace texsift\n";
  return out;
}

}  // namespace texsift
