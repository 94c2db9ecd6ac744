// The system interface on POSIX: file descriptors, open/read/fstat, write and
// writev.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "driver/platform.h"
#include "scanner/host.h"

namespace texsift {
namespace {

// A file descriptor, read in large blocks and closed with the input.
class DescriptorInput final : public InputStream {
 public:
  // Takes over the descriptor: the destructor closes it, so nobody else may close it or use it
  // afterwards.
  DescriptorInput(int fd, std::string name, ScanHost* host)
      : InputStream(std::move(name), host), fd_(fd), buffer_(new unsigned char[kBlock]) {}
  ~DescriptorInput() override { ::close(fd_); }

 private:
  bool Fill() override {
    ssize_t got;
    do {
      got = ::read(fd_, buffer_.get(), kBlock);
    } while (got < 0 && errno == EINTR);
    // A failed read throws, so that it cannot pass for the end of the input, which is a read of 0
    // bytes and returns false with an empty range.
    if (got < 0) throw RunAborted{Status::kReadError, name()};
    pos_ = buffer_.get();
    end_ = pos_ + got;
    return got > 0;
  }

  static constexpr size_t kBlock = 1 << 16;
  int fd_;
  std::unique_ptr<unsigned char[]> buffer_;
};

platform::FileIdentity IdentityOf(const struct stat& info) {
  return {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

}  // namespace

std::unique_ptr<InputStream> FileInput::Open(const std::string& path, std::string_view name,
                                             ScanHost* host,
                                             const platform::FileIdentity* excluded) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return nullptr;
  // Compares device and inode, not paths, so the excluded file is also recognised through a link
  // or another spelling of its path.
  if (excluded != nullptr && IdentityOf(info) == *excluded) return nullptr;
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return nullptr;
  // A directory opens for reading on POSIX and then fails every read: it is
  // no input, and the search goes on.
  if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<DescriptorInput>(fd, std::string(name), host);
}

std::unique_ptr<InputStream> FileInput::StandardInput(ScanHost* host) {
  // The input closes descriptor 0 when it is destroyed, so the questions about standard input
  // below have to be asked before that.
  return std::make_unique<DescriptorInput>(STDIN_FILENO, "standard input", host);
}

namespace platform {

const char kSearchPathSeparators[] = ";:";
const char kDirectoryEnds[] = "/";

bool NameStandsAlone(std::string_view name) {
  return name.starts_with('/') || name.starts_with('\\') ||
         name.find(':') != std::string_view::npos;
}

std::optional<std::string> Environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::optional<FileIdentity> StandardOutputIdentity() {
  struct stat info;
  if (::fstat(STDOUT_FILENO, &info) != 0) return std::nullopt;
  return IdentityOf(info);
}

bool StandardInputIsFile(const FileIdentity& file) {
  struct stat info;
  // Without the regular-file test, a terminal serving as both input and output would count as the
  // same file.
  return ::fstat(STDIN_FILENO, &info) == 0 && S_ISREG(info.st_mode) && IdentityOf(info) == file;
}

bool StandardInputIsTerminal() { return ::isatty(STDIN_FILENO) != 0; }

// A write may take only part of the block, so the loop goes on with the rest. A result of 0 counts
// as failure, as retrying could spin forever. An empty block succeeds without a write.
bool WriteStandardOutput(std::string_view block) {
  while (!block.empty()) {
    const ssize_t put = ::write(STDOUT_FILENO, block.data(), block.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    block.remove_prefix(static_cast<size_t>(put));
  }
  return true;
}

// The array is on the stack and points into the caller's text, so nothing is copied. Pieces after
// the eighth are dropped.
void WriteErrorLine(std::initializer_list<std::string_view> parts) {
  iovec pieces[8];
  int count = 0;
  for (std::string_view part : parts) {
    if (count == 8) break;
    pieces[count].iov_base = const_cast<char*>(part.data());
    pieces[count].iov_len = part.size();
    ++count;
  }
  int first = 0;
  while (first < count) {
    ssize_t put = ::writev(STDERR_FILENO, pieces + first, count - first);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    // Skips the pieces written in full, then trims the one cut short. With lengths 7, 9 and 5 and
    // 10 bytes written, the first is passed, leaving 3, and the second resumes at offset 3 with 6
    // bytes to go. Empty pieces are passed too, since 0 >= 0.
    while (first < count && static_cast<size_t>(put) >= pieces[first].iov_len) {
      put -= static_cast<ssize_t>(pieces[first].iov_len);
      ++first;
    }
    if (first < count) {
      pieces[first].iov_base = static_cast<char*>(pieces[first].iov_base) + put;
      pieces[first].iov_len -= static_cast<size_t>(put);
    }
  }
}

}  // namespace platform
}  // namespace texsift
