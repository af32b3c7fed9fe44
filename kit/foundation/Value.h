#pragma once
// Value: a dynamic value for JSON-like data (replies, user info, defaults).
//
// A Value is null, a boolean, a number, a text, an array or an object whose keys
// keep their insertion order. Null is a value of its own: an object can hold a key
// whose value is null, which is not the same as lacking the key (find() tells
// them apart). Numbers keep the kind the sender used: 50 stays an integer and
// prints "50", 12.5 prints "12.5". JSON text goes in and out through jsoncpp
// (objects parsed from JSON come in key order). A plain value type: copies are
// independent; one instance is not to be shared between threads while written.
#include <json/json.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "kit/foundation/Result.h"

namespace kit {

class Value {
 public:
  enum class Type { Null, Bool, Integer, Unsigned, Real, String, Array, Object };
  using Array = std::vector<Value>;
  using Member = std::pair<std::string, Value>;
  using Object = std::vector<Member>;

  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : v_(b) {}
  Value(int i) : v_(int64_t{i}) {}
  Value(long i) : v_(int64_t{i}) {}
  Value(long long i) : v_(int64_t{i}) {}
  Value(unsigned u) : v_(int64_t{u}) {}
  Value(unsigned long u) { setUnsigned(u); }
  Value(unsigned long long u) { setUnsigned(u); }
  Value(double d) : v_(d) {}
  Value(const char* s) : v_(std::string(s ? s : "")) {}
  Value(std::string s) : v_(std::move(s)) {}
  Value(std::string_view s) : v_(std::string(s)) {}
  Value(Array a) : v_(std::move(a)) {}
  Value(Object o) : v_(std::move(o)) {}

  static Value array(std::initializer_list<Value> items = {}) { return Value(Array(items)); }
  static Value object(std::initializer_list<Member> members = {});

  Type type() const { return static_cast<Type>(v_.index()); }
  bool isNull() const { return type() == Type::Null; }
  bool isBool() const { return type() == Type::Bool; }
  bool isNumber() const { return type() == Type::Integer || type() == Type::Unsigned || type() == Type::Real; }
  bool isIntegral() const { return type() == Type::Integer || type() == Type::Unsigned; }
  bool isString() const { return type() == Type::String; }
  bool isArray() const { return type() == Type::Array; }
  bool isObject() const { return type() == Type::Object; }

  // --- Reading with the conversions the screens rely on.
  // Text of a string, number or boolean ("1"/"0"); nullopt otherwise.
  std::optional<std::string> text() const;
  std::string textOr(const std::string& fallback) const { return text().value_or(fallback); }
  // The number of a number, a boolean, or a text that starts with one ("12abc"
  // gives 12); the fallback otherwise.
  int64_t intOr(int64_t fallback) const;
  double doubleOr(double fallback) const;
  // true for true, a non-zero number, or a text starting with Y, y, T, t or 1-9.
  bool boolOr(bool fallback) const;
  // Direct access; the caller has checked the type.
  const std::string& string() const { return std::get<std::string>(v_); }
  const Array& items() const { return std::get<Array>(v_); }
  Array& items() { return std::get<Array>(v_); }
  const Object& members() const { return std::get<Object>(v_); }
  Object& members() { return std::get<Object>(v_); }

  // --- Objects
  // The value under key, nullptr when the key is absent (or this is no object).
  const Value* find(std::string_view key) const;
  Value* find(std::string_view key);
  bool contains(std::string_view key) const { return find(key) != nullptr; }
  // The value under key; null both for an absent key and for a stored null.
  const Value& operator[](std::string_view key) const;
  // The value under key, added as null when absent; a null Value becomes an object.
  Value& operator[](std::string_view key);
  void set(std::string_view key, Value v) { (*this)[key] = std::move(v); }
  bool erase(std::string_view key);

  // --- Arrays (and the element count of an object)
  size_t size() const;
  const Value& operator[](size_t index) const;  // null when out of range
  const Value& operator[](int index) const { return index < 0 ? null() : (*this)[static_cast<size_t>(index)]; }
  const Value& operator[](size_t index) { return std::as_const(*this)[index]; }
  const Value& operator[](int index) { return std::as_const(*this)[index]; }
  void append(Value v);  // a null Value becomes an array

  // The text "%@" gives: numbers as sent ("50", "12.5"), texts as they are,
  // booleans "1"/"0", null "<null>", arrays "(\n    a,\n    b\n)" and objects
  // "{\n    key = value;\n}".
  std::string description() const;

  // --- JSON
  static Result<Value> parseJson(std::string_view text);
  std::string toJson(bool pretty = false) const;
  static Value fromJson(const Json::Value& json);
  Json::Value toJsonValue() const;

  friend bool operator==(const Value& a, const Value& b);
  friend bool operator!=(const Value& a, const Value& b) { return !(a == b); }

  static const Value& null();

 private:
  void setUnsigned(uint64_t u);
  void describe(std::string& out, int indent) const;

  std::variant<std::monostate, bool, int64_t, uint64_t, double, std::string, Array, Object> v_;
};

// The shortest text that reads back as d ("12.5", "0.1", "50" for 50.0).
std::string formatNumber(double d);

}  // namespace kit
