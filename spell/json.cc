/*
 * Turns JSON text into Value trees, answers lookups in them and writes them back as compact text.
 * Parse sets a Parser over the text, whose methods descend recursively and share one position,
 * at_: each that succeeds leaves it just past what it read, and a failure travels up as an empty
 * optional, so no partial value comes out. Lookups go the other way, from Value through
 * Object::Find, and a missing member or one of another kind ends as nullptr, an empty optional or
 * the caller's default. Writing appends the whole tree to a single string, in member order.
 */
#include "spell/json.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace texsift::spell::json {

// The members are taken as listed, with no look for a name given twice, so the names in a list
// must differ; Find would give the first of two.
Object::Object(std::initializer_list<Member> members) : members_(members) {}

const Value* Object::Find(std::string_view key) const {
  for (const Member& member : members_) {
    if (member.first == key) return &member.second;
  }
  return nullptr;
}

Value* Object::Find(std::string_view key) {
  for (Member& member : members_) {
    if (member.first == key) return &member.second;
  }
  return nullptr;
}

void Object::Set(std::string key, Value value) {
  // A replaced member keeps its place: setting a, b and then a again leaves a before b.
  if (Value* found = Find(key)) {
    *found = std::move(value);
  } else {
    members_.emplace_back(std::move(key), std::move(value));
  }
}

std::optional<bool> Value::boolean() const {
  if (const bool* value = std::get_if<bool>(&data_)) return *value;
  return std::nullopt;
}

std::optional<std::int64_t> Value::integer() const {
  if (const std::int64_t* value = std::get_if<std::int64_t>(&data_)) return *value;
  if (const double* value = std::get_if<double>(&data_)) {
    // The bound lies below 2^63 (about 9.22e18), so the cast cannot overflow. 3.0 gives 3, while
    // 3.5, an infinity and 1e19 give none.
    if (std::isfinite(*value) && std::floor(*value) == *value && std::fabs(*value) < 9e18) {
      return static_cast<std::int64_t>(*value);
    }
  }
  return std::nullopt;
}

const Value* Value::Get(std::string_view key) const {
  const Object* members = object();
  return members == nullptr ? nullptr : members->Find(key);
}

const Value* Value::At(std::initializer_list<std::string_view> path) const {
  // An empty path gives this value itself. A step into something that is no object ends the walk
  // like a missing member, since Get answers nullptr for both.
  const Value* at = this;
  for (const std::string_view key : path) {
    at = at->Get(key);
    if (at == nullptr) return nullptr;
  }
  return at;
}

std::string Value::StringAt(std::initializer_list<std::string_view> path) const {
  const Value* at = At(path);
  // A value of another kind counts as missing, so callers can read a message's fields without
  // checking their shape first.
  const std::string* text = at == nullptr ? nullptr : at->string();
  return text == nullptr ? std::string() : *text;
}

std::int64_t Value::IntegerAt(std::initializer_list<std::string_view> path,
                              std::int64_t otherwise) const {
  const Value* at = At(path);
  if (at == nullptr) return otherwise;
  return at->integer().value_or(otherwise);
}

