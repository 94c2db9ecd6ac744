#pragma once

// What the origins of a run's text must satisfy, checked against the bytes
// of its inputs: every byte of the text has one; a byte copied from an
// input is the byte at its origin; within one input the origins never go
// backwards (a copied byte comes after every origin before it, a written
// one is never before an earlier written one: the newline of -w stands at
// the start of the word it ends); with `lines`, the lines of the text are
// the lines of each input (the first input's line n is the text's line n;
// a later one, filtered after it in the same run, is shifted by as many
// lines as came before it); Result::locate gives what counting the input's
// bytes gives; and Result::origin and an OriginWalker reading every byte in
// order give the same input, offset and copy.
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

// Each byte's origin: the input's number, the offset in it, and whether
// the byte is a copy of that input's byte.
struct OriginOf {
  uint32_t input;
  uint64_t offset;
  bool copied;
  bool operator==(const OriginOf&) const = default;
};
using OriginList = std::vector<OriginOf>;

inline OriginList ByteOrigins(const TextOrigins& origins) {
  OriginList all;
  all.reserve(origins.recorded());
  origins.Walk([&all](const TextOrigins::Span& span) {
    for (uint64_t t = span.text; t < span.end; ++t) {
      const bool fixed = span.kind == TextOrigins::kWritten ||
                         (span.kind == TextOrigins::kWordLine && t + 1 == span.end);
      all.push_back({span.input, span.offset + (fixed ? 0 : t - span.text),
                     !fixed && span.kind != TextOrigins::kStepped});
    }
  });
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
// it is all that was recorded (no limit cut it); `ordered`, that the text
// keeps the order of its inputs (not where learned macros put a body's
// bytes at each use).
inline std::string CheckOrigins(const Result& result, std::string_view text,
                                const InputBytes& input_bytes, bool lines, bool whole = true,
                                bool ordered = true) {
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
  if (result.locate(text.size()) || result.origin(text.size())) fault("an origin past the text");
  OriginWalker walker(result);

  // By name (an input opened many times is read once), and by number.
  std::map<std::string, std::optional<SourceLines>> bytes;
  const size_t inputs = origins.InputCount();
  std::vector<const std::optional<SourceLines>*> source_of(inputs, nullptr);
  std::vector<std::pair<uint64_t, uint64_t>> last(inputs);  // of any origin, of a written one
  std::vector<std::optional<int64_t>> shift(inputs);  // text line - source line
  uint64_t text_line = 1;
  const uint64_t sample = text.size() < 4096 ? 1 : 97;
  origins.Walk([&](const TextOrigins::Span& span) {
    const std::optional<SourceLines>*& found = source_of[span.input];
    if (found == nullptr) {
      const std::string& name = origins.Name(span.input);
      auto it = bytes.find(name);
      if (it == bytes.end()) {
        std::optional<SourceLines> source;
        if (auto served = input_bytes(name)) source.emplace(std::move(*served));
        it = bytes.emplace(name, std::move(source)).first;
      }
      found = &it->second;
    }
    auto& [any, written] = last[span.input];
    for (uint64_t t = span.text; t < span.end && t < text.size(); ++t) {
      const bool fixed = span.kind == TextOrigins::kWritten ||
                         (span.kind == TextOrigins::kWordLine && t + 1 == span.end);
      const bool copied = !fixed && span.kind != TextOrigins::kStepped;
      const uint64_t offset = span.offset + (fixed ? 0 : t - span.text);
      auto where = [&] {
        return "text byte " + std::to_string(t) + " from " + origins.Name(span.input) + " at " +
               std::to_string(offset);
      };
      if (!*found) {
        fault(where() + ": no such input");
        break;
      }
      const SourceLines& lines_of = **found;
      const std::string& source = lines_of.bytes;
      if (offset > source.size()) fault(where() + ": past the input's end");
      if (copied && (offset >= source.size() || source[offset] != text[t])) {
        fault(where() + ": copied, but not the same byte");
      }
      if (ordered && (copied ? any > offset : written > offset)) {
        fault(where() + ": before " + std::to_string(copied ? any : written));
      }
      any = std::max(any, copied ? offset + 1 : offset);
      if (!copied) written = offset;
      if (lines && ordered) {
        const auto line = static_cast<int64_t>(lines_of.Line(offset));
        std::optional<int64_t>& known = shift[span.input];
        if (!known) known = span.input == 0 ? 0 : static_cast<int64_t>(text_line) - line;
        const int64_t expected = *known;
        if (static_cast<int64_t>(text_line) - line != expected) {
          fault(where() + ": source line " + std::to_string(line) + " for text line " +
                std::to_string(text_line));
        }
      }
      if (text[t] == '\n') ++text_line;
      const std::optional<ByteOrigin> walked = walker.At(t);
      if (!walked || walked->input != origins.Name(span.input) || walked->offset != offset ||
          walked->copied != copied) {
        fault(where() + ": walked elsewhere");
      }
      if (t % sample != 0) continue;
      const std::optional<ByteOrigin> origin = result.origin(t);
      if (!origin || origin->input != origins.Name(span.input) || origin->offset != offset ||
          origin->copied != copied) {
        fault(where() + ": its origin elsewhere");
      }
      const std::optional<SourceLocation> located = result.locate(t);
      const SourceLocation counted = lines_of.Place(offset);
      if (!located || located->input != origins.Name(span.input) || located->offset != offset ||
          located->copied != copied || located->line != counted.line ||
          located->column != counted.column || located->char_column != counted.char_column) {
        fault(where() + ": located elsewhere, counted " + std::to_string(counted.line) + ":" +
              std::to_string(counted.column) + "/" + std::to_string(counted.char_column));
      }
    }
  });
  if (count > 5) faults += "and " + std::to_string(count - 5) + " more\n";
  return faults;
}

}  // namespace texsift::testing
