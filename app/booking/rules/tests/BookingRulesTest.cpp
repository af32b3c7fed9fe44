// The booking's body, its defaults, the submission's half-hour rule, shortage
// sums and the reference booking.
#include "app/booking/rules/BookingRules.h"

#include <gtest/gtest.h>

#include <map>

#include "app/booking/rules/CalendarModel.h"
#include "app/booking/rules/tests/RulesTestSupport.h"

namespace app {
namespace {

using testing::device;
using testing::local;

// For looking fields up by name. The map sorts its keys, so a check of the sending order must use
// the body itself.
std::map<std::string, std::string> asMap(const std::vector<std::pair<std::string, std::string>>& body) {
  return {body.begin(), body.end()};
}

// Thirteen and a half hours open, so that the whole-hours rule has a half hour to cut off.
BookingChoice store0830To2200() {
  BookingChoice choice;
  choice.storeStartTime = "0830";
  choice.storeEndTime = "2200";
  return choice;
}

// Room count, devices and adjusted days keep their defaults; tests that need them set them on the
// returned copy.
ScheduleStep2Input input() {
  ScheduleStep2Input in;
  in.uid = "88";
  in.sid = "7";
  in.roomIds = {"301", "302", "303"};
  return in;
}

// With no dates, times or week days chosen, the body must fill in each of them from now and the
// opening hours.
TEST(ScheduleStep2, DefaultsAreTomorrowTheDayAfterTheirWeekDaysAndTheOpeningHours) {
  const auto now = local(2026, 3, 9, 10);  // a Monday
  const auto body = scheduleStep2Body(store0830To2200(), input(), now, device());
  std::vector<std::string> keys;
  // Keys are collected in body order, because the request's field order is part of what is
  // checked.
  for (const auto& [k, v] : body) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"action", "uid", "sid", "room_id", "start_date", "end_date", "repeat",
                                            "start_time", "end_time", "room_count", "device_str", "room_info"}));
  auto fields = asMap(body);
  EXPECT_EQ(fields["action"], "schedule_step2");
  EXPECT_EQ(fields["uid"], "88");
  EXPECT_EQ(fields["sid"], "7");
  EXPECT_EQ(fields["room_id"], "301,302,303");
  EXPECT_EQ(fields["start_date"], "2026-03-10");
  EXPECT_EQ(fields["end_date"], "2026-03-11");
  // Positions count from Monday as 1, so Tuesday the 10th and Wednesday the 11th give 2,3.
  EXPECT_EQ(fields["repeat"], "2,3");
  EXPECT_EQ(fields["start_time"], "0830");
  EXPECT_EQ(fields["end_time"], "2130") << "a booking is whole hours long";
  EXPECT_EQ(fields["room_count"], "1");
  EXPECT_EQ(fields["device_str"], "");
  EXPECT_EQ(fields["room_info"], "");
  // Tomorrow a Sunday: its position comes first.
  EXPECT_EQ(asMap(scheduleStep2Body(store0830To2200(), input(), local(2026, 3, 14, 10), device()))["repeat"], "7,1");
}

// The end is the opening plus as many whole hours as fit before closing. From 0800 to 2145
// thirteen hours fit, giving 2100. The case pairs with and without a leading zero show that the
// result keeps the opening's way of writing: 0815 leads to 0915, 815 to 915.
TEST(ScheduleStep2, TheDefaultSpanIsTheWholeHoursFromTheOpeningThatTheClosingAllows) {
  struct Case {
    const char* opening;
    const char* closing;
    const char* end;
  } cases[] = {
      {"0830", "2200", "2130"}, {"830", "2200", "2130"}, {"900", "2200", "2200"}, {"0800", "2145", "2100"},
      {"0815", "0930", "0915"}, {"815", "930", "915"},
      // Less than an hour open, or hours the form cannot read: the closing as given.
      {"2130", "2200", "2200"}, {"", "2200", "2200"}, {"0830", "22", "22"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.opening) + "-" + c.closing);
    BookingChoice choice;
    choice.storeStartTime = c.opening;
    choice.storeEndTime = c.closing;
    // The start is the opening text unchanged, even when it is empty.
    EXPECT_EQ(choice.effectiveStartTime(), c.opening);
    EXPECT_EQ(choice.effectiveEndTime(), c.end);
    // A chosen hour and minute override the computed end, also in the cases where the opening
    // hours cannot be read.
    choice.endHour = "11";
    choice.endMinute = "30";
    EXPECT_EQ(choice.effectiveEndTime(), "1130") << "a chosen end is sent as chosen";
  }
}

