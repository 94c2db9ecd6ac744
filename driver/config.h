// The run's configuration: the search path and the environment ignore list,
// both split from one text by SeparateList.
#ifndef TEXSIFT_DRIVER_CONFIG_H_
#define TEXSIFT_DRIVER_CONFIG_H_

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "scanner/declared.h"
#include "scanner/rule_table.h"
#include "texsift/filter.h"

namespace texsift {

inline constexpr size_t kMaxPaths = 10;    // entries of the search path
inline constexpr size_t kMaxIgnored = 10;  // names of the ignore list

// The built-in texts, as the library gives them to its callers. Path entries
// are separated by ';' (on POSIX by ':' too).
inline constexpr std::string_view DEFAULTINPUTS = kDefaultSearchPath;
inline constexpr std::string_view DEFAULTENV = kDefaultEnvironments;

// Splits `sb` in place at any of `separators`, storing at most rgsb.size()
// items. Items are the runs between separators, untrimmed; an empty run is
// an empty item; one trailing separator adds none. Gives the number of items
// stored, or -1 when text is left over after the last one allowed. A null
// text gives 0.
int SeparateList(char* sb, std::span<const char*> rgsb, const char* separators);

// A list of at most kMax names split from a text it keeps; count is -1 when
// the text held more.
template <size_t kMax>
struct NameList {
  std::string text;
  std::array<const char*, kMax> rgsb{};
  int count = 0;

  std::span<const char* const> items() const {
    return {rgsb.data(), count < 0 ? size_t{0} : static_cast<size_t>(count)};
  }
};

// The search path from `given`, else TEXINPUT, else TEXINPUTS (defined,
// even empty, it hides the next), else the built-in path.
using SearchPath = NameList<kMaxPaths>;
void SetSMPaths(const std::optional<std::string>& given, SearchPath& paths);

// The ignore list from its text (none for an empty list).
using IgnoreList = NameList<kMaxIgnored>;
void SetEnvIgnore(const std::optional<std::string>& list, IgnoreList& ignored);

// The commands a TEXSIFT_COMMANDS text declares, into `commands`. Gives
// kNormal, or the fault of the first entry that has one with the entry
// (trimmed) or the name in `subject`. A name that has a rule of its own in
// the program that runs (`built_in`) is a fault.
Status DeclareCommands(std::string_view text, DeclaredCommands& commands, std::string& subject,
                       const BuiltInNames& built_in);

// The names a TEXSIFT_ENVIRONMENTS text lists, trimmed, empty ones left out.
std::vector<std::string> ExtraEnvironments(std::string_view text);

}  // namespace texsift

#endif  // TEXSIFT_DRIVER_CONFIG_H_
