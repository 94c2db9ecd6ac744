/*
 * Turns a pattern string into a tree of nodes, prints such a tree, and matches text against it.
 * The parser is recursive descent, one method for each level of binding: Alternation calls
 * Concatenation, that Repetition, that Atom, which goes back to Alternation inside parentheses.
 * Nodes sit in one vector and name their children by index, so the vector can grow while parsing.
 * The first Fail clears ok_, which stops the loops, and ParsePattern then drops the half-built
 * tree. Matching carries a whole set of offsets through the tree instead of trying one path at a
 * time.
 */
#include "scanner/pattern.h"

namespace texsift {
namespace {

ByteSet AllButZero() {
  ByteSet set;
  set.set();
  set.reset(0);
  return set;
}

class Parser {
 public:
  Parser(std::string_view text, Pattern* out) : text_(text), out_(out) {}

  bool Parse(std::string* error) {
    out_->root = Alternation();
    // Without a failure, Alternation stops early only at a ')' that nothing opened, as it takes
    // each '|' itself.
    if (ok_ && pos_ < text_.size()) Fail("unexpected ')'");
    if (!ok_ && error != nullptr) *error = error_;
    return ok_;
  }

 private:
  int Add(PatternNode node) {
    out_->nodes.push_back(std::move(node));
    return static_cast<int>(out_->nodes.size()) - 1;
  }
  int AddSet(const ByteSet& set) {
    PatternNode node;
    node.kind = PatternNode::kSet;
    node.set = set;
    return Add(std::move(node));
  }
  void Fail(const std::string& why) {
    // Methods unwind after a failure and may fail again: "([" misses its ']' first and then its
    // ')', and only the first is reported.
    if (ok_) error_ = why + " at offset " + std::to_string(pos_);
    ok_ = false;
  }
  bool AtEnd() const { return pos_ >= text_.size(); }
  char Peek() const { return text_[pos_]; }

  // The byte a pattern character stands for; patterns are written over the
  // codes 1 to 127.
  bool Literal(char ch, unsigned char* byte) {
    const auto code = static_cast<unsigned char>(ch);
    if (code == 0 || code > 127) {
      Fail("character outside the codes 1 to 127");
      return false;
    }
    *byte = code;
    return true;
  }

  // After a backslash: \n and \t name control characters, any other
  // character stands for itself.
  bool Escape(unsigned char* byte) {
    if (AtEnd()) {
      Fail("backslash at the end of the pattern");
      return false;
    }
    const char ch = text_[pos_++];
    if (ch == 'n') {
      *byte = '\n';
      return true;
    }
    if (ch == 't') {
      *byte = '\t';
      return true;
    }
    return Literal(ch, byte);
  }

  int Alternation() {
    int first = Concatenation();
    if (AtEnd() || Peek() != '|') return first;
    PatternNode alt;
    alt.kind = PatternNode::kAlternation;
    alt.children.push_back(first);
    while (ok_ && !AtEnd() && Peek() == '|') {
      ++pos_;
      alt.children.push_back(Concatenation());
    }
    return Add(std::move(alt));
  }

  int Concatenation() {
    PatternNode cat;
    cat.kind = PatternNode::kConcat;
    while (ok_ && !AtEnd() && Peek() != '|' && Peek() != ')') {
      cat.children.push_back(Repetition());
    }
    // An empty branch, as in "a|" or "()", is a kEmpty node, which matches without taking a byte.
    if (cat.children.empty()) return Add(PatternNode{});
    if (cat.children.size() == 1) return cat.children[0];
    return Add(std::move(cat));
  }

  int Repetition() {
    int item = Atom();
    // Operators stack outward: "a*+" becomes plus(star(a)), and in "ab*" the star takes b alone.
    while (ok_ && !AtEnd() && (Peek() == '*' || Peek() == '+')) {
      PatternNode rep;
      rep.kind = Peek() == '*' ? PatternNode::kStar : PatternNode::kPlus;
      rep.children.push_back(item);
      ++pos_;
      item = Add(std::move(rep));
    }
    return item;
  }

