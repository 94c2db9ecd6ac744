/*
 * Maps bytes of the text back to an input, a line and a column. As text is written, Add extends
 * the last span or opens a new one, and changes_ notes the spans where the input switches; both
 * stay sorted, so lookups are binary searches. KeepOnly cuts the recorded tail and sends the
 * surviving bytes through Add again. Find turns a text offset into an input offset, and Locate
 * hands that to InputLines::Place, which relies on Scan having gone over the input. Until
 * SetTextSize is called, Find gives nothing, as text_size_ starts at 0.
 */
#include "scanner/origins.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace texsift {

void InputLines::Scan(const unsigned char* begin, const unsigned char* end, uint64_t offset) {
  // Blocks may overlap: with scanned_ at 100, 20 bytes at offset 90 lose their first 10 and the
  // rest count from 100. A newline counted twice would put line_starts_ out of order. A block must
  // not begin past scanned_, or the gap would pass for seen.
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
      // The xor makes each newline byte zero, and the subtraction then sets the top bit of a zero
      // byte: 0x0a becomes 0x00, then 0xff. A borrow can only start at a zero byte, so whether
      // there is one is answered exactly.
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
      // Offset 130 is bit 2 of piece 2. Offsets only rise, so comparing with the last piece is
      // enough and pieces_ stays sorted.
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
  // This piece holds no continuation bytes; the next one listed has the same number before it.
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
    // The second byte of a two-byte character that begins a line has column 2 and no continuation
    // byte before it, so it comes out as 2 and is taken back to 1.
    --where.char_column;
  }
}

uint32_t TextOrigins::AddInput(std::string name) {
  inputs_.push_back(Input{std::move(name), {}});
  return static_cast<uint32_t>(inputs_.size() - 1);
}

