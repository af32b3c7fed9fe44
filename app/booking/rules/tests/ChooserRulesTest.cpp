// Steppers, device maxima, the week-day chooser, the one-day rule, the remark
// limit and indexes from tags.
#include "app/booking/rules/ChooserRules.h"

#include <gtest/gtest.h>

#include "app/booking/rules/tests/RulesTestSupport.h"
#include "kit/foundation/Utf16.h"

namespace app {
namespace {

using testing::device;
using testing::local;

TEST(DeviceMaximum, RecommendedCountsGrowBySingleUnits) {
  struct Case {
    std::string relation, recommend;
    std::optional<long> maximum;
  } cases[] = {
      {"1", "50", 60}, {"1", "51", 57}, {"1", "90", 99},  {"1", "100", 110}, {"1", "10", 15},
      {"1", "11", 14}, {"1", "60", 66}, {"1", "20", 24},  {"1", "9", 14},    {"1", "0", 0},
      {"0", "4", 7},   {"0", "0", 3},   {"2", "4", std::nullopt}, {"", "4", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.relation + "/" + c.recommend);
    EXPECT_EQ(deviceMaximum(c.relation, c.recommend), c.maximum);
  }
}

TEST(StepperSettings, EachScreenSetsItsBounds) {
  auto rooms = StepperSettings::roomCount(5, 1);
  EXPECT_EQ(rooms.minimum, "1");
  EXPECT_EQ(rooms.maximum, "5");
  EXPECT_EQ(rooms.value, "1");
  EXPECT_FALSE(rooms.locked);
  EXPECT_TRUE(StepperSettings::roomCount(1, 1).locked);
  // No reply, or no rooms: one room, locked.
  EXPECT_TRUE(StepperSettings::roomCount(std::nullopt, 1).locked);
  EXPECT_EQ(StepperSettings::roomCount(0, 1).maximum, "1");
  auto device = StepperSettings::deviceChoice("0", 2);
  EXPECT_TRUE(device.locked);
  EXPECT_EQ(device.value, "2");
  EXPECT_EQ(StepperSettings::deviceChoice("8", 0).maximum, "8");
  // A device without a maximum is unbounded rather than held at 0.
  auto free = StepperSettings::arrangement(std::nullopt, "12");
  EXPECT_GT(intValue(free.maximum), 1'000'000);
  EXPECT_EQ(free.minimum, "0");
  EXPECT_EQ(StepperSettings::arrangement(57, "51").maximum, "57");
}

TEST(WeekChoice, OnlyWeekDaysOfTheRangeCanBeChosen) {
  // Wednesday to Friday, first visit: those three and "every day" ticked.
  WeekChoice week({"2", "3", "4"}, std::nullopt);
  EXPECT_EQ(week.working(), (RepeatWeek{0, 0, 1, 1, 1, 0, 0}));
  EXPECT_TRUE(week.everyDay());
  EXPECT_FALSE(week.canTap(0));
  week.tapDay(0);  // not in the range
  EXPECT_EQ(week.working()[0], 0);
  week.tapDay(3);
  EXPECT_FALSE(week.everyDay());
  week.tapDay(3);
  EXPECT_TRUE(week.everyDay());
  week.tapEveryDay();
  EXPECT_EQ(week.working(), RepeatWeek{});
  EXPECT_FALSE(week.canSave());
  week.tapEveryDay();
  EXPECT_EQ(week.working(), (RepeatWeek{0, 0, 1, 1, 1, 0, 0}));
  EXPECT_TRUE(week.canSave());
}

TEST(WeekChoice, AGivenDayOutsideTheRangeKeepsItsValue) {
  WeekChoice week({"2", "3"}, RepeatWeek{1, 0, 1, 0, 0, 0, 0});
  EXPECT_EQ(week.number(), 2);
  EXPECT_TRUE(week.everyDay());  // two chosen, two choosable
  EXPECT_FALSE(week.canTap(0));
  week.tapDay(3);
  EXPECT_EQ(week.working(), (RepeatWeek{1, 0, 1, 1, 0, 0, 0}));
  EXPECT_FALSE(week.everyDay());  // the outside day counts: three chosen, two choosable
  week.tapEveryDay();             // ticks the choosable days, the outside one keeps its value
  EXPECT_EQ(week.working(), (RepeatWeek{1, 0, 1, 1, 0, 0, 0}));
  EXPECT_TRUE(week.everyDay());
  week.tapEveryDay();  // unticking clears every day, the outside one too
  EXPECT_EQ(week.working(), RepeatWeek{});
  // No week days in range: "every day" cannot be tapped.
  WeekChoice none({}, std::nullopt);
  EXPECT_FALSE(none.everyDay());
  none.tapEveryDay();
  EXPECT_EQ(none.working(), RepeatWeek{});
}

TEST(ArrangementRule, AllowedUntilTheLastDayBegins) {
  const auto tomorrow = CalendarCommon::getDateStr(local(2026, 3, 10), device());
  EXPECT_TRUE(arrangementAllowed(tomorrow, local(2026, 3, 9, 23, 59), device()));
  EXPECT_FALSE(arrangementAllowed(tomorrow, local(2026, 3, 10, 0, 0), device()));
  EXPECT_FALSE(arrangementAllowed("2026-03-09", local(2026, 3, 9, 0, 30), device()));
  EXPECT_FALSE(arrangementAllowed("", local(2026, 3, 9), device()));
  EXPECT_FALSE(arrangementAllowed("2026/03/12", local(2026, 3, 9), device()));
}

TEST(Remark, CutAtOneHundredUnitsWithoutSplittingACharacter) {
  const std::string hundred(100, 'a');
  EXPECT_EQ(cutRemark(hundred), hundred);
  EXPECT_EQ(cutRemark(std::string(120, 'b')), std::string(100, 'b'));
  // 99 units and an emoji (two units): the emoji does not fit whole and goes.
  const std::string emoji = "\xF0\x9F\x98\x80";
  EXPECT_EQ(cutRemark(std::string(99, 'c') + emoji + "d"), std::string(99, 'c'));
  EXPECT_EQ(kit::utf16::length(cutRemark(std::string(98, 'c') + emoji + "d")), 100u);
}

TEST(TagIndexes, OutsideTheListGiveNothing) {
  EXPECT_EQ(indexFromTag(102, 100, 3), 2u);
  EXPECT_FALSE(indexFromTag(103, 100, 3));
  EXPECT_FALSE(indexFromTag(99, 100, 3));
  EXPECT_FALSE(indexFromTag(100, 100, 0));
}

}  // namespace
}  // namespace app
