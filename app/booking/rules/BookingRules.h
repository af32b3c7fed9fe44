#pragma once
// The booking as the form sends it: the booking dictionary (per-date rooms with
// their times), the form's choices with the defaults used for what the user has
// not chosen, the `schedule_step2` body, the shortage replies (40050 rooms,
// 40051 devices) with their sums, and the reference booking the per-date
// adjustment is judged against. JSON texts are written with the JSON writer.
// Pure functions and plain values; any thread.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/booking/rules/CalendarCommon.h"
#include "kit/foundation/Dates.h"
#include "kit/foundation/Value.h"

namespace app {

// One room of one day: compact start and end times.
struct RoomTimes {
  std::string start_time, end_time;
  friend bool operator==(const RoomTimes&, const RoomTimes&) = default;
};

// One booked date and its rooms (none when the date was removed).
struct DayEntry {
  std::string date;
  std::vector<RoomTimes> room_in;
  friend bool operator==(const DayEntry&, const DayEntry&) = default;
};

using RoomInfo = std::vector<DayEntry>;

// The booking dictionary: "room_info" present or not.
struct BookingDictionary {
  std::optional<RoomInfo> room_info;
  bool empty() const { return !room_info.has_value(); }
  void clear() { room_info.reset(); }
  // The entry of a day, or nullptr.
  const DayEntry* entryFor(const std::string& day) const;
};

kit::Value roomInfoToJson(const RoomInfo& entries);
// Day entries of a JSON array (entries that are no objects are skipped; missing
// texts read as empty); nothing when the value is no array.
std::optional<RoomInfo> roomInfoFromJson(const kit::Value& array);
// The pretty-printed JSON text of the entries that have rooms, in order.
std::string roomInfoText(const RoomInfo& entries);

// A chosen count of one optional device.
struct DeviceCount {
  std::string id;
  long count = 0;
};

// What the form holds of the user's choices; nothing chosen reads as the defaults.
struct BookingChoice {
  std::optional<kit::WallTime> startDate, endDate;
  std::optional<std::string> startHour, startMinute, endHour, endMinute;
  std::optional<RepeatWeek> choosedWeekArr;
  std::string storeStartTime, storeEndTime;  // the store's opening hours, compact

  // The chosen dates, else tomorrow and the day after (same time of day as now).
  kit::WallTime effectiveStartDate(kit::WallTime now, const kit::TimeZone& zone) const;
  kit::WallTime effectiveEndDate(kit::WallTime now, const kit::TimeZone& zone) const;
  // "%@%@" of the chosen hour and minute, else the store's opening time.
  std::string effectiveStartTime() const;
  // "%@%@" of the chosen hour and minute, else the latest end of whole hours
  // from the opening that the closing time allows (08:30 to 22:00 gives 21:30),
  // as the time chooser's end wheel offers it: a booking is whole hours long.
  std::string effectiveEndTime() const;
  // The hour and minute of effectiveEndTime(); the chosen ones when chosen.
  std::pair<std::string, std::string> effectiveEndParts() const;
  // The chosen start's hour and minute, else those of the store's opening.
  std::pair<std::string, std::string> effectiveStartParts() const;
  // The week-day indexes met in the effective range, ascending.
  std::vector<std::string> effectiveWeekArr(kit::WallTime now, const kit::TimeZone& zone) const;
  // Positions (Monday 1 ... Sunday 7) of the chosen week days joined with ",";
  // without a choice those of tomorrow and the day after, in that order.
  std::string getRepeatWeekString(kit::WallTime now, const kit::TimeZone& zone) const;
  // The repeat list for a new range: 1 at every week day met in it.
  static RepeatWeek weekListOfRange(const std::vector<std::string>& weekArr);
};

// The room ids joined with ",".
std::string caculateRoomString(const std::vector<std::string>& roomIds);
// A JSON object device id -> count (a number) over the non-zero counts,
// pretty-printed; "" when every count is 0. `chosen` receives the object.
std::string caculateDeviceString(const std::vector<DeviceCount>& devices, kit::Value* chosen = nullptr);

// The half-hour rule of the submission: true when a start today lies too close.
// Only a start date that is today is checked: with adjusted days, each room of
// today's entries; otherwise the effective start time.
bool startIsTooSoon(const BookingChoice& choice, const BookingDictionary& adjusted, kit::WallTime now,
                    const kit::TimeZone& zone);
// Each room of today's entry (if any) checked with the half-hour rule.
bool roomsTodayTooSoon(const RoomInfo& entries, kit::WallTime now, const kit::TimeZone& zone);

struct ScheduleStep2Input {
  std::string uid, sid;
  std::vector<std::string> roomIds;
  long roomCount = 1;
  std::vector<DeviceCount> devices;
  // The adjusted booking; its entries with rooms are sent as "room_info".
  BookingDictionary adjusted;
};

// The body of `schedule_step2`, in order; `deviceObject` receives the devices sent.
std::vector<std::pair<std::string, std::string>> scheduleStep2Body(const BookingChoice& choice,
                                                                   const ScheduleStep2Input& input,
                                                                   kit::WallTime now, const kit::TimeZone& zone,
                                                                   kit::Value* deviceObject = nullptr);

// A shortage reply: the entries handed to the adjustment and the rooms counted short.
struct Shortage {
  static inline const std::string kRoomCode = "40050";
  static inline const std::string kDeviceCode = "40051";
  static inline const std::string kRoomType = "课室";
  static inline const std::string kDeviceType = "课室设备";

  std::string type;
  long sum = 0;
  std::vector<kit::Value> entries;

  // 40050: "data" -> "arr"; every "miss_count" is summed, entries of 1 or more
  // kept. Nothing when "arr" is no list.
  static std::optional<Shortage> rooms(const kit::Value& reply);
  // 40051: "stock_arr"; "room_count" - "room_available" summed, every entry kept.
  static Shortage devices(const kit::Value& reply);
  // The alert message of the form and the adjustment screen.
  std::string message() const;
  // The dates of the entries, in order.
  std::vector<std::string> dates() const;
};

// The integer a reply value holds (a number, or a text starting with one), else 0.
long replyInteger(const kit::Value& value);

// The reference booking made from the form: every day of the range on a chosen
// week day, each with roomCount rooms at the effective times.
RoomInfo generateReferenceBooking(const BookingChoice& choice, long roomCount, kit::WallTime now,
                                  const kit::TimeZone& zone);

}  // namespace app