void TextOrigins::Add(Origin from, uint64_t n, Kind kind) {
  // An empty span would share its start with the next one and break the strict order of spans_.
  if (n == 0) return;
  if (!changes_.empty() && changes_.back().input == from.input) {
    Kept& last = spans_.back();
    const auto last_kind = static_cast<Kind>(last.origin & 3);
    const uint64_t offset = last.origin >> 2;
    if (last_kind == kind) {
      // Where the span would go on: one copied from offset 100 that holds 5 bytes so far continues
      // at 105, a written one stays at its token.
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
  // This comes before the push below, while spans_.size() is still the index the new span will
  // get.
  if (changes_.empty() || changes_.back().input != from.input) {
    changes_.push_back(InputChange{spans_.size(), from.input});
  }
  spans_.push_back(Kept{recorded_, from.offset << 2 | kind});
  recorded_ += n;
}

void TextOrigins::KeepOnly(uint64_t from, std::string_view tail, char keep) {
  if (from >= recorded_) return;
  // The spans that hold the tail, from the one it begins in.
  auto first = std::upper_bound(spans_.begin(), spans_.end(), from,
                                [](uint64_t at, const Kept& kept) { return at < kept.text; });
  if (first != spans_.begin()) --first;
  struct Left {
    Origin at;
    Kind kind;
  };
  // Origins are gathered before anything is cut, since span() reads the spans and changes about to
  // go.
  std::vector<Left> kept;
  for (size_t i = static_cast<size_t>(first - spans_.begin()); i < spans_.size(); ++i) {
    const Span part = span(i);
    for (uint64_t t = std::max(part.text, from); t < part.end; ++t) {
      if (t - from >= tail.size() || tail[t - from] != keep) continue;
      // A stepped byte keeps its own offset but goes back as written, for alone it stands for just
      // one token.
      const bool fixed = part.kind == kWritten || (part.kind == kWordLine && t + 1 == part.end);
      const Origin at{part.input, part.offset + (fixed ? 0 : t - part.text)};
      kept.push_back({at, part.kind == kCopied || (part.kind == kWordLine && !fixed) ? kCopied
                                                                                    : kWritten});
    }
  }
  // The spans from `from` on go; one that began before it ends there.
  uint64_t end = recorded_;  // of the last span left
  while (!spans_.empty() && spans_.back().text >= from) {
    end = spans_.back().text;
    spans_.pop_back();
  }
  while (!changes_.empty() && changes_.back().span >= spans_.size()) changes_.pop_back();
  // If end equals from, the last span was not cut, and a word line keeps its newline.
  if (end > from && !spans_.empty() && static_cast<Kind>(spans_.back().origin & 3) == kWordLine) {
    // Its last byte, which stood for the word, is gone: the rest is copied.
    spans_.back().origin = (spans_.back().origin & ~uint64_t{3}) | kCopied;
  }
  // Add places new spans at recorded_, so it must go back first.
  recorded_ = from;
  for (const Left& k : kept) Add(k.at, 1, k.kind);
}

TextOrigins::Span TextOrigins::span(size_t i) const {
  const Kept& kept = spans_[i];
  const auto change = std::upper_bound(changes_.begin(), changes_.end(), i,
                                       [](size_t at, const InputChange& c) { return at < c.span; });
  return Span{kept.text, i + 1 < spans_.size() ? spans_[i + 1].text : recorded_, kept.origin >> 2,
              change[-1].input, static_cast<Kind>(kept.origin & 3)};
}

namespace {

// The last of `items` whose key is at or before `key` (the first one's key
// is 0), looked for from `hint`: the hint itself or the one after it without
// a search, else a binary search of the side of the hint it lies on.
template <typename T, typename KeyOf>
size_t LastAtOrBefore(const std::vector<T>& items, size_t hint, uint64_t key, KeyOf key_of) {
  // With keys 0, 10, 20, 30, hint 1 and key 25, items 1 and 2 are tried and 2 is given. A hint
  // past the end searches everything.
  const size_t size = items.size();
  size_t first = 0;
  size_t last = std::min(hint, size);
  if (hint < size && key_of(items[hint]) <= key) {
    if (hint + 1 == size || key_of(items[hint + 1]) > key) return hint;
    if (hint + 2 == size || key_of(items[hint + 2]) > key) return hint + 1;
    first = hint + 2;
    last = size;
  }
  const auto after = std::upper_bound(items.begin() + static_cast<std::ptrdiff_t>(first),
                                      items.begin() + static_cast<std::ptrdiff_t>(last), key,
                                      [&](uint64_t k, const T& item) { return k < key_of(item); });
  return static_cast<size_t>(after - items.begin()) - 1;
}

}  // namespace

std::optional<TextOrigins::Found> TextOrigins::Find(uint64_t text_offset, size_t& span,
                                                    size_t& change) const {
  if (text_offset >= text_size_ || text_offset >= recorded_) return std::nullopt;
  const size_t was = span;
  span = LastAtOrBefore(spans_, span, text_offset, [](const Kept& kept) { return kept.text; });
  // An unmoved span keeps its change, so the two hints must travel as a pair.
  if (span != was || change >= changes_.size()) {
    change = LastAtOrBefore(changes_, change, span,
                            [](const InputChange& c) { return static_cast<uint64_t>(c.span); });
  }
  const Kept& kept = spans_[span];
  const uint64_t end = span + 1 < spans_.size() ? spans_[span + 1].text : recorded_;
  const auto kind = static_cast<Kind>(kept.origin & 3);
  const uint64_t offset = kept.origin >> 2;
  const bool fixed = kind == kWritten || (kind == kWordLine && text_offset + 1 == end);
  return Found{changes_[change].input, fixed ? offset : offset + (text_offset - kept.text),
               (kind == kCopied || kind == kWordLine) && !fixed};
}

std::optional<SourceLocation> TextOrigins::Locate(uint64_t text_offset) const {
  size_t span = 0;
  size_t change = 0;
  const std::optional<Found> found = Find(text_offset, span, change);
  if (!found) return std::nullopt;
  SourceLocation where;
  const Input& input = inputs_[found->input];
  where.input = input.name;
  where.offset = found->offset;
  where.copied = found->copied;
  input.lines.Place(where.offset, where);
  return where;
}

}  // namespace texsift
