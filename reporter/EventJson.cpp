/*
 * Turns a value tree into JSON text by appending to a string the caller owns, so nothing already
 * in it is lost. One recursive function picks the form by value type and calls itself for array
 * items and object members, passing the level down for indentation. Strings and object keys share
 * one escaping routine, and reals have their own.
 */
#include "reporter/EventJson.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace reporter {

using kit::Value;

namespace {

constexpr int kIndent = 2;

void appendString(std::string& out, const std::string& s) {
  out += '"';
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (c < 0x20) {
          char esc[8];
          std::snprintf(esc, sizeof esc, "\\u%04x", c);
          out += esc;
        } else {
          out += ch;  // UTF-8 passes through
        }
    }
  }
  out += '"';
}

void appendReal(std::string& out, double d) {
  // JSON has no notation for infinity or NaN.
  if (!std::isfinite(d)) {
    out += "null";
    return;
  }
  char buf[64];
  // Gives the shortest text that reads back to the same double, without a terminator, hence the
  // view's explicit length. 3.0 comes out as "3" and gets ".0"; "1e+30" stays as it is.
  auto res = std::to_chars(buf, buf + sizeof buf, d);
  const std::string_view text(buf, static_cast<size_t>(res.ptr - buf));
  out += text;
  if (text.find_first_of(".eE") == std::string_view::npos) out += ".0";
}

void newline(std::string& out, bool pretty, int level) {
  if (!pretty) return;
  out += '\n';
  out.append(static_cast<size_t>(level * kIndent), ' ');
}

}  // namespace

void appendJson(std::string& out, const Value& v, bool pretty, int level) {
  switch (v.type()) {
    case Value::Type::Null: out += "null"; break;
    case Value::Type::Bool: out += v.boolOr(false) ? "true" : "false"; break;
    case Value::Type::Integer:
    case Value::Type::Unsigned: out += v.text().value_or("0"); break;
    case Value::Type::Real: appendReal(out, v.doubleOr(0)); break;
    case Value::Type::String: appendString(out, v.string()); break;
    case Value::Type::Array: {
      out += '[';
      bool first = true;
      for (const auto& item : v.items()) {
        if (!first) out += ',';
        first = false;
        newline(out, pretty, level + 1);
        appendJson(out, item, pretty, level + 1);
      }
      // An empty array stays "[]" even when pretty; otherwise the closing bracket returns to the
      // parent's indentation.
      if (!first) newline(out, pretty, level);
      out += ']';
      break;
    }
    case Value::Type::Object: {
      out += '{';
      bool first = true;
      for (const auto& [key, member] : v.members()) {
        if (!first) out += ',';
        first = false;
        newline(out, pretty, level + 1);
        appendString(out, key);
        out += pretty ? " : " : ":";
        appendJson(out, member, pretty, level + 1);
      }
      if (!first) newline(out, pretty, level);
      out += '}';
      break;
    }
  }
}

}  // namespace reporter
