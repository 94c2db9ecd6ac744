/*
 * Turns configuration texts into lists by two routes. The search path and ignore list are copied
 * into a fixed-size NameList and cut in place, so their items are pointers into that copy and
 * overflow shows as a count of -1. Declared commands and extra environments go through EachItem,
 * which trims items, skips blank ones and sets no limit on their number.
 */
#include "driver/config.h"

#include <algorithm>
#include <cstring>

#include "driver/platform.h"
#include "texsift/options.h"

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
  // With two slots, "a,b," gives 2 because nothing follows the last separator, while "a,b,c" gives
  // -1 with a and b already stored.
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
  // The copy must come before the split, which writes terminators into it and stores pointers to
  // it. Changing or copying the text later would leave rgsb pointing at the old buffer.
  list.text = text;
  list.count = SeparateList(list.text.data(), list.rgsb, separators);
}

}  // namespace

void SetSMPaths(const std::optional<std::string>& given, SearchPath& paths) {
  const std::string value = given ? *given : SearchPathFromEnvironment(ProcessEnvironment);
  Split(value.c_str(), platform::kSearchPathSeparators, paths);
}

namespace {

// The items of a ','-separated text, blanks and tabs around each taken
// away, empty ones left out.
template <typename Take>
void EachItem(std::string_view text, Take take) {
  while (true) {
    const size_t comma = text.find(',');
    std::string_view item = text.substr(0, comma);
    const size_t first = item.find_first_not_of(" \t");
    if (first != std::string_view::npos) {
      // For " ab " first is 1 and the last non-blank is 2, so the length is 2; inner blanks stay.
      item = item.substr(first, item.find_last_not_of(" \t") - first + 1);
      take(item);
    }
    if (comma == std::string_view::npos) return;
    text.remove_prefix(comma + 1);
  }
}

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

Status DeclareCommands(std::string_view text, DeclaredCommands& commands, std::string& subject,
                       const BuiltInNames& built_in) {
  Status status = Status::kNormal;
  EachItem(text, [&](std::string_view entry) {
    // EachItem cannot be stopped early, so later entries are skipped here to keep the first fault.
    // Commands declared before it remain in place.
    if (status != Status::kNormal) return;
    const size_t colon = entry.find(':');
    const std::string_view name = entry.substr(0, colon);
    const std::string_view letters =
        colon == std::string_view::npos ? std::string_view() : entry.substr(colon + 1);
    // "foo:pO" passes; "foo", "foo:" and "foo :p" do not, and a second colon fails among the
    // letters.
    const bool well_formed =
        !name.empty() && !letters.empty() && std::all_of(name.begin(), name.end(), IsLetter) &&
        letters.find_first_not_of("pPoO") == std::string_view::npos;
    if (!well_formed) {
      status = Status::kBadCommandEntry;
      subject = entry;
    } else if (built_in.Has(name)) {
      status = Status::kBuiltInCommand;
      subject = name;
    } else {
      commands.Declare(std::string(name), std::string(letters));
    }
  });
  return status;
}

std::vector<std::string> ExtraEnvironments(std::string_view text) {
  std::vector<std::string> names;
  EachItem(text, [&](std::string_view name) { names.emplace_back(name); });
  return names;
}

// Names are not trimmed here: "a, b" yields "a" and " b".
void SetEnvIgnore(const std::optional<std::string>& list, IgnoreList& ignored) {
  Split(list ? list->c_str() : nullptr, ",", ignored);
}

}  // namespace texsift
