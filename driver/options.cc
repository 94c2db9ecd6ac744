// The options read from the environment, as every front end reads them.
#include "texsift/options.h"

#include "driver/platform.h"
#include "texsift/filter.h"

namespace texsift {

// Fills an Options from named variables, fetched through a lookup function so that the process
// environment is just one possible source. Usable values are stored during a single walk over
// kOptionTable, while unusable ones are set aside. Only then is the whole set judged, and a fault
// found there outranks a value set aside.
std::optional<std::string> ProcessEnvironment(std::string_view name) {
  return platform::Environment(std::string(name).c_str());
}

std::string SearchPathFromEnvironment(const EnvironmentLookup& lookup) {
  for (const std::string_view variable : FindOption("search_path")->environment) {
    if (variable.empty()) continue;
    // A variable defined as empty still ends the search; the default serves only when the lookup
    // finds none.
    if (std::optional<std::string> value = lookup(variable)) return *std::move(value);
  }
  return std::string(kDefaultSearchPath);
}

Status OptionsFromEnvironment(Options& options, const EnvironmentLookup& lookup,
                              std::string* error) {
  // Judged after the run's own faults, in this order.
  std::optional<std::string> bad_macros;
  std::optional<std::string> bad_math;
  for (const OptionInfo& option : kOptionTable) {
    if (option.environment[0].empty()) continue;
    if (option.flag != nullptr) {
      // 1 or 0; empty leaves the default.
      if (std::optional<std::string> value = lookup(option.environment[0]); value && !value->empty()) {
        if (*value == "1" || *value == "0") {
          options.*option.flag = *value == "1";
        } else {
          // A value such as "yes" leaves the flag as it was; a later bad flag value replaces this
          // one in the message.
          bad_macros = *std::move(value);
        }
      }
    } else if (option.math != nullptr) {
      if (std::optional<std::string> value = lookup(option.environment[0]); value && !value->empty()) {
        if (const std::optional<MathText> math = MathTextNamed(*value)) {
          options.*option.math = *math;
        } else {
          bad_math = *std::move(value);
        }
      }
    } else if (option.optional_text != nullptr) {
      // A search path already set wins over the environment, whereas a flag's variable overwrites
      // what the caller set.
      if (!(options.*option.optional_text)) {
        options.*option.optional_text = SearchPathFromEnvironment(lookup);
      }
    } else if (option.text != nullptr) {
      // Unlike the flags, a defined but empty value counts here and replaces the text.
      if (std::optional<std::string> value = lookup(option.environment[0])) {
        options.*option.text = *std::move(value);
      }
    }
  }
  // A run judges its options before it reads anything, as this does.
  std::string fault;
  const Status status = JudgeOptions(options, &fault);
  if (status == Status::kNormal && bad_macros) {
    if (error != nullptr) *error = std::string(StatusMessage(Status::kBadMacrosValue)) + " " + *bad_macros;
    return Status::kBadMacrosValue;
  }
  if (status == Status::kNormal && bad_math) {
    if (error != nullptr) *error = std::string(StatusMessage(Status::kBadMathValue)) + " " + *bad_math;
    return Status::kBadMathValue;
  }
  // Success clears the caller's string, so no earlier message lingers.
  if (error != nullptr) *error = status == Status::kNormal ? std::string() : fault;
  return status;
}

}  // namespace texsift
