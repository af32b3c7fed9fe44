/*
 * Turns the booking form's choices into a request body and a reference booking, and reads shortage
 * replies back. The effective... methods of BookingChoice fill in what was not chosen, and the
 * body, the half-hour check and the reference booking all read through them, so a default changed
 * there changes in all three. Per-day adjustments travel beside the choices as a RoomInfo and,
 * when present, replace the form's start time in the half-hour check. No state is kept between
 * calls.
 */
#include "app/booking/rules/BookingRules.h"

#include <cstdio>

namespace app {

namespace {

constexpr int64_t kTomorrow = 1;
constexpr int64_t kDayAfter = 2;

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) out += (i ? "," : "") + parts[i];
  return out;
}

// The room carries no date, so the caller must first make sure that its day is today.
bool roomTooSoon(const RoomTimes& room, kit::WallTime now, const kit::TimeZone& zone) {
  return VTCommonTools::checkTimeOfHalfHourByHour(CalendarCommon::getStartTimeOrEndTime(room.start_time, "hour"),
                                                  CalendarCommon::getStartTimeOrEndTime(room.start_time, "minute"),
                                                  now, zone);
}

}  // namespace

// ---- The booking dictionary

const DayEntry* BookingDictionary::entryFor(const std::string& day) const {
  // The pointer returned below leads into room_info itself, so it dangles once clear() or a change
  // to the vector runs. With two entries for one date the first wins.
  if (!room_info) return nullptr;
  for (const auto& entry : *room_info)
    if (entry.date == day) return &entry;
  return nullptr;
}

kit::Value roomInfoToJson(const RoomInfo& entries) {
  kit::Value out = kit::Value::array();
  for (const auto& entry : entries) {
    kit::Value rooms = kit::Value::array();
    for (const auto& room : entry.room_in)
      rooms.append(kit::Value::object({{"start_time", room.start_time}, {"end_time", room.end_time}}));
    out.append(kit::Value::object({{"date", entry.date}, {"room_in", std::move(rooms)}}));
  }
  return out;
}

std::optional<RoomInfo> roomInfoFromJson(const kit::Value& array) {
  if (!array.isArray()) return std::nullopt;
  RoomInfo out;
  for (const auto& item : array.items()) {
    if (!item.isObject()) continue;
    DayEntry entry;
    entry.date = item["date"].textOr("");
    if (item["room_in"].isArray()) {
      for (const auto& room : item["room_in"].items())
        entry.room_in.push_back({room["start_time"].textOr(""), room["end_time"].textOr("")});
    }
    out.push_back(std::move(entry));
  }
  return out;
}

std::string roomInfoText(const RoomInfo& entries) {
  // If no day has rooms, the result is the text of an empty array, not an empty text.
  RoomInfo withRooms;
  for (const auto& entry : entries)
    if (!entry.room_in.empty()) withRooms.push_back(entry);
  return roomInfoToJson(withRooms).toJson(true);
}

// ---- The form's choices

kit::WallTime BookingChoice::effectiveStartDate(kit::WallTime now, const kit::TimeZone& zone) const {
  return startDate ? *startDate : CalendarCommon::addDays(now, kTomorrow, zone);
}

kit::WallTime BookingChoice::effectiveEndDate(kit::WallTime now, const kit::TimeZone& zone) const {
  return endDate ? *endDate : CalendarCommon::addDays(now, kDayAfter, zone);
}

std::string BookingChoice::effectiveStartTime() const {
  // Hour and minute count as a pair: with just one of them chosen, the store's opening time is
  // used whole.
  return startHour && startMinute ? *startHour + *startMinute : storeStartTime;
}

std::string BookingChoice::effectiveEndTime() const {
  if (endHour && endMinute) return *endHour + *endMinute;
  const auto minutesOf = [](const std::string& compact) -> std::optional<long> {
    const auto hour = CalendarCommon::getStartTimeOrEndTime(compact, "hour");
    const auto minute = CalendarCommon::getStartTimeOrEndTime(compact, "minute");
    // Two minute digits are required: a text of 30 would split into hour 3 and minute 0 and is
    // refused here.
    if (hour.empty() || minute.size() != 2) return std::nullopt;
    return intValue(hour) * 60 + intValue(minute);
  };
  const auto opening = minutesOf(storeStartTime), closing = minutesOf(storeEndTime);
  // Hours the form cannot read, or not a single hour open: the store's own closing.
  if (!opening || !closing || *closing - *opening < 60) return storeEndTime;
  // Integer division drops the part hour: 08:30 to 22:00 is 510 to 1320 minutes, 810 / 60 gives 13
  // hours, and 510 + 780 = 1290 is 21:30.
  const long end = *opening + (*closing - *opening) / 60 * 60;
  if (end == *closing) return storeEndTime;
  char text[8];
  // The width follows the closing text: opening 830 with closing 1000 gives 0930, opening 800 with
  // closing 930 gives 900.
  std::snprintf(text, sizeof text, storeEndTime.size() >= 4 ? "%02ld%02ld" : "%ld%02ld", end / 60, end % 60);
  return text;
}

