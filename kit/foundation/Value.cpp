/*
 * Implements the conversions, lookups and text forms of a dynamic value held in one variant, v_.
 * Reading methods switch on the stored kind and give a fallback, nullopt or a shared null when
 * nothing fits, while adding a key or an element turns a value of another kind into the container
 * needed. JSON passes through jsoncpp's own tree in both directions, copied recursively. Objects
 * are vectors of pairs searched from the front, so a lookup takes time in proportion to the number
 * of keys.
 */
#include "kit/foundation/Value.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <stdexcept>

namespace kit {

namespace {

constexpr int kIndentStep = 4;

// Leading number of a text the way the phone's text-to-number conversions read
// it: blanks skipped, an optional sign, digits, an optional fraction.
std::optional<double> leadingNumber(const std::string& s) {
  const char* p = s.c_str();
  while (*p == ' ' || *p == '\t' || *p == '\n') ++p;
  char* end = nullptr;
  double d = std::strtod(p, &end);
  // An unmoved end means no number was read; isfinite refuses "inf", "nan" and overflow such as
  // "1e999", so callers use their fallback.
  if (end == p || !std::isfinite(d)) return std::nullopt;
  return d;
}

// Tells whether a text can stand unquoted inside a container's description. Bytes from 0x80 up
// pass, so non-ASCII letters need no quotes, while an empty text, a blank or a "-" does. The loop
// takes unsigned char because isalnum is undefined for other negative values.
bool plainDescription(const std::string& s) {
  if (s.empty()) return false;
  for (unsigned char c : s) {
    if (!(std::isalnum(c) || c == '_' || c == '.' || c >= 0x80)) return false;
  }
  return true;
}

}  // namespace

std::string formatNumber(double d) {
  if (std::isnan(d)) return "nan";
  if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
  // Whole numbers below 1e15 print as integers, and the bound keeps the cast within int64_t. From
  // there on to_chars decides, so 1e15 gives "1e+15".
  if (d == std::floor(d) && std::fabs(d) < 1e15) {
    return std::to_string(static_cast<int64_t>(d));
  }
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, d);
  return std::string(buf, res.ptr);
}

const Value& Value::null() {
  // Never deleted, so references handed out by the lookups stay valid even while other statics are
  // destroyed at exit.
  static const Value* n = new Value();
  return *n;
}

Value Value::object(std::initializer_list<Member> members) {
  Value v{Object{}};
  // Going through operator[] lets a repeated key keep its first place and take its last value.
  for (const auto& m : members) v[m.first] = m.second;
  return v;
}

void Value::setUnsigned(uint64_t u) {
  // Unsigned is used only above the int64_t maximum, so each integer has a single representation.
  // operator== and boolOr() depend on this.
  if (u <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
    v_ = static_cast<int64_t>(u);
  } else {
    v_ = u;
  }
}

std::optional<std::string> Value::text() const {
  switch (type()) {
    case Type::String: return string();
    case Type::Bool: return std::string(std::get<bool>(v_) ? "1" : "0");
    case Type::Integer: return std::to_string(std::get<int64_t>(v_));
    case Type::Unsigned: return std::to_string(std::get<uint64_t>(v_));
    case Type::Real: return formatNumber(std::get<double>(v_));
    default: return std::nullopt;
  }
}

int64_t Value::intOr(int64_t fallback) const {
  switch (type()) {
    case Type::Bool: return std::get<bool>(v_) ? 1 : 0;
    case Type::Integer: return std::get<int64_t>(v_);
    case Type::Unsigned: return static_cast<int64_t>(std::get<uint64_t>(v_));
    case Type::Real: {
      double d = std::get<double>(v_);
      // Casting a double outside the int64_t range is undefined, and 9.2e18 lies just below 2^63.
      // Inside the range the fraction is cut: -2.7 gives -2.
      if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) return fallback;
      return static_cast<int64_t>(d);
    }
    case Type::String: {
      const std::string& s = string();
      size_t i = s.find_first_not_of(" \t\n");
      if (i == std::string::npos) return fallback;
      int64_t out = 0;
      // from_chars takes a "-" but neither a "+" nor leading blanks, so those are stepped over
      // first.
      const char* b = s.data() + i + (s[i] == '+' ? 1 : 0);
      auto res = std::from_chars(b, s.data() + s.size(), out);
      // Reading the digits directly keeps large integers exact: "9007199254740993" would change
      // its last digit as a double. "12.9" stops at the point and gives 12.
      if (res.ec == std::errc()) return out;
      // Reached when no digit comes first or the digits overflow: ".5" gives 0, while a text of
      // twenty nines exceeds the limit and gives the fallback.
      auto d = leadingNumber(s);
      return d && std::fabs(*d) < 9.2e18 ? static_cast<int64_t>(*d) : fallback;
    }
    default: return fallback;
  }
}

