// The pattern parser and the automaton builder, checked against a slow
// reference: for each start condition, the longest prefix some rule matches
// and the lowest rule that matches it, found by trying every rule on every
// prefix with a backtracking matcher.
#include "scanner/automaton.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "scanner/pattern.h"
#include "scanner/rule_table.h"

namespace texsift {
namespace {

std::string Dump(std::string_view text) {
  std::string error;
  std::optional<Pattern> pattern = ParsePattern(text, &error);
  return pattern ? DumpPattern(*pattern) : "error: " + error;
}

TEST(PatternTest, ParsesTheNotation) {
  const struct {
    const char* pattern;
    const char* tree;
  } cases[] = {
      {R"(\\[A-Za-z@]+)", R"(cat([\] plus([@-Za-z])))"},
      {R"([-'=`])", "['-=`]"},
      {R"(%[^\n]*)", R"(cat([%] star(^[\n])))"},
      {R"(.|\n)", R"(alt(^[\n] [\n]))"},
      {R"(\\(aa|ss)[ \t]*)", R"(cat([\] alt(cat([a] [a]) cat([s] [s])) star([\t' '])))"},
      {R"(\$\$)", "cat([$] [$])"},
      {R"([{}\\|])", R"([\{-}])"},
      {R"([a-])", "[-a]"},
      {R"(\{*)", "star([{])"},
      {R"(a+*)", "star(plus([a]))"},
      {R"(ab|)", "alt(cat([a] [b]) ())"},
  };
  for (const auto& c : cases) EXPECT_EQ(Dump(c.pattern), c.tree) << c.pattern;
}

TEST(PatternTest, ComplementsAndDotHoldHighBytesButNeverZero) {
  std::string error;
  std::optional<Pattern> dot = ParsePattern(".", &error);
  std::optional<Pattern> other = ParsePattern("[^a]", &error);
  std::optional<Pattern> listed = ParsePattern("[a-z]", &error);
  ASSERT_TRUE(dot && other && listed);
  for (int byte : {0x80, 0xc3, 0xff}) {
    const std::string text(1, static_cast<char>(byte));
    EXPECT_TRUE(MatchesWhole(*dot, text));
    EXPECT_TRUE(MatchesWhole(*other, text));
    EXPECT_FALSE(MatchesWhole(*listed, text));
  }
  const std::string zero(1, '\0');
  EXPECT_FALSE(MatchesWhole(*dot, zero));
  EXPECT_FALSE(MatchesWhole(*other, zero));
  EXPECT_FALSE(MatchesWhole(*dot, "\n"));
}

TEST(PatternTest, RejectsMalformedPatterns) {
  for (const char* bad : {"[", "[]", "[^", "(", "(a", "a)", "*a", "|*", "\\", "[z-a]",
                          "a\xc3"}) {
    EXPECT_EQ(Dump(bad).rfind("error: ", 0), 0u) << bad;
  }
}

// The token the reference finds at the start of `text`: the longest prefix
// of one character or more that some rule matches, and the lowest such rule.
struct Token {
  int rule = 0;
  size_t length = 0;
  bool operator==(const Token&) const = default;
};

class Reference {
 public:
  explicit Reference(std::span<const RulePattern> rules) {
    for (const RulePattern& rule : rules) {
      std::string error;
      rules_.push_back({rule, *ParsePattern(rule.pattern, &error)});
    }
  }

  Token Longest(int condition, std::string_view text) const {
    std::vector<std::pair<int, std::vector<bool>>> prefixes;  // in ascending number
    for (const auto& [rule, pattern] : rules_) {
      if (rule.condition == condition) {
        prefixes.emplace_back(rule.number, MatchingPrefixes(pattern, text));
      }
    }
    for (size_t length = text.size(); length > 0; --length) {
      for (const auto& [number, matches] : prefixes) {
        if (matches[length]) return {number, length};
      }
    }
    return {};
  }

