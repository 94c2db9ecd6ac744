// The strings of texsift-spell's JSON and SARIF output: whatever bytes a
// file's name holds, what is written is valid JSON in valid UTF-8.
#include <gtest/gtest.h>

#include <string>

#include "spell/report.h"

namespace texsift::spell {
namespace {

TEST(SpellReport, JsonStrings) {
  struct Row {
    std::string text;
    std::string json;
  };
  const Row rows[] = {
      {"plain.tex", "\"plain.tex\""},
      {"a\"b\\c/d", "\"a\\\"b\\\\c/d\""},
      {"\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
      {std::string("\x00\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\x7f\""},
      {"caf\xC3\xA9 \xE2\x80\x99 \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xE2\x80\x99 \xF0\x9F\x98\x80\""},
      // Bytes that are not UTF-8: each one U+FFFD.
      {"a\xE9" "b", "\"a\\ufffdb\""},
      {"\xC3", "\"\\ufffd\""},                        // cut short
      {"\xC0\xAF", "\"\\ufffd\\ufffd\""},             // overlong
      {"\xED\xA0\x80", "\"\\ufffd\\ufffd\\ufffd\""},  // a surrogate
      {"\xF4\x90\x80\x80", "\"\\ufffd\\ufffd\\ufffd\\ufffd\""},  // past U+10FFFF
  };
  for (const Row& row : rows) EXPECT_EQ(JsonString(row.text), row.json) << row.text;
}

TEST(SpellReport, UriPaths) {
  EXPECT_EQ(UriPath("sub/ch-1_a.b~.tex"), "sub/ch-1_a.b~.tex");
  EXPECT_EQ(UriPath("my ch+1:%#?.tex"), "my%20ch%2B1%3A%25%23%3F.tex");
  EXPECT_EQ(UriPath("caf\xC3\xA9\\x"), "caf%C3%A9%5Cx");
}

}  // namespace
}  // namespace texsift::spell