double Value::doubleOr(double fallback) const {
  switch (type()) {
    case Type::Bool: return std::get<bool>(v_) ? 1 : 0;
    case Type::Integer: return static_cast<double>(std::get<int64_t>(v_));
    case Type::Unsigned: return static_cast<double>(std::get<uint64_t>(v_));
    case Type::Real: return std::get<double>(v_);
    case Type::String: return leadingNumber(string()).value_or(fallback);
    default: return fallback;
  }
}

bool Value::boolOr(bool fallback) const {
  switch (type()) {
    case Type::Bool: return std::get<bool>(v_);
    case Type::Integer: return std::get<int64_t>(v_) != 0;
    // setUnsigned() stores zero as Integer, so an Unsigned is never zero.
    case Type::Unsigned: return true;
    case Type::Real: return std::get<double>(v_) != 0;
    case Type::String: {
      const std::string& s = string();
      // Leading zeros are skipped along with blanks and signs: "007" is true by its 7, while "0"
      // or an empty text leaves nothing and gives false, not the fallback.
      size_t i = s.find_first_not_of(" \t\n+-0");
      if (i == std::string::npos) return false;
      char c = s[i];
      return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
    }
    default: return fallback;
  }
}

const Value* Value::find(std::string_view key) const {
  if (!isObject()) return nullptr;
  for (const auto& [k, v] : members()) {
    if (k == key) return &v;
  }
  return nullptr;
}

Value* Value::find(std::string_view key) {
  // The const_cast is legitimate because this overload is chosen only for a non-const Value.
  return const_cast<Value*>(static_cast<const Value*>(this)->find(key));
}

const Value& Value::operator[](std::string_view key) const {
  const Value* v = find(key);
  return v ? *v : null();
}

// The reference points into the member vector, so adding another key can move the members and
// leave it dangling.
Value& Value::operator[](std::string_view key) {
  if (isNull()) v_ = Object{};
  if (!isObject()) v_ = Object{};  // writing a key turns any value into an object
  if (Value* v = find(key)) return *v;
  members().emplace_back(std::string(key), Value());
  return members().back().second;
}

bool Value::erase(std::string_view key) {
  if (!isObject()) return false;
  auto& m = members();
  for (auto it = m.begin(); it != m.end(); ++it) {
    if (it->first == key) {
      // Erasing invalidates the iterator, hence the immediate return. Later members move up, which
      // keeps their order.
      m.erase(it);
      return true;
    }
  }
  return false;
}

size_t Value::size() const {
  if (isArray()) return items().size();
  if (isObject()) return members().size();
  return 0;
}

const Value& Value::operator[](size_t index) const {
  if (!isArray() || index >= items().size()) return null();
  return items()[index];
}

void Value::append(Value v) {
  // Any value that is not an array is dropped here, not only null. Since v is a copy of its own, a
  // Value can be appended to itself.
  if (!isArray()) v_ = Array{};
  items().push_back(std::move(v));
}

std::string Value::description() const {
  std::string out;
  describe(out, 0);
  return out;
}

void Value::describe(std::string& out, int indent) const {
  // indent is the column of the closing bracket and elements sit four further in: an array under a
  // top-level key has its items at column 8 and its ")" at 4.
  const std::string pad(static_cast<size_t>(indent + kIndentStep), ' ');
  const std::string closePad(static_cast<size_t>(indent), ' ');
  // Quoting applies only inside a container; a text at the top level reaches the default case
  // below and is written as it is.
  auto nested = [&](const Value& v) {
    if (v.isString() && !plainDescription(v.string())) {
      out += '"';
      for (char c : v.string()) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
      }
      out += '"';
    } else {
      v.describe(out, indent + kIndentStep);
    }
  };
  switch (type()) {
    case Type::Null: out += "<null>"; break;
    case Type::Array: {
      out += "(\n";
      const auto& a = items();
      for (size_t i = 0; i < a.size(); ++i) {
        out += pad;
        nested(a[i]);
        out += i + 1 < a.size() ? ",\n" : "\n";
      }
      out += closePad + ")";
      break;
    }
    case Type::Object: {
      out += "{\n";
      for (const auto& [k, v] : members()) {
        out += pad;
        out += plainDescription(k) ? k : "\"" + k + "\"";
        out += " = ";
        nested(v);
        out += ";\n";
      }
      out += closePad + "}";
      break;
    }
    // text() has a value here, because null, arrays and objects are handled above.
    default: out += *text(); break;
  }
}

