// The builder runs three stages: each pattern is parsed into a tree
// (pattern.cc), the trees become one nondeterministic automaton with
// epsilon moves (one fragment per rule, its end marked with the rule's
// number), and the subset construction turns that into the deterministic
// automaton, separately from the start state of each start condition.
// Bytes are handled by class: bytes that lie in exactly the same pattern
// sets behave alike, so each state needs one move per class.
#include "scanner/automaton.h"

#include <algorithm>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "scanner/pattern.h"

namespace texsift {
namespace {

struct NfaNode {
  ByteSet set;             // bytes that move to `next`
  int next = -1;
  std::vector<int> empty;  // epsilon moves
  int rule = 0;            // the rule whose match ends here, 0 for none
};

struct Fragment {
  int start;
  int end;  // a node with no moves of its own yet
};

class NfaBuilder {
 public:
  std::vector<NfaNode> nodes;

  Fragment Compile(const Pattern& pattern, int index) {
    const PatternNode& node = pattern.nodes[static_cast<size_t>(index)];
    switch (node.kind) {
      case PatternNode::kSet: {
        Fragment f{NewNode(), NewNode()};
        nodes[Index(f.start)].set = node.set;
        nodes[Index(f.start)].next = f.end;
        return f;
      }
      case PatternNode::kEmpty: {
        int only = NewNode();
        return {only, only};
      }
      case PatternNode::kConcat: {
        Fragment whole = Compile(pattern, node.children[0]);
        for (size_t i = 1; i < node.children.size(); ++i) {
          Fragment part = Compile(pattern, node.children[i]);
          nodes[Index(whole.end)].empty.push_back(part.start);
          whole.end = part.end;
        }
        return whole;
      }
      case PatternNode::kAlternation: {
        Fragment f{NewNode(), NewNode()};
        for (int child : node.children) {
          Fragment part = Compile(pattern, child);
          nodes[Index(f.start)].empty.push_back(part.start);
          nodes[Index(part.end)].empty.push_back(f.end);
        }
        return f;
      }
      case PatternNode::kStar:
      case PatternNode::kPlus: {
        Fragment body = Compile(pattern, node.children[0]);
        Fragment f{NewNode(), NewNode()};
        nodes[Index(f.start)].empty.push_back(body.start);
        if (node.kind == PatternNode::kStar) {
          nodes[Index(f.start)].empty.push_back(f.end);
        }
        nodes[Index(body.end)].empty.push_back(body.start);
        nodes[Index(body.end)].empty.push_back(f.end);
        return f;
      }
    }
    return {0, 0};
  }

  static size_t Index(int node) { return static_cast<size_t>(node); }

 private:
  int NewNode() {
    nodes.emplace_back();
    return static_cast<int>(nodes.size()) - 1;
  }
};

// Adds every node reachable by epsilon moves and sorts the set, so that
// equal sets compare equal. `seen` is scratch space, one stamp per node.
class Closer {
 public:
  explicit Closer(const std::vector<NfaNode>& nodes)
      : nodes_(nodes), seen_(nodes.size(), 0) {}

  std::vector<int> Close(std::vector<int> set) {
    ++stamp_;
    for (int n : set) seen_[static_cast<size_t>(n)] = stamp_;
    for (size_t i = 0; i < set.size(); ++i) {
      for (int to : nodes_[static_cast<size_t>(set[i])].empty) {
        if (seen_[static_cast<size_t>(to)] != stamp_) {
          seen_[static_cast<size_t>(to)] = stamp_;
          set.push_back(to);
        }
      }
    }
    std::sort(set.begin(), set.end());
    return set;
  }

