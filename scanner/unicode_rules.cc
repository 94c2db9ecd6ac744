// The rules of the `unicode` option: accent commands with their letter, the
// letter commands and the escaped characters become the characters they
// stand for, written in UTF-8 (NFC), and a word that holds them is a word.
//
// The option's tables are the rule table with four rows changed or added,
// compiled apart from the default one, so that a run without the option
// keeps its automaton, steps and runs untouched:
//   71, 72  the letter commands (\ss, \ae, \o, \l, \i, ...) write their
//           character; besides what ends them without the option (blanks
//           and tabs, then a blank, tab, newline or closing brace, all
//           taken in), an empty group `{}` is taken in, and the name may end
//           at anything else that is no letter (`\o.`, `\ss-`), which is
//           scanned as usual;
//   75      a control symbol \%, \&, \#, \$ or \_ writes its character
//           (unless -w, as punctuation is not written then);
//   87      a run of letters, accented letters and letter commands, with at
//           most one group of apostrophes inside (as a word may have), is
//           one token: written with its characters, and under -w a line of
//           its own when it holds two letters or more (one letter alone is
//           not written under -w, as a single letter is not).
// Without -w, where a word is written as its pieces would be, rule 87 begins
// only where the first accented letter or letter command does (`Schr` is
// rule 84's, `\"odinger` rule 87's): no token that begins with a plain
// letter reaches a backslash, so prose is still copied in runs. So the
// table is compiled twice, for -w and without it.
//
// An accented letter is an accent command (\" \' \` \^ \~ \= \. and
// \u \v \H \c \k \r) with its letter: `\"o`, `\"{o}`, `\" o` (blanks and
// tabs may stand between them, not a newline; \c and the other named
// accents need one, or a brace, as TeX does); the dotless \i and \j under
// an accent give the accented i and j (`\"\i`, `\'{\i}`). An accented
// letter or a letter command in a group of its own (`Schr{\"o}dinger`,
// `Stra{\ss}e`) is a letter too, its braces dropped. A letter that has no
// composed form under its accent is written with the combining mark after
// it (`\"q` gives q and U+0308), which is NFC as it stands.
// Everything else keeps its rule: `\"{}` and an accent on anything but a
// letter (the accent dropped as a control symbol), accents in math, in
// skipped arguments and in ignored environments (dropped), in verbatim
// (copied), and a letter command directly after a control word (a plain
// control word, as the keyword rules are there).
//
// A letter command that ends where a letter could follow (`\ss` before
// `.`) would be a longer control word if a letter followed; the patterns
// cannot look ahead, so rule 87 takes the one byte after such an ending
// into its token, and its code gives it back.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "scanner/rule_table.h"

