/*
 * Builds the paths under which an input file may be found and offers them one by one to a
 * callback. ForEachCandidate does the work; CandidatePaths runs it to the end by answering false
 * each time, and TexOpen stops it at the first path that opens. Whether the plain or the ".tex"
 * form goes first is settled anew for each entry, from the last dot of the joined path.
 */
#include "driver/file_search.h"

#include <algorithm>
#include <cstring>

#include "driver/platform.h"

namespace texsift {

namespace {

// Backslashes become slashes, found by memchr: a long name has few or none.
void Slashes(std::string& path) {
  char* at = path.data();
  char* const end = path.data() + path.size();
  while (at < end) {
    at = static_cast<char*>(std::memchr(at, '\\', static_cast<size_t>(end - at)));
    if (at == nullptr) break;
    *at++ = '/';
  }
}

// The last dot of `name`, found by memchr going forward: faster on a long
// name than a loop going back.
size_t LastDot(std::string_view name) {
  size_t last = std::string_view::npos;
  const char* at = name.data();
  const char* const end = name.data() + name.size();
  while (at < end) {
    at = static_cast<const char*>(std::memchr(at, '.', static_cast<size_t>(end - at)));
    if (at == nullptr) break;
    last = static_cast<size_t>(at - name.data());
    ++at;
  }
  return last;
}

}  // namespace

bool ForEachCandidate(std::string_view name, std::span<const char* const> paths,
                      const std::function<bool(const std::string& path)>& each) {
  const bool as_is = platform::NameStandsAlone(name);
  constexpr std::string_view kTex = ".tex";
  // One buffer for every candidate, large enough for the longest.
  size_t longest = 0;
  for (const char* entry : paths) {
    longest = std::max(longest, std::char_traits<char>::length(entry));
  }
  std::string candidate;
  candidate.reserve((as_is ? 0 : longest + 1) + name.size() + kTex.size());
  // The name's last dot is looked for once, not in each candidate.
  const size_t name_dot = LastDot(name);
  // An empty list tries nothing, even for a name that stands alone.
  for (const char* entry : paths) {
    if (as_is) {
      candidate.assign(name);
    } else {
      candidate.assign(entry);
      candidate += '/';
      candidate += name;
    }
    // Slashes keeps the length, so prefix plus name_dot still finds the name's dot afterwards.
    const size_t prefix = candidate.size() - name.size();
    Slashes(candidate);
    const size_t size = candidate.size();
    // With no dot in the name, one in the entry counts: "/usr/tex.d" and "paper" give dot 8, so
    // the plain path goes before the ".tex" one. A prefix of 0 has no entry to search, and prefix
    // - 1 would wrap around.
    const size_t dot = name_dot != std::string_view::npos ? prefix + name_dot
                       : prefix == 0                      ? std::string::npos
                                                          : candidate.rfind('.', prefix - 1);
    if (dot != std::string::npos && candidate.compare(dot, std::string::npos, kTex) == 0) {
      if (each(candidate)) return true;
    } else if (dot != std::string::npos && dot != 0 && candidate[dot - 1] != '.' &&
               candidate[dot - 1] != '/') {
      if (each(candidate)) return true;
      if (each(candidate.append(kTex))) return true;
    } else {
      if (each(candidate.append(kTex))) return true;
      // Both forms share the buffer, so the suffix is cut off again before the plain path is
      // offered.
      candidate.resize(size);
      if (each(candidate)) return true;
    }
    if (as_is) break;
  }
  return false;
}

std::vector<std::string> CandidatePaths(std::string_view name,
                                        std::span<const char* const> paths) {
  std::vector<std::string> tried;
  ForEachCandidate(name, paths, [&tried](const std::string& path) {
    // The path is copied because the next candidate overwrites the buffer.
    tried.push_back(path);
    return false;
  });
  return tried;
}

std::unique_ptr<InputStream> TexOpen(std::string_view name, std::span<const char* const> paths,
                                     const OpenPath& open) {
  std::unique_ptr<InputStream> stream;
  ForEachCandidate(name, paths, [&](const std::string& path) {
    // Each failed open leaves stream null, so null is also the result when the last candidate
    // fails.
    stream = open(path);
    return stream != nullptr;
  });
  return stream;
}

}  // namespace texsift
