/*
 * Converts loosely typed JSON values into text, integer, double or bool for the field kinds of a
 * record. Each reader returns nullopt when the value does not fit, and the field's read function
 * turns that into false.
 */
#include "kit/foundation/Records.h"

#include <charconv>
#include <cmath>

namespace kit::records {

std::optional<std::string> readText(const kit::Value& v) {
  if (v.isArray() || v.isObject() || v.isNull()) return std::nullopt;
  return v.text();
}

std::optional<int64_t> readInteger(const kit::Value& v) {
  if (v.isIntegral() || v.isBool()) return v.intOr(0);
  if (v.type() == kit::Value::Type::Real) {
    const double d = v.doubleOr(0);
    // The bound lies just below 2^63, about 9.22e18, so the cast cannot overflow. 50.0 gives 50,
    // while 50.5 gives nothing.
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.2e18) return static_cast<int64_t>(d);
    return std::nullopt;
  }
  if (v.isString()) {
    const std::string& s = v.string();
    int64_t out = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    if (ec == std::errc() && end == s.data() + s.size() && !s.empty()) return out;
  }
  return std::nullopt;
}

std::optional<double> readNumber(const kit::Value& v) {
  if (v.isNumber() || v.isBool()) return v.doubleOr(0);
  if (v.isString()) {
    const std::string& s = v.string();
    double out = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    // from_chars() also accepts "inf" and "nan", hence the finite check.
    if (ec == std::errc() && end == s.data() + s.size() && !s.empty() && std::isfinite(out)) return out;
  }
  return std::nullopt;
}

std::optional<bool> readBoolean(const kit::Value& v) {
  if (v.isBool()) return v.boolOr(false);
  if (v.isNumber()) return v.doubleOr(0) != 0;
  if (v.isString()) {
    const std::string& s = v.string();
    if (s == "true" || s == "1") return true;
    if (s == "false" || s == "0") return false;
  }
  return std::nullopt;
}

}  // namespace kit::records