TEST(ScheduleStep2, DefaultDaysAreTheNextCivilDaysAlsoAroundAMidnightThatNeverHappens) {
  // Santiago skips 6 Sep 2026 00:00, Havana and the Azores 8 and 29 Mar 2026 00:00,
  // Nuuk goes from 23:00 on Saturday 28 Mar 2026 straight to Sunday (the zones
  // run as variants of these tables); opened just after midnight or late in
  // the evening, the form still sends two days and their own week days.
  struct Case {
    kit::WallTime now;
    const char *start, *end, *repeat;
  } cases[] = {
      {local(2026, 9, 4, 0, 30), "2026-09-05", "2026-09-06", "6,7"},
      {local(2026, 9, 5, 0, 30), "2026-09-06", "2026-09-07", "7,1"},
      {local(2026, 3, 6, 0, 30), "2026-03-07", "2026-03-08", "6,7"},
      {local(2026, 3, 27, 0, 59), "2026-03-28", "2026-03-29", "6,7"},
      {local(2026, 3, 26, 23, 30), "2026-03-27", "2026-03-28", "5,6"},
      {local(2026, 3, 27, 23, 45), "2026-03-28", "2026-03-29", "6,7"},
  };
  for (const auto& c : cases) {
    // The zone's name goes into the trace because the expected dates are the same in whichever
    // zone the test runs.
    SCOPED_TRACE(std::string(c.start) + " in " + testing::zoneName());
    auto fields = asMap(scheduleStep2Body(store0830To2200(), input(), c.now, device()));
    EXPECT_EQ(fields["start_date"], c.start);
    EXPECT_EQ(fields["end_date"], c.end);
    EXPECT_EQ(fields["repeat"], c.repeat);
    // The reference booking works out its default days too; they must be the same two days as in
    // the body, or the adjustment would start from other dates than those sent.
    const auto reference = generateReferenceBooking(store0830To2200(), 1, c.now, device());
    ASSERT_EQ(reference.size(), 2u);
    EXPECT_EQ(reference[0].date, c.start);
    EXPECT_EQ(reference[1].date, c.end);
  }
}

