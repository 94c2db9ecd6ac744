#include "driver/file_search.h"

#include <algorithm>

#include "driver/platform.h"

namespace texsift {

std::vector<std::string> CandidatePaths(std::string_view name,
                                        std::span<const char* const> paths) {
  std::vector<std::string> tried;
  const bool as_is = platform::NameStandsAlone(name);
  for (const char* entry : paths) {
    std::string candidate;
    if (as_is) {
      candidate = name;
    } else {
      candidate = entry;
      candidate += '/';
      candidate += name;
    }
    std::replace(candidate.begin(), candidate.end(), '\\', '/');
    const size_t dot = candidate.rfind('.');
    if (dot != std::string::npos && candidate.compare(dot, std::string::npos, ".tex") == 0) {
      tried.push_back(candidate);
    } else if (dot != std::string::npos && dot != 0 && candidate[dot - 1] != '.' &&
               candidate[dot - 1] != '/') {
      tried.push_back(candidate);
      tried.push_back(candidate + ".tex");
    } else {
      tried.push_back(candidate + ".tex");
      tried.push_back(candidate);
    }
    if (as_is) break;
  }
  return tried;
}

std::unique_ptr<InputStream> TexOpen(std::string_view name, std::span<const char* const> paths,
                                     const OpenPath& open) {
  for (const std::string& path : CandidatePaths(name, paths)) {
    if (auto stream = open(path)) return stream;
  }
  return nullptr;
}

}  // namespace texsift
