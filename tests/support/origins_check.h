#pragma once

// What the origins of a run's text must satisfy, checked against the bytes
// of its inputs: every byte of the text has one; a byte copied from an
// input is the byte at its origin; within one input the origins never go
// backwards (a copied byte comes after every origin before it, a written
// one is never before an earlier written one: the newline of -w stands at
// the start of the word it ends); with `lines`, the text's line n comes from
// the source's line n; and Result::locate gives what counting the input's
// bytes gives.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "scanner/origins.h"
#include "texsift/filter.h"

namespace texsift::testing {

// The bytes of the input the origins name so, if there is such an input.
using InputBytes = std::function<std::optional<std::string>(const std::string& name)>;

// Each byte's origin: the input's number and the offset in it.
inline std::vector<std::pair<uint32_t, uint64_t>> ByteOrigins(const TextOrigins& origins) {
  std::vector<std::pair<uint32_t, uint64_t>> all;
  all.reserve(origins.recorded());
  const auto& spans = origins.spans();
  for (size_t i = 0; i < spans.size(); ++i) {
    const auto& span = spans[i];
    const uint64_t end = i + 1 < spans.size() ? spans[i + 1].text : origins.recorded();
    for (uint64_t t = span.text; t < end; ++t) {
      const uint64_t step = span.kind == TextOrigins::kWritten ? 0 : t - span.text;
      all.emplace_back(span.input, span.offset + step);
    }
  }
  return all;
}

// An input's bytes and where its lines start.
struct SourceLines {
  std::string bytes;
  std::vector<uint64_t> starts{0};
  explicit SourceLines(std::string b) : bytes(std::move(b)) {
    for (uint64_t i = 0; i < bytes.size(); ++i) {
      if (bytes[i] == '\n') starts.push_back(i + 1);
    }
  }
  uint64_t Line(uint64_t offset) const {
    return static_cast<uint64_t>(std::upper_bound(starts.begin(), starts.end(), offset) -
                                 starts.begin());
  }
  // Where `offset` lies, counted afresh: line, column in bytes, in characters
  // (a continuation byte counts with the character it continues).
  SourceLocation Place(uint64_t offset) const {
    SourceLocation where;
    where.line = Line(offset);
    const uint64_t start = starts[where.line - 1];
    where.column = offset - start + 1;
    uint64_t characters = 0;
    for (uint64_t i = start; i <= offset && i < bytes.size(); ++i) {
      if ((static_cast<unsigned char>(bytes[i]) & 0xc0) != 0x80) ++characters;
    }
    if (offset >= bytes.size()) ++characters;  // the end, after the last byte
    where.char_column = characters == 0 ? 1 : characters;
    return where;
  }
};

// Empty when everything holds, else what does not (the first few faults).
// `text` is the run's text (a sink's, when one took it); `whole` says that
// it is all that was recorded (no limit cut it).
inline std::string CheckOrigins(const Result& result, std::string_view text,
                                const InputBytes& input_bytes, bool lines, bool whole = true) {
  if (result.origins == nullptr) return "no origins";
  const TextOrigins& origins = *result.origins;
  std::string faults;
  int count = 0;
  auto fault = [&](const std::string& what) {
    if (++count <= 5) faults += what + "\n";
  };
  if (whole ? origins.recorded() != text.size() : origins.recorded() < text.size()) {
    fault("origins for " + std::to_string(origins.recorded()) + " bytes of a text of " +
          std::to_string(text.size()));
    return faults;
  }
  if (result.locate(text.size())) fault("an origin past the text");

  std::map<uint32_t, std::optional<SourceLines>> bytes;
  std::map<uint32_t, std::pair<uint64_t, uint64_t>> last;  // of any origin, of a written one
  const auto all = ByteOrigins(origins);
  uint64_t text_line = 1;
  const uint64_t sample = text.size() < 4096 ? 1 : 97;
  for (uint64_t t = 0; t < text.size(); ++t) {
    const auto [input, offset] = all[t];
    auto found = bytes.find(input);
    if (found == bytes.end()) {
      std::optional<SourceLines> source;
      if (auto served = input_bytes(origins.Name(input))) source.emplace(std::move(*served));
      found = bytes.emplace(input, std::move(source)).first;
    }
    const std::string where = "text byte " + std::to_string(t) + " from " + origins.Name(input) +
                              " at " + std::to_string(offset);
    if (!found->second) {
      fault(where + ": no such input");
      continue;
    }
    const SourceLines& lines_of = *found->second;
    const std::string& source = lines_of.bytes;
    if (offset > source.size()) fault(where + ": past the input's end");
    const std::optional<SourceLocation> located = result.locate(t);
    if (!located) {
      fault(where + ": locate gives nothing");
      continue;
    }
    auto& [any, written] = last.try_emplace(input, 0, 0).first->second;
    if (located->copied ? any > offset : written > offset) {
      fault(where + ": before " + std::to_string(located->copied ? any : written));
    }
    any = std::max(any, located->copied ? offset + 1 : offset);
    if (!located->copied) written = offset;
    if (located->copied && (offset >= source.size() || source[offset] != text[t])) {
      fault(where + ": copied, but not the same byte");
    }
    if (lines && lines_of.Line(offset) != text_line) {
      fault(where + ": source line " + std::to_string(lines_of.Line(offset)) +
            " for text line " + std::to_string(text_line));
    }
    if (text[t] == '\n') ++text_line;
    if (t % sample != 0) continue;
    const SourceLocation counted = lines_of.Place(offset);
    if (
        (located->input != origins.Name(input) || located->offset != offset ||
         located->line != counted.line || located->column != counted.column ||
         located->char_column != counted.char_column)) {
      fault(where + ": located at " + std::to_string(located->offset) + " " +
            std::to_string(located->line) + ":" + std::to_string(located->column) + "/" +
            std::to_string(located->char_column) + ", counted " + std::to_string(counted.line) +
            ":" + std::to_string(counted.column) + "/" + std::to_string(counted.char_column));
    }
  }
  if (count > 5) faults += "and " + std::to_string(count - 5) + " more\n";
  return faults;
}

}  // namespace texsift::testing
