// The system interface on Windows: handles, CreateFileW, ReadFile and
// WriteFile. Names are UTF-8 in the program and wide characters at the
// system; standard input and output are handles read and written as they
// are, so that no carriage return is added or removed.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cwchar>

#include "driver/platform.h"
#include "scanner/host.h"

namespace texsift {
namespace {

// The wide form of a UTF-8 text; none when it is not UTF-8.
std::optional<std::wstring> Wide(std::string_view text) {
  if (text.empty()) return std::wstring();
  if (text.size() > static_cast<size_t>(INT32_MAX)) return std::nullopt;
  const int size = static_cast<int>(text.size());
  const int needed =
      ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (needed <= 0) return std::nullopt;
  std::wstring wide(static_cast<size_t>(needed), L'\0');
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), needed);
  return wide;
}

// The UTF-8 form of a wide text; a lone surrogate becomes U+FFFD.
std::string Utf8(std::wstring_view wide) {
  if (wide.empty()) return std::string();
  const int size = static_cast<int>(std::min<size_t>(wide.size(), INT32_MAX));
  const int needed =
      ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<size_t>(std::max(needed, 0)), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, text.data(), needed, nullptr, nullptr);
  return text;
}

// A handle, read in large blocks and closed with the input.
class HandleInput final : public InputStream {
 public:
  HandleInput(HANDLE handle, std::string name, ScanHost* host)
      : InputStream(std::move(name), host),
        handle_(handle),
        buffer_(new unsigned char[kInputBlock]) {}
  ~HandleInput() override { ::CloseHandle(handle_); }

 private:
  bool Fill() override {
    DWORD got = 0;
    if (!::ReadFile(handle_, buffer_.get(), kBlock, &got, nullptr)) {
      // A pipe whose writer has closed its end has ended, as a file does.
      const DWORD error = ::GetLastError();
      if (error != ERROR_BROKEN_PIPE && error != ERROR_HANDLE_EOF) {
        throw RunAborted{Status::kReadError, name()};
      }
      got = 0;
    }
    pos_ = buffer_.get();
    end_ = pos_ + got;
    return got > 0;
  }

  static constexpr DWORD kBlock = kInputBlock;
  HANDLE handle_;
  std::unique_ptr<unsigned char[]> buffer_;
};

bool WriteAll(HANDLE handle, const char* data, size_t size) {
  while (size > 0) {
    const DWORD piece = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
    DWORD put = 0;
    if (!::WriteFile(handle, data, piece, &put, nullptr) || put == 0) return false;
    data += put;
    size -= put;
  }
  return true;
}

platform::FileIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& info) {
  return {info.dwVolumeSerialNumber,
          (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

// What a handle of the disk is; none for a pipe, a console or a device.
std::optional<BY_HANDLE_FILE_INFORMATION> DiskFileInformation(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info;
  if (::GetFileType(handle) != FILE_TYPE_DISK || !::GetFileInformationByHandle(handle, &info)) {
    return std::nullopt;
  }
  return info;
}

}  // namespace

std::unique_ptr<InputStream> FileInput::Open(const std::string& path, std::string_view name,
                                             ScanHost* host,
                                             const platform::FileIdentity* excluded) {
  const std::optional<std::wstring> wide = Wide(path);
  if (!wide || wide->empty()) return nullptr;
  // Others may go on reading, writing or renaming the file meanwhile, as
  // on POSIX. A directory does not open without backup semantics.
  const HANDLE handle = ::CreateFileW(wide->c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  // Only a file of the disk is read: a device (aux, con, COM1, whatever the
  // directory or extension around the name) or a pipe would be read
  // without end, and a directory reads nothing.
  const std::optional<BY_HANDLE_FILE_INFORMATION> info = DiskFileInformation(handle);
  if (!info || (info->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
      (excluded != nullptr && IdentityOf(*info) == *excluded)) {
    ::CloseHandle(handle);
    return nullptr;
  }
  return std::make_unique<HandleInput>(handle, std::string(name), host);
}

std::unique_ptr<InputStream> FileInput::StandardInput(ScanHost* host) {
  return std::make_unique<HandleInput>(::GetStdHandle(STD_INPUT_HANDLE), "standard input", host);
}

namespace platform {

const char kSearchPathSeparators[] = ";";
const char kDirectoryEnds[] = "/\\:";

bool NameStandsAlone(std::string_view name) {
  const bool drive = name.size() >= 2 && name[1] == ':' &&
                     ((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z'));
  return drive || name.starts_with('/') || name.starts_with('\\');
}

std::optional<std::string> Environment(const char* name) {
  const std::optional<std::wstring> wide = Wide(name);
  const wchar_t* value = wide ? ::_wgetenv(wide->c_str()) : nullptr;
  if (value == nullptr) return std::nullopt;
  return Utf8(value);
}

std::optional<FileIdentity> StandardOutputIdentity() {
  const std::optional<BY_HANDLE_FILE_INFORMATION> info =
      DiskFileInformation(::GetStdHandle(STD_OUTPUT_HANDLE));
  if (!info) return std::nullopt;
  return IdentityOf(*info);
}

bool StandardInputIsFile(const FileIdentity& file) {
  const std::optional<BY_HANDLE_FILE_INFORMATION> info =
      DiskFileInformation(::GetStdHandle(STD_INPUT_HANDLE));
  return info && (info->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
         IdentityOf(*info) == file;
}

// A console, not any character device: the null device is one too, and
// `texsift < NUL` filters empty input.
bool StandardInputIsTerminal() {
  const HANDLE handle = ::GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  return ::GetFileType(handle) == FILE_TYPE_CHAR && ::GetConsoleMode(handle, &mode) != 0;
}

bool WriteStandardOutput(std::string_view block) {
  return WriteAll(::GetStdHandle(STD_OUTPUT_HANDLE), block.data(), block.size());
}

// Windows has no gather write for such handles: the pieces are put together
// in a buffer on the stack, and a line longer than that goes in several
// writes.
void WriteErrorLine(std::initializer_list<std::string_view> pieces) {
  const HANDLE handle = ::GetStdHandle(STD_ERROR_HANDLE);
  char line[4096];
  size_t used = 0;
  for (std::string_view piece : pieces) {
    while (!piece.empty()) {
      if (used == sizeof line) {
        if (!WriteAll(handle, line, used)) return;
        used = 0;
      }
      const size_t room = std::min(piece.size(), sizeof line - used);
      std::copy_n(piece.data(), room, line + used);
      used += room;
      piece.remove_prefix(room);
    }
  }
  WriteAll(handle, line, used);
}

std::vector<std::string> Arguments(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.push_back(Utf8(argv[i]));
  return args;
}

}  // namespace platform
}  // namespace texsift
