// What the driver needs of the operating system, in one place: opening and
// reading files and standard input, writing standard output and the error
// stream, the terminal test, the environment, and how names are divided.
// Each system has a file of its own (platform_posix.cc, platform_windows.cc);
// nothing else in the program calls the system, and the scanner sees none of
// it.
//
// Names are UTF-8 throughout. On Windows they are opened through the
// wide-character calls, the environment is read in wide characters, and
// standard input and output are read and written as raw bytes: no carriage
// return is added or removed.
#ifndef TEXSIFT_DRIVER_PLATFORM_H_
#define TEXSIFT_DRIVER_PLATFORM_H_

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scanner/input_stream.h"

namespace texsift {
namespace platform {

// What makes two open files the same file: on POSIX the device and the
// inode, on Windows the volume's serial number and the file's index.
struct FileIdentity {
  uint64_t volume = 0;
  uint64_t file = 0;
  bool operator==(const FileIdentity&) const = default;
};

}  // namespace platform

// Files and standard input, read in large blocks and closed with the input.
class FileInput {
 public:
  // Opens `path` for reading, as the input `name`; nothing when it cannot be
  // opened, is a directory, or is the file `excluded` names. A path that is
  // not there is passed over before the name is copied for it.
  static std::unique_ptr<InputStream> Open(const std::string& path, std::string_view name,
                                           ScanHost* host,
                                           const platform::FileIdentity* excluded = nullptr);
  // Standard input, named "standard input"; it is closed at its end too.
  static std::unique_ptr<InputStream> StandardInput(ScanHost* host);
};

namespace platform {

// What separates search-path entries: ';' and ':' on POSIX, ';' alone on
// Windows, where a ':' follows a drive letter (`c:\texmf\tex` is one entry).
extern const char kSearchPathSeparators[];

// What ends the directory part of an invocation path: '/' on POSIX; '/', '\'
// and the ':' of a drive letter on Windows.
extern const char kDirectoryEnds[];

// Is `name` tried as it stands, once, rather than joined to each search-path
// entry? On POSIX when it begins with '/' or '\' or holds a ':'; on Windows
// when it begins with '/', '\' or a drive letter (`c:`).
bool NameStandsAlone(std::string_view name);

// The value of an environment variable; none when it is not defined (an
// empty value is defined).
std::optional<std::string> Environment(const char* name);

// What standard output is, a file of any kind; none where that cannot be
// told (it is closed; on Windows, a pipe or a console).
std::optional<FileIdentity> StandardOutputIdentity();

// Is standard input a regular file, the one `file` names?
bool StandardInputIsFile(const FileIdentity& file);

// Is standard input an interactive terminal (on Windows: a console)?
bool StandardInputIsTerminal();

// Writes the whole block to standard output; false when that failed.
bool WriteStandardOutput(std::string_view block);

// Writes the pieces to the error stream as one line, in one write where it
// fits, allocating nothing: the error path also reports exhausted memory.
// A failure is not reported: there is nowhere left to report it.
void WriteErrorLine(std::initializer_list<std::string_view> pieces);

#ifdef _WIN32
// The program's arguments, given in wide characters, as UTF-8.
std::vector<std::string> Arguments(int argc, wchar_t** argv);
#endif

}  // namespace platform
}  // namespace texsift

#endif  // TEXSIFT_DRIVER_PLATFORM_H_
