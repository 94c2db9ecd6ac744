// Looking through bytes many at a time: for the first of a few given
// bytes (a run's end), and for the end of a stretch of one repeated byte.
#ifndef TEXSIFT_SCANNER_BYTE_SCAN_H_
#define TEXSIFT_SCANNER_BYTE_SCAN_H_

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace texsift {

// Where the stretch of bytes equal to *p that begins at p ends, before end
// (p < end).
inline const unsigned char* SameByteEnd(const unsigned char* p, const unsigned char* end) {
  const unsigned char c = *p;
  const uint64_t eight = uint64_t{c} * 0x0101010101010101u;
  while (end - p >= 8) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    if (const uint64_t differ = word ^ eight) {
      if constexpr (std::endian::native == std::endian::little) {
        return p + std::countr_zero(differ) / 8;
      } else {
        return p + std::countl_zero(differ) / 8;
      }
    }
    p += 8;
  }
  while (p != end && *p == c) ++p;
  return p;
}

// Where a token's automaton, in a state that the bytes marked in `back`
// lead back to, leaves that state: the first byte at or after q that is not
// marked, or end. Most such stretches are short (the letters of a word);
// past the first sixteen bytes a repeated byte is passed over eight at a
// time.
inline const unsigned char* PassLoop(const unsigned char* q, const unsigned char* end,
                                     const uint8_t* back) {
  const unsigned char* const first = q + std::min<ptrdiff_t>(16, end - q);
  while (q != first && back[*q]) ++q;
  if (q != first || q == end) return q;
  while (q != end && back[*q]) q = *q == q[-1] ? SameByteEnd(q, end) : q + 1;
  return q;
}

// The bytes that end a run of one class, where there are at most 16 of
// them: a run is then looked through sixteen bytes at a time, each compared
// with all of them at once, where the compiler gives vectors of sixteen
// bytes; elsewhere, and for longer sets, a byte at a time.
class StopSet {
 public:
  template <typename IsStop>
  static StopSet Of(IsStop is_stop) {
    StopSet set;
    unsigned char bytes[kMax];
    int count = 0;
    for (unsigned b = 0; b < 256; ++b) {
      if (!is_stop(static_cast<unsigned char>(b))) continue;
      if (count == kMax) return StopSet{};
      bytes[count++] = static_cast<unsigned char>(b);
    }
    if (count == 0) return set;
    // Padded to a multiple of four with the last again.
    set.groups_ = (count + 3) / 4;
    for (int i = 0; i < set.groups_ * 4; ++i) {
      set.splat_[i] = Splat(bytes[std::min(i, count - 1)]);
    }
    return set;
  }

  // The first of its bytes in [p, end), or a place before end where fewer
  // than sixteen bytes are left to look at (or where it holds none, or too
  // many, p itself).
  const unsigned char* Find(const unsigned char* p, const unsigned char* end) const {
#if defined(__GNUC__)
    switch (groups_) {
      case 1: return FindIn<1>(p, end);
      case 2: return FindIn<2>(p, end);
      case 3: return FindIn<3>(p, end);
      case 4: return FindIn<4>(p, end);
      default: break;
    }
#endif
    return p;
  }

 private:
  static constexpr int kMax = 16;
#if defined(__GNUC__)
  using Vector = unsigned char __attribute__((vector_size(16)));
  static Vector Splat(unsigned char b) {
    Vector v;
    for (int i = 0; i < 16; ++i) v[i] = b;
    return v;
  }
  template <int kGroups>
  [[gnu::always_inline]] const unsigned char* FindIn(const unsigned char* p,
                                                      const unsigned char* end) const {
    while (end - p >= 16) {
      Vector v;
      std::memcpy(&v, p, 16);
      auto hit = v == splat_[0];
      for (int i = 1; i < kGroups * 4; ++i) hit |= v == splat_[i];
      uint64_t half[2];
      std::memcpy(half, &hit, 16);
      if ((half[0] | half[1]) != 0) {
        if constexpr (std::endian::native == std::endian::little) {
          return p + (half[0] != 0 ? std::countr_zero(half[0]) : 64 + std::countr_zero(half[1])) / 8;
        } else {
          return p + (half[0] != 0 ? std::countl_zero(half[0]) : 64 + std::countl_zero(half[1])) / 8;
        }
      }
      p += 16;
    }
    return p;
  }
  Vector splat_[kMax];
#else
  static unsigned char Splat(unsigned char b) { return b; }
  unsigned char splat_[kMax];
#endif
  int groups_ = 0;  // of four bytes; 0: none, or too many
};

}  // namespace texsift

#endif  // TEXSIFT_SCANNER_BYTE_SCAN_H_
