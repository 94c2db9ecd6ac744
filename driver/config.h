// The run's configuration: the search path and the environment ignore list,
// both split from one text by SeparateList.
#ifndef TEXSIFT_DRIVER_CONFIG_H_
#define TEXSIFT_DRIVER_CONFIG_H_

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace texsift {

inline constexpr int kMaxPaths = 10;
inline constexpr int kMaxIgnored = 10;

// The built-in texts. Path entries are separated by ';' (on POSIX by ':'
// too).
inline constexpr const char* DEFAULTINPUTS = ".;/tdist/texinput";
inline constexpr const char* DEFAULTENV =
    "array,eqnarray,equation,figure,mathmatica,picture,table,verbatim";

// Splits `sb` in place at any of `separators`, storing at most rgsb.size()
// items. Items are the runs between separators, untrimmed; an empty run is
// an empty item; one trailing separator adds none. Gives the number of items
// stored, or -1 when text is left over after the last one allowed. A null
// text gives 0.
int SeparateList(char* sb, std::span<const char*> rgsb, const char* separators);

// A list of at most 10 names split from a text it keeps; count is -1 when
// the text held more.
struct NameList {
  std::string text;
  std::array<const char*, 10> rgsb{};
  int count = 0;

  std::span<const char* const> items() const {
    return {rgsb.data(), count < 0 ? size_t{0} : static_cast<size_t>(count)};
  }
};

// The search path from `given`, else TEXINPUT, else TEXINPUTS (defined,
// even empty, it hides the next), else the built-in path.
void SetSMPaths(const std::optional<std::string>& given, NameList& paths);

// The ignore list from its text (none for an empty list).
void SetEnvIgnore(const std::optional<std::string>& list, NameList& ignored);

}  // namespace texsift

#endif  // TEXSIFT_DRIVER_CONFIG_H_
