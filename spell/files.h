// The files texsift-spell reads itself: the personal word list, and every
// file the filter reads, read here once and handed to it from memory, so
// that the look at what the filter dropped between two letters is a look at
// the very bytes it filtered.
#ifndef TEXSIFT_SPELL_FILES_H_
#define TEXSIFT_SPELL_FILES_H_

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "texsift/positions.h"

namespace texsift::spell {

// The most a personal word list may hold: 64 MiB.
inline constexpr std::uint64_t kMaxWordListBytes = std::uint64_t{64} << 20;

// The personal word list at `path`: none when it is not a regular file, is
// larger than kMaxWordListBytes, or does not open or read. Anything else (a
// directory, a FIFO, a device) is refused before it is opened, so that
// nothing is read from it.
std::optional<std::string> ReadWordList(const std::string& path);

// A file that opened but failed a read.
struct ReadFailed {
  std::string path;
};

// The inputs of one run, each read once: the files the filter opens (as its
// view resolver) and standard input.
class Sources {
 public:
  // The bytes of the file at `path`, read from the disk the first time it
  // is asked for and then served again from memory, so that a file included
  // twice is one version both times and a FIFO is read once. None when it
  // does not open, as the filter's own reading would pass it over: no such
  // file, one that does not open for reading, a directory. Throws
  // ReadFailed when a read fails.
  std::optional<std::string_view> Open(const std::string& path);
  // Bytes read elsewhere, under `name`.
  void Keep(std::string name, std::string bytes);
  // The bytes of the input named `name`, as the origins name it; none when
  // it was not read.
  const std::string* Get(std::string_view name) const;
  // How many times Open has given bytes.
  std::uint64_t served() const { return served_; }

 private:
  std::map<std::string, std::string, std::less<>> bytes_;
  std::uint64_t served_ = 0;
};

// Whether the filter dropped a command between two letters of the text,
// `distance` bytes apart in it, whose origins are `from` and `to`: a
// control word of two letters or more between their origins, or a group
// closed and the next opened (`}{`), as in `word\footnote{Text` and
// `\indexsee{type}{type`, or a change of input; then the two are words of
// their own. An accent or a letter of a word (`na\"ive`, `Stra\ss e`,
// `hy\-phen`) leaves them one word, and so does a comment that joins two
// lines.
bool DroppedCommandBetween(const std::optional<texsift::ByteOrigin>& from,
                           const std::optional<texsift::ByteOrigin>& to, std::uint64_t distance,
                           const Sources& sources);

}  // namespace texsift::spell

#endif  // TEXSIFT_SPELL_FILES_H_