Result<Value> Value::parseJson(std::string_view text) {
  Json::CharReaderBuilder b;
  b["collectComments"] = false;
  b["allowSpecialFloats"] = false;
  // Anything but blanks after the value is an error, so "1 2" fails instead of giving 1.
  b["failIfExtra"] = true;
  b["rejectDupKeys"] = false;
  // Also bounds the recursion of fromJson() on the parsed tree.
  b["stackLimit"] = 500;
  std::unique_ptr<Json::CharReader> reader(b.newCharReader());
  Json::Value json;
  std::string errs;
  try {
    if (!reader->parse(text.data(), text.data() + text.size(), &json, &errs)) {
      // jsoncpp spreads its message over several lines; joining them gives a one-line error.
      for (char& c : errs) c = c == '\n' ? ' ' : c;
      while (!errs.empty() && errs.back() == ' ') errs.pop_back();
      return Result<Value>::failure("not valid JSON: " + errs);
    }
  } catch (const std::exception& e) {  // jsoncpp throws past its nesting limit
    return Result<Value>::failure(std::string("not valid JSON: ") + e.what());
  }
  return fromJson(json);
}

std::string Value::toJson(bool pretty) const {
  Json::StreamWriterBuilder b;
  b["indentation"] = pretty ? "  " : "";
  b["emitUTF8"] = true;
  return Json::writeString(b, toJsonValue());
}

Value Value::fromJson(const Json::Value& json) {
  switch (json.type()) {
    case Json::nullValue: return Value();
    case Json::booleanValue: return Value(json.asBool());
    case Json::intValue: return Value(static_cast<long long>(json.asInt64()));
    // The unsigned constructor stores a number that fits int64_t as Integer.
    case Json::uintValue: return Value(static_cast<unsigned long long>(json.asUInt64()));
    case Json::realValue: return Value(json.asDouble());
    case Json::stringValue: return Value(json.asString());
    case Json::arrayValue: {
      Array a;
      a.reserve(json.size());
      for (const auto& item : json) a.push_back(fromJson(item));
      return Value(std::move(a));
    }
    case Json::objectValue: {
      Object o;
      o.reserve(json.size());
      for (auto it = json.begin(); it != json.end(); ++it) o.emplace_back(it.name(), fromJson(*it));
      return Value(std::move(o));
    }
  }
  return Value();
}

Json::Value Value::toJsonValue() const {
  switch (type()) {
    case Type::Null: return Json::Value(Json::nullValue);
    case Type::Bool: return Json::Value(std::get<bool>(v_));
    case Type::Integer: return Json::Value(static_cast<Json::Int64>(std::get<int64_t>(v_)));
    case Type::Unsigned: return Json::Value(static_cast<Json::UInt64>(std::get<uint64_t>(v_)));
    case Type::Real: return Json::Value(std::get<double>(v_));
    case Type::String: return Json::Value(string());
    case Type::Array: {
      Json::Value a(Json::arrayValue);
      for (const auto& item : items()) a.append(item.toJsonValue());
      return a;
    }
    case Type::Object: {
      Json::Value o(Json::objectValue);
      // jsoncpp keeps members sorted by key, so insertion order is lost on the way out: b added
      // before a is written after it.
      for (const auto& [k, v] : members()) o[k] = v.toJsonValue();
      return o;
    }
  }
  return Json::Value();
}

bool operator==(const Value& a, const Value& b) {
  if (a.isNumber() && b.isNumber()) {
    // With a Real on either side both are compared as doubles, so 50 equals 50.0.
    if (a.type() == Value::Type::Real || b.type() == Value::Type::Real) return a.doubleOr(0) == b.doubleOr(0);
    return a.v_ == b.v_;
  }
  if (a.type() != b.type()) return false;
  if (a.isObject()) {
    if (a.size() != b.size()) return false;
    // Order does not matter. With equal sizes and unique keys, searching in one direction is
    // enough.
    for (const auto& [k, v] : a.members()) {
      const Value* other = b.find(k);
      if (!other || !(*other == v)) return false;
    }
    return true;
  }
  // Arrays compare their elements with this same operator, so [1] equals [1.0].
  return a.v_ == b.v_;
}

}  // namespace kit
