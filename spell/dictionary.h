// A hunspell dictionary (an .aff and a .dic file), through hunspell's C
// interface, with the words of a personal list added to it.
#ifndef TEXSIFT_SPELL_DICTIONARY_H_
#define TEXSIFT_SPELL_DICTIONARY_H_

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace texsift::spell {

class Dictionary {
 public:
  // The dictionary `name`: with a '/' in it, the path of its two files less
  // their extension; otherwise looked for in each directory of `search` (as
  // DICPATH gives them, separated by ':') and then in the system's
  // directories. None when no directory holds both files.
  static std::unique_ptr<Dictionary> Open(const std::string& name, std::string_view search);
  ~Dictionary();
  Dictionary(const Dictionary&) = delete;
  Dictionary& operator=(const Dictionary&) = delete;

  bool Knows(const std::string& word) const;
  std::vector<std::string> Suggest(const std::string& word) const;
  // A word of a personal list: known from now on.
  void Add(const std::string& word);

 private:
  explicit Dictionary(void* handle) : handle_(handle) {}
  void* handle_;
};

}  // namespace texsift::spell

#endif  // TEXSIFT_SPELL_DICTIONARY_H_
