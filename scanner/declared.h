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
#include <functional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace texsift {

// Names that may be looked up, one bit each: MayBe answers false for most
// other names at the cost of a load. The bit of a name is that of its first
// and last letters and its length, or, for a set made `precise` (the many
// macros of a document, which share their first and last letters and their
// lengths often), of its first two and last two letters and its length.
class NameBits {
 public:
  explicit NameBits(bool precise = false) : precise_(precise) {}
  void Add(std::string_view name) {
    if (name.empty()) return;
    const size_t bit = Hash(reinterpret_cast<const unsigned char*>(name.data()), name.size());
    bits_[bit / 64] |= uint64_t{1} << (bit % 64);
  }
  // The names of `other`, a set of the same kind.
  void Add(const NameBits& other) {
    for (size_t i = 0; i < kHashBits / 64; ++i) bits_[i] |= other.bits_[i];
  }
  bool MayBe(const unsigned char* name, size_t length) const {
    const size_t bit = Hash(name, length);
    return (bits_[bit / 64] >> (bit % 64)) & 1;
  }
  bool precise() const { return precise_; }

 private:
  size_t Hash(const unsigned char* name, size_t length) const {
    if (!precise_) return (name[0] * 67u + name[length - 1] * 7u + length) % kCoarseBits;
    // A name of one letter counts it twice.
    const uint32_t h = name[0] * 0x9E3779B1u ^ name[length > 1 ? 1 : 0] * 0x85EBCA77u ^
                       name[length - 1] * 0xC2B2AE3Du ^ name[length > 1 ? length - 2 : 0] * 0x27D4EB2Fu ^
                       static_cast<uint32_t>(length) * 0x165667B1u;
    return (h ^ (h >> 15)) % kHashBits;
  }
  static constexpr size_t kCoarseBits = 4096;
  static constexpr size_t kHashBits = 16384;
  bool precise_;
  uint64_t bits_[kHashBits / 64] = {};
};

class DeclaredCommands {
 public:
  // A name declared again takes the letters given last.
  void Declare(std::string name, std::string letters) {
    if (name.empty()) return;
    may_be_.Add(name);
    const size_t first = First(name);
    auto [entry, added] = by_name_.try_emplace(std::move(name));
    entry->second = std::move(letters);
    if (!added) return;
    if (by_first_[first].size() < kFew) {
      by_first_[first].push_back(&*entry);
    } else {
      crowded_[first] = true;
    }
  }
  // The letters of `name`, or none. Most control words are not declared:
  // MayBe answers for most at once; the few names of one first letter are
  // compared in turn, and where there are many the name is found by its
  // hash.
  const std::string* Find(std::string_view name) const {
    if (name.empty() || !MayBe(reinterpret_cast<const unsigned char*>(name.data()), name.size())) {
      return nullptr;
    }
    const size_t first = First(name);
    if (!crowded_[first]) {
      for (const Entry* entry : by_first_[first]) {
        if (entry->first == name) return &entry->second;
      }
      return nullptr;
    }
    auto found = by_name_.find(name);
    return found == by_name_.end() ? nullptr : &found->second;
  }
  // Whether the name of `length` letters at `name` may be declared: false
  // for most, at the cost of a load. Its first and last letters and its
  // length are looked at.
  bool MayBe(const unsigned char* name, size_t length) const { return may_be_.MayBe(name, length); }
  const NameBits& bits() const { return may_be_; }
  // Adds the names declared to `names`.
  void AddNames(NameBits& names) const {
    for (const auto& [name, letters] : by_name_) names.Add(name);
  }
  bool empty() const { return by_name_.empty(); }
  size_t size() const { return by_name_.size(); }

 private:
  // Names are looked up by the view the scanner holds, without a copy.
  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
  };
  static size_t First(std::string_view name) { return static_cast<unsigned char>(name[0]) & 127; }

  // Each name's letters.
  using Names = std::unordered_map<std::string, std::string, NameHash, std::equal_to<>>;
  using Entry = Names::value_type;
  Names by_name_;
  // The names of each first letter while they are few (the map's entries
  // stay where they are); past kFew, that letter's names are looked up in
  // the map.
  static constexpr size_t kFew = 8;
  std::vector<const Entry*> by_first_[128];
  bool crowded_[128] = {};
  NameBits may_be_;
};

}  // namespace texsift

#endif  // TEXSIFT_SCANNER_DECLARED_H_
