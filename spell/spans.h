// The stretches of a source that texsift-spell does not check although the
// filter keeps their text: code set in typewriter type (`{\tt ...}`,
// `{\ttfamily ...}`, `\lstinline|...|`, `\url|...|`, `\path|...|`), and the
// arguments after `\begin{name}` declared dropped for that environment
// (`\begin{tabular}{|r|r|}`). They are found in the source's bytes; a word
// whose first letter comes from inside one is passed over.
#ifndef TEXSIFT_SPELL_SPANS_H_
#define TEXSIFT_SPELL_SPANS_H_

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace texsift::spell {

// The arguments of environments, by name: a letter for each argument after
// `\begin{name}`, in order, as in a declared command: 'p' a braced argument
// dropped, 'P' one kept, 'o' an optional [...] argument dropped when present,
// 'O' one kept when present.
using EnvironmentArguments = std::map<std::string, std::string, std::less<>>;

// Reads entries "name:letters" separated by ',' into `into` (blanks and tabs
// around an entry, and empty entries, are passed over; a name given twice:
// the last entry holds). A name is ASCII letters, with a '*' at its end or
// not. The first malformed entry is given back, and nothing of the list is
// taken; none when all are good.
std::optional<std::string> ReadEnvironmentArguments(std::string_view list,
                                                    EnvironmentArguments& into);

struct Span {
  std::uint64_t begin;  // its first byte
  std::uint64_t end;    // past its last
};

// The unchecked stretches of `source`, in order, none overlapping another.
// A declaration `\tt` or `\ttfamily` runs to the end of the group or
// environment it is in (of the source, outside all). `\lstinline` (after
// its optional [...] argument), `\url`, `\path` and `\verb` take the
// character right after them as their delimiter (a mark: not a letter, a
// blank, '(' or '['; closed on its line), or (but for `\verb`) a braced
// argument. Comments are passed over, and
// so are the bodies of verbatim environments (verbatim, Verbatim,
// lstlisting, minted, comment) and `\verb`'s argument, whose braces are not
// groups.
std::vector<Span> UncheckedSpans(std::string_view source, const EnvironmentArguments& arguments);

// Whether `offset` lies in one of `spans` (as UncheckedSpans gives them).
bool InSpans(const std::vector<Span>& spans, std::uint64_t offset);

}  // namespace texsift::spell

#endif  // TEXSIFT_SPELL_SPANS_H_
