// The JSON text of records: reads back as the same values, kinds included.
#include "reporter/EventJson.h"

#include <gtest/gtest.h>

#include <string>

namespace reporter {
namespace {

using kit::Value;

std::string json(const Value& v, bool pretty) {
  std::string out;
  appendJson(out, v, pretty);
  return out;
}

// The record gathers values that are easily lost in text: escapes, a control character, non-ASCII
// letters, the largest unsigned 64-bit number, and empty containers.
TEST(EventJson, RecordsReadBackUnchangedInBothForms) {
  const Value record = Value::object({
      {"uid", "a\"b\\c\n\t\x01 中文"},
      {"lon", "121.47"},
      {"lat", 0},
      {"session", 0.0},
      {"half", 12.5},
      {"big", Value(static_cast<unsigned long long>(18446744073709551615ull))},
      {"event_count", Value::object({{"login", 1}, {"logout", 2}})},
      {"empty", Value::object()},
      {"list", Value::array({1, "x", Value::array()})},
      {"flag", true},
      {"none", nullptr},
  });
  for (bool pretty : {false, true}) {
    SCOPED_TRACE(pretty);
    const std::string text = json(record, pretty);
    auto back = Value::parseJson(text);
    ASSERT_TRUE(back.ok()) << text;
    EXPECT_EQ(back.value(), record) << text;
    EXPECT_EQ(back.value()["session"].type(), Value::Type::Real) << text;  // a float stays a float
    EXPECT_EQ(back.value()["lat"].type(), Value::Type::Integer) << text;
    // The line break inside "uid" is written as an escape, so a raw one can only come from the
    // pretty layout.
    EXPECT_EQ(text.find('\n') != std::string::npos, pretty);
  }
  // Real 2.0 keeps its fraction; written as 2 it would read back as an Integer.
  EXPECT_EQ(json(Value::object({{"a", 1}, {"b", Value::array({2.0})}}), false), R"({"a":1,"b":[2.0]})");
  // The pretty form indents by two spaces, puts a space on both sides of the colon and ends
  // without a line break.
  EXPECT_EQ(json(Value::object({{"a", 1}}), true), "{\n  \"a\" : 1\n}");
}

}  // namespace
}  // namespace reporter
