#include "driver/file_search.h"

#include <algorithm>

#include "driver/platform.h"

namespace texsift {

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
  for (const char* entry : paths) {
    if (as_is) {
      candidate.assign(name);
    } else {
      candidate.assign(entry);
      candidate += '/';
      candidate += name;
    }
    std::replace(candidate.begin(), candidate.end(), '\\', '/');
    const size_t size = candidate.size();
    const size_t dot = candidate.rfind('.');
    if (dot != std::string::npos && candidate.compare(dot, std::string::npos, kTex) == 0) {
      if (each(candidate)) return true;
    } else if (dot != std::string::npos && dot != 0 && candidate[dot - 1] != '.' &&
               candidate[dot - 1] != '/') {
      if (each(candidate)) return true;
      if (each(candidate.append(kTex))) return true;
    } else {
      if (each(candidate.append(kTex))) return true;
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
    tried.push_back(path);
    return false;
  });
  return tried;
}

std::unique_ptr<InputStream> TexOpen(std::string_view name, std::span<const char* const> paths,
                                     const OpenPath& open) {
  std::unique_ptr<InputStream> stream;
  ForEachCandidate(name, paths, [&](const std::string& path) {
    stream = open(path);
    return stream != nullptr;
  });
  return stream;
}

}  // namespace texsift