namespace {

void DumpString(const std::string& text, std::string& out) {
  out += '"';
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
          out += escape;
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

// Writes one code point as UTF-8. U+00E9 takes the second branch: 0xC0 | 3 and 0x80 | 0x29 give
// the bytes C3 A9. ParseString replaces lone surrogates before it calls this, so none is encoded.
void AppendUtf8(std::uint32_t code, std::string& out) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  std::optional<Value> Document() {
    std::optional<Value> value = Parse(0);
    Blanks();
    // Anything but blanks after the value refuses the whole text, so `1 2` is not read as 1.
    if (!value || at_ != text_.size()) return std::nullopt;
    return value;
  }

 private:
  // Parse calls itself through ParseObject and ParseArray, so this bounds how much of the stack a
  // message can use. The outermost value is at depth 0.
  static constexpr int kMaxDepth = 512;

  void Blanks() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) {
      ++at_;
    }
  }

  bool Literal(std::string_view word) {
    // substr stops at the end of the text, so a word cut short there compares unequal instead of
    // being read past the end.
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  std::optional<Value> Parse(int depth) {
    if (depth > kMaxDepth) return std::nullopt;
    Blanks();
    if (at_ >= text_.size()) return std::nullopt;
    const char c = text_[at_];
    if (c == '{') return ParseObject(depth);
    if (c == '[') return ParseArray(depth);
    if (c == '"') {
      std::optional<std::string> text = ParseString();
      if (!text) return std::nullopt;
      return Value(std::move(*text));
    }
    if (Literal("true")) return Value(true);
    if (Literal("false")) return Value(false);
    if (Literal("null")) return Value(nullptr);
    return ParseNumber();
  }

  std::optional<Value> ParseObject(int depth) {
    ++at_;
    Object members;
    Blanks();
    if (at_ < text_.size() && text_[at_] == '}') {
      ++at_;
      return Value(std::move(members));
    }
    while (true) {
      Blanks();
      // After a comma the loop comes back here and requires a key, which refuses `{"a":1,}`. In an
      // array the same follows from Parse, which finds no value at `]`.
      if (at_ >= text_.size() || text_[at_] != '"') return std::nullopt;
      std::optional<std::string> key = ParseString();
      if (!key) return std::nullopt;
      Blanks();
      if (at_ >= text_.size() || text_[at_] != ':') return std::nullopt;
      ++at_;
      std::optional<Value> value = Parse(depth + 1);
      if (!value) return std::nullopt;
      // A key written twice keeps its last value, at the place of the first.
      members.Set(std::move(*key), std::move(*value));
      Blanks();
      if (at_ >= text_.size()) return std::nullopt;
      if (text_[at_] == ',') {
        ++at_;
        continue;
      }
      if (text_[at_] != '}') return std::nullopt;
      ++at_;
      return Value(std::move(members));
    }
  }

  std::optional<Value> ParseArray(int depth) {
    ++at_;
    Array items;
    Blanks();
    if (at_ < text_.size() && text_[at_] == ']') {
      ++at_;
      return Value(std::move(items));
    }
    while (true) {
      std::optional<Value> value = Parse(depth + 1);
      if (!value) return std::nullopt;
      items.push_back(std::move(*value));
      Blanks();
      if (at_ >= text_.size()) return std::nullopt;
      if (text_[at_] == ',') {
        ++at_;
        continue;
      }
      if (text_[at_] != ']') return std::nullopt;
      ++at_;
      return Value(std::move(items));
    }
  }

  // Reads four hex digits into a number: `00e9` gives 0xE9. On a bad digit at_ stays in the
  // middle, so a caller that wants to go on must put it back itself.
  std::optional<std::uint32_t> Hex4() {
    if (at_ + 4 > text_.size()) return std::nullopt;
    std::uint32_t code = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = text_[at_++];
      code <<= 4;
      if (c >= '0' && c <= '9') code |= static_cast<std::uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f') code |= static_cast<std::uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') code |= static_cast<std::uint32_t>(c - 'A' + 10);
      else return std::nullopt;
    }
    return code;
  }

  std::optional<std::string> ParseString() {
    ++at_;
    std::string out;
    while (at_ < text_.size()) {
      const char c = text_[at_++];
      if (c == '"') return out;
      // Control characters must be escaped inside a string; a raw line break refuses the text.
      if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_ >= text_.size()) return std::nullopt;
      const char e = text_[at_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          std::optional<std::uint32_t> code = Hex4();
          if (!code) return std::nullopt;
          if (*code >= 0xD800 && *code < 0xDC00) {
            const std::size_t back = at_;
            std::optional<std::uint32_t> low;
            if (text_.substr(at_, 2) == "\\u") {
              at_ += 2;
              low = Hex4();
            }
            // The two halves carry ten bits each: for d83d and de00, 0x10000 + (0x3D << 10) +
            // 0x200 is 0x1F600.
            if (low && *low >= 0xDC00 && *low < 0xE000) {
              *code = 0x10000 + ((*code - 0xD800) << 10) + (*low - 0xDC00);
            } else {
              at_ = back;
              *code = 0xFFFD;
            }
          } else if (*code >= 0xDC00 && *code < 0xE000) {
            *code = 0xFFFD;
          }
          AppendUtf8(*code, out);
          break;
        }
        default:
          return std::nullopt;
      }
    }
    return std::nullopt;
  }

  std::optional<Value> ParseNumber() {
    const std::size_t start = at_;
    bool integral = true;
    if (at_ < text_.size() && text_[at_] == '-') ++at_;
    const std::size_t digits = at_;
    while (at_ < text_.size()) {
      const char c = text_[at_];
      if (c >= '0' && c <= '9') {
        ++at_;
      } else if (c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-') {
        // The loop only gathers characters a number may hold, in whatever order; from_chars then
        // has to use them all, which refuses `1-2` and `1.5.2`.
        integral = false;
        ++at_;
      } else {
        break;
      }
    }
    // Reached with no digit after a minus, and for any character that starts no value at all.
    if (at_ == digits) return std::nullopt;
    const std::string_view number = text_.substr(start, at_ - start);
    if (integral) {
      std::int64_t value = 0;
      const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
      // A whole number too large for 64 bits fails here and is read again as a double below:
      // 9223372036854775808 becomes about 9.22e18.
      if (error == std::errc() && end == number.data() + number.size()) return Value(value);
    }
    double value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error != std::errc() || end != number.data() + number.size()) return std::nullopt;
    return Value(value);
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

void Value::DumpTo(std::string& out) const {
  if (is_null()) {
    out += "null";
  } else if (const bool* flag = std::get_if<bool>(&data_)) {
    out += *flag ? "true" : "false";
  } else if (const std::int64_t* whole = std::get_if<std::int64_t>(&data_)) {
    out += std::to_string(*whole);
  } else if (const double* real = std::get_if<double>(&data_)) {
    if (!std::isfinite(*real)) {
      // JSON has no way to write an infinity or a NaN.
      out += "null";
    } else {
      char buffer[32];
      // Gives the shortest digits that read back as the same double. 2.0 is written `2`, so it
      // comes back as an integer.
      const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, *real);
      out.append(buffer, error == std::errc() ? end : buffer);
    }
  } else if (const std::string* text = string()) {
    DumpString(*text, out);
  } else if (const Array* items = array()) {
    out += '[';
    for (std::size_t k = 0; k < items->size(); ++k) {
      if (k > 0) out += ',';
      (*items)[k].DumpTo(out);
    }
    out += ']';
  } else if (const Object* members = object()) {
    out += '{';
    bool first = true;
    for (const Member& member : members->members()) {
      if (!first) out += ',';
      first = false;
      DumpString(member.first, out);
      out += ':';
      member.second.DumpTo(out);
    }
    out += '}';
  }
}

std::string Value::Dump() const {
  std::string out;
  DumpTo(out);
  return out;
}

std::optional<Value> Parse(std::string_view text) { return Parser(text).Document(); }

}  // namespace texsift::spell::json
