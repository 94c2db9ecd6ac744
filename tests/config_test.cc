// The pieces of the driver with an interface of their own: the list
// splitter, the candidate paths of the file search, the program name.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "driver/config.h"
#include "texsift/filter.h"
#include "driver/file_search.h"
#include "scanner/declared.h"

namespace texsift {
namespace {

struct Split {
  int count;
  std::vector<std::string> items;
  bool operator==(const Split&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Split& split) {
  out << split.count << " [";
  for (const std::string& item : split.items) out << "'" << item << "' ";
  return out << "]";
}

Split SplitText(const char* text, const char* separators, size_t max) {
  std::string copy = text != nullptr ? text : "";
  std::vector<const char*> items(max, nullptr);
  const int count = SeparateList(text != nullptr ? copy.data() : nullptr, items, separators);
  Split split{count, {}};
  for (size_t i = 0; i < max && items[i] != nullptr; ++i) split.items.emplace_back(items[i]);
  return split;
}

TEST(SeparateListTest, Items) {
  const struct {
    const char* text;
    Split split;
  } cases[] = {
      {nullptr, {0, {}}},
      {"", {0, {}}},
      {"a", {1, {"a"}}},
      {"a,b", {2, {"a", "b"}}},
      {"a,b,", {2, {"a", "b"}}},          // one trailing separator adds nothing
      {"a,,b", {3, {"a", "", "b"}}},      // an empty run is an empty item
      {",a", {2, {"", "a"}}},
      {",", {1, {""}}},
      {"a,,", {2, {"a", ""}}},
      {"figure, table", {2, {"figure", " table"}}},  // nothing is trimmed
      {"1,2,3", {3, {"1", "2", "3"}}},
      {"1,2,3,", {3, {"1", "2", "3"}}},
      {"1,2,3,,", {-1, {"1", "2", "3"}}},  // text left after the last allowed
      {"1,2,3,4", {-1, {"1", "2", "3"}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SplitText(c.text, ",", 3), c.split) << (c.text ? c.text : "(none)");
  }
}

TEST(SeparateListTest, SearchPathsSplitAtBothSeparators) {
  EXPECT_EQ(SplitText(".:~/texmf/tex//:", ";:", 10), (Split{2, {".", "~/texmf/tex//"}}));
  EXPECT_EQ(SplitText("a;b:c", ";:", 10), (Split{3, {"a", "b", "c"}}));
  EXPECT_EQ(SplitText(";x", ";:", 10), (Split{2, {"", "x"}}));
}

// Declarations read from the list: entries in order, the last of a name
// holding, each name found whole (not by a prefix or a name that shares its
// first and last letters and its length). Names in the hundreds of
// thousands, all of one first letter, are declared and found each at the
// cost of its own length.
TEST(DeclareCommandsTest, EntriesAndManyNamesOfOneLetter) {
  const BuiltInNames kBuiltIn(CompiledAutomaton());
  DeclaredCommands commands;
  std::string subject;
  ASSERT_EQ(DeclareCommands(" abc:p ,abd:P,, abc:oO\t", commands, subject, kBuiltIn), Status::kNormal);
  EXPECT_EQ(commands.size(), 2u);
  ASSERT_NE(commands.Find("abc"), nullptr);
  EXPECT_EQ(*commands.Find("abc"), "oO");
  EXPECT_EQ(*commands.Find("abd"), "P");
  for (std::string_view absent : {"ab", "abcd", "aXc", "Abc", "abe"}) {
    EXPECT_EQ(commands.Find(absent), nullptr) << absent;
  }
  EXPECT_EQ(DeclareCommands("x:p,cite:p,y:p", commands, subject, kBuiltIn), Status::kBuiltInCommand);
  EXPECT_EQ(subject, "cite");
  EXPECT_EQ(DeclareCommands("x:q", commands, subject, kBuiltIn), Status::kBadCommandEntry);
  EXPECT_EQ(subject, "x:q");

  // 300,000 names of 'q' and letters, each twice: the second entry holds.
  auto name = [](size_t i) {
    std::string n = "q";
    for (; i != 0; i /= 26) n += static_cast<char>('a' + i % 26);
    return n;
  };
  const size_t count = 300000;
  std::string list;
  for (size_t i = 0; i < count; ++i) list += name(i) + ":p,";
  for (size_t i = 0; i < count; ++i) list += name(i) + (i % 2 ? ":P," : ":o,");
  DeclaredCommands many;
  ASSERT_EQ(DeclareCommands(list, many, subject, kBuiltIn), Status::kNormal);
  EXPECT_EQ(many.size(), count);
  size_t found = 0, longer = 0;
  for (size_t i = 0; i < count; ++i) {
    const std::string* letters = many.Find(name(i));
    found += letters != nullptr && *letters == (i % 2 ? "P" : "o");
    longer += many.Find(name(i) + "Z") != nullptr;
  }
  EXPECT_EQ(found, count);
  EXPECT_EQ(longer, 0u);
}

// The names that have a rule of their own follow from the program's rules:
// every keyword and letter command of the rules, and nothing else among all
// names of one to three letters, nor names a keyword begins; under unicode
// also the accent commands it composes.
TEST(BuiltInNamesTest, FollowFromTheRules) {
  const std::vector<std::string> keywords = {
      "begin", "bibitem", "bibliography", "bibstyle", "cite", "def", "documentstyle", "end",
      "include", "includeonly", "index", "input", "label", "pageref", "pagestyle", "ref",
      "setcounter", "verb", "aa", "AA", "ae", "AE", "oe", "OE", "ss", "i", "j", "l", "L", "o", "O"};
  std::vector<std::string> names;
  const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  for (const char a : letters) {
    names.push_back(std::string(1, a));
    for (const char b : letters) {
      names.push_back(std::string{a, b});
      for (const char c : letters) names.push_back(std::string{a, b, c});
    }
  }
  for (const std::string& keyword : keywords) {
    names.push_back(keyword);
    names.push_back(keyword + "x");
    if (keyword.size() > 1) names.push_back(keyword.substr(0, keyword.size() - 1));
  }
  const BuiltInNames plain(CompiledAutomaton());
  std::vector<std::string> found;
  for (const std::string& name : names) {
    if (plain.Has(name)) found.push_back(name);
  }
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  std::vector<std::string> expected = keywords;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(found, expected);

  const BuiltInNames unicode(CompiledUnicodeAutomaton());
  for (const std::string& name : keywords) EXPECT_TRUE(unicode.Has(name)) << name;
  for (const char* accent : {"c", "H", "k", "r", "u", "v"}) {
    EXPECT_TRUE(unicode.Has(accent)) << accent;
    EXPECT_FALSE(plain.Has(accent)) << accent;
  }
  for (const char* name : {"x", "d", "b", "emph", "ca", "textbf"}) {
    EXPECT_FALSE(unicode.Has(name)) << name;
  }
}

TEST(CandidatePathsTest, OrderAlongTheBuiltInPath) {
  const char* const paths[] = {".", "/tdist/texinput"};
  using List = std::vector<std::string>;
  const struct {
    const char* name;
    List tried;
  } cases[] = {
      {"paper", {"./paper.tex", "./paper", "/tdist/texinput/paper.tex", "/tdist/texinput/paper"}},
      {"paper.tex", {"./paper.tex", "/tdist/texinput/paper.tex"}},
      {"paper.sty",
       {"./paper.sty", "./paper.sty.tex", "/tdist/texinput/paper.sty",
        "/tdist/texinput/paper.sty.tex"}},
      {"PAPER.TEX",
       {"./PAPER.TEX", "./PAPER.TEX.tex", "/tdist/texinput/PAPER.TEX",
        "/tdist/texinput/PAPER.TEX.tex"}},
      {"../paper",
       {"./../paper.tex", "./../paper", "/tdist/texinput/../paper.tex", "/tdist/texinput/../paper"}},
      {"sub\\paper",
       {"./sub/paper.tex", "./sub/paper", "/tdist/texinput/sub/paper.tex",
        "/tdist/texinput/sub/paper"}},
      {"\\tex\\paper", {"/tex/paper.tex", "/tex/paper"}},
      {"/abs/paper.tex", {"/abs/paper.tex"}},
      {"c:paper", {"c:paper.tex", "c:paper"}},
      // The dot of a directory name counts as an extension.
      {"dir.old/ch1", {"./dir.old/ch1", "./dir.old/ch1.tex", "/tdist/texinput/dir.old/ch1",
                       "/tdist/texinput/dir.old/ch1.tex"}},
      {".hidden", {"./.hidden.tex", "./.hidden", "/tdist/texinput/.hidden.tex",
                   "/tdist/texinput/.hidden"}},
  };
  for (const auto& c : cases) EXPECT_EQ(CandidatePaths(c.name, paths), c.tried) << c.name;
}

TEST(CandidatePathsTest, TheLastDotOfTheWholeCandidateDecides) {
  using List = std::vector<std::string>;
  const char* const dotted[] = {"c:\\my.dir"};
  EXPECT_EQ(CandidatePaths("paper", dotted), (List{"c:/my.dir/paper", "c:/my.dir/paper.tex"}));
  const char* const root[] = {""};  // an empty entry is the root directory
  EXPECT_EQ(CandidatePaths("paper", root), (List{"/paper.tex", "/paper"}));
  // A dot that starts the candidate: no directory before a name as it stands.
  const char* const none[] = {"x"};
  EXPECT_EQ(CandidatePaths("\\.x", none), (List{"/.x.tex", "/.x"}));
  EXPECT_EQ(CandidatePaths("paper", {}), List{});  // no path, nothing tried
}

TEST(ProgramNameTest, FileNameWithoutDirectoryAndExtension) {
  const struct {
    const char* invocation;
    const char* name;
  } cases[] = {
      {"texsift", "texsift"},         {"/usr/bin/docsift", "docsift"},
      {"./docsift.exe", "docsift"},   {"a.b.c", "a.b"},
      {".hidden", ".hidden"},         {"dir.d/prog", "prog"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ProgramName(c.invocation), c.name) << c.invocation;
}

// Where the systems differ: what separates search-path entries, which names
// stand alone, and what ends the directory part of the program's path.
TEST(PlatformNamesTest, EntriesNamesAndProgramNames) {
  using List = std::vector<std::string>;
  const char* const paths[] = {"."};
  SearchPath entries;
  SetSMPaths("c:\\texmf\\tex;.", entries);
  const List split(entries.items().begin(), entries.items().end());
#ifdef _WIN32
  EXPECT_EQ(split, (List{"c:\\texmf\\tex", "."}));
  EXPECT_EQ(CandidatePaths("Z:\\x\\paper", paths), (List{"Z:/x/paper.tex", "Z:/x/paper"}));
  EXPECT_EQ(CandidatePaths("ab:c", paths), (List{"./ab:c.tex", "./ab:c"}));
  EXPECT_EQ(CandidatePaths("1:c", paths), (List{"./1:c.tex", "./1:c"}));
  EXPECT_EQ(ProgramName("C:\\Tools\\docsift.exe"), "docsift");
  EXPECT_EQ(ProgramName("c:docsift"), "docsift");
  EXPECT_EQ(ProgramName("bin\\my.filter.bin"), "my.filter");
#else
  EXPECT_EQ(split, (List{"c", "\\texmf\\tex", "."}));
  EXPECT_EQ(CandidatePaths("ab:c", paths), (List{"ab:c.tex", "ab:c"}));
  EXPECT_EQ(ProgramName("C:\\Tools\\docsift.exe"), "C:\\Tools\\docsift");
#endif
}

}  // namespace
}  // namespace texsift
