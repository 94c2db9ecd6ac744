// Macros the document defines, learned as the scanner reads their
// definitions (macro_rules.cc): each name's number of arguments, the default
// of an optional first one, and the body; with origins kept, where the bytes
// of the body and of the default lie in the input they were read from.
#ifndef TEXSIFT_SCANNER_MACROS_H_
#define TEXSIFT_SCANNER_MACROS_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "scanner/input_stream.h"

namespace texsift {

// The control words that define a macro; each name of the first five may
// be followed directly by '*'.
inline constexpr std::string_view kDefinitionCommands[] = {
    "newcommand", "renewcommand", "providecommand", "DeclareRobustCommand", "DeclareMathOperator",
    "def",        "gdef",         "edef",           "xdef",                 "let",
};

// Where the bytes of a text read raw came from: each piece from its offset
// in the text on (InputStream::Piece). Empty when origins are not kept.
using TextPieces = std::vector<InputStream::Piece>;

// A letter of a control word's name.
inline bool IsNameLetter(int c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '@';
}

struct Macro {
  int arguments = 0;         // 0 to 9
  bool has_default = false;  // the first argument is optional
  std::string default_text;
  TextPieces default_pieces;
  std::string body;
  TextPieces body_pieces;
};

class LearnedMacros {
 public:
  // The macro learned under `name`, or none.
  const std::shared_ptr<const Macro>* Find(std::string_view name) const {
    if (by_name_.empty()) return nullptr;
    auto found = by_name_.find(name);
    return found == by_name_.end() ? nullptr : &found->second;
  }
  // `name` means `macro` from now on; none: it is learned no more.
  void Set(std::string_view name, std::shared_ptr<const Macro> macro) {
    auto found = by_name_.find(name);
    if (found != by_name_.end()) {
      if (Ends(*found->second)) --ending_;
      if (macro == nullptr) {
        by_name_.erase(found);
        return;
      }
      found->second = std::move(macro);
    } else {
      if (macro == nullptr) return;
      found = by_name_.emplace(std::string(name), std::move(macro)).first;
    }
    if (Ends(*found->second)) ++ending_;
  }
  // Whether any macro learned now may end an environment: no arguments, and
  // a body that begins with \end{.
  bool AnyEnding() const { return ending_ > 0; }
  static bool Ends(const Macro& macro) {
    return macro.arguments == 0 && std::string_view(macro.body).starts_with("\\end{");
  }

 private:
  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
  };
  std::unordered_map<std::string, std::shared_ptr<const Macro>, NameHash, std::equal_to<>> by_name_;
  size_t ending_ = 0;
};

}  // namespace texsift

#endif  // TEXSIFT_SCANNER_MACROS_H_