  int Atom() {
    const char ch = text_[pos_++];
    unsigned char byte = 0;
    ByteSet set;
    switch (ch) {
      case '(': {
        int inner = Alternation();
        if (AtEnd() || Peek() != ')') {
          Fail("missing ')'");
          return inner;
        }
        ++pos_;
        return inner;
      }
      case '[':
        return Class();
      case '.':
        set = AllButZero();
        set.reset('\n');
        return AddSet(set);
      case '*':
      case '+':
        // Steps back so that the message names the operator's own offset: 2 for "a|*".
        --pos_;
        Fail("repetition of nothing");
        // After a failure the index does not matter, since the tree is not given out.
        return 0;
      case '\\':
        if (!Escape(&byte)) return 0;
        break;
      default:
        if (!Literal(ch, &byte)) return 0;
        break;
    }
    set.set(byte);
    return AddSet(set);
  }

  // After '['. "a-z" lists a range; a '-' that cannot start one (standing
  // first, or last before the ']') is itself.
  int Class() {
    bool complement = false;
    if (!AtEnd() && Peek() == '^') {
      complement = true;
      ++pos_;
    }
    ByteSet set;
    while (ok_) {
      if (AtEnd()) {
        Fail("missing ']'");
        return 0;
      }
      // A ']' ends the class even right after the '[', so "[]" is refused as empty; as a member it
      // is written \].
      if (Peek() == ']') break;
      unsigned char low = 0;
      if (!ClassMember(&low)) return 0;
      unsigned char high = low;
      // In "[a-]" the '-' stands before the ']' and is read as a member on the next round; in
      // "[a-c-e]" the second one follows a finished range and is a member too.
      if (!AtEnd() && Peek() == '-' && pos_ + 1 < text_.size() &&
          text_[pos_ + 1] != ']') {
        ++pos_;
        if (!ClassMember(&high)) return 0;
        if (high < low) {
          Fail("reversed range");
          return 0;
        }
      }
      for (unsigned code = low; code <= high; ++code) set.set(code);
    }
    ++pos_;  // the ']'
    if (set.none()) {
      Fail("empty class");
      return 0;
    }
    // "[^a]" comes to 254 bytes, the newline among them.
    if (complement) set = AllButZero() & ~set;
    return AddSet(set);
  }

  bool ClassMember(unsigned char* byte) {
    const char ch = text_[pos_++];
    if (ch == '\\') return Escape(byte);
    return Literal(ch, byte);
  }

