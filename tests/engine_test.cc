// Both engines on rule sets of their own: token choice against the
// reference tokenizer (including long failed lookahead), giving back, the
// push-back store, and suspending and resuming inputs.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "driver/platform.h"
#include "scanner/automaton.h"
#include "scanner/pattern.h"
#include "scanner/scanner.h"
#include "tests/support/fake_host.h"
#include "tests/support/run_program.h"

namespace texsift {
namespace {

struct Seen {
  int rule;
  std::string text;
  bool operator==(const Seen&) const = default;
};

std::vector<Seen> trace;
void Record(Scanner& s, int rule) {
  trace.push_back({rule, std::string(s.yytext(), static_cast<size_t>(s.yyleng()))});
}
void Nothing(Scanner&) {}

std::ostream& operator<<(std::ostream& out, const Seen& seen) {
  return out << seen.rule << ":'" << seen.text << "'";
}

// Installs `rules` (actions by number, Nothing where none is given: every
// action is code, so every token is traced) and keeps the automaton alive
// for the test, with a scanner of the engine `kind_`.
class EngineFixture : public ::testing::Test {
 protected:
  void Install(std::vector<RulePattern> rules, int conditions,
               std::vector<std::pair<int, RuleAction>> special = {}) {
    rules_ = std::move(rules);
    std::string error;
    automaton_ = Automaton::Build(rules_, conditions, &error);
    ASSERT_TRUE(automaton_) << error;
    actions_.assign(rules_.size() + 1, Action(Nothing));
    for (auto [number, action] : special) actions_[static_cast<size_t>(number)] = Action(action);
    UseEngine(kind_);
  }

  // A new scanner of the installed rules, with the engine `kind`.
  void UseEngine(EngineKind kind) {
    kind_ = kind;
    scanner_ = std::make_unique<Scanner>(ScanProgram{*automaton_, actions_}, host_, host_,
                                         ScanOptions{}, kind_);
    scanner_->SetTrace(Record);
    trace.clear();
  }

  std::unique_ptr<InputStream> Input(const std::string& name, std::string_view bytes) {
    const std::string path = dir_ / name;
    testing::WriteFile(path, bytes);
    return FileInput::Open(path, name, &host_);
  }

  void Scan(std::string_view bytes) { s().StartFile(Input("input", bytes)); }

  Scanner& s() { return *scanner_; }

  // Cuts `text` as the reference does: at each position the longest prefix
  // some rule matches, the lowest rule on a tie.
  std::vector<Seen> ReferenceTokens(std::string_view text) const {
    std::vector<std::pair<int, Pattern>> patterns;
    for (const RulePattern& rule : rules_) {
      std::string error;
      patterns.emplace_back(rule.number, *ParsePattern(rule.pattern, &error));
    }
    std::vector<Seen> tokens;
    while (!text.empty()) {
      std::vector<std::vector<bool>> prefixes;
      for (const auto& entry : patterns) prefixes.push_back(MatchingPrefixes(entry.second, text));
      std::optional<Seen> best;
      for (size_t length = text.size(); length > 0 && !best; --length) {
        for (size_t i = 0; i < patterns.size(); ++i) {
          if (prefixes[i][length]) {
            best = Seen{patterns[i].first, std::string(text.substr(0, length))};
            break;
          }
        }
      }
      if (!best) return tokens;  // the rule sets here leave nothing unmatched
      text.remove_prefix(best->text.size());
      tokens.push_back(*best);
    }
    return tokens;
  }

