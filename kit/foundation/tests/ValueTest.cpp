/*
 * Checks the JSON value type from parsing to printing: how numbers and null read, how values
 * convert for text fields, and how objects are built in order. Parsing hands back either a value
 * or an error text, so the tests look at ok() before they use the value.
 */
#include <gtest/gtest.h>

#include "kit/foundation/Value.h"

namespace {

TEST(Value, NumbersPrintAsTheServerSentThem) {
  struct Case {
    const char* json;
    const char* printed;
  } cases[] = {
      {"50", "50"},       {"12.5", "12.5"},   {"0.1", "0.1"},       {"-3", "-3"},
      {"1.0", "1"},       {"1e2", "100"},     {"18446744073709551615", "18446744073709551615"},
      {"true", "1"},      {"\"abc\"", "abc"}, {"null", "<null>"},
  };
  for (const auto& c : cases) {
    // The largest unsigned 64-bit number must keep all its digits, which a double could not hold,
    // while 1e2 prints as 100 and true as 1.
    auto v = kit::Value::parseJson(c.json);
    ASSERT_TRUE(v.ok()) << c.json << ": " << v.error();
    EXPECT_EQ(v->description(), c.printed) << c.json;
  }
}

TEST(Value, NullIsDistinctFromAbsent) {
  auto v = kit::Value::parseJson(R"({"a":null,"b":0})");
  ASSERT_TRUE(v.ok());
  ASSERT_NE(v->find("a"), nullptr);
  EXPECT_TRUE(v->find("a")->isNull());
  EXPECT_EQ(v->find("missing"), nullptr);
  // find() tells a stored null from a missing key by its pointer; the subscript reads both as
  // null.
  EXPECT_TRUE((*v)["missing"].isNull());
  EXPECT_TRUE(v->contains("a"));
  EXPECT_FALSE(v->contains("missing"));
  // A round trip keeps the stored null.
  auto back = kit::Value::parseJson(v->toJson());
  ASSERT_TRUE(back.ok());
  EXPECT_TRUE(back->contains("a"));
  EXPECT_EQ(*back, *v);
}

TEST(Value, ConversionsForTextFields) {
  auto v = kit::Value::parseJson(R"({"n":50,"r":12.5,"s":"12abc","t":"YES","z":"0","o":{}})").value();
  EXPECT_EQ(v["n"].text(), "50");
  EXPECT_EQ(v["r"].text(), "12.5");
  EXPECT_FALSE(v["o"].text().has_value());
  EXPECT_FALSE(v["missing"].text().has_value());
  // Leading digits are enough: "12abc" gives 12, while an object has no number and yields the
  // fallback.
  EXPECT_EQ(v["s"].intOr(-1), 12);
  EXPECT_EQ(v["o"].intOr(-1), -1);
  EXPECT_DOUBLE_EQ(v["r"].doubleOr(0), 12.5);
  EXPECT_TRUE(v["t"].boolOr(false));
  EXPECT_FALSE(v["z"].boolOr(true));
  EXPECT_EQ(v["n"], kit::Value(50.0));  // numbers compare by value
}

TEST(Value, BuildingKeepsInsertionOrderAndDescribes) {
  kit::Value v = kit::Value::object({{"zeta", 1}, {"alpha", "two words"}});
  // The first use of a missing key creates the member, and append() makes it a list.
  v["list"].append(kit::Value("x"));
  v["list"].append(kit::Value(2.5));
  // Setting an existing key replaces the value and keeps its place in front.
  v.set("zeta", 3);
  EXPECT_EQ(v.members().front().first, "zeta");
  EXPECT_EQ(v.description(),
            "{\n    zeta = 3;\n    alpha = \"two words\";\n    list = (\n        x,\n        2.5\n    );\n}");
  EXPECT_TRUE(v.erase("alpha"));
  EXPECT_FALSE(v.erase("alpha"));
  EXPECT_EQ(v.size(), 2u);
  EXPECT_TRUE(v["list"][5].isNull());
}

TEST(Value, BadJsonIsAnErrorNotACrash) {
  for (const char* text : {"", "{", "{\"a\":}", "[1,2", "nul", "{} extra", "\xff\xfe"}) {
    auto v = kit::Value::parseJson(text);
    EXPECT_FALSE(v.ok()) << text;
    EXPECT_FALSE(v.error().empty());
  }
  // Nesting this deep must end in an error instead of using up the stack.
  std::string deep(100000, '[');
  EXPECT_FALSE(kit::Value::parseJson(deep).ok());
}

}  // namespace
