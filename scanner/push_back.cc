/*
 * Makes room in one contiguous buffer and copies bytes to either end. Prepend moves the held bytes
 * back and Append moves them towards the front, so pointers from begin() or end() must be taken
 * again after either call.
 */
#include "scanner/push_back.h"

#include <cstring>

namespace texsift {

void PushBack::Prepend(const unsigned char* bytes, size_t n) {
  if (head_ < n) {
    // Room in front for these and as many again, the rest kept behind.
    const size_t size = tail_ - head_;
    // With 10 bytes held and 100 to prepend, front is 164, which leaves 64 free before the new
    // head.
    const size_t front = n + std::max(size, kFrontRoom);
    const size_t needed = front + size + (bytes_.capacity() - tail_);
    if (needed > bytes_.capacity()) bytes_.Resize(std::max(needed, bytes_.capacity() * 3 / 2));
    std::memmove(bytes_.data() + front, bytes_.data() + head_, size);
    head_ = front;
    tail_ = front + size;
  }
  head_ -= n;
  std::memcpy(bytes_.data() + head_, bytes, n);
}

void PushBack::Append(const unsigned char* bytes, size_t n, size_t unread) {
  if (bytes_.capacity() - tail_ < n) {
    const size_t size = tail_ - head_;
    const size_t front = std::min(head_, kFrontRoom);
    if (front + size + n > bytes_.capacity()) {
      bytes_.Resize(std::max(front + size + n, bytes_.capacity() * 3 / 2));
    }
    if (front != head_) std::memmove(bytes_.data() + front, bytes_.data() + head_, size);
    head_ = front;
    tail_ = front + size;
  }
  std::memcpy(bytes_.data() + tail_, bytes, n);
  tail_ += n;
  // This replaces the former count, so `unread` must cover whatever is still unread.
  unread_ = unread;
}

}  // namespace texsift
