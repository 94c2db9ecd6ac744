// The table of options against what it describes: the defaults of Options,
// the command line's letters, the manual's ENVIRONMENT section; and the
// options read from an environment as the programs read them, with the
// faults in the order a run judges them.

#include "texsift/options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "texsift/filter.h"

namespace texsift {
namespace {

using Variables = std::map<std::string, std::string, std::less<>>;

EnvironmentLookup LookupIn(const Variables& variables) {
  return [&variables](std::string_view name) -> std::optional<std::string> {
    const auto found = variables.find(name);
    if (found == variables.end()) return std::nullopt;
    return found->second;
  };
}

TEST(OptionTable, EveryMemberIsSetByItsOwnKindAndNamesAreUnique) {
  std::set<std::string_view> names;
  for (const OptionInfo& option : kOptionTable) {
    SCOPED_TRACE(option.name);
    EXPECT_TRUE(names.insert(option.name).second);
    EXPECT_EQ(option.flag != nullptr, option.type == OptionType::kFlag);
    EXPECT_EQ(option.optional_text != nullptr, option.type == OptionType::kOptionalText);
    EXPECT_EQ(option.text != nullptr, option.type == OptionType::kText);
    EXPECT_EQ(option.limit != nullptr, option.type == OptionType::kLimit);
    EXPECT_FALSE(option.help.empty());
    EXPECT_FALSE(option.python_type.empty());
    EXPECT_EQ(FindOption(option.name), &option);
  }
  EXPECT_EQ(FindOption("colour"), nullptr);
}

TEST(OptionTable, DefaultsAreThoseOfOptions) {
  const Options defaults;
  for (const OptionInfo& option : kOptionTable) {
    SCOPED_TRACE(option.name);
    switch (option.type) {
      case OptionType::kFlag:
        EXPECT_EQ(option.default_value, defaults.*option.flag ? "True" : "False");
        break;
      case OptionType::kLimit:
        EXPECT_EQ(defaults.*option.limit, kNoLimit);
        EXPECT_EQ(option.default_value, "None");
        break;
      case OptionType::kText:
        if (option.default_value == "None") {
          EXPECT_EQ(defaults.*option.text, "");
        } else {
          EXPECT_EQ(option.default_value, "\"" + defaults.*option.text + "\"");
        }
        break;
      case OptionType::kOptionalText:
      case OptionType::kHook:
        // None is the option's own default (the default ignore list, the
        // environment's search path, the disk).
        EXPECT_EQ(option.default_value, "None");
        break;
      case OptionType::kMath:
        EXPECT_EQ(defaults.*option.math, MathText::kDrop);
        EXPECT_EQ(option.default_value, "\"drop\"");
        break;
    }
  }
}

// Each letter of the table, alone on the command line, changes its option
// and nothing else of what the letters set.
TEST(OptionTable, LettersAreTheCommandLines) {
  std::string letters;
  for (const OptionInfo& option : kOptionTable) {
    if (option.letter == 0) continue;
    SCOPED_TRACE(option.name);
    letters += option.letter;
    const std::vector<std::string> argv = {"texsift", std::string("-") + option.letter, "x"};
    const CommandLine line = ParseCommandLine(argv);
    EXPECT_FALSE(line.usage);
    const Options defaults;
    for (const OptionInfo& other : kOptionTable) {
      if (other.flag != nullptr) {
        EXPECT_EQ(line.options.*other.flag != defaults.*other.flag, &other == &option)
            << other.name;
      }
    }
    if (option.optional_text != nullptr) {
      // -e takes the next argument.
      EXPECT_EQ(line.options.*option.optional_text, std::optional<std::string>("x"));
      EXPECT_TRUE(line.files.empty());
    }
  }
  // The usage text names each letter.
  const std::string usage = UsageText("texsift");
  for (const char letter : letters) {
    EXPECT_NE(usage.find(std::string("  -") + letter + "  "), std::string::npos) << letter;
  }
}

std::string SourceFile(const std::string& path) {
  std::ifstream file(TEXSIFT_SOURCE_DIR "/" + path);
  EXPECT_TRUE(file) << path;
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>{});
}

// The manual's ENVIRONMENT section describes exactly the table's variables,
// in its order.
TEST(OptionTable, TheManualDescribesEveryVariable) {
  const std::string manual = SourceFile("docs/texsift.1");
  const size_t start = manual.find("\n.SH ENVIRONMENT\n");
  ASSERT_NE(start, std::string::npos);
  const size_t end = manual.find("\n.SH ", start + 1);
  const std::string section = manual.substr(start, end - start);
  std::vector<std::string> described;
  for (size_t at = section.find("\n.TP\n.B "); at != std::string::npos;
       at = section.find("\n.TP\n.B ", at + 1)) {
    const size_t name = at + 8;
    described.push_back(section.substr(name, section.find('\n', name) - name));
  }
  std::vector<std::string> variables;
  for (const OptionInfo& option : kOptionTable) {
    for (const std::string_view variable : option.environment) {
      if (!variable.empty()) variables.emplace_back(variable);
    }
  }
  EXPECT_EQ(described, variables);
}

// The shell completion offers texsift's letters, those of the table.
TEST(OptionTable, TheCompletionOffersEveryLetter) {
  const std::string completion = SourceFile("packaging/texsift.bash-completion");
  std::string offered;
  for (const OptionInfo& option : kOptionTable) {
    if (option.letter == 0) continue;
    offered += offered.empty() ? "-" : " -";
    offered += option.letter;
  }
  // In the table's order; the completion lists them alphabetically.
  std::vector<std::string> letters;
  for (size_t at = 0; at < offered.size(); at += 3) letters.push_back(offered.substr(at, 2));
  std::sort(letters.begin(), letters.end());
  std::string sorted;
  for (const std::string& letter : letters) sorted += (sorted.empty() ? "" : " ") + letter;
  EXPECT_NE(completion.find("compgen -W '" + sorted + "' -- \"$cur\""), std::string::npos)
      << "the completion does not offer " << sorted;
}

TEST(OptionsFromEnvironment, ReadsTheVariablesTheTableNames) {
  const Variables variables = {{"TEXINPUTS", "b"},
                               {"TEXSIFT_COMMANDS", "cref:p"},
                               {"TEXSIFT_ENVIRONMENTS", "align"}};
  Options options;
  std::string error = "unchanged";
  EXPECT_EQ(OptionsFromEnvironment(options, LookupIn(variables), &error), Status::kNormal);
  EXPECT_EQ(error, "");
  EXPECT_EQ(options.search_path, std::optional<std::string>("b"));
  EXPECT_EQ(options.commands, "cref:p");
  EXPECT_EQ(options.extra_ignore, "align");
}

TEST(OptionsFromEnvironment, TexinputHidesTexinputsEvenEmpty) {
  const Variables variables = {{"TEXINPUT", ""}, {"TEXINPUTS", "b"}};
  EXPECT_EQ(SearchPathFromEnvironment(LookupIn(variables)), "");
  EXPECT_EQ(SearchPathFromEnvironment(LookupIn({})), kDefaultSearchPath);
}

// A search path given is kept; a program's own defaults for the declared
// commands and environments stand while their variables are not set, and
// are replaced (even by an empty value) when they are.
TEST(OptionsFromEnvironment, WhatIsGivenAndWhatIsReplaced) {
  Options options;
  options.search_path = "given";
  options.commands = "mine:p";
  options.extra_ignore = "mine";
  EXPECT_EQ(OptionsFromEnvironment(options, LookupIn({{"TEXINPUT", "env"}})), Status::kNormal);
  EXPECT_EQ(options.search_path, std::optional<std::string>("given"));
  EXPECT_EQ(options.commands, "mine:p");
  EXPECT_EQ(options.extra_ignore, "mine");

  const Variables empty = {{"TEXSIFT_COMMANDS", ""}, {"TEXSIFT_ENVIRONMENTS", ""}};
  EXPECT_EQ(OptionsFromEnvironment(options, LookupIn(empty)), Status::kNormal);
  EXPECT_EQ(options.commands, "");
  EXPECT_EQ(options.extra_ignore, "");
}

// The faults come in the order a run judges them, each with the message a
// run gives.
TEST(OptionsFromEnvironment, FaultsInTheOrderOfARun) {
  const std::string eleven = "a;a;a;a;a;a;a;a;a;a;a";
  const std::string too_many = "a,b,c,d,e,f,g,h,i,j,k";
  struct Step {
    Variables variables;
    std::optional<std::string> ignore;
    Status status;
    std::string error;
  };
  const Step steps[] = {
      {{{"TEXINPUT", eleven}, {"TEXSIFT_COMMANDS", "1"}}, too_many, Status::kTooManyPaths,
       std::string(StatusMessage(Status::kTooManyPaths))},
      {{{"TEXSIFT_COMMANDS", "1"}}, too_many, Status::kTooManyEnvironments,
       std::string(StatusMessage(Status::kTooManyEnvironments))},
      {{{"TEXSIFT_COMMANDS", " x:q , cite:p"}}, std::nullopt, Status::kBadCommandEntry,
       "TEXSIFT_COMMANDS: bad entry x:q"},
      {{{"TEXSIFT_COMMANDS", "cite:p,x:q"}}, std::nullopt, Status::kBuiltInCommand,
       "TEXSIFT_COMMANDS: a built-in command cite"},
      // More environments have no limit.
      {{{"TEXSIFT_ENVIRONMENTS", too_many}}, std::nullopt, Status::kNormal, ""},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.error);
    Options options;
    options.ignore = step.ignore;
    std::string error;
    EXPECT_EQ(OptionsFromEnvironment(options, LookupIn(step.variables), &error), step.status);
    EXPECT_EQ(error, step.error);
    // A run of these options fails the same way.
    Filter filter(options);
    EXPECT_EQ(filter.status(), step.status);
  }
}

