// Files for the tests: a temporary directory of their own, and whole files
// written and read.
#pragma once

#include <string>
#include <string_view>

namespace texsift::testing {

// Where temporary files go: $TMPDIR, else /tmp; on Windows the system's
// folder for them, with '/' between directories.
std::string TempBase();

// A fresh directory under $TMPDIR (or /tmp; on Windows the system's folder
// for temporary files), removed with all it holds when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + relative
  std::string operator/(std::string_view relative) const;

 private:
  std::string path_;
};

// Writes the bytes to the file, making its parent directories as needed.
void WriteFile(const std::string& path, std::string_view bytes);
std::string ReadFile(const std::string& path);

}  // namespace texsift::testing
