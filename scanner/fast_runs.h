// Runs: stretches of input that the engine takes in one step instead of one
// automaton step, one trail entry and one action per token.
//
// Most bytes of real text lie in long stretches whose tokens are all copied
// (the words, blanks and punctuation of prose without -w) or all dropped
// (the body of a formula, a skipped argument, an ignored environment).
// Which bytes form such stretches follows from the automaton and the
// declared effect of each rule, so it is derived here at build time and
// never written by hand: a new rule is taken by a run only if the analysis
// proves it safe.
//
// A byte b gets the class copy (or drop) in a start condition when every
// token that can begin with b, read among bytes of the same class, is one
// of a rule whose effect copies (or drops) it under the options and does
// nothing else (InRuns in effect.h), and no such
// token can reach a byte of another class (the automaton dies there). So a
// maximal stretch of one class is cut into tokens that all lie inside it,
// each copied (or dropped): copying (or dropping) the whole stretch writes
// the same text, wherever the stretch is cut, at a buffer's end for
// instance. A byte that no rule matches is a token of its own (written when
// it is below 128). Everything else, and byte 0, stops a run.
#ifndef TEXSIFT_SCANNER_FAST_RUNS_H_
#define TEXSIFT_SCANNER_FAST_RUNS_H_

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "scanner/automaton.h"
#include "scanner/effect.h"

namespace texsift {

class RunTables {
 public:
  enum Class : uint8_t { kStop = 0, kCopy = 1, kDrop = 2 };
  // The effects depend on two output options: one table per combination.
  static constexpr int kVariants = 4;
  static constexpr int Variant(bool word, bool space) { return (word ? 1 : 0) | (space ? 2 : 0); }
  // What a token of a rule with `action` does under the options: copied,
  // dropped, or neither (kStop).
  static Class ClassOf(const Action& action, bool word, bool space);

  // `actions[n]` is the action of rule n; entry 0 is unused.
  static RunTables Derive(const Automaton& automaton, std::span<const Action> actions);
  // The tables `from` gives, but for the start conditions listed, whose
  // classes under the options of `variant` are derived afresh for `actions`
  // (the other variants stay as they were: a run uses one; the loops follow
  // from the automaton alone, and stay).
  static RunTables Rederive(const RunTables& from, const Automaton& automaton,
                            std::span<const Action> actions, std::span<const int> conditions,
                            int variant);
  // The compiled form: condition count * kVariants * 256 classes; the loop
  // of each state, and the loops' bytes, 256 for each.
  RunTables(std::span<const uint8_t> classes, std::span<const uint8_t> loop_of,
            std::span<const uint8_t> loops)
      : classes_(classes.data()), loop_of_(loop_of.data()), loops_(loops.data()) {}
  RunTables(RunTables&&) = default;
  RunTables(const RunTables&) = delete;
  RunTables& operator=(const RunTables&) = delete;

  const uint8_t* Classes(int condition, int variant) const {
    return classes_ + (static_cast<size_t>(condition) * kVariants + static_cast<size_t>(variant)) * 256;
  }

  // Loops: a state that many bytes lead back to itself (the letters of a
  // word, the rest of a comment line) is left only by a byte outside its
  // loop, so a token's automaton can pass over a stretch of them in one
  // step. LoopOf(state) is 0 when no byte leads back to it, else a loop
  // whose table Loop() gives: 1 for each byte that leads back.
  const uint8_t* LoopOf() const { return loop_of_; }
  const uint8_t* Loops() const { return loops_; }

  // C++ source that defines `const RunTables& <function>()` over the tables.
  std::string ToSource(std::string_view function, int condition_count, int state_count) const;

 private:
  RunTables() = default;
  std::vector<uint8_t> owned_;
  std::vector<uint8_t> owned_loop_of_;
  std::vector<uint8_t> owned_loops_;
  const uint8_t* classes_ = nullptr;
  const uint8_t* loop_of_ = nullptr;
  const uint8_t* loops_ = nullptr;
};

// Defined by the source that the build generates from the rule table.
const RunTables& CompiledRunTables();

}  // namespace texsift

#endif  // TEXSIFT_SCANNER_FAST_RUNS_H_
