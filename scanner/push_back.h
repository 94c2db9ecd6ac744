// The fast engine's push-back store: bytes given back, read before the
// input, front first. Bytes go back in front of what it holds (Prepend);
// a request that runs past the end of the input's block carries what it
// has read into the store and goes on reading there (Append), so that a
// token and its read-ahead always lie in one piece of memory.
//
// Bytes carried ahead of the reading (the tail of an Append that no
// request has reached yet) are still the input's in all but place: they
// are counted as unread, and go back to the input when it is suspended.
#ifndef TEXSIFT_SCANNER_PUSH_BACK_H_
#define TEXSIFT_SCANNER_PUSH_BACK_H_

#include <algorithm>
#include <cstddef>

#include "scanner/engine.h"

namespace texsift {

class PushBack {
 public:
  PushBack() : bytes_(kMinCapacity), head_(kFrontRoom), tail_(kFrontRoom) {}

  bool empty() const { return head_ == tail_; }
  size_t size() const { return tail_ - head_; }
  const unsigned char* begin() const { return bytes_.data() + head_; }
  const unsigned char* end() const { return bytes_.data() + tail_; }

  // The first `n` bytes have been taken.
  void Consume(size_t n) {
    head_ += n;
    if (head_ == tail_) head_ = tail_ = std::min(kFrontRoom, bytes_.capacity());
    unread_ = std::min(unread_, size());
  }
  // Bytes read before what the store holds.
  void Prepend(const unsigned char* bytes, size_t n);
  // Bytes read after what the store holds; the last `unread` of them have
  // not been read yet.
  void Append(const unsigned char* bytes, size_t n, size_t unread);
  void Clear() {
    head_ = tail_ = std::min(kFrontRoom, bytes_.capacity());
    unread_ = 0;
  }

  // Bytes at the end of the store that no request has read yet.
  size_t unread() const { return unread_; }
  // The bytes before `upto` have been read.
  void ReadUpTo(const unsigned char* upto) {
    unread_ = std::min(unread_, static_cast<size_t>(end() - upto));
  }
  // Drops the unread bytes from the end; gives how many there were.
  size_t DropUnread() {
    const size_t n = unread_;
    tail_ -= n;
    unread_ = 0;
    if (head_ == tail_) head_ = tail_ = std::min(kFrontRoom, bytes_.capacity());
    return n;
  }

 private:
  static constexpr size_t kMinCapacity = 256;
  static constexpr size_t kFrontRoom = 64;  // for bytes given back in front

  Bytes bytes_;
  size_t head_;
  size_t tail_;
  size_t unread_ = 0;
};

}  // namespace texsift

#endif  // TEXSIFT_SCANNER_PUSH_BACK_H_
