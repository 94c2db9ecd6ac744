#include "scanner/input_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "scanner/host.h"

namespace texsift {

int InputStream::Refill() { return NextBlock() ? Get() : 0; }

bool InputStream::NextBlock() {
  if (ended_) return false;
  if (!Fill()) {
    ended_ = true;
    pos_ = end_;
    return false;
  }
  return true;
}

// A NUL byte ends the input as its end would, and the user is told.
int InputStream::EndAtNul() {
  ended_ = true;
  end_ = pos_;
  if (host_ != nullptr) host_->Warning(WarningKind::kNulByte, name_);
  return 0;
}

std::unique_ptr<InputStream> FileInput::Open(const std::string& path, std::string name,
                                             ScanHost* host) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return nullptr;
  // A directory opens for reading on POSIX and then fails every read: it is
  // no input, and the search goes on.
  struct stat info;
  if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<InputStream>(new FileInput(fd, std::move(name), host));
}

std::unique_ptr<InputStream> FileInput::StandardInput(ScanHost* host) {
  return std::unique_ptr<InputStream>(new FileInput(STDIN_FILENO, "standard input", host));
}

FileInput::FileInput(int fd, std::string name, ScanHost* host)
    : InputStream(std::move(name), host), fd_(fd), buffer_(new unsigned char[kInputBlock]) {}

FileInput::~FileInput() { ::close(fd_); }

bool FileInput::Fill() {
  ssize_t got;
  do {
    got = ::read(fd_, buffer_.get(), kInputBlock);
  } while (got < 0 && errno == EINTR);
  if (got < 0) throw RunAborted{Status::kReadError, name()};
  pos_ = buffer_.get();
  end_ = pos_ + got;
  return got > 0;
}

MemoryInput::MemoryInput(std::string bytes, std::string name, ScanHost* host)
    : InputStream(std::move(name), host), bytes_(std::move(bytes)) {
  pos_ = reinterpret_cast<const unsigned char*>(bytes_.data());
  end_ = pos_ + bytes_.size();
}

MemoryInput::MemoryInput(std::string_view bytes, std::string name, ScanHost* host)
    : InputStream(std::move(name), host) {
  pos_ = reinterpret_cast<const unsigned char*>(bytes.data());
  end_ = pos_ + bytes.size();
}

std::unique_ptr<InputStream> MemoryInput::View(std::string_view bytes, std::string name,
                                               ScanHost* host) {
  return std::unique_ptr<InputStream>(new MemoryInput(bytes, std::move(name), host));
}

}  // namespace texsift
