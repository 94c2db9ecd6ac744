#include "driver/config.h"

#include <cstdlib>
#include <cstring>

namespace texsift {

int SeparateList(char* sb, std::span<const char*> rgsb, const char* separators) {
  size_t count = 0;
  while (sb != nullptr && *sb != '\0' && count < rgsb.size()) {
    rgsb[count++] = sb;
    sb += std::strcspn(sb, separators);
    if (*sb != '\0') {
      *sb++ = '\0';
    } else {
      sb = nullptr;
    }
  }
  if (sb != nullptr && *sb != '\0') return -1;
  return static_cast<int>(count);
}

namespace {

template <size_t kMax>
void Split(const char* text, const char* separators, NameList<kMax>& list) {
  if (text == nullptr) {
    list.count = 0;
    return;
  }
  list.text = text;
  list.count = SeparateList(list.text.data(), list.rgsb, separators);
}

}  // namespace

void SetSMPaths(const std::optional<std::string>& given, SearchPath& paths) {
  static const std::string kBuiltIn(DEFAULTINPUTS);
  const char* value = given ? given->c_str() : std::getenv("TEXINPUT");
  if (value == nullptr) value = std::getenv("TEXINPUTS");
  Split(value != nullptr ? value : kBuiltIn.c_str(), ";:", paths);
}

void SetEnvIgnore(const std::optional<std::string>& list, IgnoreList& ignored) {
  Split(list ? list->c_str() : nullptr, ",", ignored);
}

}  // namespace texsift
