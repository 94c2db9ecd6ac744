// Rule patterns: the notation the rule tables are written in, parsed into a
// small syntax tree that the automaton builder compiles.
//
//   c        the character itself (codes 1 to 127)
//   \c       c itself; \n is a newline and \t a tab
//   [...]    one of the listed characters; a-z is a range, a leading - is
//            itself, and \\, \n, \t hold inside
//   [^...]   any byte from 1 to 255 that is not listed
//   .        any byte from 1 to 255 but the newline
//   x* x+    repetition, binding tightest
//   xy       concatenation
//   x|y      alternatives, binding loosest
//   (x)      grouping
//
// Bytes 128 to 255 never appear in a pattern; they belong to `.` and to every
// complemented class, so UTF-8 text is ordinary text. Byte 0 ends an input
// and belongs to no set at all: no pattern can match it.
#ifndef TEXSIFT_SCANNER_PATTERN_H_
#define TEXSIFT_SCANNER_PATTERN_H_

#include <bitset>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace texsift {

using ByteSet = std::bitset<256>;

struct PatternNode {
  enum Kind { kSet, kEmpty, kConcat, kAlternation, kStar, kPlus };
  Kind kind = kEmpty;
  ByteSet set;                // kSet: the bytes this node matches
  std::vector<int> children;  // indices into Pattern::nodes
};

struct Pattern {
  std::vector<PatternNode> nodes;
  int root = 0;
};

// Parses `text`; on a malformed pattern returns nothing and says why in
// `error` (with the offset of the fault).
std::optional<Pattern> ParsePattern(std::string_view text, std::string* error);

// The tree as one line of text, for tests: sets print as their members
// ('a-z' style ranges, ^ for complements of the 1..255 universe).
std::string DumpPattern(const Pattern& pattern);

// Does `pattern` match the whole of `text`? A plain backtracking matcher over
// the tree, slow and obviously right, used to check the automaton.
bool MatchesWhole(const Pattern& pattern, std::string_view text);

// The same for every prefix of `text` at once: element k says whether the
// first k bytes match. One pass of the matcher, for references that look for
// the longest match.
std::vector<bool> MatchingPrefixes(const Pattern& pattern, std::string_view text);

}  // namespace texsift

#endif  // TEXSIFT_SCANNER_PATTERN_H_
