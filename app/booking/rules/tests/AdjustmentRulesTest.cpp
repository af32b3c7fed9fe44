// The per-date adjustment's marks and working copy, and the single day's short rooms.
#include "app/booking/rules/AdjustmentRules.h"

#include <gtest/gtest.h>

namespace app {
namespace {

using Strings = std::vector<std::string>;
const RoomTimes kMorning{"900", "1100"};
const RoomTimes kEvening{"1800", "2000"};

// Reference and working copy start out equal: two days with two morning rooms each, nothing
// adjusted, the 10th short.
DayAdjustments shortageOnTheTenth() {
  RoomInfo reference{{"2026-03-10", {kMorning, kMorning}}, {"2026-03-11", {kMorning, kMorning}}};
  return DayAdjustments(reference, reference, {}, {"2026-03-10"});
}

TEST(DayAdjustments, AShortDayEditedAwayIsAdjustedAndBackIsShortAgain) {
  auto days = shortageOnTheTenth();
  EXPECT_EQ(days.chooseArr, (Strings{"2026-03-10", "2026-03-11"}));
  // One room instead of two differs from the reference, so the day moves from the short list to
  // the adjusted list.
  days.resetDayChooseData("2026-03-10", {kMorning});
  EXPECT_EQ(days.selfAlreadyChange, Strings{"2026-03-10"});
  EXPECT_TRUE(days.selfNotEnoughArr.empty());
  // Restoring exactly the reference rooms undoes the adjustment, and the original shortage shows
  // again.
  days.resetDayChooseData("2026-03-10", {kMorning, kMorning});
  EXPECT_TRUE(days.selfAlreadyChange.empty());
  EXPECT_EQ(days.selfNotEnoughArr, Strings{"2026-03-10"});
  EXPECT_EQ(days.working.size(), 2u);
}

TEST(DayAdjustments, ADayOutsideTheBookingKeepsOneEntryAndLosesItWhenEmptied) {
  auto days = shortageOnTheTenth();
  days.resetDayChooseData("2026-03-14", {kMorning});
  // A second edit of the same day must replace the first entry, hence three working days and not
  // four.
  days.resetDayChooseData("2026-03-14", {kEvening, kEvening});
  EXPECT_EQ(days.selfAlreadyChange, Strings{"2026-03-14"});
  ASSERT_EQ(days.working.size(), 3u);
  EXPECT_EQ(days.working.back(), (DayEntry{"2026-03-14", {kEvening, kEvening}}));
  // The reference has no rooms on the 14th, so emptying it returns to the reference and the mark
  // goes too.
  days.resetDayChooseData("2026-03-14", {});
  EXPECT_TRUE(days.selfAlreadyChange.empty());
  EXPECT_EQ(days.working.size(), 2u);
}

TEST(DayAdjustments, ARemovedReferenceDayComesBackWithNewRooms) {
  auto days = shortageOnTheTenth();
  days.resetDayChooseData("2026-03-11", {});
  EXPECT_EQ(days.working.size(), 1u);
  // Unlike a day outside the booking, an emptied reference day stays marked: having no rooms
  // differs from the reference.
  EXPECT_EQ(days.selfAlreadyChange, Strings{"2026-03-11"});
  days.resetDayChooseData("2026-03-11", {kEvening});
  ASSERT_EQ(days.working.size(), 2u);
  EXPECT_EQ(days.working.back(), (DayEntry{"2026-03-11", {kEvening}}));
  // The template stays the morning times although the entry just added is in the evening.
  EXPECT_EQ(days.roomTemplate(), kMorning);
}

TEST(DayAdjustments, ANewShortageReplacesTheReferenceAndClearsTheAdjustedDays) {
  auto days = shortageOnTheTenth();
  days.resetDayChooseData("2026-03-10", {kEvening});
  // A copy of what was submitted, kept to compare with the new reference below.
  const RoomInfo sent = days.working;
  days.afterShortage(sent, {"2026-03-11"});
  EXPECT_TRUE(days.selfAlreadyChange.empty());
  EXPECT_EQ(days.selfNotEnoughArr, Strings{"2026-03-11"});
  EXPECT_EQ(days.sourceNotEnoughtArr, Strings{"2026-03-11"});
  EXPECT_EQ(days.reference, sent);
  // The booked days are the same two; only their marks have changed.
  EXPECT_EQ(days.chooseArr, (Strings{"2026-03-10", "2026-03-11"}));
}

TEST(SingleDay, ShortRoomsAreMarkedFromTheLastAndExplained) {
  auto entries = kit::Value::parseJson(R"([
      {"date":"2026-03-10","start_time":"900","end_time":"1100","miss_count":"2",
       "room_count":"3","room_available":"1"},
      {"date":"2026-03-11","start_time":"900","end_time":"1100","miss_count":"1"}])")
                     .value()
                     .items();
  const auto day = entriesOfDay(entries, "2026-03-10");
  ASSERT_EQ(day.size(), 1u);
  // Three equal rooms with two missing: marking from the end leaves only the first one free.
  std::vector<DayRoom> rooms(3, DayRoom{"900", "1100", "课室A"});
  markShortRooms(rooms, day, Shortage::kRoomType);
  EXPECT_FALSE(rooms[0].isShort());
  EXPECT_TRUE(rooms[1].isShort());
  EXPECT_TRUE(rooms[2].isShort());
  // For rooms the number left is booked minus miss_count: 3 - 2 = 1.
  EXPECT_EQ(shortExplanation(3, day, Shortage::kRoomType),
            "当前阶段课室仅1间可用，请调整时间日期，或删除库存不足课室");
  // For devices the missing number is room_count minus room_available, 3 - 1 = 2, which again
  // leaves 1 of 3.
  EXPECT_EQ(shortExplanation(3, day, Shortage::kDeviceType),
            "当前阶段课室设备仅1间课室可用，请调整时间日期，或删除设备库存不足课室");
  // With a single booked room the text gives no count and suggests another day instead.
  EXPECT_EQ(shortExplanation(1, day, Shortage::kDeviceType), "当前课室设备库存不足，请调整日期，或删除当天课室更改其他日期");
  // More rooms missing than booked leaves none, not a negative count.
  EXPECT_NE(shortExplanation(2, day, Shortage::kRoomType).find("仅0间可用"), std::string::npos);
  // Rooms at other times stay as they are.
  std::vector<DayRoom> other(2, DayRoom{"1400", "1600", "课室A"});
  markShortRooms(other, day, Shortage::kRoomType);
  EXPECT_FALSE(other[0].isShort() || other[1].isShort());
  EXPECT_EQ(missingRooms(day[0], Shortage::kDeviceType), 2);
}

}  // namespace
}  // namespace app
