// Finding an input file along the search path.
#ifndef TEXSIFT_DRIVER_FILE_SEARCH_H_
#define TEXSIFT_DRIVER_FILE_SEARCH_H_

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "scanner/input_stream.h"

namespace texsift {

// The paths tried for `name`, in order, with the search-path entries
// `paths`. A name that stands alone (on POSIX: it begins with '/' or '\', or
// holds a ':'; on Windows: it begins with '/', '\' or a drive letter) is tried
// once as it stands; any other is joined to each entry as "entry/name". Every
// '\' becomes '/'. The last '.' of the candidate decides the order: ending in
// ".tex", the candidate alone; carrying an extension of its own, the
// candidate and then the candidate with ".tex"; otherwise (no '.', or a '.'
// that starts the candidate or follows '.' or '/') ".tex" first.
//
// Each path is given to `each` in turn, until it returns true (then so does
// this); the paths are built one at a time in one buffer, so a long name is
// held once more however many paths are tried.
bool ForEachCandidate(std::string_view name, std::span<const char* const> paths,
                      const std::function<bool(const std::string& path)>& each);
// All of them at once.
std::vector<std::string> CandidatePaths(std::string_view name,
                                        std::span<const char* const> paths);

// Opens one candidate path, or gives nothing: the disk, or a caller's files.
using OpenPath = std::function<std::unique_ptr<InputStream>(const std::string& path)>;

// The first candidate that opens; nothing when none does.
std::unique_ptr<InputStream> TexOpen(std::string_view name, std::span<const char* const> paths,
                                     const OpenPath& open);

}  // namespace texsift

#endif  // TEXSIFT_DRIVER_FILE_SEARCH_H_