std::pair<std::string, std::string> BookingChoice::effectiveEndParts() const {
  if (endHour && endMinute) return {*endHour, *endMinute};
  const auto end = effectiveEndTime();
  return {CalendarCommon::getStartTimeOrEndTime(end, "hour"), CalendarCommon::getStartTimeOrEndTime(end, "minute")};
}

std::pair<std::string, std::string> BookingChoice::effectiveStartParts() const {
  if (startHour && startMinute) return {*startHour, *startMinute};
  return {CalendarCommon::getStartTimeOrEndTime(storeStartTime, "hour"),
          CalendarCommon::getStartTimeOrEndTime(storeStartTime, "minute")};
}

std::vector<std::string> BookingChoice::effectiveWeekArr(kit::WallTime now, const kit::TimeZone& zone) const {
  // A named list is needed because returnNewArr sorts in place through a non-const reference; the
  // return then copies it out. Saturday to Monday arrives as 5, 6, 0 and leaves as 0, 5, 6.
  auto week = CalendarCommon::getWeekArr(effectiveStartDate(now, zone), effectiveEndDate(now, zone), zone);
  return CalendarCommon::returnNewArr(week);
}

std::string BookingChoice::getRepeatWeekString(kit::WallTime now, const kit::TimeZone& zone) const {
  std::vector<std::string> positions;
  // A list with no flag set still counts as a choice and gives an empty text, not the default
  // days.
  if (choosedWeekArr) {
    for (size_t i = 0; i < choosedWeekArr->size(); ++i)
      if ((*choosedWeekArr)[i] == 1) positions.push_back(std::to_string(i + 1));
  } else {
    for (int64_t ahead : {kTomorrow, kDayAfter}) {
      const auto index = CalendarCommon::weekdayStringFromDate(CalendarCommon::addDays(now, ahead, zone), zone);
      // Indexes start at 0 for Monday, positions at 1. When now is a Saturday the result is 7,1,
      // in date order and not sorted.
      positions.push_back(std::to_string(intValue(index) + 1));
    }
  }
  return joined(positions);
}

RepeatWeek BookingChoice::weekListOfRange(const std::vector<std::string>& weekArr) {
  RepeatWeek week{};
  for (const auto& index : weekArr) {
    const long i = intValue(index);
    // The bounds test keeps a stray index from writing outside the seven flags.
    if (i >= 0 && i < static_cast<long>(week.size())) week[static_cast<size_t>(i)] = 1;
  }
  return week;
}

// ---- Derived strings

std::string caculateRoomString(const std::vector<std::string>& roomIds) { return joined(roomIds); }

std::string caculateDeviceString(const std::vector<DeviceCount>& devices, kit::Value* chosen) {
  kit::Value object = kit::Value::object();
  for (const auto& device : devices)
    if (device.count != 0) object.set(device.id, device.count);
  // Handed over before the empty test, so the caller gets an empty object when the returned text
  // is empty.
  if (chosen) *chosen = object;
  return object.size() == 0 ? std::string() : object.toJson(true);
}

// ---- The half-hour rule of the submission

bool roomsTodayTooSoon(const RoomInfo& entries, kit::WallTime now, const kit::TimeZone& zone) {
  // Days are compared as day strings in one zone. The loop goes on past the first entry for today,
  // so repeated entries for the day are checked too.
  const std::string today = CalendarCommon::getDateStr(now, zone);
  for (const auto& entry : entries) {
    if (entry.date != today) continue;
    for (const auto& room : entry.room_in)
      if (roomTooSoon(room, now, zone)) return true;
  }
  return false;
}