  EngineKind kind_ = EngineKind::kFast;
  testing::TempDir dir_;
  std::vector<RulePattern> rules_;
  std::optional<Automaton> automaton_;
  std::vector<Action> actions_;
  testing::FakeHost host_;
  std::unique_ptr<Scanner> scanner_;
};

// Each test runs with both engines.
class EngineTest : public EngineFixture, public ::testing::WithParamInterface<EngineKind> {
 protected:
  void SetUp() override { kind_ = GetParam(); }
};

// Patterns whose lookahead can run far beyond the token and fail.
const std::vector<RulePattern> kLookaheadRules = {
    {1, 0, R"([ \t\n]*\{[ \t\n]*verbatim[ \t\n]*\})"},
    {2, 0, "a*b"},
    {3, 0, "(xy)*z"},
    {4, 0, "[A-Za-z]+'*[A-Za-z]+"},
    {5, 0, R"(.|\n)"},
};

// Both engines on the same texts, the reference's cut made once for each.
TEST_F(EngineFixture, BothEnginesCutLikeTheReference) {
  Install(kLookaheadRules, 1);
  const std::vector<std::string> pieces = {" ", "\n", "{", "}", "verbatim", "a",    "aaaa",
                                           "b", "xy", "z", "q", "''",       "xyxy", "\t"};
  std::mt19937 random(7);
  std::uniform_int_distribution<size_t> pick(0, pieces.size() - 1);
  std::uniform_int_distribution<int> count(1, 60);
  for (int round = 0; round < 500; ++round) {
    std::string text;
    for (int n = count(random); n > 0; --n) text += pieces[pick(random)];
    const std::vector<Seen> cut = ReferenceTokens(text);
    for (const EngineKind kind : {EngineKind::kFast, EngineKind::kReference}) {
      UseEngine(kind);
      Scan(text);
      ASSERT_EQ(trace, cut) << "on '" << text << "'"
                            << (kind == EngineKind::kFast ? " (fast)" : " (reference)");
    }
  }
}

// Each 'a' is a token of its own, but each request reads the whole run
// looking for a 'b'. Remembering the failed lookahead keeps this linear;
// without it the run would take hours.
TEST_P(EngineTest, LongFailedLookaheadStaysLinear) {
  Install({{1, 0, "a*b"}, {2, 0, R"(.|\n)"}}, 1);
  const std::string text = std::string(300000, 'a') + "c";
  Scan(text);
  ASSERT_EQ(trace.size(), text.size());
  EXPECT_EQ(trace.front(), (Seen{2, "a"}));
  EXPECT_EQ(trace.back(), (Seen{2, "c"}));
}

TEST_P(EngineTest, GivenBackTextIsScannedUnderTheNewCondition) {
  Install({{1, 0, "ab"}, {2, 0, R"(.|\n)"}, {3, 1, "b+"}, {4, 1, R"(.|\n)"}}, 2,
          {{1, [](Scanner& s) {
              s.yyless(1);
              s.Begin(1);
            }}});
  Scan("abbc");
  // The trace shows each token before its action gives part of it back.
  EXPECT_EQ(trace, (std::vector<Seen>{{1, "ab"}, {3, "bb"}, {4, "c"}}));
  EXPECT_EQ(s().yyestate(), 1);  // the condition at the last request
}

TEST_P(EngineTest, PushBackStoreIsReadFirstLastPushedFirst) {
  static bool once;
  once = false;
  Install({{1, 0, R"(.|\n)"}}, 1, {{1, [](Scanner& s) {
                                      if (once) return;
                                      once = true;
                                      EXPECT_EQ(s.yyinput(), 'y');
                                      s.yyunput('q');
                                      s.yyunput('p');
                                      EXPECT_EQ(s.yyinput(), 'p');
                                      EXPECT_EQ(s.yyinput(), 'q');
                                      EXPECT_EQ(s.yyinput(), 'z');
                                      EXPECT_EQ(s.yyinput(), 0);
                                      EXPECT_EQ(s.yyinput(), 0);  // the end stays the end
                                      s.yyunput('r');
                                    }}});
  Scan("xyz");
  EXPECT_EQ(trace, (std::vector<Seen>{{1, "x"}, {1, "r"}}));
}

// An action that suspends the current input for another, as \input does.
std::unique_ptr<InputStream> pending;
void SwitchInput(Scanner& s) {
  if (pending) s.SuspendInput(std::move(pending));
}

TEST_P(EngineTest, SuspendedInputResumesAfterTheNewOneEnds) {
  Install({{1, 0, "[a-z]"}, {2, 0, "[0-9]+"}, {3, 0, R"(.|\n)"}}, 1, {{2, SwitchInput}});
  pending = Input("b", "b2");
  Scan("a1\nc");
  // The newline that ended "1" was read ahead and waits in the store: it is
  // scanned before the new input.
  EXPECT_EQ(trace,
            (std::vector<Seen>{{1, "a"}, {2, "1"}, {3, "\n"}, {1, "b"}, {2, "2"}, {1, "c"}}));
  EXPECT_EQ(s().Suspended(), 0);
}

TEST_P(EngineTest, EndOfSuspendedInputDoesNotEndTheNewOne) {
  Install({{1, 0, "[a-z]"}, {2, 0, "[0-9]+"}, {3, 0, R"(.|\n)"}}, 1, {{2, SwitchInput}});
  pending = Input("b", "b2x");
  Scan("a1");  // the 0 after "1" waits in the store when the switch happens
  EXPECT_EQ(trace, (std::vector<Seen>{{1, "a"}, {2, "1"}, {1, "b"}, {2, "2"}, {1, "x"}}));
}

TEST_P(EngineTest, StartConditionCarriesAcrossTheEndOfAnIncludedInput) {
  Install(
      {{1, 0, "[0-9]"}, {2, 0, "m"}, {3, 0, R"(.|\n)"}, {4, 1, "m"}, {5, 1, R"(.|\n)"}}, 2,
      {{1, SwitchInput}, {2, [](Scanner& s) { s.Begin(1); }}, {4, [](Scanner& s) { s.Begin(0); }}});
  pending = Input("b", "xm");  // opens the mode and ends inside it
  Scan("1yym.");
  EXPECT_EQ(trace, (std::vector<Seen>{
                       {1, "1"}, {3, "y"}, {3, "x"}, {2, "m"}, {5, "y"}, {4, "m"}, {3, "."}}));
}

TEST_P(EngineTest, TokensOfAnyLength) {
  Install({{1, 0, R"(%[^\n]*)"}, {2, 0, R"(.|\n)"}}, 1);
  const std::string comment = "%" + std::string(3 << 20, 'c');
  Scan(comment + "\n");
  ASSERT_EQ(trace.size(), 2u);
  EXPECT_EQ(trace[0].text.size(), comment.size());
  EXPECT_EQ(trace[1], (Seen{2, "\n"}));
}

INSTANTIATE_TEST_SUITE_P(BothEngines, EngineTest,
                         ::testing::Values(EngineKind::kFast, EngineKind::kReference),
                         [](const ::testing::TestParamInfo<EngineKind>& engine) {
                           return engine.param == EngineKind::kFast ? "Fast" : "Reference";
                         });

}  // namespace
}  // namespace texsift
