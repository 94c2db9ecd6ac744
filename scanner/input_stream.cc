/*
 * Carries an input from block to block and keeps its offset right. Get falls into Refill when its
 * block is used up, NextBlock asks the subclass's Fill for more, and once ended_ is set Fill is
 * not called again.
 */
#include "scanner/input_stream.h"

#include "scanner/host.h"
#include "scanner/origins.h"

namespace texsift {

int InputStream::Refill() { return NextBlock() ? Get() : 0; }

bool InputStream::NextBlock() {
  if (ended_) return false;
  // Must come before Fill, which moves pos_ away from the old block.
  taken_ += static_cast<uint64_t>(pos_ - block_);
  if (!Fill()) {
    ended_ = true;
    pos_ = end_;
    block_ = pos_;
    return false;
  }
  block_ = pos_;
  if (lines_ != nullptr) [[unlikely]]
    lines_->Scan(pos_, end_, taken_);
  return true;
}

void InputStream::Track(uint32_t origin, InputLines* lines) {
  origin_ = origin;
  lines_ = lines;
  // NextBlock scans only the blocks it fetches, so the bytes already at hand are scanned here.
  lines_->Scan(pos_, end_, Offset());
}

// A NUL byte ends the input as its end would, and the user is told.
int InputStream::EndAtNul() {
  ended_ = true;
  // Leaves nothing at hand, so the next Get reaches NextBlock, which sees ended_.
  end_ = pos_;
  if (host_ != nullptr) host_->Warning(WarningKind::kNulByte, name_);
  return 0;
}

MemoryInput::MemoryInput(std::string bytes, std::string name, ScanHost* host)
    : InputStream(std::move(name), host), bytes_(std::move(bytes)) {
  pos_ = reinterpret_cast<const unsigned char*>(bytes_.data());
  end_ = pos_ + bytes_.size();
  block_ = pos_;
}

MemoryInput::MemoryInput(std::string_view bytes, std::string name, ScanHost* host)
    : InputStream(std::move(name), host) {
  pos_ = reinterpret_cast<const unsigned char*>(bytes.data());
  end_ = pos_ + bytes.size();
  block_ = pos_;
}

std::unique_ptr<InputStream> MemoryInput::View(std::string_view bytes, std::string name,
                                               ScanHost* host) {
  return std::unique_ptr<InputStream>(new MemoryInput(bytes, std::move(name), host));
}

}  // namespace texsift
