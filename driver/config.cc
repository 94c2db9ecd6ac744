#include "driver/config.h"

#include <cstring>

#include "driver/platform.h"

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

void Split(const char* text, const char* separators, NameList& list) {
  if (text == nullptr) {
    list.count = 0;
    return;
  }
  list.text = text;
  list.count = SeparateList(list.text.data(), list.rgsb, separators);
}

}  // namespace

void SetSMPaths(const std::optional<std::string>& given, NameList& paths) {
  std::optional<std::string> value = given ? given : platform::Environment("TEXINPUT");
  if (!value) value = platform::Environment("TEXINPUTS");
  Split(value ? value->c_str() : DEFAULTINPUTS, platform::kSearchPathSeparators, paths);
}

void SetEnvIgnore(const std::optional<std::string>& list, NameList& ignored) {
  Split(list ? list->c_str() : nullptr, ",", ignored);
}

}  // namespace texsift
