/*
 * Makes freshly named scratch directories under the temporary folder and moves whole files between
 * disk and memory as raw bytes. A TempDir owns its directory, so paths built from it hold good
 * just as long as the object lives. Failures to make, write or read throw, while failures to
 * remove are dropped.
 */
#include "tests/support/files.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <system_error>

namespace texsift::testing {

#ifdef _WIN32
std::string TempBase() { return std::filesystem::temp_directory_path().generic_string(); }
#else
std::string TempBase() {
  const char* dir = std::getenv("TMPDIR");
  return dir != nullptr && *dir != '\0' ? dir : "/tmp";
}
#endif

namespace {

#ifdef _WIN32

// A name no other directory has: tried until one is made.
std::string MakeTempDir() {
  std::random_device seed;
  std::mt19937_64 random(seed());
  const std::string base = TempBase();
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
    const std::string name = base + "/texsift-test-" + suffix;
    std::error_code error;
    // False without an error means the name is taken already; that and a real error both lead to
    // another name.
    if (std::filesystem::create_directory(name, error)) return name;
  }
  throw std::runtime_error("cannot make a temporary directory in " + base);
}
#else
std::string MakeTempDir() {
  std::string name = TempBase() + "/texsift-test-XXXXXX";
  // Fills in the X's in place, so `name` then holds the real path.
  if (mkdtemp(name.data()) == nullptr) {
    throw std::runtime_error("cannot make a temporary directory in " + TempBase());
  }
  return name;
}
#endif

}  // namespace

TempDir::TempDir() : path_(MakeTempDir()) {}

TempDir::~TempDir() {
  // With an error code a failed removal does not throw, which in a destructor would end the
  // program.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::operator/(std::string_view relative) const {
  return path_ + "/" + std::string(relative);
}

void WriteFile(const std::string& path, std::string_view bytes) {
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent);
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so the test after it sees a late failure such as a full disk.
  file.close();
  if (!file) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace texsift::testing
