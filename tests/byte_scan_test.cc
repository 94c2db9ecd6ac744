// The engine's many-at-a-time looks through bytes against a byte at a time:
// random bytes of few kinds, every start and end, stop sets of every size,
// loops of ranges and of scattered bytes.
#include "scanner/byte_scan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace texsift {
namespace {

// Random bytes drawn from `alphabet`, in stretches of random length.
std::string RandomBytes(std::mt19937& random, const std::string& alphabet, size_t size) {
  std::string bytes;
  std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
  std::uniform_int_distribution<size_t> stretch(1, 40);
  while (bytes.size() < size) bytes.append(stretch(random), alphabet[pick(random)]);
  bytes.resize(size);
  return bytes;
}

const unsigned char* At(const std::string& s, size_t i) {
  return reinterpret_cast<const unsigned char*>(s.data()) + i;
}

TEST(ByteScanTest, SameByteEnd) {
  std::mt19937 random(3);
  for (int round = 0; round < 200; ++round) {
    const std::string bytes = RandomBytes(random, "ab\n", 80);
    for (size_t from = 0; from < bytes.size(); ++from) {
      size_t expected = from;
      while (expected < bytes.size() && bytes[expected] == bytes[from]) ++expected;
      ASSERT_EQ(SameByteEnd(At(bytes, from), At(bytes, bytes.size())), At(bytes, expected));
    }
  }
}

// Find gives a place up to which none of the set's bytes stands, and there
// one of them, the end, or fewer than sixteen bytes left; a set of more than
// sixteen bytes is not looked for at all.
TEST(ByteScanTest, StopSetFind) {
  std::mt19937 random(5);
  const std::string stops = "{}$\\%\n \x01\x80\xff!?~|^_&#";  // 18 bytes
  const std::string alphabet = stops + "xyzw";
  for (int round = 0; round < 300; ++round) {
    std::vector<bool> stop(256, false);
    const size_t size = 1 + static_cast<size_t>(round) % stops.size();
    for (size_t i = 0; i < size; ++i) {
      stop[static_cast<unsigned char>(stops[(i + static_cast<size_t>(round)) % stops.size()])] =
          true;
    }
    const StopSet set = StopSet::Of([&](unsigned char b) { return stop[b]; });
    const std::string bytes = RandomBytes(random, alphabet, 70);
    for (size_t from = 0; from < bytes.size(); from += 3) {
      const unsigned char* const end = At(bytes, bytes.size());
      const unsigned char* const found = set.Find(At(bytes, from), end);
      ASSERT_GE(found, At(bytes, from));
      ASSERT_LE(found, end);
      for (const unsigned char* p = At(bytes, from); p < found; ++p) ASSERT_FALSE(stop[*p]);
      if (size > 16) {
        EXPECT_EQ(found, At(bytes, from));
      } else if (found != end && !stop[*found]) {
        EXPECT_LT(end - found, 16);
      }
    }
  }
}

// Pass gives exactly the first byte outside the loop, whatever the set.
TEST(ByteScanTest, LoopSetPass) {
  std::mt19937 random(8);
  std::vector<std::vector<uint8_t>> loops;
  auto ranges = [](std::initializer_list<std::pair<int, int>> list) {
    std::vector<uint8_t> back(256, 0);
    for (auto [lo, hi] : list) {
      for (int b = lo; b <= hi; ++b) back[static_cast<size_t>(b)] = 1;
    }
    return back;
  };
  loops.push_back(ranges({{'A', 'Z'}, {'a', 'z'}}));    // a word's letters
  loops.push_back(ranges({{1, 9}, {11, 255}}));         // the rest of a comment
  loops.push_back(ranges({{' ', ' '}, {'\t', '\n'}}));  // blanks
  loops.push_back(
      ranges({{'a', 'a'}, {'c', 'c'}, {'e', 'e'}, {'g', 'g'}, {'x', 'z'}}));  // too many
  const std::string alphabet = "abcdefgxyzABZ \t\n\x01\x80\xff";
  for (const std::vector<uint8_t>& back : loops) {
    const LoopSet set = LoopSet::Of(back.data());
    for (int round = 0; round < 100; ++round) {
      const std::string bytes = RandomBytes(random, alphabet, 90);
      for (size_t from = 1; from < bytes.size(); ++from) {
        size_t expected = from;
        while (expected < bytes.size() && back[static_cast<unsigned char>(bytes[expected])])
          ++expected;
        ASSERT_EQ(set.Pass(At(bytes, from), At(bytes, bytes.size())), At(bytes, expected))
            << "from " << from;
      }
    }
  }
}

}  // namespace
}  // namespace texsift