namespace texsift {
namespace {

// The canonical compositions of the ASCII letters under each accent, by
// letter (A to Z, then a to z); 0 where the letter has none.
struct Accent {
  char command;
  char16_t mark;  // the combining mark
  std::array<char16_t, 52> composed;
};
constexpr Accent kAccents[] = {
    {'"', 0x0308, {0x00C4, 0, 0, 0, 0x00CB, 0, 0, 0x1E26, 0x00CF, 0, 0, 0, 0,
                   0, 0x00D6, 0, 0, 0, 0, 0, 0x00DC, 0, 0x1E84, 0x1E8C, 0x0178, 0,
                   0x00E4, 0, 0, 0, 0x00EB, 0, 0, 0x1E27, 0x00EF, 0, 0, 0, 0,
                   0, 0x00F6, 0, 0, 0, 0, 0x1E97, 0x00FC, 0, 0x1E85, 0x1E8D, 0x00FF, 0}},
    {'\'', 0x0301, {0x00C1, 0, 0x0106, 0, 0x00C9, 0, 0x01F4, 0, 0x00CD, 0, 0x1E30, 0x0139, 0x1E3E,
                   0x0143, 0x00D3, 0x1E54, 0, 0x0154, 0x015A, 0, 0x00DA, 0, 0x1E82, 0, 0x00DD, 0x0179,
                   0x00E1, 0, 0x0107, 0, 0x00E9, 0, 0x01F5, 0, 0x00ED, 0, 0x1E31, 0x013A, 0x1E3F,
                   0x0144, 0x00F3, 0x1E55, 0, 0x0155, 0x015B, 0, 0x00FA, 0, 0x1E83, 0, 0x00FD, 0x017A}},
    {'`', 0x0300, {0x00C0, 0, 0, 0, 0x00C8, 0, 0, 0, 0x00CC, 0, 0, 0, 0,
                   0x01F8, 0x00D2, 0, 0, 0, 0, 0, 0x00D9, 0, 0x1E80, 0, 0x1EF2, 0,
                   0x00E0, 0, 0, 0, 0x00E8, 0, 0, 0, 0x00EC, 0, 0, 0, 0,
                   0x01F9, 0x00F2, 0, 0, 0, 0, 0, 0x00F9, 0, 0x1E81, 0, 0x1EF3, 0}},
    {'^', 0x0302, {0x00C2, 0, 0x0108, 0, 0x00CA, 0, 0x011C, 0x0124, 0x00CE, 0x0134, 0, 0, 0,
                   0, 0x00D4, 0, 0, 0, 0x015C, 0, 0x00DB, 0, 0x0174, 0, 0x0176, 0x1E90,
                   0x00E2, 0, 0x0109, 0, 0x00EA, 0, 0x011D, 0x0125, 0x00EE, 0x0135, 0, 0, 0,
                   0, 0x00F4, 0, 0, 0, 0x015D, 0, 0x00FB, 0, 0x0175, 0, 0x0177, 0x1E91}},
    {'~', 0x0303, {0x00C3, 0, 0, 0, 0x1EBC, 0, 0, 0, 0x0128, 0, 0, 0, 0,
                   0x00D1, 0x00D5, 0, 0, 0, 0, 0, 0x0168, 0x1E7C, 0, 0, 0x1EF8, 0,
                   0x00E3, 0, 0, 0, 0x1EBD, 0, 0, 0, 0x0129, 0, 0, 0, 0,
                   0x00F1, 0x00F5, 0, 0, 0, 0, 0, 0x0169, 0x1E7D, 0, 0, 0x1EF9, 0}},
    {'=', 0x0304, {0x0100, 0, 0, 0, 0x0112, 0, 0x1E20, 0, 0x012A, 0, 0, 0, 0,
                   0, 0x014C, 0, 0, 0, 0, 0, 0x016A, 0, 0, 0, 0x0232, 0,
                   0x0101, 0, 0, 0, 0x0113, 0, 0x1E21, 0, 0x012B, 0, 0, 0, 0,
                   0, 0x014D, 0, 0, 0, 0, 0, 0x016B, 0, 0, 0, 0x0233, 0}},
    {'.', 0x0307, {0x0226, 0x1E02, 0x010A, 0x1E0A, 0x0116, 0x1E1E, 0x0120, 0x1E22, 0x0130, 0, 0, 0, 0x1E40,
                   0x1E44, 0x022E, 0x1E56, 0, 0x1E58, 0x1E60, 0x1E6A, 0, 0, 0x1E86, 0x1E8A, 0x1E8E, 0x017B,
                   0x0227, 0x1E03, 0x010B, 0x1E0B, 0x0117, 0x1E1F, 0x0121, 0x1E23, 0, 0, 0, 0, 0x1E41,
                   0x1E45, 0x022F, 0x1E57, 0, 0x1E59, 0x1E61, 0x1E6B, 0, 0, 0x1E87, 0x1E8B, 0x1E8F, 0x017C}},
    {'u', 0x0306, {0x0102, 0, 0, 0, 0x0114, 0, 0x011E, 0, 0x012C, 0, 0, 0, 0,
                   0, 0x014E, 0, 0, 0, 0, 0, 0x016C, 0, 0, 0, 0, 0,
                   0x0103, 0, 0, 0, 0x0115, 0, 0x011F, 0, 0x012D, 0, 0, 0, 0,
                   0, 0x014F, 0, 0, 0, 0, 0, 0x016D, 0, 0, 0, 0, 0}},
    {'v', 0x030C, {0x01CD, 0, 0x010C, 0x010E, 0x011A, 0, 0x01E6, 0x021E, 0x01CF, 0, 0x01E8, 0x013D, 0,
                   0x0147, 0x01D1, 0, 0, 0x0158, 0x0160, 0x0164, 0x01D3, 0, 0, 0, 0, 0x017D,
                   0x01CE, 0, 0x010D, 0x010F, 0x011B, 0, 0x01E7, 0x021F, 0x01D0, 0x01F0, 0x01E9, 0x013E, 0,
                   0x0148, 0x01D2, 0, 0, 0x0159, 0x0161, 0x0165, 0x01D4, 0, 0, 0, 0, 0x017E}},
    {'H', 0x030B, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                   0, 0x0150, 0, 0, 0, 0, 0, 0x0170, 0, 0, 0, 0, 0,
                   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                   0, 0x0151, 0, 0, 0, 0, 0, 0x0171, 0, 0, 0, 0, 0}},
    {'c', 0x0327, {0, 0, 0x00C7, 0x1E10, 0x0228, 0, 0x0122, 0x1E28, 0, 0, 0x0136, 0x013B, 0,
                   0x0145, 0, 0, 0, 0x0156, 0x015E, 0x0162, 0, 0, 0, 0, 0, 0,
                   0, 0, 0x00E7, 0x1E11, 0x0229, 0, 0x0123, 0x1E29, 0, 0, 0x0137, 0x013C, 0,
                   0x0146, 0, 0, 0, 0x0157, 0x015F, 0x0163, 0, 0, 0, 0, 0, 0}},
    {'k', 0x0328, {0x0104, 0, 0, 0, 0x0118, 0, 0, 0, 0x012E, 0, 0, 0, 0,
                   0, 0x01EA, 0, 0, 0, 0, 0, 0x0172, 0, 0, 0, 0, 0,
                   0x0105, 0, 0, 0, 0x0119, 0, 0, 0, 0x012F, 0, 0, 0, 0,
                   0, 0x01EB, 0, 0, 0, 0, 0, 0x0173, 0, 0, 0, 0, 0}},
    {'r', 0x030A, {0x00C5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                   0, 0, 0, 0, 0, 0, 0, 0x016E, 0, 0, 0, 0, 0,
                   0x00E5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                   0, 0, 0, 0, 0, 0, 0, 0x016F, 0, 0x1E98, 0, 0x1E99, 0}},
};

const Accent* AccentOf(char command) {
  for (const Accent& accent : kAccents) {
    if (accent.command == command) return &accent;
  }
  return nullptr;
}

int LetterIndex(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return 26 + (c - 'a');
  return -1;
}

bool IsLetter(char c) { return LetterIndex(c) >= 0; }

void PutUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The character of a letter command's name, 0 for none.
char32_t LetterCommand(std::string_view name) {
  struct Entry {
    std::string_view name;
    char32_t character;
  };
  static constexpr Entry kLetters[] = {
      {"aa", U'\u00E5'}, {"AA", U'\u00C5'}, {"ae", U'\u00E6'}, {"AE", U'\u00C6'},
      {"oe", U'\u0153'}, {"OE", U'\u0152'}, {"ss", U'\u00DF'}, {"i", U'\u0131'},
      {"j", U'\u0237'},  {"l", U'\u0142'},  {"L", U'\u0141'},  {"o", U'\u00F8'},
      {"O", U'\u00D8'},
  };
  for (const Entry& entry : kLetters) {
    if (entry.name == name) return entry.character;
  }
  return 0;
}

// Reads a token of rules 71, 72 and 87 one letter at a time, from `at` up to
// `end`, and writes its characters to `out`. A letter is read only when it
// lies wholly in the token; what is left over is the byte rule 87 read
// beyond a bare letter command. Beside each byte of `out` it notes where it
// comes from: the token's byte it copies (its index), or the start of the
// command that wrote it (the index, complemented).
class Letters {
 public:
  Letters(const char* at, const char* end, std::string& out)
      : token_(at), at_(at), end_(end), out_(out) {}

