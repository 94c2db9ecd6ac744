#include "scanner/input_stream.h"

#include "scanner/host.h"

namespace texsift {

int InputStream::Refill() {
  if (ended_) return 0;
  if (!Fill()) {
    ended_ = true;
    pos_ = end_;
    return 0;
  }
  return Get();
}

// A NUL byte ends the input as its end would, and the user is told.
int InputStream::EndAtNul() {
  ended_ = true;
  pos_ = end_;
  if (host_ != nullptr) host_->Warning(WarningKind::kNulByte, name_);
  return 0;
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
