// The options of a run, described once: each member of Options (and the
// Python module's include=, which is Hooks in C++) with its keyword, its
// default, the environment variable the programs take it from, its letter
// on the command line and a line of help. The front ends read their
// environment through OptionsFromEnvironment (filter.h), which reads the
// variables this table names; the Python module checks its
// keywords against the table, and the tests hold the stub, the help texts,
// the guide and the manual to it.
#ifndef TEXSIFT_OPTIONS_H_
#define TEXSIFT_OPTIONS_H_

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "texsift/filter.h"
#include "texsift/messages.h"

namespace texsift {

// The kind of member an option sets.
enum class OptionType {
  kFlag,          // bool
  kOptionalText,  // std::optional<std::string>: none is the option's own default
  kText,          // std::string
  kLimit,         // std::uint64_t, kNoLimit for none
  kHook,          // no member: Hooks (the Python module's include=)
  kMath,          // MathText, by the names drop, keep and placeholder
};

struct OptionInfo {
  std::string_view name;  // the member of Options, and the Python keyword
  OptionType type;
  // The default as Python writes it (the stub, help(), the guide).
  std::string_view default_value;
  // The variables the programs read it from, in order (the first set
  // counts); none for most.
  std::array<std::string_view, 2> environment;
  char letter;  // the command line's option letter, or 0
  // For a list of names: the separators (the first joins a Python list).
  std::string_view separators;
  // The type of the Python keyword, as the stub writes it.
  std::string_view python_type;
  std::string_view help;  // one line
  // The member, the one of its type.
  bool Options::*flag = nullptr;
  std::optional<std::string> Options::*optional_text = nullptr;
  std::string Options::*text = nullptr;
  std::uint64_t Options::*limit = nullptr;
  MathText Options::*math = nullptr;
};

// The names of MathText, as TEXSIFT_MATH and math= give them ("" too is
// drop for the variable); none for any other.
constexpr std::optional<MathText> MathTextNamed(std::string_view name) {
  if (name == "drop") return MathText::kDrop;
  if (name == "keep") return MathText::kKeep;
  if (name == "placeholder") return MathText::kPlaceholder;
  return std::nullopt;
}

// In the order of the Python keywords.
inline constexpr OptionInfo kOptionTable[] = {
    {"latex", OptionType::kFlag, "False", {}, 'l', "", "bool",
     "LaTeX mode from the start", &Options::latex},
    {"words", OptionType::kFlag, "False", {}, 'w', "", "bool",
     "one word per line", &Options::words},
    {"cite", OptionType::kFlag, "False", {}, 'c', "", "bool",
     "keep the keys of \\cite, \\ref and \\pageref", &Options::cite},
    {"space", OptionType::kFlag, "False", {}, 's', "", "bool",
     "a blank for each dropped control sequence", &Options::space},
    {"follow", OptionType::kFlag, "True", {}, 'n', "", "bool",
     "follow \\input and \\include (-n: do not)", &Options::follow},
    {"tex", OptionType::kFlag, "False", {}, 't', "", "bool",
     "\\begin{document} turns LaTeX mode off", &Options::tex},
    {"ignore", OptionType::kOptionalText, "None", {}, 'e', ",", "_Names | None",
     "the environments whose bodies are dropped, at most 10", nullptr, &Options::ignore},
    {"include", OptionType::kHook, "None", {}, 0, "", "_Include | None",
     "where files come from instead of the disk"},
    {"search_path", OptionType::kOptionalText, "None", {"TEXINPUT", "TEXINPUTS"}, 0, ";:",
     "_Names | None", "the directories files are looked for in, at most 10", nullptr,
     &Options::search_path},
    {"program_name", OptionType::kText, "\"texsift\"", {}, 0, "", "str",
     "the name in messages (argv[0])", nullptr, nullptr, &Options::program_name},
    {"unicode", OptionType::kFlag, "False", {}, 0, "", "bool",
     "accents and letter commands become their characters", &Options::unicode},
    {"max_file_bytes", OptionType::kLimit, "None", {}, 0, "", "int | None",
     "the bytes of any one input", nullptr, nullptr, nullptr, &Options::max_file_bytes},
    {"max_read_bytes", OptionType::kLimit, "None", {}, 0, "", "int | None",
     "the bytes of all inputs read", nullptr, nullptr, nullptr, &Options::max_read_bytes},
    {"max_text_bytes", OptionType::kLimit, "None", {}, 0, "", "int | None",
     "the bytes of text", nullptr, nullptr, nullptr, &Options::max_text_bytes},
    {"max_warnings", OptionType::kLimit, "None", {}, 0, "", "int | None",
     "the warnings kept", nullptr, nullptr, nullptr, &Options::max_warnings},
    {"commands", OptionType::kText, "None", {"TEXSIFT_COMMANDS"}, 0, "", "_Commands | None",
     "commands whose arguments are dropped or kept", nullptr, nullptr, &Options::commands},
    {"extra_ignore", OptionType::kText, "None", {"TEXSIFT_ENVIRONMENTS"}, 0, ",",
     "_Names | None", "more environments whose bodies are dropped", nullptr, nullptr,
     &Options::extra_ignore},
    {"body_only", OptionType::kFlag, "False", {}, 0, "", "bool",
     "drop each file's text before its \\begin{document}", &Options::body_only},
    {"positions", OptionType::kFlag, "False", {}, 0, "", "bool",
     "keep where each byte of the text came from", &Options::positions},
    {"macros", OptionType::kFlag, "False", {"TEXSIFT_MACROS"}, 0, "", "bool",
     "learn the macros the text defines and write their text where they are used",
     &Options::macros},
    {"math", OptionType::kMath, "\"drop\"", {"TEXSIFT_MATH"}, 0, "", "_Math",
     "formulas dropped, kept as LaTeX (keep) or stood in by a word (placeholder)", nullptr,
     nullptr, nullptr, nullptr, &Options::math},
};

// The option of that name, or none.
constexpr const OptionInfo* FindOption(std::string_view name) {
  for (const OptionInfo& option : kOptionTable) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

// The option whose value ended a run with `status`, or none: the search
// path's and the ignore list's length, the declared commands' entries, the
// limits.
constexpr const OptionInfo* OptionOfStatus(Status status) {
  switch (status) {
    case Status::kTooManyPaths: return FindOption("search_path");
    case Status::kTooManyEnvironments: return FindOption("ignore");
    case Status::kBadCommandEntry:
    case Status::kBuiltInCommand: return FindOption("commands");
    case Status::kBadMathValue: return FindOption("math");
    case Status::kBadMacrosValue: return FindOption("macros");
    case Status::kFileTooLarge: return FindOption("max_file_bytes");
    case Status::kReadTooLarge: return FindOption("max_read_bytes");
    case Status::kTextTooLarge: return FindOption("max_text_bytes");
    default: return nullptr;
  }
}

// What is wrong with an option's value, without the variable's name that
// the message of `status` starts with ("bad entry" of "TEXSIFT_COMMANDS: bad
// entry"): the fault as a caller who gave the value, not the variable, is
// told it. The message of a status without a variable is itself.
constexpr std::string_view OptionFault(Status status) {
  const std::string_view message = StatusMessage(status);
  const OptionInfo* option = OptionOfStatus(status);
  if (option == nullptr || option->environment[0].empty()) return message;
  const std::string_view variable = option->environment[0];
  if (message.size() > variable.size() + 2 && message.starts_with(variable) &&
      message.substr(variable.size(), 2) == ": ") {
    return message.substr(variable.size() + 2);
  }
  return message;
}

}  // namespace texsift

#endif  // TEXSIFT_OPTIONS_H_