  // Reads letters and at most one group of apostrophes between two of them.
  void ReadAll() {
    bool apostrophes = false;
    while (at_ < end_) {
      if (*at_ == '\'' && !apostrophes && count_ > 0) {
        const char* after = at_;
        while (after < end_ && *after == '\'') ++after;
        const char* const group = at_;
        at_ = after;
        const size_t before = out_.size();
        if (!Letter()) {
          at_ = group;
          Resize(before);
          return;
        }
        out_.insert(before, group, static_cast<size_t>(after - group));
        for (const char* p = group; p < after; ++p) {
          from_.insert(from_.begin() + static_cast<std::ptrdiff_t>(before + (p - group)), Index(p));
        }
        apostrophes = true;
        continue;
      }
      if (!Letter()) return;
    }
  }

  int count() const { return count_; }
  const char* at() const { return at_; }
  // Where byte k of `out` comes from: a token byte copied (>= 0), or the
  // start of the command that wrote it (~index).
  const std::vector<int32_t>& from() const { return from_; }

 private:
  // One letter: plain, a letter command, an accented letter, or one of the
  // last two in a group of its own.
  bool Letter() {
    const char* const from = at_;
    if (at_ < end_ && IsLetter(*at_)) {
      from_.push_back(Index(at_));
      out_ += *at_++;
      ++count_;
      return true;
    }
    if (at_ + 1 < end_ && at_[0] == '{' && at_[1] == '\\' && !grouped_) {
      const size_t before = out_.size();
      ++at_;
      grouped_ = true;
      const bool letter = Letter();
      grouped_ = false;
      if (letter) {
        SkipBlanks();
        if (at_ < end_ && *at_ == '}') {
          ++at_;
          return true;
        }
        --count_;
      }
      Resize(before);
      at_ = from;
      return false;
    }
    if (at_ + 1 >= end_ || *at_ != '\\') return false;
    ++at_;
    if (const Accent* accent = AccentOf(*at_); accent != nullptr && !IsLetter(*at_)) {
      ++at_;
      SkipBlanks();
      if (Accented(*accent, from)) return true;
    } else {
      const char* const name = at_;
      while (at_ < end_ && IsLetter(*at_)) ++at_;
      const std::string_view word(name, static_cast<size_t>(at_ - name));
      if (word.size() == 1 && (accent = AccentOf(word[0])) != nullptr) {
        SkipBlanks();
        if (Accented(*accent, from)) return true;
      } else if (const char32_t c = LetterCommand(word); c != 0) {
        Put(c, from);
        Ending();
        ++count_;
        return true;
      }
    }
    at_ = from;
    return false;
  }

