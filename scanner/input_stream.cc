#include "scanner/input_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "driver/diagnostics.h"

namespace texsift {

std::unique_ptr<InputStream> InputStream::Open(const std::string& path,
                                               std::string name) {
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
  return std::unique_ptr<InputStream>(new InputStream(fd, std::move(name)));
}

std::unique_ptr<InputStream> InputStream::StandardInput() {
  return std::unique_ptr<InputStream>(
      new InputStream(STDIN_FILENO, "standard input"));
}

InputStream::InputStream(int fd, std::string name)
    : fd_(fd), name_(std::move(name)), buffer_(new unsigned char[kBlock]) {}

InputStream::~InputStream() { ::close(fd_); }

int InputStream::Refill() {
  if (ended_) return 0;
  ssize_t got;
  do {
    got = ::read(fd_, buffer_.get(), kBlock);
  } while (got < 0 && errno == EINTR);
  if (got < 0) ErrorExit("read error on " + name_);
  if (got == 0) {
    ended_ = true;
    pos_ = end_ = buffer_.get();
    return 0;
  }
  pos_ = buffer_.get();
  end_ = pos_ + got;
  return Get();
}

// A NUL byte ends the input as its end would, and the user is told.
int InputStream::EndAtNul() {
  ended_ = true;
  pos_ = end_;
  Warning("NUL byte ends input", name_);
  return 0;
}

}  // namespace texsift