TEST(ScheduleStep2, AChosenBookingSendsItsValues) {
  const auto now = local(2026, 3, 9, 10);
  BookingChoice choice = store0830To2200();
  choice.startDate = local(2026, 3, 13, 10);
  choice.endDate = local(2026, 3, 20, 10);
  // One flag per week day, Monday first: the ones at indexes 0, 2 and 4 are sent as positions
  // 1,3,5.
  choice.choosedWeekArr = RepeatWeek{1, 0, 1, 0, 1, 0, 0};
  choice.startHour = "9";
  choice.startMinute = "30";
  choice.endHour = "11";
  choice.endMinute = "30";
  auto in = input();
  in.roomCount = 2;
  // Device 6 has a count of zero, to show that it is left out of device_str.
  in.devices = {{"5", 2}, {"6", 0}, {"9", 1}};
  // The 16th has lost its rooms, so room_info below must name only the 13th.
  in.adjusted.room_info = RoomInfo{{"2026-03-13", {{"930", "1130"}}}, {"2026-03-16", {}}};
  // Receives the device counts as a JSON value, compared further down with what the text in the
  // body parses to.
  kit::Value sent;
  auto fields = asMap(scheduleStep2Body(choice, in, now, device(), &sent));
  EXPECT_EQ(fields["start_date"], "2026-03-13");
  EXPECT_EQ(fields["end_date"], "2026-03-20");
  EXPECT_EQ(fields["repeat"], "1,3,5");
  // Hour and minute are joined as they stand: 9 and 30 give 930, with no leading zero.
  EXPECT_EQ(fields["start_time"], "930");
  EXPECT_EQ(fields["end_time"], "1130");
  EXPECT_EQ(fields["room_count"], "2");
  // Written by the JSON writer: pretty, numbers as numbers, zero counts left out.
  auto devices = kit::Value::parseJson(fields["device_str"]);
  ASSERT_TRUE(devices.ok());
  // Compared as parsed values, so the check does not depend on the writer's spacing; the line
  // break that shows pretty printing is tested separately.
  EXPECT_EQ(devices.value(), kit::Value::object({{"5", 2}, {"9", 1}}));
  EXPECT_NE(fields["device_str"].find('\n'), std::string::npos);
  EXPECT_EQ(sent, devices.value());
  auto rooms = kit::Value::parseJson(fields["room_info"]);
  ASSERT_TRUE(rooms.ok());
  EXPECT_EQ(rooms.value(), kit::Value::array({kit::Value::object(
                               {{"date", "2026-03-13"},
                                {"room_in", kit::Value::array({kit::Value::object(
                                                {{"start_time", "930"}, {"end_time", "1130"}})})}})}));
  // A device id that would break a hand-made text is escaped by the writer.
  in.devices = {{"a\"b", 1}};
  EXPECT_EQ(kit::Value::parseJson(asMap(scheduleStep2Body(choice, in, now, device()))["device_str"]).value(),
            kit::Value::object({{"a\"b", 1}}));
  // Adjusted days that all lost their rooms send an empty list.
  in.adjusted.room_info = RoomInfo{{"2026-03-13", {}}};
  EXPECT_EQ(kit::Value::parseJson(asMap(scheduleStep2Body(choice, in, now, device()))["room_info"]).value(),
            kit::Value::array());
}

TEST(ScheduleStep2, WeekListOfARangeMarksEveryWeekDayMet) {
  BookingChoice choice = store0830To2200();
  choice.startDate = local(2026, 3, 13, 18, 30);  // Friday evening
  choice.endDate = local(2026, 3, 16, 18, 30);    // Monday evening
  const auto week = choice.effectiveWeekArr(local(2026, 3, 9), device());
  // Friday to Monday meets indexes 4, 5, 6 and 0. They come back in ascending order, not in the
  // order of the dates.
  EXPECT_EQ(week, (std::vector<std::string>{"0", "4", "5", "6"}));
  // The same days as flags: each index in the list sets a one at its place.
  EXPECT_EQ(BookingChoice::weekListOfRange(week), (RepeatWeek{1, 0, 0, 0, 1, 1, 1}));
}