  // The letter under an accent: `o`, `{o}`, `\i`, `{\i}`; `command` is
  // where the accent command starts.
  bool Accented(const Accent& accent, const char* command) {
    char base = 0;
    if (at_ < end_ && IsLetter(*at_)) {
      base = *at_++;
    } else if (at_ + 2 < end_ && at_[0] == '{' && IsLetter(at_[1]) && at_[2] == '}') {
      base = at_[1];
      at_ += 3;
    } else if (at_ + 1 < end_ && at_[0] == '\\' && (at_[1] == 'i' || at_[1] == 'j')) {
      base = at_[1];
      at_ += 2;
      Ending();
    } else if (at_ + 2 < end_ && at_[0] == '{' && at_[1] == '\\' &&
               (at_[2] == 'i' || at_[2] == 'j')) {
      const char* p = at_ + 3;
      while (p < end_ && (*p == ' ' || *p == '\t')) ++p;
      if (p == end_ || *p != '}') return false;
      base = at_[2];
      at_ = p + 1;
    } else {
      return false;
    }
    const int index = LetterIndex(base);
    if (index < 0) return false;  // base is a letter by now
    const char16_t composed = accent.composed[static_cast<size_t>(index)];
    if (composed != 0) {
      Put(composed, command);
    } else {
      Put(static_cast<unsigned char>(base), command);
      Put(accent.mark, command);
    }
    ++count_;
    return true;
  }

