// The words texsift-spell checks, cut from a text: what is a word, where one
// ends, and a cut asked for between two letters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "spell/words.h"

namespace texsift::spell {
namespace {

// "word@offset", one for each word.
std::vector<std::string> Words(std::string_view text, const CutBetween& cut = {}) {
  std::vector<std::string> words;
  ForEachWord(text, cut, [&](const Word& word) {
    words.push_back(std::string(word.text) + "@" + std::to_string(word.offset));
  });
  return words;
}

TEST(SpellWords, WhatIsAWord) {
  struct Row {
    const char* text;
    std::vector<std::string> words;
  };
  const Row rows[] = {
      {"Two words.", {"Two@0", "words@4"}},
      {"a b cd", {"cd@4"}},                                 // single letters are not checked
      {"don't rock'n'roll 'quoted' dogs'", {"don't@0", "rock'n'roll@6", "quoted@19", "dogs@27"}},
      {"it\xE2\x80\x99s", {"it\xE2\x80\x99s@0"}},           // U+2019 inside a word
      {"x1 2nd v2.0 H2O ab", {"ab@16"}},                    // a run with a digit is no word
      {"well-known \xE2\x80\x94 dash", {"well@0", "known@5", "dash@15"}},
      {"caf\xC3\xA9 na\xC3\xAFve", {"caf\xC3\xA9@0", "na\xC3\xAFve@6"}},
      {"\xC2\xABquote\xC2\xBB \xC3\x97 ab", {"quote@2", "ab@13"}},  // « » × are not letters
      {"ab\xFF" "cd \xC3(ef", {"ab@0", "cd@3", "ef@8"}},   // bytes that are not UTF-8 cut
      {"\xE2\x80", {}},                                    // a sequence cut short
      {"end'", {"end@0"}},
      // Keys, names and addresses joined by glue are not prose.
      {"See thm:zorn, is_contr and http://x.org or a/b. End: yes.", {"See@0", "and@23", "or@40", "End@48", "yes@53"}},
      {"in sec:bool-nat,sec:two-way) and", {"in@0", "and@29"}},
  };
  for (const Row& row : rows) EXPECT_EQ(Words(row.text), row.words) << row.text;
}

TEST(SpellWords, CutsWhereAsked) {
  // The cut is asked between neighbouring letters of one run, with the
  // offsets of their first bytes.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> asked;
  const CutBetween cut = [&](std::uint64_t before, std::uint64_t after) {
    asked.emplace_back(before, after);
    return after == 4;
  };
  EXPECT_EQ(Words("wordText \xC3\xA9t", cut), (std::vector<std::string>{"word@0", "Text@4", "\xC3\xA9t@9"}));
  EXPECT_EQ(asked.front(), (std::pair<std::uint64_t, std::uint64_t>{0, 1}));
  EXPECT_EQ(asked.back(), (std::pair<std::uint64_t, std::uint64_t>{9, 11}));
  // A cut that leaves a single letter leaves no word.
  EXPECT_EQ(Words("abc", [](std::uint64_t, std::uint64_t after) { return after == 2; }),
            (std::vector<std::string>{"ab@0"}));
}

}  // namespace
}  // namespace texsift::spell