// Days are picked on the calendar, which gives each day the time of day the
// calendar was opened at. Whatever that time (before and after 16:00 UTC,
// when Shanghai's date moves on) and whatever the machine's zone, the week
// days the form sends are those of the dates it sends.
TEST(ScheduleStep2, PickedDaysSendTheirOwnWeekDaysAtEveryTimeOfDay) {
  // Used to read the sent date strings back; a fixed zone gives their civil date whatever zone the
  // device has.
  const kit::TimeZone utcZone = kit::TimeZone::fixed({}, "UTC");
  // These times lie on both sides of 16:00 UTC, when the date changes in a zone eight hours ahead.
  for (auto [h, m] : {std::pair{0, 0}, {15, 59}, {16, 0}, {23, 59}}) {
    const auto now = testing::utc(2026, 12, 14, h, m);
    SCOPED_TRACE("opened " + std::to_string(h) + ":" + std::to_string(m) + " UTC in " + testing::zoneName());
    const auto months = CalendarMonths::build(now, device());
    RangeSelection range;
    // Finds the built day by its key and taps it as the calendar would. A day that was not built
    // gives false, which fails the assertions below.
    auto pick = [&](const std::string& day) {
      for (const auto& month : months.arrayMonths)
        for (const auto& d : month.daysArray)
          if (d.dayKey == *CalendarCommon::dayKeyOf(day)) return range.press(d, months.todayKey, device());
      return false;
    };
    // A new selection starts as a complete but empty range, so this tap clears it and sets the
    // first day; the next one completes the range.
    ASSERT_TRUE(pick("2026-12-18"));  // a Friday
    ASSERT_TRUE(pick("2026-12-19"));  // a Saturday
    BookingChoice choice = store0830To2200();
    // The picked dates carry the time of day the calendar was opened at, which is what could push
    // a week day off by one.
    choice.startDate = range.checkInTime;
    choice.endDate = range.checkOutTime;
    const auto week = choice.effectiveWeekArr(now, device());
    // Friday and Saturday as indexes from 0; the body below sends the same days as positions from
    // 1, hence 5,6.
    EXPECT_EQ(week, (std::vector<std::string>{"4", "5"}));
    choice.choosedWeekArr = BookingChoice::weekListOfRange(week);
    auto fields = asMap(scheduleStep2Body(choice, input(), now, device()));
    EXPECT_EQ(fields["start_date"], "2026-12-18");
    EXPECT_EQ(fields["end_date"], "2026-12-19");
    EXPECT_EQ(fields["repeat"], "5,6");

    // Without a choice: tomorrow and the day after, with their own week days.
    fields = asMap(scheduleStep2Body(store0830To2200(), input(), now, device()));
    // The expected week days are derived from the dates sent, since tomorrow depends on the zone:
    // at 16:00 UTC on the 14th it is already the 15th in Shanghai.
    std::string expected;
    for (const auto* key : {"start_date", "end_date"}) {
      const auto date = CalendarCommon::dateOfDayString(fields[key], utcZone).value();
      const auto c = kit::Dates::components(date, utcZone);
      // The added one turns the index, Monday 0, into the position sent, Monday 1.
      expected += (expected.empty() ? "" : ",") +
                  std::to_string(CalendarCommon::weekdayIndexOfCivilDate(c.year, c.month, c.day) + 1);
    }
    EXPECT_EQ(fields["repeat"], expected) << fields["start_date"] << " " << fields["end_date"];
  }
}

// Exactly thirty minutes before the start is already too late. With a 900 start, 8:29 leaves 31
// minutes and passes, while 8:30 leaves 30 and is refused.
TEST(SubmissionHalfHourRule, OnlyAStartTodayIsChecked) {
  BookingChoice choice;
  choice.storeStartTime = "900";
  choice.storeEndTime = "2200";
  BookingDictionary none;
  struct Case {
    int h, m;
    bool tooSoon;
  } cases[] = {{8, 20, false}, {8, 30, true}, {8, 29, false}};
  // The time of day in the start date, 7:00, plays no part; only its day is compared with today.
  choice.startDate = local(2026, 3, 9, 7);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.h) + ":" + std::to_string(c.m));
    EXPECT_EQ(startIsTooSoon(choice, none, local(2026, 3, 9, c.h, c.m), device()), c.tooSoon);
  }
  // No date chosen: tomorrow, no check.
  choice.startDate.reset();
  EXPECT_FALSE(startIsTooSoon(choice, none, local(2026, 3, 9, 8, 45), device()));
  // With adjusted days only today's rooms count, each of them.
  choice.startDate = local(2026, 3, 9, 7);
  BookingDictionary adjusted;
  // Today's later room is listed first, so checking just the first entry would miss the one at
  // 1100. The room at 900 belongs to tomorrow and must not count.
  adjusted.room_info = RoomInfo{{"2026-03-09", {{"1200", "1300"}, {"1100", "1200"}}}, {"2026-03-10", {{"900", "1000"}}}};
  // At 10:00 the store's own 900 start has passed, yet the nearest adjusted room is an hour away,
  // so the booking may go.
  EXPECT_FALSE(startIsTooSoon(choice, adjusted, local(2026, 3, 9, 10, 0), device()));
  // Only 15 minutes remain before the 1100 room, although the one at 1200 is still far enough off.
  EXPECT_TRUE(startIsTooSoon(choice, adjusted, local(2026, 3, 9, 10, 45), device()));
}

