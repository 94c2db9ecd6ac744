// The files texsift-spell reads itself: the personal word list.
#ifndef TEXSIFT_SPELL_FILES_H_
#define TEXSIFT_SPELL_FILES_H_

#include <cstdint>
#include <optional>
#include <string>

namespace texsift::spell {

// The most a personal word list may hold: 64 MiB.
inline constexpr std::uint64_t kMaxWordListBytes = std::uint64_t{64} << 20;

// The personal word list at `path`: none when it is not a regular file, is
// larger than kMaxWordListBytes, or does not open or read. Anything else (a
// directory, a FIFO, a device) is refused before it is opened, so that
// nothing is read from it.
std::optional<std::string> ReadWordList(const std::string& path);

}  // namespace texsift::spell

#endif  // TEXSIFT_SPELL_FILES_H_
