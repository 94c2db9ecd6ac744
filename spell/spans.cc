#include "spell/spans.h"

#include <algorithm>
#include <cstddef>

namespace texsift::spell {
namespace {

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view Trimmed(std::string_view entry) {
  while (!entry.empty() && IsBlank(entry.front())) entry.remove_prefix(1);
  while (!entry.empty() && IsBlank(entry.back())) entry.remove_suffix(1);
  return entry;
}

// The environments whose bodies are read as they stand, to their \end.
bool IsVerbatim(std::string_view name) {
  return name == "verbatim" || name == "verbatim*" || name == "Verbatim" ||
         name == "lstlisting" || name == "minted" || name == "comment";
}

// Past the group that opens at `at` (a '{'), its braces nested and `\{`,
// `\}` passed over; npos when it does not close.
std::size_t PastGroup(std::string_view source, std::size_t at) {
  int depth = 0;
  for (; at < source.size(); ++at) {
    const char c = source[at];
    if (c == '\\') {
      ++at;
    } else if (c == '{') {
      ++depth;
    } else if (c == '}' && --depth == 0) {
      return at + 1;
    }
  }
  return std::string_view::npos;
}

// Past the optional argument that opens at `at` (a '['): its ']' outside
// braces; npos when it does not close.
std::size_t PastOptional(std::string_view source, std::size_t at) {
  int depth = 0;
  for (++at; at < source.size(); ++at) {
    const char c = source[at];
    if (c == '\\') {
      ++at;
    } else if (c == '{') {
      ++depth;
    } else if (c == '}') {
      --depth;
    } else if (c == ']' && depth <= 0) {
      return at + 1;
    }
  }
  return std::string_view::npos;
}

// The name in braces at `at` (blanks before it passed over), and where it
// ends; none when there is none on the line.
std::optional<std::string_view> BracedName(std::string_view source, std::size_t& at) {
  std::size_t from = at;
  while (from < source.size() && IsBlank(source[from])) ++from;
  if (from >= source.size() || source[from] != '{') return std::nullopt;
  const std::size_t close = source.find_first_of("}\n", from + 1);
  if (close == std::string_view::npos || source[close] != '}') return std::nullopt;
  at = close + 1;
  return source.substr(from + 1, close - from - 1);
}

struct Group {
  bool environment;
  std::string_view name;  // of an environment
};

}  // namespace

std::optional<std::string> ReadEnvironmentArguments(std::string_view list,
                                                    EnvironmentArguments& into) {
  EnvironmentArguments read = into;
  while (true) {
    const std::size_t comma = list.find(',');
    const std::string_view entry = Trimmed(list.substr(0, comma));
    if (!entry.empty()) {
      const std::size_t colon = entry.find(':');
      if (colon == std::string_view::npos) return std::string(entry);
      std::string_view name = entry.substr(0, colon);
      const std::string_view letters = entry.substr(colon + 1);
      if (name.ends_with('*')) name.remove_suffix(1);
      if (name.empty() || !std::all_of(name.begin(), name.end(), IsLetter) || letters.empty() ||
          letters.find_first_not_of("pPoO") != std::string_view::npos) {
        return std::string(entry);
      }
      read[std::string(entry.substr(0, colon))] = std::string(letters);
    }
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  into = std::move(read);
  return std::nullopt;
}

std::vector<Span> UncheckedSpans(std::string_view source, const EnvironmentArguments& arguments) {
  constexpr std::size_t npos = std::string_view::npos;
  std::vector<Span> spans;
  std::vector<Group> groups;
  // The typewriter declaration in force: where it began, and the number of
  // groups open outside the one it was made in (kNone when none is).
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::size_t tt_groups = kNone;
  std::size_t tt_begin = 0;
  const auto closed = [&](std::size_t open_after, std::size_t end) {
    // The groups past the first `open_after` have closed at `end`.
    if (tt_groups != kNone && tt_groups > open_after) {
      spans.push_back({tt_begin, end});
      tt_groups = kNone;
    }
    groups.resize(open_after);
  };

  std::size_t at = 0;
  while (at < source.size()) {
    const char c = source[at];
    if (c == '%') {
      const std::size_t end = source.find('\n', at);
      at = end == npos ? source.size() : end + 1;
      continue;
    }
    if (c == '{') {
      groups.push_back({false, {}});
      ++at;
      continue;
    }
    if (c == '}') {
      for (std::size_t k = groups.size(); k > 0; --k) {
        if (!groups[k - 1].environment) {
          closed(k - 1, at + 1);
          break;
        }
      }
      ++at;
      continue;
    }
    if (c != '\\' || at + 1 >= source.size()) {
      ++at;
      continue;
    }
    // A control sequence: a control word, or a control symbol.
    const std::size_t start = at;
    std::size_t end = at + 1;
    while (end < source.size() && IsLetter(source[end])) ++end;
    if (end == at + 1) {
      at += 2;
      continue;
    }
    const std::string_view name = source.substr(at + 1, end - at - 1);
    at = end;
    if (name == "tt" || name == "ttfamily") {
      if (tt_groups == kNone) tt_groups = groups.size(), tt_begin = start;
    } else if (name == "begin") {
      const std::optional<std::string_view> environment = BracedName(source, at);
      if (!environment) continue;
      if (IsVerbatim(*environment)) {
        const std::string close = "\\end{" + std::string(*environment) + "}";
        const std::size_t found = source.find(close, at);
        at = found == npos ? source.size() : found + close.size();
        continue;
      }
      groups.push_back({true, *environment});
      const auto declared = arguments.find(*environment);
      if (declared == arguments.end()) continue;
      // Its arguments: the dropped ones are spans; reading goes on after
      // the dropped ones that come before any kept one.
      std::size_t next = at;
      bool kept = false;
      for (const char letter : declared->second) {
        std::size_t from = next;
        while (from < source.size() && IsSpace(source[from])) ++from;
        if (from >= source.size()) break;
        const bool optional = letter == 'o' || letter == 'O';
        if (source[from] != (optional ? '[' : '{')) {
          if (optional) continue;
          break;
        }
        const std::size_t past = optional ? PastOptional(source, from) : PastGroup(source, from);
        if (past == npos) break;
        if (letter == 'p' || letter == 'o') {
          spans.push_back({from, past});
          if (!kept) at = past;
        } else {
          kept = true;
        }
        next = past;
      }
    } else if (name == "end") {
      const std::optional<std::string_view> environment = BracedName(source, at);
      if (!environment) continue;
      for (std::size_t k = groups.size(); k > 0; --k) {
        if (groups[k - 1].environment && groups[k - 1].name == *environment) {
          closed(k - 1, at);
          break;
        }
      }
    } else if (name == "lstinline" || name == "url" || name == "path" || name == "verb") {
      std::size_t from = at;
      if (name == "lstinline" && from < source.size() && source[from] == '[') {
        from = PastOptional(source, from);
        if (from == npos) continue;
      }
      if (name == "verb" && from < source.size() && source[from] == '*') ++from;
      // The delimiter right after the name: a mark, not a letter, a blank,
      // a bracket or a parenthesis (TikZ's \path takes those).
      if (from >= source.size()) continue;
      const char mark = source[from];
      if (IsSpace(mark) || mark == '(' || mark == '[' || mark == '%' || mark == '\\' ||
          static_cast<unsigned char>(mark) >= 0x80) {
        continue;
      }
      std::size_t past;
      if (source[from] == '{' && name != "verb") {
        past = PastGroup(source, from);
      } else {
        const std::size_t close = source.find_first_of(std::string{source[from], '\n'}, from + 1);
        past = close == npos || source[close] == '\n' ? npos : close + 1;
      }
      if (past == npos) continue;
      spans.push_back({start, past});
      at = past;
    }
  }
  if (tt_groups != kNone) spans.push_back({tt_begin, source.size()});

  std::sort(spans.begin(), spans.end(),
            [](const Span& a, const Span& b) { return a.begin < b.begin; });
  std::vector<Span> merged;
  for (const Span& span : spans) {
    if (!merged.empty() && span.begin <= merged.back().end) {
      merged.back().end = std::max(merged.back().end, span.end);
    } else {
      merged.push_back(span);
    }
  }
  return merged;
}

bool InSpans(const std::vector<Span>& spans, std::uint64_t offset) {
  const auto after = std::upper_bound(spans.begin(), spans.end(), offset,
                                      [](std::uint64_t at, const Span& span) { return at < span.begin; });
  return after != spans.begin() && offset < std::prev(after)->end;
}

}  // namespace texsift::spell