TEST(Shortage, SumsAndEntriesHandedOn) {
  auto reply = kit::Value::parseJson(R"({"code":"40050","data":{"arr":[
      {"date":"2026-03-10","start_time":"930","end_time":"1130","miss_count":"2"},
      {"date":"2026-03-11","start_time":"930","end_time":"1130","miss_count":0},
      {"date":"2026-03-12","start_time":"930","end_time":"1130","miss_count":1}]}})");
  auto rooms = Shortage::rooms(reply.value());
  ASSERT_TRUE(rooms.has_value());
  // Counts are read from text and from numbers alike: "2" + 0 + 1 = 3.
  EXPECT_EQ(rooms->sum, 3);
  // The 11th misses nothing, so it is not among the dates to adjust.
  EXPECT_EQ(rooms->dates(), (std::vector<std::string>{"2026-03-10", "2026-03-12"}));
  EXPECT_EQ(rooms->message(), "3间课室库存不足\n可进行个别日期调整或重新预订");
  // An arr that is no list gives no shortage at all rather than one with a sum of 0; so does a
  // reply without data.
  EXPECT_FALSE(Shortage::rooms(kit::Value::parseJson(R"({"code":"40050","data":{"arr":"none"}})").value()));
  EXPECT_FALSE(Shortage::rooms(kit::Value::parseJson(R"({"code":"40050"})").value()));
  auto devices = Shortage::devices(kit::Value::parseJson(R"({"code":40051,"stock_arr":[
      {"date":"2026-03-10","room_count":"3","room_available":"1"},
      {"date":"2026-03-11","room_count":2,"room_available":2}]})")
                                       .value());
  // Devices are summed as room_count minus room_available: (3 - 1) + (2 - 2) = 2.
  EXPECT_EQ(devices.sum, 2);
  // The entry with nothing missing is still handed on; it only adds nothing to the sum.
  EXPECT_EQ(devices.entries.size(), 2u);
  EXPECT_EQ(devices.message(), "2间课室可选设备库存不足\n可进行个别日期调整或重新预订");
}

TEST(ReferenceBooking, EveryChosenWeekDayOfTheRangeWithTheRoomsAndTimes) {
  BookingChoice choice = store0830To2200();
  choice.startDate = local(2026, 3, 13);  // Friday
  choice.endDate = local(2026, 3, 23);
  // Monday and Friday. Between the 13th and the 23rd, both included, that gives the 13th, 16th,
  // 20th and 23rd.
  choice.choosedWeekArr = RepeatWeek{1, 0, 0, 0, 1, 0, 0};
  choice.startHour = "9";
  choice.startMinute = "00";
  choice.endHour = "11";
  choice.endMinute = "00";
  const auto booking = generateReferenceBooking(choice, 2, local(2026, 3, 9), device());
  ASSERT_EQ(booking.size(), 4u);
  EXPECT_EQ(booking[0].date, "2026-03-13");
  EXPECT_EQ(booking[1].date, "2026-03-16");
  EXPECT_EQ(booking[2].date, "2026-03-20");
  EXPECT_EQ(booking[3].date, "2026-03-23");
  // A room count of 2 gives each day two equal entries, one for each room.
  EXPECT_EQ(booking[0].room_in, (std::vector<RoomTimes>(2, RoomTimes{"900", "1100"})));
  // Without chosen week days every day of the default range.
  const auto defaults = generateReferenceBooking(store0830To2200(), 1, local(2026, 3, 9), device());
  ASSERT_EQ(defaults.size(), 2u);
  // The default times follow the whole-hours rule here as well: 0830 to 2130, not to the closing
  // at 2200.
  EXPECT_EQ(defaults[1].room_in, (std::vector<RoomTimes>{{"0830", "2130"}}));
  // Written and read back unchanged.
  EXPECT_EQ(roomInfoFromJson(roomInfoToJson(booking)), booking);
  // The same round trip through the text form, which has to parse as JSON first.
  EXPECT_EQ(roomInfoFromJson(kit::Value::parseJson(roomInfoText(booking)).value()), booking);
}

}  // namespace
}  // namespace app
