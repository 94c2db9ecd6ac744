// The JSON of the language server's messages: a value (null, a boolean, a
// number, a string, an array, an object), read from text and written back.
// Strings hold UTF-8; `\u` escapes (with their surrogate pairs) are read
// into it, and a lone surrogate becomes U+FFFD. Objects keep their members
// in the order they were set. Numbers are kept as integers when they are
// written without a fraction or an exponent and fit in 64 bits, else as
// doubles.
#ifndef TEXSIFT_SPELL_JSON_H_
#define TEXSIFT_SPELL_JSON_H_

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace texsift::spell::json {

class Value;
using Array = std::vector<Value>;
using Member = std::pair<std::string, Value>;

class Object {
 public:
  Object() = default;
  Object(std::initializer_list<Member> members);
  // The member `key`, or nullptr.
  const Value* Find(std::string_view key) const;
  Value* Find(std::string_view key);
  // Sets `key`, replacing a member of that name.
  void Set(std::string key, Value value);
  const std::vector<Member>& members() const { return members_; }

 private:
  std::vector<Member> members_;
};

class Value {
 public:
  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool value) : data_(value) {}
  Value(int value) : data_(static_cast<std::int64_t>(value)) {}
  Value(std::int64_t value) : data_(value) {}
  Value(std::uint64_t value) : data_(static_cast<std::int64_t>(value)) {}
  Value(double value) : data_(value) {}
  Value(const char* value) : data_(std::string(value)) {}
  Value(std::string value) : data_(std::move(value)) {}
  Value(std::string_view value) : data_(std::string(value)) {}
  Value(Array value) : data_(std::move(value)) {}
  Value(Object value) : data_(std::move(value)) {}

  bool is_null() const { return std::holds_alternative<std::monostate>(data_); }
  bool is_bool() const { return std::holds_alternative<bool>(data_); }
  bool is_number() const {
    return std::holds_alternative<std::int64_t>(data_) || std::holds_alternative<double>(data_);
  }
  bool is_string() const { return std::holds_alternative<std::string>(data_); }
  bool is_array() const { return std::holds_alternative<Array>(data_); }
  bool is_object() const { return std::holds_alternative<Object>(data_); }

  // The value as that kind, or nullptr (for a number: none) when it is not.
  const std::string* string() const { return std::get_if<std::string>(&data_); }
  const Array* array() const { return std::get_if<Array>(&data_); }
  const Object* object() const { return std::get_if<Object>(&data_); }
  Object* object() { return std::get_if<Object>(&data_); }
  std::optional<bool> boolean() const;
  std::optional<std::int64_t> integer() const;  // also an integral double

  // The member `key` of an object, or nullptr (also when this is no object).
  const Value* Get(std::string_view key) const;
  // The string at the path of member names, or "" when there is none.
  std::string StringAt(std::initializer_list<std::string_view> path) const;
  // The integer at the path of member names, or `otherwise`.
  std::int64_t IntegerAt(std::initializer_list<std::string_view> path,
                         std::int64_t otherwise) const;
  const Value* At(std::initializer_list<std::string_view> path) const;

  std::string Dump() const;
  void DumpTo(std::string& out) const;

 private:
  std::variant<std::monostate, bool, std::int64_t, double, std::string, Array, Object> data_;
};

// The value `text` holds (blanks around it allowed); none when it is not
// well-formed JSON, or nests deeper than 512.
std::optional<Value> Parse(std::string_view text);

}  // namespace texsift::spell::json

#endif  // TEXSIFT_SPELL_JSON_H_
