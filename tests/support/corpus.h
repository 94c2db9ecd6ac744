#pragma once

// The folder of real documents the tests try the filter on: the one
// TEXSIFT_CORPUS names, else ../shared/corpus beside the source tree.
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace texsift::testing {

struct Corpus {
  std::filesystem::path path;
  bool named = false;  // TEXSIFT_CORPUS named it
  bool found = false;  // it is a folder
};

inline Corpus FindCorpus(const std::filesystem::path& source_dir) {
  Corpus corpus;
  const char* given = std::getenv("TEXSIFT_CORPUS");
  corpus.named = given != nullptr && *given != '\0';
  corpus.path = corpus.named ? std::filesystem::path(given) : source_dir / ".." / "shared" / "corpus";
  std::error_code error;
  corpus.found = std::filesystem::is_directory(corpus.path, error);
  return corpus;
}

}  // namespace texsift::testing
