// Commands the run declares, beside the rules: each a name (without its
// backslash) and its arguments, one letter each, in order: 'p' a braced
// argument that is dropped, 'P' one that is kept (its text scanned as
// ordinary text), 'o' an optional [...] argument dropped when present, 'O'
// one kept when present. A declared command acts where a control word
// stands in Text (declared_rules.cc); with none declared nothing looks at
// them.
#ifndef TEXSIFT_SCANNER_DECLARED_H_
#define TEXSIFT_SCANNER_DECLARED_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace texsift {

class DeclaredCommands {
 public:
  // A name declared again takes the letters given last.
  void Declare(std::string name, std::string letters) {
    if (name.empty()) return;
    std::vector<Entry>& entries = by_first_[First(name)];
    for (Entry& entry : entries) {
      if (entry.name == name) {
        entry.letters = std::move(letters);
        return;
      }
    }
    const size_t bit = Hash(static_cast<unsigned char>(name.front()),
                            static_cast<unsigned char>(name.back()), name.size());
    may_be_[bit / 64] |= uint64_t{1} << (bit % 64);
    entries.push_back({std::move(name), std::move(letters)});
    ++size_;
  }
  // The letters of `name`, or none. Most control words are not declared:
  // MayBe answers for most at once, and the few names of one first letter
  // are compared in turn.
  const std::string* Find(std::string_view name) const {
    if (name.empty() || !MayBe(reinterpret_cast<const unsigned char*>(name.data()), name.size())) {
      return nullptr;
    }
    for (const Entry& entry : by_first_[First(name)]) {
      if (entry.name == name) return &entry.letters;
    }
    return nullptr;
  }
  // Whether the name of `length` letters at `name` may be declared: false
  // for most, at the cost of a load. Its first and last letters and its
  // length are looked at.
  bool MayBe(const unsigned char* name, size_t length) const {
    const size_t bit = Hash(name[0], name[length - 1], length);
    return (may_be_[bit / 64] >> (bit % 64)) & 1;
  }
  bool empty() const { return size_ == 0; }
  size_t size() const { return size_; }

 private:
  struct Entry {
    std::string name;
    std::string letters;
  };
  static size_t First(std::string_view name) { return static_cast<unsigned char>(name[0]) & 127; }
  static size_t Hash(unsigned char first, unsigned char last, size_t length) {
    return (first * 67u + last * 7u + length) % kHashBits;
  }
  static constexpr size_t kHashBits = 4096;

  // The names by their first letter.
  std::vector<Entry> by_first_[128];
  // Bit Hash(first letter, last letter, length) for each name.
  uint64_t may_be_[kHashBits / 64] = {};
  size_t size_ = 0;
};

}  // namespace texsift

#endif  // TEXSIFT_SCANNER_DECLARED_H_
