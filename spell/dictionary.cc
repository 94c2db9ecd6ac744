/*
 * Finds a dictionary's pair of files and puts hunspell's C handle for them behind a class. Open
 * settles on one path stem, and only a stem with both files present reaches Hunspell_create. The
 * object then owns that handle until its destructor, and Knows, Suggest and Add share it, so an
 * added word affects later lookups.
 */
#include "spell/dictionary.h"

#include <hunspell.h>

#include <array>
#include <filesystem>
#include <system_error>

namespace texsift::spell {
namespace {

Hunhandle* Handle(void* handle) { return static_cast<Hunhandle*>(handle); }

bool BothFiles(const std::string& stem) {
  std::error_code ignored;
  // With an error_code, a path that can't be examined yields false instead of an exception.
  return std::filesystem::is_regular_file(stem + ".aff", ignored) &&
         std::filesystem::is_regular_file(stem + ".dic", ignored);
}

// The system's directories of dictionaries, after the ones asked for.
constexpr std::array<std::string_view, 3> kSystemDirectories = {
    "/usr/share/hunspell", "/usr/share/myspell", "/usr/share/myspell/dicts"};

}  // namespace

std::unique_ptr<Dictionary> Dictionary::Open(const std::string& name, std::string_view search) {
  if (name.empty()) return nullptr;
  std::string stem;
  if (name.find('/') != std::string::npos) {
    if (BothFiles(name)) stem = name;
  } else {
    std::vector<std::string_view> directories;
    while (!search.empty()) {
      const std::size_t colon = search.find(':');
      const std::string_view directory = search.substr(0, colon);
      // `/a::/b` gives `/a` and `/b`; an empty piece would make the candidate `/name`, at the
      // root.
      if (!directory.empty()) directories.push_back(directory);
      if (colon == std::string_view::npos) break;
      search.remove_prefix(colon + 1);
    }
    directories.insert(directories.end(), kSystemDirectories.begin(), kSystemDirectories.end());
    // The first directory with both files wins, so those of `search` shadow the system's.
    for (const std::string_view directory : directories) {
      std::string candidate = std::string(directory) + "/" + name;
      if (BothFiles(candidate)) {
        stem = std::move(candidate);
        break;
      }
    }
  }
  if (stem.empty()) return nullptr;
  Hunhandle* handle = Hunspell_create((stem + ".aff").c_str(), (stem + ".dic").c_str());
  if (handle == nullptr) return nullptr;
  // The constructor is private, out of make_unique's reach.
  return std::unique_ptr<Dictionary>(new Dictionary(handle));
}

Dictionary::~Dictionary() { Hunspell_destroy(Handle(handle_)); }

bool Dictionary::Knows(const std::string& word) const {
  return Hunspell_spell(Handle(handle_), word.c_str()) != 0;
}

std::vector<std::string> Dictionary::Suggest(const std::string& word) const {
  char** list = nullptr;
  const int count = Hunspell_suggest(Handle(handle_), &list, word.c_str());
  std::vector<std::string> suggestions;
  for (int k = 0; k < count; ++k) suggestions.emplace_back(list[k]);
  // The strings were copied above, so hunspell's list can go.
  if (list != nullptr) Hunspell_free_list(Handle(handle_), &list, count);
  return suggestions;
}

void Dictionary::Add(const std::string& word) { Hunspell_add(Handle(handle_), word.c_str()); }

}  // namespace texsift::spell