 private:
  const std::vector<NfaNode>& nodes_;
  std::vector<unsigned> seen_;
  unsigned stamp_ = 0;
};

struct SubsetHash {
  size_t operator()(const std::vector<int>& set) const {
    size_t h = set.size();
    for (int n : set) h = h * 1000003u ^ static_cast<size_t>(n);
    return h;
  }
};

}  // namespace

struct Automaton::Storage {
  std::vector<State> start;
  std::vector<State> next;
  std::vector<int16_t> accept;
  std::vector<int16_t> accepting;
  std::vector<uint32_t> accepting_end;
  std::vector<uint8_t> class_of;
};

Automaton::Automaton(const Tables& tables)
    : start_(tables.start),
      next_(tables.next),
      accept_(tables.accept),
      accepting_(tables.accepting),
      accepting_end_(tables.accepting_end),
      class_of_(tables.class_of),
      class_count_(tables.class_count) {}

std::vector<int> Automaton::AcceptingRules(State state) const {
  const uint32_t begin = state == 0 ? 0 : accepting_end_[state - 1u];
  return std::vector<int>(accepting_.begin() + begin, accepting_.begin() + accepting_end_[state]);
}

std::optional<Automaton> Automaton::Build(std::span<const RulePattern> rules,
                                          int condition_count,
                                          std::string* error) {
  auto fail = [error](const std::string& why) -> std::optional<Automaton> {
    if (error != nullptr) *error = why;
    return std::nullopt;
  };
  if (condition_count < 1) return fail("no start conditions");

  std::vector<Pattern> patterns;
  std::set<int> numbers;
  for (const RulePattern& rule : rules) {
    const std::string name = "rule " + std::to_string(rule.number);
    if (rule.number < 1) return fail(name + ": rule numbers start at 1");
    if (!numbers.insert(rule.number).second) return fail(name + ": number used twice");
    if (rule.condition < 0 || rule.condition >= condition_count) {
      return fail(name + ": no such start condition");
    }
    std::string why;
    std::optional<Pattern> pattern = ParsePattern(rule.pattern, &why);
    if (!pattern) return fail(name + ": " + why);
    patterns.push_back(std::move(*pattern));
  }

  auto storage = std::make_shared<Storage>();
  Storage& a = *storage;

  // Byte classes: bytes with the same membership in every set, found by
  // splitting the classes by each set in turn. Classes are numbered in the
  // order of their first byte, so byte 0 (in no set) is class 0.
  std::unordered_set<ByteSet> sets;
  for (const Pattern& p : patterns) {
    for (const PatternNode& n : p.nodes) {
      if (n.kind == PatternNode::kSet) sets.insert(n.set);
    }
  }
  std::vector<int> class_of(256, 0);
  int class_count = 1;
  for (const ByteSet& set : sets) {
    std::vector<int> split(static_cast<size_t>(class_count) * 2, -1);
    int count = 0;
    for (unsigned byte = 0; byte < 256; ++byte) {
      int& to = split[static_cast<size_t>(class_of[byte] * 2 + (set.test(byte) ? 1 : 0))];
      if (to < 0) to = count++;
      class_of[byte] = to;
    }
    class_count = count;
  }
  std::vector<unsigned char> representative(static_cast<size_t>(class_count));
  for (unsigned byte = 256; byte-- > 0;) {
    representative[static_cast<size_t>(class_of[byte])] = static_cast<unsigned char>(byte);
  }
  a.class_of.assign(class_of.begin(), class_of.end());

  NfaBuilder nfa;
  std::vector<std::vector<int>> condition_starts(
      static_cast<size_t>(condition_count));
  for (size_t i = 0; i < patterns.size(); ++i) {
    Fragment f = nfa.Compile(patterns[i], patterns[i].root);
    nfa.nodes[NfaBuilder::Index(f.end)].rule = rules[i].number;
    condition_starts[static_cast<size_t>(rules[i].condition)].push_back(f.start);
  }

  // The classes each byte-set move accepts.
  std::vector<std::vector<int>> classes_of(nfa.nodes.size());
  for (size_t n = 0; n < nfa.nodes.size(); ++n) {
    if (nfa.nodes[n].next < 0) continue;
    for (int c = 0; c < class_count; ++c) {
      if (nfa.nodes[n].set.test(representative[static_cast<size_t>(c)])) {
        classes_of[n].push_back(c);
      }
    }
  }

  // Subset construction. The empty set is the dead state, numbered first.
  Closer closer(nfa.nodes);
  std::unordered_map<std::vector<int>, State, SubsetHash> ids;
  std::vector<std::vector<int>> subsets;
  std::vector<std::vector<State>> moves;  // by class
  bool too_many = false;
  auto intern = [&](std::vector<int> subset) -> State {
    auto it = ids.find(subset);
    if (it != ids.end()) return it->second;
    if (subsets.size() > 0xffff) {
      too_many = true;
      return kDead;
    }
    const auto id = static_cast<State>(subsets.size());
    ids.emplace(subset, id);
    subsets.push_back(std::move(subset));
    return id;
  };
  intern({});
  for (const std::vector<int>& starts : condition_starts) {
    a.start.push_back(intern(closer.Close(starts)));
  }
  std::vector<std::vector<int>> targets(static_cast<size_t>(class_count));
  for (size_t s = 0; s < subsets.size() && !too_many; ++s) {
    for (std::vector<int>& t : targets) t.clear();
    for (int n : subsets[s]) {
      for (int c : classes_of[static_cast<size_t>(n)]) {
        targets[static_cast<size_t>(c)].push_back(nfa.nodes[static_cast<size_t>(n)].next);
      }
    }
    std::vector<State> row(static_cast<size_t>(class_count), kDead);
    for (size_t c = 0; c < row.size(); ++c) {
      if (!targets[c].empty()) row[c] = intern(closer.Close(targets[c]));
    }
    moves.push_back(std::move(row));
  }
  if (too_many) return fail("more than 65535 states");

  a.next.resize(subsets.size() * 256);
  for (size_t s = 0; s < subsets.size(); ++s) {
    for (unsigned byte = 0; byte < 256; ++byte) {
      a.next[(s << 8) | byte] = moves[s][a.class_of[byte]];
    }
    std::vector<int16_t> accepting;
    for (int n : subsets[s]) {
      if (int rule = nfa.nodes[static_cast<size_t>(n)].rule) {
        accepting.push_back(static_cast<int16_t>(rule));
      }
    }
    std::sort(accepting.begin(), accepting.end());
    a.accept.push_back(accepting.empty() ? int16_t{0} : accepting.front());
    a.accepting.insert(a.accepting.end(), accepting.begin(), accepting.end());
    a.accepting_end.push_back(static_cast<uint32_t>(a.accepting.size()));
  }
  Automaton built(Tables{a.start, a.next, a.accept, a.accepting, a.accepting_end, a.class_of,
                         class_count});
  built.storage_ = std::move(storage);
  return built;
}

std::string Automaton::Dump() const {
  std::string out;
  for (size_t s = 0; s < accept_.size(); ++s) {
    out += std::to_string(s);
    for (size_t c = 0; c < start_.size(); ++c) {
      if (start_[c] != s) continue;
      out += " start(";
      out += std::to_string(c);
      out += ')';
    }
    out += " accepts[";
    const std::vector<int> rules = AcceptingRules(static_cast<State>(s));
    for (size_t i = 0; i < rules.size(); ++i) {
      if (i > 0) out += ' ';
      out += std::to_string(rules[i]);
    }
    out += "]";
    // One entry per byte class with a live move, as class->state.
    std::vector<bool> shown(static_cast<size_t>(class_count_), false);
    for (unsigned byte = 0; byte < 256; ++byte) {
      const size_t c = class_of_[byte];
      const State to = next_[(s << 8) | byte];
      if (shown[c] || to == kDead) continue;
      shown[c] = true;
      out += ' ';
      out += std::to_string(c);
      out += "->";
      out += std::to_string(to);
    }
    out += '\n';
  }
  return out;
}

std::string Automaton::DumpClasses() const {
  std::string out;
  for (int c = 0; c < class_count_; ++c) {
    out += std::to_string(c);
    out += ':';
    for (unsigned byte = 0; byte < 256; ++byte) {
      if (class_of_[byte] != c) continue;
      unsigned end = byte;
      while (end + 1 < 256 && class_of_[end + 1] == c) ++end;
      out += ' ';
      out += std::to_string(byte);
      if (end > byte) {
        out += '-';
        out += std::to_string(end);
      }
      byte = end;
    }
    out += '\n';
  }
  return out;
}

std::string Automaton::ToSource(std::string_view function) const {
  std::string out;
  auto list = [&out](std::string_view type, std::string_view name, const auto& values) {
    out += "constexpr ";
    out += type;
    out += ' ';
    out += name;
    out += "[] = {";
    size_t n = 0;
    for (const auto& v : values) {
      out += n++ % 16 == 0 ? "\n    " : " ";
      out += std::to_string(v);
      out += ',';
    }
    if (n == 0) out += "0";  // no empty arrays
    out += "\n};\n";
  };
  out += "// Generated at build time from the rule table; do not edit.\n";
  out += "#include \"scanner/automaton.h\"\n\nnamespace texsift {\nnamespace {\n\n";
  list("Automaton::State", "kStart", start_);
  list("Automaton::State", "kNext", next_);
  list("int16_t", "kAccept", accept_);
  list("int16_t", "kAccepting", accepting_);
  list("uint32_t", "kAcceptingEnd", accepting_end_);
  list("uint8_t", "kClassOf", class_of_);
  out += "\n}  // namespace\n\nconst Automaton& ";
  out += function;
  out += "() {\n  static const Automaton automaton(Automaton::Tables{\n";
  out += "      kStart, kNext, kAccept, std::span<const int16_t>(kAccepting, ";
  out += std::to_string(accepting_.size());
  out += "), kAcceptingEnd, kClassOf, ";
  out += std::to_string(class_count_);
  out += "});\n  return automaton;\n}\n\n}  // namespace texsift\n";
  return out;
}

}  // namespace texsift
