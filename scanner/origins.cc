#include "scanner/origins.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace texsift {

void InputLines::Scan(const unsigned char* begin, const unsigned char* end, uint64_t offset) {
  if (offset + static_cast<uint64_t>(end - begin) <= scanned_) return;
  if (offset < scanned_) {
    begin += scanned_ - offset;
    offset = scanned_;
  }
  scanned_ = offset + static_cast<uint64_t>(end - begin);
  const unsigned char* p = begin;
  while (p < end) {
    // Eight plain bytes at a time: no newline, nothing above 127.
    if (end - p >= 8) {
      uint64_t word;
      std::memcpy(&word, p, 8);
      const uint64_t newline = word ^ 0x0a0a0a0a0a0a0a0aull;
      const bool has_newline =
          ((newline - 0x0101010101010101ull) & ~newline & 0x8080808080808080ull) != 0;
      if (!has_newline && (word & 0x8080808080808080ull) == 0) {
        p += 8;
        continue;
      }
    }
    const unsigned char c = *p;
    const uint64_t at = offset + static_cast<uint64_t>(p - begin);
    if (c == '\n') {
      line_starts_.push_back(at + 1);
    } else if ((c & 0xc0) == 0x80) {
      const uint64_t piece = at >> 6;
      if (pieces_.empty() || pieces_.back() != piece) {
        pieces_.push_back(piece);
        masks_.push_back(0);
        before_.push_back(continuations_);
      }
      masks_.back() |= uint64_t{1} << (at & 63);
      ++continuations_;
    }
    ++p;
  }
}

uint64_t InputLines::ContinuationsBefore(uint64_t offset) const {
  const uint64_t piece = offset >> 6;
  const auto it = std::lower_bound(pieces_.begin(), pieces_.end(), piece);
  if (it == pieces_.end()) return continuations_;
  const auto i = static_cast<size_t>(it - pieces_.begin());
  if (*it != piece) return before_[i];
  const uint64_t below = (uint64_t{1} << (offset & 63)) - 1;
  return before_[i] + static_cast<uint64_t>(std::popcount(masks_[i] & below));
}

void InputLines::Place(uint64_t offset, SourceLocation& where) const {
  const auto it = std::upper_bound(line_starts_.begin(), line_starts_.end(), offset);
  const uint64_t start = it == line_starts_.begin() ? 0 : it[-1];
  where.line = static_cast<uint64_t>(it - line_starts_.begin()) + 1;
  where.column = offset - start + 1;
  where.char_column =
      where.column - (ContinuationsBefore(offset) - ContinuationsBefore(start));
  // A byte that continues a character belongs to the one it continues.
  if (offset < scanned_ && ContinuationsBefore(offset + 1) != ContinuationsBefore(offset) &&
      where.char_column > 1) {
    --where.char_column;
  }
}

uint32_t TextOrigins::AddInput(std::string name) {
  inputs_.push_back(Input{std::move(name), {}});
  return static_cast<uint32_t>(inputs_.size() - 1);
}

void TextOrigins::Add(Origin from, uint64_t n, Kind kind) {
  if (n == 0) return;
  if (!changes_.empty() && changes_.back().input == from.input) {
    Kept& last = spans_.back();
    const auto last_kind = static_cast<Kind>(last.origin & 3);
    const uint64_t offset = last.origin >> 2;
    if (last_kind == kind) {
      const uint64_t next = kind == kWritten ? offset : offset + (recorded_ - last.text);
      if (next == from.offset) {
        recorded_ += n;
        return;
      }
    }
    // The newline of a word under -w stands for the word it ends.
    if (kind == kWritten && n == 1 && last_kind == kCopied && offset == from.offset) {
      last.origin = offset << 2 | kWordLine;
      ++recorded_;
      return;
    }
  }
  if (changes_.empty() || changes_.back().input != from.input) {
    changes_.push_back(InputChange{spans_.size(), from.input});
  }
  spans_.push_back(Kept{recorded_, from.offset << 2 | kind});
  recorded_ += n;
}

TextOrigins::Span TextOrigins::span(size_t i) const {
  const Kept& kept = spans_[i];
  const auto change = std::upper_bound(changes_.begin(), changes_.end(), i,
                                       [](size_t at, const InputChange& c) { return at < c.span; });
  return Span{kept.text, i + 1 < spans_.size() ? spans_[i + 1].text : recorded_, kept.origin >> 2,
              change[-1].input, static_cast<Kind>(kept.origin & 3)};
}

std::optional<SourceLocation> TextOrigins::Locate(uint64_t text_offset) const {
  if (text_offset >= text_size_ || text_offset >= recorded_) return std::nullopt;
  const auto it = std::upper_bound(spans_.begin(), spans_.end(), text_offset,
                                   [](uint64_t t, const Kept& kept) { return t < kept.text; });
  const Span found = span(static_cast<size_t>(it - spans_.begin()) - 1);
  const bool fixed =
      found.kind == kWritten || (found.kind == kWordLine && text_offset + 1 == found.end);
  SourceLocation where;
  const Input& input = inputs_[found.input];
  where.input = input.name;
  where.offset = fixed ? found.offset : found.offset + (text_offset - found.text);
  where.copied = (found.kind == kCopied || found.kind == kWordLine) && !fixed;
  input.lines.Place(where.offset, where);
  return where;
}

}  // namespace texsift