  std::string_view text_;
  Pattern* out_;
  size_t pos_ = 0;
  bool ok_ = true;
  std::string error_;
};

void DumpSet(const ByteSet& set, std::string* out) {
  auto name = [](unsigned code) -> std::string {
    if (code == '\n') return "\\n";
    if (code == '\t') return "\\t";
    if (code == ' ') return "' '";
    if (code < 32 || code > 126) {
      static const char kHex[] = "0123456789abcdef";
      return std::string("\\x") + kHex[code >> 4] + kHex[code & 15];
    }
    return std::string(1, static_cast<char>(code));
  };
  ByteSet shown = set;
  // A set listed in a pattern has at most 127 members, so of parsed sets only complements are
  // turned round: '.', with 254, prints as ^[\n].
  if (set.count() > 128) {
    out->push_back('^');
    shown = AllButZero() & ~set;
  }
  out->push_back('[');
  for (unsigned code = 0; code < 256; ++code) {
    if (!shown.test(code)) continue;
    unsigned end = code;
    while (end + 1 < 256 && shown.test(end + 1)) ++end;
    *out += name(code);
    if (end > code + 1) {
      *out += '-';
      *out += name(end);
    } else if (end == code + 1) {
      *out += name(end);
    }
    code = end;
  }
  out->push_back(']');
}

// Prefix notation, children in order: "ab*|c" prints as alt(cat([a] star([b])) [c]).
void DumpNode(const Pattern& pattern, int index, std::string* out) {
  const PatternNode& node = pattern.nodes[static_cast<size_t>(index)];
  switch (node.kind) {
    case PatternNode::kSet:
      DumpSet(node.set, out);
      return;
    case PatternNode::kEmpty:
      *out += "()";
      return;
    case PatternNode::kStar:
    case PatternNode::kPlus:
      *out += node.kind == PatternNode::kStar ? "star(" : "plus(";
      DumpNode(pattern, node.children[0], out);
      *out += ')';
      return;
    case PatternNode::kConcat:
    case PatternNode::kAlternation:
      *out += node.kind == PatternNode::kConcat ? "cat(" : "alt(";
      for (size_t i = 0; i < node.children.size(); ++i) {
        if (i > 0) *out += ' ';
        DumpNode(pattern, node.children[i], out);
      }
      *out += ')';
      return;
  }
}

// The set of end offsets reachable from the offsets in `starts` by matching
// node `index`; sets of offsets keep this polynomial.
std::vector<bool> Ends(const Pattern& pattern, int index, std::string_view text,
                       const std::vector<bool>& starts) {
  const PatternNode& node = pattern.nodes[static_cast<size_t>(index)];
  std::vector<bool> ends(starts.size(), false);
  switch (node.kind) {
    case PatternNode::kSet:
      // There is one more offset than text has bytes; the last has no byte to take.
      for (size_t p = 0; p + 1 < starts.size(); ++p) {
        if (starts[p] && node.set.test(static_cast<unsigned char>(text[p]))) {
          ends[p + 1] = true;
        }
      }
      return ends;
    case PatternNode::kEmpty:
      return starts;
    case PatternNode::kConcat: {
      ends = starts;
      // Each child starts where the one before it could end; once the set is empty it stays so.
      for (int child : node.children) ends = Ends(pattern, child, text, ends);
      return ends;
    }
    case PatternNode::kAlternation:
      for (int child : node.children) {
        std::vector<bool> one = Ends(pattern, child, text, starts);
        for (size_t p = 0; p < ends.size(); ++p) ends[p] = ends[p] || one[p];
      }
      return ends;
    case PatternNode::kStar:
    case PatternNode::kPlus: {
      // A star may take no round at all, so its starts are ends already; a plus must take one
      // first.
      std::vector<bool> frontier =
          node.kind == PatternNode::kStar
              ? starts
              : Ends(pattern, node.children[0], text, starts);
      ends = frontier;
      for (;;) {
        std::vector<bool> next = Ends(pattern, node.children[0], text, frontier);
        bool grew = false;
        for (size_t p = 0; p < ends.size(); ++p) {
          // Only offsets not reached before go into the next round. Each round adds at least one
          // or ends the loop, so repeating something empty, as in "()*", stops too. For "a*" on
          // "aab" the ends grow from 0 to 1 and 2.
          next[p] = next[p] && !ends[p];
          if (next[p]) {
            ends[p] = true;
            grew = true;
          }
        }
        if (!grew) return ends;
        frontier = next;
      }
    }
  }
  return ends;
}

}  // namespace

std::optional<Pattern> ParsePattern(std::string_view text, std::string* error) {
  Pattern pattern;
  if (!Parser(text, &pattern).Parse(error)) return std::nullopt;
  return pattern;
}

std::string DumpPattern(const Pattern& pattern) {
  std::string out;
  DumpNode(pattern, pattern.root, &out);
  return out;
}

std::vector<bool> MatchingPrefixes(const Pattern& pattern, std::string_view text) {
  // Matches begin at offset 0 only. For "a|ab" on "abc", elements 1 and 2 of the four come out
  // true.
  std::vector<bool> starts(text.size() + 1, false);
  starts[0] = true;
  return Ends(pattern, pattern.root, text, starts);
}

bool MatchesWhole(const Pattern& pattern, std::string_view text) {
  // For an empty text this is element 0, true if the pattern can match nothing.
  return MatchingPrefixes(pattern, text)[text.size()];
}

}  // namespace texsift
