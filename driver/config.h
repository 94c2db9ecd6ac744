// The run's configuration: the search path and the environment ignore list,
// both split from one text by SeparateList.
#ifndef TEXSIFT_DRIVER_CONFIG_H_
#define TEXSIFT_DRIVER_CONFIG_H_

#include <array>
#include <span>
#include <string_view>

namespace texsift {

inline constexpr int kMaxPaths = 10;
inline constexpr int kMaxIgnored = 10;

// Search-path directories, in search order.
extern std::array<const char*, kMaxPaths> rgsbSMPaths;
extern int csbSMPaths;

// Environments whose bodies are dropped.
extern std::array<const char*, kMaxIgnored> rgsbEnvIgnore;
extern int csbEnvIgnore;

// The built-in texts. Path entries are separated by ';' or ':'.
inline constexpr const char* DEFAULTINPUTS = ".;/tdist/texinput";
inline constexpr const char* DEFAULTENV =
    "array,eqnarray,equation,figure,mathmatica,picture,table,verbatim";

// Splits `sb` in place at any of `separators`, storing at most rgsb.size()
// items. Items are the runs between separators, untrimmed; an empty run is
// an empty item; one trailing separator adds none. Gives the number of items
// stored, or -1 when text is left over after the last one allowed. A null
// text gives 0.
int SeparateList(char* sb, std::span<const char*> rgsb,
                 const char* separators);

// From TEXINPUT, else TEXINPUTS, else the built-in path; ends the run when
// there are too many entries.
void SetSMPaths();

// From the ignore-list text (null for an empty list); ends the run when
// there are too many names.
void SetEnvIgnore(const char* sb);

}  // namespace texsift

#endif  // TEXSIFT_DRIVER_CONFIG_H_
