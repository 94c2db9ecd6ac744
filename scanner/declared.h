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
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace texsift {

class DeclaredCommands {
 public:
  // A name declared again takes the letters given last.
  void Declare(std::string name, std::string letters) {
    if (name.size() < 64) lengths_ |= uint64_t{1} << name.size();
    if (name.size() >= 64) lengths_ |= uint64_t{1} << 63;
    commands_[std::move(name)] = std::move(letters);
  }
  // The letters of `name`, or none. Most control words are not declared:
  // a name of a length no declared name has is answered at once.
  const std::string* Find(std::string_view name) const {
    const size_t bit = name.size() < 63 ? name.size() : 63;
    if (!(lengths_ >> bit & 1)) return nullptr;
    const auto found = commands_.find(name);
    return found == commands_.end() ? nullptr : &found->second;
  }
  bool empty() const { return commands_.empty(); }
  size_t size() const { return commands_.size(); }

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
  };
  std::unordered_map<std::string, std::string, Hash, std::equal_to<>> commands_;
  uint64_t lengths_ = 0;  // bit n: a name of n letters (63: 63 or more)
};

}  // namespace texsift

#endif  // TEXSIFT_SCANNER_DECLARED_H_
