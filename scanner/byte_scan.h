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

#if defined(__GNUC__)
// Sixteen bytes at once, where the compiler gives vectors of them.
namespace sixteen {

using Vector = unsigned char __attribute__((vector_size(16)));

inline Vector Splat(unsigned char b) {
  Vector v;
  for (int i = 0; i < 16; ++i) v[i] = b;
  return v;
}

// Bit i of the result is set when byte i of the comparison's result is.
template <typename Mask>
inline unsigned Bits(Mask mask) {
#if defined(__SSE2__)
  using Signed = char __attribute__((vector_size(16)));
  return static_cast<unsigned>(__builtin_ia32_pmovmskb128(reinterpret_cast<Signed>(mask)));
#else
  unsigned bits = 0;
  for (int i = 0; i < 16; ++i) bits |= (mask[i] != 0 ? 1u : 0u) << i;
  return bits;
#endif
}

}  // namespace sixteen
#endif

// The bytes that lead a state of a token's automaton back to itself (the
// letters of a word, anything but a newline in a comment), as a few ranges
// where they form no more than four: a stretch of them is then looked
// through sixteen bytes at a time, where the compiler gives vectors of
// sixteen bytes; elsewhere, and for other sets, a byte at a time by the
// table `back` (1 for each byte that leads back).
class LoopSet {
 public:
  static LoopSet Of(const uint8_t* back) {
    LoopSet set;
    set.back_ = back;
    unsigned char lo[kMax];
    unsigned char hi[kMax];
    int count = 0;
    for (unsigned b = 0; b < 256; ++b) {
      if (!back[b]) continue;
      if (b > 0 && back[b - 1]) {
        hi[count - 1] = static_cast<unsigned char>(b);
        continue;
      }
      if (count == kMax) return set;
      lo[count] = hi[count] = static_cast<unsigned char>(b);
      ++count;
    }
#if defined(__GNUC__)
    if (count == 0) return set;
    for (int i = 0; i < kMax; ++i) {
      const int k = std::min(i, count - 1);  // padded with the last again
      set.lo_[i] = sixteen::Splat(lo[k]);
      set.width_[i] = sixteen::Splat(static_cast<unsigned char>(hi[k] - lo[k]));
    }
    set.ranges_ = count;
#endif
    return set;
  }

  // Where the stretch of such bytes that begins at q ends, at end at the
  // latest.
  const unsigned char* Pass(const unsigned char* q, const unsigned char* end) const {
#if defined(__GNUC__)
    switch (ranges_) {
      case 1:
        q = PassIn<1>(q, end);
        break;
      case 2:
        q = PassIn<2>(q, end);
        break;
      case 3:
        q = PassIn<3>(q, end);
        break;
      case 4:
        q = PassIn<4>(q, end);
        break;
      default:
        break;
    }
#endif
    while (q != end && back_[*q]) q = *q == q[-1] ? SameByteEnd(q, end) : q + 1;
    return q;
  }

 private:
  static constexpr int kMax = 4;
#if defined(__GNUC__)
  // Sixteen bytes at a time while sixteen are left; where fewer are, the
  // caller goes on a byte at a time.
  template <int kRanges>
  [[gnu::always_inline]] const unsigned char* PassIn(const unsigned char* q,
                                                     const unsigned char* end) const {
    while (end - q >= 16) {
      sixteen::Vector v;
      std::memcpy(&v, q, 16);
      auto in = (v - lo_[0]) <= width_[0];
      for (int i = 1; i < kRanges; ++i) in |= (v - lo_[i]) <= width_[i];
      if (const unsigned out = ~sixteen::Bits(in) & 0xffffu) return q + std::countr_zero(out);
      q += 16;
    }
    return q;
  }
  sixteen::Vector lo_[kMax];
  sixteen::Vector width_[kMax];
  int ranges_ = 0;
#endif
  const uint8_t* back_ = nullptr;
};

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
#if defined(__GNUC__)
    if (count == 0) return set;
    // Padded to a multiple of four with the last again.
    set.groups_ = (count + 3) / 4;
    for (int i = 0; i < set.groups_ * 4; ++i) {
      set.splat_[i] = sixteen::Splat(bytes[std::min(i, count - 1)]);
    }
#endif
    return set;
  }

  // The first of its bytes in [p, end), or a place before end where fewer
  // than sixteen bytes are left to look at (or where it holds none, or too
  // many, p itself).
  const unsigned char* Find(const unsigned char* p, const unsigned char* end) const {
#if defined(__GNUC__)
    switch (groups_) {
      case 1:
        return FindIn<1>(p, end);
      case 2:
        return FindIn<2>(p, end);
      case 3:
        return FindIn<3>(p, end);
      case 4:
        return FindIn<4>(p, end);
      default:
        break;
    }
#endif
    return p;
  }

 private:
  static constexpr int kMax = 16;
#if defined(__GNUC__)
  template <int kGroups>
  [[gnu::always_inline]] const unsigned char* FindIn(const unsigned char* p,
                                                     const unsigned char* end) const {
    while (end - p >= 16) {
      sixteen::Vector v;
      std::memcpy(&v, p, 16);
      auto hit = v == splat_[0];
      for (int i = 1; i < kGroups * 4; ++i) hit |= v == splat_[i];
      if (const unsigned bits = sixteen::Bits(hit)) return p + std::countr_zero(bits);
      p += 16;
    }
    return p;
  }
  sixteen::Vector splat_[kMax];
#endif
  int groups_ = 0;  // of four bytes; 0: none, or too many
};

}  // namespace texsift

#endif  // TEXSIFT_SCANNER_BYTE_SCAN_H_