bool startIsTooSoon(const BookingChoice& choice, const BookingDictionary& adjusted, kit::WallTime now,
                    const kit::TimeZone& zone) {
  if (!choice.startDate) return false;
  if (CalendarCommon::getDateStr(*choice.startDate, zone) != CalendarCommon::getDateStr(now, zone)) return false;
  // Adjusted days replace the form's time altogether: if today is missing from them or has no
  // rooms, the answer is false whatever start time the form holds.
  if (adjusted.room_info) return roomsTodayTooSoon(*adjusted.room_info, now, zone);
  const auto [hour, minute] = choice.effectiveStartParts();
  return VTCommonTools::checkTimeOfHalfHourByHour(hour, minute, now, zone);
}

// ---- The body

std::vector<std::pair<std::string, std::string>> scheduleStep2Body(const BookingChoice& choice,
                                                                   const ScheduleStep2Input& input,
                                                                   kit::WallTime now, const kit::TimeZone& zone,
                                                                   kit::Value* deviceObject) {
  const std::string roomInfo = input.adjusted.room_info ? roomInfoText(*input.adjusted.room_info) : std::string();
  // The same now feeds both dates and the repeat list, so a midnight passing meanwhile cannot make
  // the defaults disagree. Building this list also fills deviceObject.
  return {
      {"action", "schedule_step2"},
      {"uid", input.uid},
      {"sid", input.sid},
      {"room_id", caculateRoomString(input.roomIds)},
      {"start_date", CalendarCommon::getDateStr(choice.effectiveStartDate(now, zone), zone)},
      {"end_date", CalendarCommon::getDateStr(choice.effectiveEndDate(now, zone), zone)},
      {"repeat", choice.getRepeatWeekString(now, zone)},
      {"start_time", choice.effectiveStartTime()},
      {"end_time", choice.effectiveEndTime()},
      {"room_count", std::to_string(input.roomCount)},
      {"device_str", caculateDeviceString(input.devices, deviceObject)},
      {"room_info", roomInfo},
  };
}

// ---- Shortages

long replyInteger(const kit::Value& value) { return static_cast<long>(value.intOr(0)); }

std::optional<Shortage> Shortage::rooms(const kit::Value& reply) {
  const kit::Value& arr = reply["data"]["arr"];
  if (!arr.isArray()) return std::nullopt;
  Shortage out;
  out.type = kRoomType;
  for (const auto& entry : arr.items()) {
    const long missing = replyInteger(entry["miss_count"]);
    // Summed before the filter: counts of 2, 0 and 1 give a sum of 3 and two entries.
    out.sum += missing;
    if (missing >= 1) out.entries.push_back(entry);
  }
  return out;
}

Shortage Shortage::devices(const kit::Value& reply) {
  Shortage out;
  out.type = kDeviceType;
  const kit::Value& arr = reply["stock_arr"];
  // Unlike rooms(), a missing list gives a shortage with sum 0 and no entries, so callers cannot
  // tell it from an empty list.
  if (!arr.isArray()) return out;
  for (const auto& entry : arr.items()) {
    out.sum += replyInteger(entry["room_count"]) - replyInteger(entry["room_available"]);
    out.entries.push_back(entry);
  }
  return out;
}

std::string Shortage::message() const {
  const std::string what = type == kRoomType ? "间课室库存不足" : "间课室可选设备库存不足";
  return std::to_string(sum) + what + "\n可进行个别日期调整或重新预订";
}

std::vector<std::string> Shortage::dates() const {
  std::vector<std::string> out;
  // A missing date becomes an empty text rather than being skipped, so each position still matches
  // the one in entries.
  for (const auto& entry : entries) out.push_back(entry["date"].textOr(""));
  return out;
}

// ---- The reference booking

RoomInfo generateReferenceBooking(const BookingChoice& choice, long roomCount, kit::WallTime now,
                                  const kit::TimeZone& zone) {
  // The range becomes distinct day strings first, then loses those whose week day is not marked.
  // Monday to Friday with Monday and Wednesday marked and a roomCount of 2 gives two entries of
  // two equal rooms.
  const auto days = CalendarCommon::getCanClickCellInSingleVC(
      CalendarCommon::getAllSeleectedCell(choice.effectiveStartDate(now, zone), choice.effectiveEndDate(now, zone),
                                          zone),
      choice.choosedWeekArr);
  const RoomTimes room{choice.effectiveStartTime(), choice.effectiveEndTime()};
  RoomInfo out;
  // A negative roomCount is raised to 0 before the cast, which would otherwise turn it into a huge
  // unsigned size; the days then stay in the list without rooms.
  for (const auto& day : days)
    out.push_back({day, std::vector<RoomTimes>(static_cast<size_t>(std::max(0L, roomCount)), room)});
  return out;
}

}  // namespace app
