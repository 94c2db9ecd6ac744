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
  State Next(State state, unsigned char byte) const {
    return next_[(static_cast<size_t>(state) << 8) | byte];
  }
  int Accept(State state) const { return accept_[state]; }
  const std::vector<int>& AcceptingRules(State state) const {
    return accepting_[state];
  }
  int StateCount() const { return static_cast<int>(accept_.size()); }

  // Bytes that behave alike in every pattern form one class; the map is
  // printable so that choices such as "bytes 128 to 255 fall into `.`" can be
  // seen and tested.
  const std::vector<uint8_t>& ByteClasses() const { return class_of_; }
  int ClassCount() const { return class_count_; }

  // Every state with its accepting rules and its transitions by byte class,
  // one line each; and the class map.
  std::string Dump() const;
  std::string DumpClasses() const;

  // The compiled form, so that the program carries its automaton built:
  // moves by class (class_count per state), the class map, and each state's
  // accepting rules as one flat list that accepting_end cuts.
  struct Tables {
    std::span<const State> start;
    std::span<const State> moves;
    std::span<const uint8_t> class_of;  // 256 entries
    std::span<const int> accepting;
    std::span<const uint32_t> accepting_end;  // one per state
    int class_count;
  };
  static Automaton FromTables(const Tables& tables);

  // C++ source that defines `const Automaton& <function>()` returning this
  // automaton, from its compiled form.
  std::string ToSource(std::string_view function) const;

 private:
  std::vector<State> start_;
  std::vector<State> next_;  // 256 entries per state
  std::vector<int> accept_;
  std::vector<std::vector<int>> accepting_;
  std::vector<uint8_t> class_of_;
  int class_count_ = 0;
};

}  // namespace texsift

#endif  // TEXSIFT_SCANNER_AUTOMATON_H_