 private:
  std::vector<std::pair<RulePattern, Pattern>> rules_;
};

// The automaton's token: step until it dies or the text runs out.
Token Longest(const Automaton& a, int condition, std::string_view text) {
  Token token;
  Automaton::State state = a.Start(condition);
  for (size_t i = 0; i < text.size(); ++i) {
    state = a.Next(state, static_cast<unsigned char>(text[i]));
    if (state == Automaton::kDead) break;
    if (a.Accept(state) != 0) token = {a.Accept(state), i + 1};
  }
  return token;
}

std::vector<RulePattern> PatternsOf(const std::vector<Rule>& rules) {
  std::vector<RulePattern> patterns;
  for (const Rule& rule : rules) patterns.push_back({rule.number, rule.condition, rule.pattern});
  return patterns;
}

std::vector<RulePattern> TablePatterns() { return PatternsOf(RuleTable()); }

TEST(AutomatonTest, LongestMatchThenLowestNumber) {
  const RulePattern rules[] = {
      {1, 0, "ab"},  {2, 0, "[a-z]+"}, {3, 0, "a"},
      {4, 0, "x*"},  // matches the empty text too
      {5, 1, "ab"},
  };
  std::string error;
  std::optional<Automaton> a = Automaton::Build(rules, 2, &error);
  ASSERT_TRUE(a) << error;
  EXPECT_EQ(Longest(*a, 0, "ab"), (Token{1, 2}));   // tie with 2: lower wins
  EXPECT_EQ(Longest(*a, 0, "abc"), (Token{2, 3}));  // longer wins
  EXPECT_EQ(Longest(*a, 0, "a"), (Token{2, 1}));
  EXPECT_EQ(Longest(*a, 0, "xx"), (Token{2, 2}));
  EXPECT_EQ(Longest(*a, 1, "abc"), (Token{5, 2}));  // only its own condition
  EXPECT_EQ(a->AcceptingRules(a->Next(a->Next(a->Start(0), 'a'), 'b')),
            (std::vector<int>{1, 2}));
  // The empty match is recorded at the start state; the engine never takes
  // it, since a token is never empty.
  EXPECT_EQ(a->Accept(a->Start(0)), 4);
  for (int s = 0; s < a->StateCount(); ++s) {
    EXPECT_EQ(a->Next(static_cast<Automaton::State>(s), 0), Automaton::kDead);
  }
}

TEST(AutomatonTest, ReportsTheRuleOfABadPattern) {
  const RulePattern rules[] = {{1, 0, "a"}, {2, 0, "[b"}};
  std::string error;
  EXPECT_FALSE(Automaton::Build(rules, 1, &error));
  EXPECT_EQ(error, "rule 2: missing ']' at offset 2");
  const RulePattern twice[] = {{1, 0, "a"}, {1, 0, "b"}};
  EXPECT_FALSE(Automaton::Build(twice, 1, &error));
  EXPECT_EQ(error, "rule 1: number used twice");
  const RulePattern nowhere[] = {{1, 3, "a"}};
  EXPECT_FALSE(Automaton::Build(nowhere, 2, &error));
}

TEST(AutomatonTest, ByteClassesPutHighBytesWithDot) {
  const Automaton& a = BuildRuleAutomaton();
  const std::span<const uint8_t> classes = a.ByteClasses();
  EXPECT_EQ(classes[0], 0);  // byte 0 is alone: in no pattern set at all
  for (int byte = 1; byte < 256; ++byte) EXPECT_NE(classes[static_cast<size_t>(byte)], 0);
  for (int byte = 0x80; byte < 256; ++byte) {
    EXPECT_EQ(classes[static_cast<size_t>(byte)], classes[0x80]);
  }
  // No rule names a control character but the tab and the newline.
  EXPECT_EQ(classes[0x01], classes[0x80]);
  EXPECT_NE(classes['\t'], classes[0x80]);
}

// Every string up to length 4 over the bytes that matter, in every start
// condition of the real table.
TEST(AutomatonTest, AgreesWithTheReferenceOnShortStrings) {
  const std::vector<RulePattern> patterns = TablePatterns();
  const Reference reference(patterns);
  const Automaton& a = BuildRuleAutomaton();
  const std::string alphabet = std::string("\\{}$%a[\n \t'-") + '\xc3';
  std::vector<std::string> texts{""};
  for (size_t begin = 0, length = 0; length < 4; ++length) {
    const size_t end = texts.size();
    for (size_t i = begin; i < end; ++i) {
      for (char c : alphabet) texts.push_back(texts[i] + c);
    }
    begin = end;
  }
  for (int condition = 0; condition < kStartConditionCount; ++condition) {
    for (const std::string& text : texts) {
      ASSERT_EQ(Longest(a, condition, text), reference.Longest(condition, text))
          << kStartConditionNames[static_cast<size_t>(condition)] << " on '" << text << "'";
    }
  }
}

// Texts of 1 to `most` random pieces, in each of `conditions`.
void ExpectAgreementOnRandomText(const Automaton& a, const Reference& reference,
                                 const std::vector<std::string>& pieces,
                                 const std::vector<int>& conditions, unsigned seed, int rounds,
                                 int most) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<size_t> pick(0, pieces.size() - 1);
  std::uniform_int_distribution<int> count(1, most);
  for (int round = 0; round < rounds; ++round) {
    std::string text;
    for (int n = count(random); n > 0; --n) text += pieces[pick(random)];
    for (const int condition : conditions) {
      ASSERT_EQ(Longest(a, condition, text), reference.Longest(condition, text))
          << kStartConditionNames[static_cast<size_t>(condition)] << " on '" << text << "'";
    }
  }
}

// Random texts built from the pieces of the keyword rules, which short
// strings over a small alphabet never reach.
TEST(AutomatonTest, AgreesWithTheReferenceOnKeywordText) {
  const std::vector<RulePattern> patterns = TablePatterns();
  const Reference reference(patterns);
  const Automaton& a = BuildRuleAutomaton();
  const std::vector<std::string> pieces = {
      "\\",     "begin", "end",   "{",     "}",     "document", "verbatim", " ",
      "\n",     "\t",    "cite",  "ref",   "input", "include",  "only",     "ss",
      "oe",     "o",     "$",     "(",     ")",     "[",        "]",        "x",
      "'",      "-",     "=",     "`",     "%",     "!",        "@",        "def",
      "verb",   "index", "label", "1",     ",",     "\xc3\xa9",
  };
  std::vector<int> conditions;
  for (int condition = 0; condition < kStartConditionCount; ++condition) {
    conditions.push_back(condition);
  }
  ExpectAgreementOnRandomText(a, reference, pieces, conditions, 20261222, 3000, 8);
}

// The same for the tables of the unicode option (for -w and without it),
// whose letters rule reads accents, braces, blanks and letter commands
// together.
class UnicodeTableTest : public ::testing::TestWithParam<bool> {};

TEST_P(UnicodeTableTest, AgreesWithTheReference) {
  const std::vector<Rule> rules = UnicodeRuleTable(GetParam());
  const std::vector<RulePattern> patterns = PatternsOf(rules);
  const Reference reference(patterns);
  const Automaton& a = BuildUnicodeRuleAutomaton(GetParam());
  const std::vector<std::string> pieces = {
      "\\", "\"", "'", "c", " ", "\t", "\n", "{", "}", "o", "i", "ss", "ae", "x", ".", "@",
      "u", "{}", "\\i", "%", "$", "begin", "cite", "-", "\xc3\xa9", "''",
  };
  ExpectAgreementOnRandomText(a, reference, pieces, {Text, AfterCommand}, 2026, 1500, 7);
  // Only the rows the option changes differ from the default table.
  const std::vector<Rule> plain = RuleTable();
  ASSERT_EQ(rules.size(), plain.size() + 1);
  for (size_t i = 0; i < plain.size(); ++i) {
    const int n = plain[i].number;
    if (n == 71 || n == 72 || n == 75) continue;
    EXPECT_EQ(rules[i].pattern, plain[i].pattern) << "rule " << n;
    EXPECT_EQ(rules[i].action.code, plain[i].action.code) << "rule " << n;
    EXPECT_EQ(rules[i].action.effect, plain[i].action.effect) << "rule " << n;
  }
}

INSTANTIATE_TEST_SUITE_P(WordsOrNot, UnicodeTableTest, ::testing::Bool());

TEST(AutomatonTest, CompiledFormRoundTrips) {
  const Automaton& a = BuildRuleAutomaton();
  EXPECT_EQ(CompiledAutomaton().Dump(), a.Dump());
  EXPECT_EQ(CompiledAutomaton().DumpClasses(), a.DumpClasses());
  EXPECT_EQ(CompiledUnicodeAutomaton().Dump(), BuildUnicodeRuleAutomaton(false).Dump());
  EXPECT_EQ(CompiledUnicodeAutomaton().DumpClasses(),
            BuildUnicodeRuleAutomaton(false).DumpClasses());
  EXPECT_EQ(CompiledUnicodeWordsAutomaton().Dump(), BuildUnicodeRuleAutomaton(true).Dump());
  EXPECT_EQ(CompiledUnicodeWordsAutomaton().DumpClasses(),
            BuildUnicodeRuleAutomaton(true).DumpClasses());
}

}  // namespace
}  // namespace texsift
