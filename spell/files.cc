// texsift-spell is built on POSIX systems only (not by the cross build for
// Windows), so its files are read through the POSIX calls.
#include "spell/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace texsift::spell {
namespace {

bool RegularOfAtMost(const struct stat& info, std::uint64_t most) {
  return S_ISREG(info.st_mode) && info.st_size >= 0 &&
         static_cast<std::uint64_t>(info.st_size) <= most;
}

// Closes the descriptor with the scope.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

int OpenForReading(const std::string& path, int flags) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | flags);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Appends what `fd` holds to `bytes`, to its end or until more than `most`
// bytes have come; false when a read fails.
bool ReadAll(int fd, std::string& bytes, std::uint64_t most) {
  char block[65536];
  while (bytes.size() <= most) {
    const ssize_t got = ::read(fd, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    bytes.append(block, static_cast<std::size_t>(got));
  }
  return true;
}

}  // namespace

std::optional<std::string> ReadWordList(const std::string& path) {
  // Looked at before it is opened: opening a FIFO waits for a writer, and a
  // device may never end.
  struct stat info;
  if (::stat(path.c_str(), &info) != 0 || !RegularOfAtMost(info, kMaxWordListBytes)) {
    return std::nullopt;
  }
  // Opened without waiting, in case it was replaced by a FIFO since, and
  // looked at again: it is the file opened that is read.
  const Descriptor fd(OpenForReading(path, O_NONBLOCK));
  if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0 ||
      !RegularOfAtMost(info, kMaxWordListBytes)) {
    return std::nullopt;
  }
  std::string bytes;
  // One that grew past the bound since it was looked at is refused too.
  if (!ReadAll(fd.get(), bytes, kMaxWordListBytes) || bytes.size() > kMaxWordListBytes) {
    return std::nullopt;
  }
  return bytes;
}

std::optional<std::string_view> Sources::Open(const std::string& path) {
  auto found = bytes_.find(path);
  if (found == bytes_.end()) {
    // As the filter opens a file of the disk: a FIFO waits for its writer.
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    const Descriptor fd(OpenForReading(path, 0));
    // A directory opens for reading and then fails every read: it is no
    // input, and the search goes on.
    if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0 || S_ISDIR(info.st_mode)) {
      return std::nullopt;
    }
    std::string bytes;
    if (S_ISREG(info.st_mode) && info.st_size > 0 &&
        static_cast<std::uint64_t>(info.st_size) < bytes.max_size()) {
      bytes.reserve(static_cast<std::size_t>(info.st_size));
    }
    if (!ReadAll(fd.get(), bytes, static_cast<std::uint64_t>(-1))) throw ReadFailed{path};
    found = bytes_.emplace(path, std::move(bytes)).first;
  }
  ++served_;
  return std::string_view(found->second);
}

void Sources::Keep(std::string name, std::string bytes) { bytes_[std::move(name)] = std::move(bytes); }

const std::string* Sources::Get(std::string_view name) const {
  const auto found = bytes_.find(name);
  return found == bytes_.end() ? nullptr : &found->second;
}

bool DroppedCommandBetween(const std::optional<texsift::ByteOrigin>& from,
                           const std::optional<texsift::ByteOrigin>& to, std::uint64_t distance,
                           const Sources& sources) {
  if (!from || !to) return false;
  if (from->input != to->input) return true;
  if (to->offset <= from->offset + distance) return false;
  const std::string* source = sources.Get(from->input);
  if (source == nullptr || to->offset > source->size()) return false;
  const std::string_view gap =
      std::string_view(*source).substr(from->offset + 1, to->offset - from->offset - 1);
  if (gap.find("}{") != std::string_view::npos) return true;
  const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  for (std::size_t at = gap.find('\\'); at != std::string_view::npos; at = gap.find('\\', at + 1)) {
    if (at + 2 < gap.size() && letter(gap[at + 1]) && letter(gap[at + 2])) return true;
  }
  return false;
}

}  // namespace texsift::spell
