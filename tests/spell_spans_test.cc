// The stretches of a source texsift-spell passes over, and the entries
// that declare environments' arguments.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "spell/spans.h"

namespace texsift::spell {
namespace {

// The source's unchecked text, each stretch in brackets.
std::string Marked(std::string_view source, const EnvironmentArguments& arguments = {}) {
  // Stretches must come in source order without overlap, since the text between two is copied from
  // where the last one ended. Two that touch show as "][", one that covers both as a single pair
  // of brackets.
  std::string marked;
  std::uint64_t at = 0;
  for (const Span& span : UncheckedSpans(source, arguments)) {
    marked += std::string(source.substr(at, span.begin - at)) + "[" +
              std::string(source.substr(span.begin, span.end - span.begin)) + "]";
    at = span.end;
  }
  return marked + std::string(source.substr(at));
}

TEST(SpellSpans, WhereTypewriterTypeEnds) {
  struct Row {
    const char* source;
    const char* marked;
  };
  // A stretch starts at the command and takes in what closes it: "{\tt b}" gives "{[\tt b}]", the
  // opening brace left outside.
  const Row rows[] = {
      {"a {\\tt b} c", "a {[\\tt b}] c"},
      {"{x \\ttfamily y {z} w} v", "{x [\\ttfamily y {z} w}] v"},
      {"\\begin{quote}\\tt x\\end{quote} y", "\\begin{quote}[\\tt x\\end{quote}] y"},
      {"{\\tt x \\end{quote} y} z", "{[\\tt x \\end{quote} y}] z"},  // no such environment open
      {"\\ttx {\\ttfamilyx y}", "\\ttx {\\ttfamilyx y}"},            // other control words
      {"{\\tt a \\} b} c", "{[\\tt a \\} b}] c"},
      {"{\\tt a % }\nb} c", "{[\\tt a % }\nb}] c"},                 // a comment's brace
      {"% {\\tt\na", "% {\\tt\na"},
      {"{\\tt \\verb|}| a} b", "{[\\tt \\verb|}| a}] b"},
      {"\\begin{verbatim}{\\tt}\\end{verbatim} a", "\\begin{verbatim}{\\tt}\\end{verbatim} a"},
      {"}{\\tt a} b", "}{[\\tt a}] b"},                            // a stray close
      {"{\\tt a", "{[\\tt a]"},                                    // open at the end
      {"\\lstinline[x]|a{b| c", "[\\lstinline[x]|a{b|] c"},
      {"\\url{a{b}c}d", "[\\url{a{b}c}]d"},
      {"\\url|a\nb| \\path (x) \\url |y|", "\\url|a\nb| \\path (x) \\url |y|"},  // no delimiter
      {"\\verb{a{ b", "[\\verb{a{] b"},
      {"\\lstinline", "\\lstinline"},
  };
  for (const Row& row : rows) EXPECT_EQ(Marked(row.source), row.marked) << row.source;
}

TEST(SpellSpans, EnvironmentArguments) {
  EnvironmentArguments arguments;
  // As the rows show, o and p arguments are dropped, while the text of an O argument stays
  // checked. The first minipage row gives two of its three optional arguments and still reaches
  // the p.
  ASSERT_EQ(ReadEnvironmentArguments("tabular:p,tabular*:pp,minipage:ooop,thm:Op", arguments),
            std::nullopt);
  struct Row {
    const char* source;
    const char* marked;
  };
  // In the thm row the bracket argument is still searched for typewriter type, so a stretch opens
  // inside it and {y} is another.
  const Row rows[] = {
      {"\\begin{tabular}{l{x}l} a", "\\begin{tabular}[{l{x}l}] a"},
      {"\\begin{tabular*}{w}\n {ll}", "\\begin{tabular*}[{w}]\n [{ll}]"},
      {"\\begin{minipage}[t][\\h]{w} a", "\\begin{minipage}[[t][\\h]{w}] a"},  // one stretch
      {"\\begin{minipage}[{]}]{w}", "\\begin{minipage}[[{]}]{w}]"},
      {"\\begin{thm}[{\\tt x}]{y} z", "\\begin{thm}[{[\\tt x}]][{y}] z"},
      {"\\begin{tabular} a {l}", "\\begin{tabular} a {l}"},  // not there: nothing dropped
      {"\\begin{tabular}{l", "\\begin{tabular}{l"},          // not closed
      {"\\begin{table}{l}", "\\begin{table}{l}"},
  };
  for (const Row& row : rows) EXPECT_EQ(Marked(row.source, arguments), row.marked) << row.source;
}

TEST(SpellSpans, EntriesOfEnvironmentArguments) {
  EnvironmentArguments arguments;
  // Blanks around entries and empty entries are passed over. Of two entries for one name the later
  // wins: a:p, then a:O, leaves O.
  EXPECT_EQ(ReadEnvironmentArguments(" a:p ,, b*:oP,\ta:O,", arguments), std::nullopt);
  EXPECT_EQ(arguments, (EnvironmentArguments{{"a", "O"}, {"b*", "oP"}}));
  for (const char* bad : {"a", "a:", ":p", "a:x", "a b:p", "a*b:p", "*:p", "a**:p", "\xC3\xA9:p"}) {
    // The c:p ahead of the bad entry is good by itself, yet must not reach the map, and the z
    // already there must survive.
    EnvironmentArguments kept = {{"z", "p"}};
    EXPECT_EQ(ReadEnvironmentArguments(std::string("c:p,") + bad, kept), std::string(bad)) << bad;
    EXPECT_EQ(kept, (EnvironmentArguments{{"z", "p"}})) << bad;  // nothing taken
  }
}

}  // namespace
}  // namespace texsift::spell
