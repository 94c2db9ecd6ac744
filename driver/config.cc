#include "driver/config.h"

#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include "driver/diagnostics.h"
#include "scanner/scanner.h"

namespace texsift {

int fLatex = 0;
int fWord = 0;
int fFollow = 1;
int fCite = 0;
int fSpace = 0;
int fForcetex = 0;

std::array<const char*, kMaxPaths> rgsbSMPaths{};
int csbSMPaths = 0;
std::array<const char*, kMaxIgnored> rgsbEnvIgnore{};
int csbEnvIgnore = 0;

namespace {

// The texts the lists point into; held until the process ends.
char* KeepCopy(std::string_view text) {
  static std::deque<std::string> kept;
  kept.emplace_back(text);
  return kept.back().data();
}

}  // namespace

int SeparateList(char* sb, std::span<const char*> rgsb,
                 const char* separators) {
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

void SetSMPaths() {
  const char* value = std::getenv("TEXINPUT");
  if (value == nullptr) value = std::getenv("TEXINPUTS");
  char* text = KeepCopy(value != nullptr ? value : DEFAULTINPUTS);
  csbSMPaths = SeparateList(text, rgsbSMPaths, ";:");
  if (csbSMPaths == -1) {
    ErrorExit("TEXINPUT(S) environment variable has too many paths");
  }
}

void SetEnvIgnore(const char* sb) {
  char* text = sb != nullptr ? KeepCopy(sb) : nullptr;
  csbEnvIgnore = SeparateList(text, rgsbEnvIgnore, ",");
  if (csbEnvIgnore == -1) {
    ErrorExit("The environtment list contains too many environments");
  }
}

}  // namespace texsift
