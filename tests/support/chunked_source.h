#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "texsift/io.h"

// A Source that hands out bytes in pieces whose sizes a function chooses in
// turn, for the tests and the fuzzer that read one text in many ways. The
// bytes are viewed: the caller keeps them alive while the source is read.
namespace texsift::testing {

class ChunkedSource final : public Source {
 public:
  // `next_size` gives the size of each piece (at least 1), cut to the room
  // the reader gives and to what is left.
  ChunkedSource(std::string_view bytes, std::function<size_t()> next_size)
      : bytes_(bytes), next_size_(std::move(next_size)) {}

  // Pieces of `size` bytes, the last one shorter.
  static std::function<size_t()> Fixed(size_t size) {
    return [size] { return size; };
  }
  // Pieces of the sizes given, in turn, again and again.
  static std::function<size_t()> Cycle(std::vector<size_t> sizes) {
    return [sizes = std::move(sizes), turn = size_t{0}]() mutable {
      return sizes[turn++ % sizes.size()];
    };
  }

  // Runs before every read, at the end too.
  std::function<void()> before_read;
  // The read after the last byte fails instead of giving the end.
  bool fail_at_end = false;

  long Read(char* buffer, size_t capacity) override {
    if (before_read) before_read();
    if (at_ == bytes_.size()) return fail_at_end ? -1 : 0;
    const size_t n = std::min({std::max<size_t>(next_size_(), 1), capacity, bytes_.size() - at_});
    bytes_.copy(buffer, n, at_);
    at_ += n;
    return static_cast<long>(n);
  }

 private:
  std::string_view bytes_;
  std::function<size_t()> next_size_;
  size_t at_ = 0;
};

}  // namespace texsift::testing