  // What ends a letter command and is taken in with it: blanks and tabs,
  // then a blank, tab, newline or closing brace, or an empty group. In a
  // group of its own the group's closing brace ends it.
  void Ending() {
    if (grouped_) return;
    const char* p = at_;
    while (p < end_ && (*p == ' ' || *p == '\t')) ++p;
    if (p < end_ && (*p == '\n' || *p == '}')) {
      ++p;
    } else if (p + 1 < end_ && p[0] == '{' && p[1] == '}') {
      p += 2;
    }
    at_ = p;
  }

  void SkipBlanks() {
    while (at_ < end_ && (*at_ == ' ' || *at_ == '\t')) ++at_;
  }

  int32_t Index(const char* p) const { return static_cast<int32_t>(p - token_); }

  // A character the command at `command` writes.
  void Put(char32_t c, const char* command) {
    PutUtf8(out_, c);
    from_.resize(out_.size(), ~Index(command));
  }

  void Resize(size_t size) {
    out_.resize(size);
    from_.resize(size);
  }

  const char* const token_;
  const char* at_;
  const char* const end_;
  std::string& out_;
  std::vector<int32_t> from_;
  int count_ = 0;
  bool grouped_ = false;  // in a group of its own: `{\"o}`
};

// Rules 71, 72 and 87: the characters, as a word under -w when there are
// two or more; the byte read beyond a bare letter command is given back.
void WriteLetters(Scanner& s) {
  std::string text;
  Letters letters(s.yytext(), s.yytext() + s.yyleng(), text);
  letters.ReadAll();
  const int taken = static_cast<int>(letters.at() - s.yytext());
  if (taken < s.yyleng()) s.yyless(taken);
  if (s.fWord()) {
    if (letters.count() < 2) return;
    text += '\n';
  }
  if (!s.KeepsOrigins()) {
    for (const char c : text) s.yyoutput(static_cast<unsigned char>(c));
    return;
  }
  // A letter copied maps to itself, a character a command writes to the
  // start of that command, and the newline of -w to the start of the last
  // command of the word (so that no written byte goes back before another).
  const std::vector<int32_t>& from = letters.from();
  int32_t last_command = 0;
  for (size_t k = 0; k < from.size(); ++k) {
    if (from[k] >= 0) {
      s.EmitTokenByte(static_cast<size_t>(from[k]));
    } else {
      last_command = ~from[k];
      s.EmitWrittenAt(static_cast<size_t>(last_command), &text[k], 1);
    }
  }
  if (s.fWord()) s.EmitWrittenAt(static_cast<size_t>(last_command), "\n", 1);
}

// Rule 75: \%, \&, \#, \$ and \_ are their characters; every other control
// symbol is dropped as before.
void ControlSymbol(Scanner& s) {
  const char c = s.yytext()[1];
  if (std::string_view("%&#$_").find(c) != std::string_view::npos) {
    if (!s.fWord()) s.yyoutput(c);
  } else {
    s.EmitSpace();
  }
}

// The patterns, built from their parts.
struct Patterns {
  std::string letter_commands_2;  // rule 71
  std::string letter_commands_1;  // rule 72
  std::string words;              // rule 87 under -w
  std::string text;               // rule 87 without -w
};

const Patterns& UnicodePatterns() {
  static const Patterns patterns = [] {
    const std::string letter = "[A-Za-z]";
    const std::string dotless = R"(\\[ij])";
    // What ends a letter command and is taken in with it.
    const std::string ending = R"([ \t]*([ \t\n}]|\{\}))";
    const std::string braced = R"(\{([A-Za-z]|\\[ij][ \t]*)\})";
    const std::string symbol_accent = R"(\\["'`^~=.][ \t]*)";
    const std::string named_accent = R"(\\[uvHckr])";
    const std::string names = "(aa|AA|ae|AE|oe|OE|ss|[ijlLoO])";
    // Letters that begin with a backslash or a brace: those that end where
    // a further letter would make a longer control word (bare), and the
    // others.
    const std::string accented =
        "(" + symbol_accent + "(" + letter + "|" + braced + "|" + dotless + ending + ")|" +
        named_accent + R"(([ \t]+)" + letter + R"(|[ \t]*)" + braced + R"(|[ \t]*)" + dotless +
        ending + "))";
    const std::string accented_bare =
        "(" + symbol_accent + dotless + "|" + named_accent + R"([ \t]*)" + dotless + ")";
    const std::string command = R"((\\)" + names + ending + ")";
    const std::string command_bare = R"((\\)" + names + ")";
    // One accented letter or letter command in a group of its own:
    // `{\"o}`, `{\ss}`.
    const std::string accent_core =
        "(" + symbol_accent + "(" + letter + "|" + braced + "|" + dotless + ")|" + named_accent +
        R"(([ \t]+)" + letter + R"(|[ \t]*)" + braced + R"(|[ \t]*)" + dotless + "))";
    const std::string grouped = R"(\{()" + accent_core + R"(|\\)" + names + R"()[ \t]*\})";
    // Those that cannot be the start of a longer control word.
    const std::string slashed = "(" + accented + "|" + command + "|" + grouped + ")";
    const std::string bare = "(" + accented_bare + "|" + command_bare + ")";
    // A bare letter is followed by one that begins with a backslash or a
    // brace.
    const std::string group = "(" + letter + "|" + slashed + "|" + bare + "+" + slashed + ")";
    const std::string first = "(" + group + "+" + bare + "*|" + bare + "+)";
    const std::string ends_whole = "(" + first + "'+" + group + "+|" + group + "+)";
    const std::string ends_bare = "(" + first + "'+" + group + "*" + bare + "+|" + group + "*" +
                                  bare + "+)";
    // The same, beginning with a letter that is not a plain one.
    const std::string lead = "(" + slashed + "|" + bare + "+" + slashed + ")";
    const std::string first_lead =
        "(" + lead + group + "*" + bare + "*|" + bare + "+)";
    const std::string lead_whole =
        "(" + first_lead + "'+" + group + "+|" + lead + group + "*)";
    const std::string lead_bare = "(" + first_lead + "'+" + group + "*" + bare + "+|" + lead +
                                  group + "*" + bare + "+|" + bare + "+)";
    Patterns p;
    p.letter_commands_2 = R"(\\(aa|AA|ae|AE|oe|OE|ss)()" + ending + "|)";
    p.letter_commands_1 = R"(\\[ijlLoO]()" + ending + "|)";
    p.words = ends_whole + "|" + ends_bare + "[^A-Za-z@]";
    p.text = lead_whole + "|" + lead_bare + "[^A-Za-z@]";
    return p;
  }();
  return patterns;
}

}  // namespace

std::vector<Rule> UnicodeRuleTable(bool words) {
  const Patterns& p = UnicodePatterns();
  std::vector<Rule> rules = RuleTable();
  for (Rule& rule : rules) {
    if (rule.number == kLetterCommands2Rule) {
      rule = Rule{kLetterCommands2Rule, Text, p.letter_commands_2, WriteLetters};
    }
    if (rule.number == kLetterCommands1Rule) {
      rule = Rule{kLetterCommands1Rule, Text, p.letter_commands_1, WriteLetters};
    }
    if (rule.number == kControlSymbolRule) rule.action = ControlSymbol;
  }
  rules.push_back(Rule{kUnicodeRuleCount, Text, words ? p.words : p.text, WriteLetters});
  return rules;
}

}  // namespace texsift