// The accent commands are built in only with unicode.
TEST(OptionsFromEnvironment, JudgesCommandsWithTheOptionsRules) {
  const Variables variables = {{"TEXSIFT_COMMANDS", "v:p"}};
  Options options;
  EXPECT_EQ(OptionsFromEnvironment(options, LookupIn(variables)), Status::kNormal);
  options.unicode = true;
  EXPECT_EQ(OptionsFromEnvironment(options, LookupIn(variables)), Status::kBuiltInCommand);
}

TEST(OptionOfStatus, NamesTheOptionAndItsFault) {
  EXPECT_EQ(OptionOfStatus(Status::kBadCommandEntry)->name, "commands");
  EXPECT_EQ(OptionOfStatus(Status::kTextTooLarge)->name, "max_text_bytes");
  EXPECT_EQ(OptionOfStatus(Status::kTooManyPaths)->name, "search_path");
  EXPECT_EQ(OptionOfStatus(Status::kUnterminated), nullptr);
  EXPECT_EQ(OptionFault(Status::kBuiltInCommand), "a built-in command");
  EXPECT_EQ(OptionFault(Status::kBadCommandEntry), "bad entry");
  EXPECT_EQ(OptionFault(Status::kBadMathValue), "bad value");
  EXPECT_EQ(OptionFault(Status::kTooManyPaths), StatusMessage(Status::kTooManyPaths));
}

}  // namespace
}  // namespace texsift
