// The recogniser's automaton: every rule pattern compiled into one
// deterministic automaton over bytes, with one start state per start
// condition.
//
// The simple model: from Start(condition), each byte read moves the state to
// Next(state, byte); Accept(state) is the rule that matches the text read so
// far (the lowest-numbered one when several do), 0 when none does; kDead
// means no rule can match any text that begins with the bytes read.
//
// Invariants, kept by the builder and checked by its tests:
//  - Next(s, 0) is kDead for every state: byte 0 ends an input and no
//    pattern matches it.
//  - Each state's accepting rules are kept in ascending order, so the first
//    is the one that wins a tie.
//  - States of different start conditions are disjoint: only the rules of
//    one start condition take part in recognising a token.
#ifndef TEXSIFT_SCANNER_AUTOMATON_H_
#define TEXSIFT_SCANNER_AUTOMATON_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace texsift {

struct RulePattern {
  int number;          // 1 and up; the lower number wins a tie
  int condition;       // start condition, 0 .. condition count - 1
  std::string_view pattern;
};

class Automaton {
 public:
  using State = uint16_t;
  static constexpr State kDead = 0;

  // Compiles the patterns; on a malformed pattern or a bad rule returns
  // nothing and says which rule and why in `error`.
  static std::optional<Automaton> Build(std::span<const RulePattern> rules,
                                        int condition_count,
                                        std::string* error);

  State Start(int condition) const { return start_[static_cast<size_t>(condition)]; }
  const State* StartTable() const { return start_.data(); }
  State Next(State state, unsigned char byte) const {
    return next_[(static_cast<size_t>(state) << 8) | byte];
  }
  int Accept(State state) const { return accept_[state]; }
  // The tables themselves, for a loop that keeps them in registers.
  const State* NextTable() const { return next_.data(); }
  const int16_t* AcceptTable() const { return accept_.data(); }
  std::vector<int> AcceptingRules(State state) const;
  int StateCount() const { return static_cast<int>(accept_.size()); }
  int ConditionCount() const { return static_cast<int>(start_.size()); }

  // Bytes that behave alike in every pattern form one class; the map is
  // printable so that choices such as "bytes 128 to 255 fall into `.`" can be
  // seen and tested.
  std::span<const uint8_t> ByteClasses() const { return class_of_; }
  int ClassCount() const { return class_count_; }

  // Every state with its accepting rules and its transitions by byte class,
  // one line each; and the class map.
  std::string Dump() const;
  std::string DumpClasses() const;

  // The compiled form, which the program carries and uses in place, with
  // nothing to allocate or expand at start-up: the moves of each state for
  // every byte (256 per state), each state's lowest accepting rule, its
  // accepting rules as one flat list that accepting_end cuts, and the class
  // map.
  struct Tables {
    std::span<const State> start;
    std::span<const State> next;
    std::span<const int16_t> accept;
    std::span<const int16_t> accepting;
    std::span<const uint32_t> accepting_end;  // one per state
    std::span<const uint8_t> class_of;        // 256 entries
    int class_count;
  };
  explicit Automaton(const Tables& tables);

  // C++ source that defines the arrays of the compiled form and
  // `const Automaton& <function>()` over them.
  std::string ToSource(std::string_view function) const;

 private:
  struct Storage;  // the arrays of an automaton built at run time
  Automaton() = default;

  std::span<const State> start_;
  std::span<const State> next_;
  std::span<const int16_t> accept_;
  std::span<const int16_t> accepting_;
  std::span<const uint32_t> accepting_end_;
  std::span<const uint8_t> class_of_;
  int class_count_ = 0;
  std::shared_ptr<const Storage> storage_;
};

}  // namespace texsift

#endif  // TEXSIFT_SCANNER_AUTOMATON_H_
