// The record mapping: required fields and key maps through fromJson(), the
// lenient member-by-member assign(), yes/no values and amounts kept exactly.
#include "kit/foundation/Records.h"

#include <gtest/gtest.h>

namespace kit {
namespace {

// The record under test, with a required yes/no and list, an optional title and amount, and an id
// that is filled through the key map only.
struct Line {
  std::optional<int64_t> lineId;
  std::string title;
  std::optional<bool> enabled;
  Value amount;
  Value items;
  static const records::FieldList<Line>& fields() {
    using namespace records;
    // Built on the first call and shared by later ones, so the reference handed out stays valid.
    static const FieldList<Line> kFields{
        viaKeyMap(integer("id", &Line::lineId)),
        text("title", &Line::title),
        boolean("enabled", &Line::enabled, kRequired),
        exact("amount", &Line::amount),
        array("items", &Line::items, kRequired),
    };
    return kFields;
  }
};

// Text that does not parse fails the test and yields a null value, so the caller can carry on
// without touching a missing result.
Value json(const std::string& text) {
  auto v = Value::parseJson(text);
  EXPECT_TRUE(v.ok()) << text;
  return v.ok() ? v.value() : Value();
}

TEST(RecordsTest, RequiredFieldsDecideWhetherARecordIsMade) {
  struct Case {
    const char* object;
    bool made;
  };
  // A yes/no may arrive as true, 0 or "1", but not as "yes". A required list may be empty, yet it
  // has to be a list.
  const Case cases[] = {
      {R"({"enabled":true,"items":[]})", true},
      {R"({"enabled":0,"items":[{"a":1}]})", true},
      {R"({"enabled":"1","items":[]})", true},
      {R"({"items":[]})", false},                  // yes/no missing
      {R"({"enabled":null,"items":[]})", false},   // null counts as missing
      {R"({"enabled":"yes","items":[]})", false},  // not a yes/no
      {R"({"enabled":true})", false},              // list missing
      {R"({"enabled":true,"items":{}})", false},   // list of the wrong kind
      {R"([])", false},
  };
  for (const auto& c : cases) EXPECT_EQ(records::fromJson<Line>(json(c.object)).has_value(), c.made) << c.object;
}

TEST(RecordsTest, KeyMapFillsOnlyThroughFromJson) {
  const Value object = json(R"({"id":7,"title":"T","enabled":false,"items":[],"other":1})");
  auto mapped = records::fromJson<Line>(object);
  ASSERT_TRUE(mapped);
  EXPECT_EQ(mapped->lineId, 7);
  EXPECT_EQ(mapped->enabled, false);
  Line assigned = records::assign<Line>(object);
  // assign() passes over key-mapped fields, so the id of 7 in the same object is not taken here.
  EXPECT_FALSE(assigned.lineId);
  EXPECT_EQ(assigned.title, "T");
}

TEST(RecordsTest, AssignTakesWhatFitsAndNeverRefuses) {
  // The number 12.5 becomes the text "12.5", while "maybe" and "x" fit neither a yes/no nor an
  // amount and leave those members unset.
  Line line = records::assign<Line>(json(R"({"title":12.5,"enabled":"maybe","amount":"x"})"));
  EXPECT_EQ(line.title, "12.5");
  EXPECT_FALSE(line.enabled);
  EXPECT_TRUE(line.amount.isNull());
  EXPECT_TRUE(line.items.isNull());
  // A list has no members to take, so the record keeps its defaults.
  EXPECT_EQ(records::assign<Line>(json("[1,2]")).title, "");
}

TEST(RecordsTest, AmountsKeepTheNumberAsSent) {
  auto line = records::fromJson<Line>(json(R"({"enabled":1,"items":[],"amount":1234567.89})"));
  ASSERT_TRUE(line);
  EXPECT_EQ(line->amount.description(), "1234567.89");
  // The digits must survive the way back out too, not just the reading.
  EXPECT_EQ(records::toJson(*line)["amount"].description(), "1234567.89");
}

}  // namespace
}  // namespace kit
