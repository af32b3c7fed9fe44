/*
 * Tracks how a booking's rooms are changed date by date and which dates count as adjusted or
 * short. DayAdjustments compares each returned day with a reference booking, updates the marks and
 * then the working copy; a new shortage replaces the reference and restarts the marks. The free
 * functions serve a single day: entriesOfDay picks its shortage entries, which markShortRooms and
 * shortExplanation turn into marks and a message.
 */
#include "app/booking/rules/AdjustmentRules.h"

#include <algorithm>

namespace app {

namespace {

bool contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

void addOnce(std::vector<std::string>& list, const std::string& item) {
  if (!contains(list, item)) list.push_back(item);
}

void removeAll(std::vector<std::string>& list, const std::string& item) { std::erase(list, item); }

}  // namespace

// Keeps the order of the entries; a date whose room list is empty is left out.
std::vector<std::string> datesWithRooms(const RoomInfo& entries) {
  std::vector<std::string> out;
  for (const auto& entry : entries)
    if (!entry.room_in.empty()) out.push_back(entry.date);
  return out;
}

// The last two members are built from members, not parameters, since the parameters have been
// moved from by then. This relies on selfNotEnoughArr and working being declared before them.
DayAdjustments::DayAdjustments(RoomInfo workingCopy, RoomInfo referenceBooking, std::vector<std::string> alreadyChange,
                               std::vector<std::string> shortDays)
    : working(std::move(workingCopy)),
      reference(std::move(referenceBooking)),
      selfAlreadyChange(std::move(alreadyChange)),
      selfNotEnoughArr(std::move(shortDays)),
      sourceNotEnoughtArr(selfNotEnoughArr),
      chooseArr(datesWithRooms(working)) {}

std::vector<RoomTimes> DayAdjustments::roomsOf(const std::string& day) const {
  for (const auto& entry : working)
    if (entry.date == day) return entry.room_in;
  return {};
}

// Searches the reference, not the working copy, so edits to single days do not change the
// template.
std::optional<RoomTimes> DayAdjustments::roomTemplate() const {
  for (const auto& entry : reference)
    if (!entry.room_in.empty()) return entry.room_in.front();
  return std::nullopt;
}

bool DayAdjustments::isShort(const std::string& day) const { return contains(selfNotEnoughArr, day); }

void DayAdjustments::resetDayChooseData(const std::string& day, const std::vector<RoomTimes>& rooms) {
  const DayEntry* referenceDay = nullptr;
  for (const auto& entry : reference)
    if (entry.date == day) referenceDay = &entry;
  if (referenceDay) {
    // Rooms that match the reference undo the adjustment, and the day is short again if the last
    // shortage listed it. Different rooms mark it adjusted and clear the short mark. Clearing a
    // day that had rooms in the reference counts as different, so it stays marked adjusted
    // although its working entry is erased below.
    if (CalendarCommon::compareTwoArr(rooms, referenceDay->room_in)) {
      removeAll(selfAlreadyChange, day);
      if (contains(sourceNotEnoughtArr, day)) addOnce(selfNotEnoughArr, day);
    } else {
      addOnce(selfAlreadyChange, day);
      removeAll(selfNotEnoughArr, day);
    }
  } else if (rooms.empty()) {
    removeAll(selfAlreadyChange, day);
  } else {
    addOnce(selfAlreadyChange, day);
  }
  // One entry per date: replaced in place, added at the end, removed when empty.
  auto it = std::find_if(working.begin(), working.end(), [&](const DayEntry& e) { return e.date == day; });
  if (rooms.empty()) {
    if (it != working.end()) working.erase(it);
  } else if (it != working.end()) {
    it->room_in = rooms;
  } else {
    working.push_back({day, rooms});
  }
}

// The working copy is left alone; later edits are judged against what was sent.
void DayAdjustments::afterShortage(const RoomInfo& sent, const std::vector<std::string>& shortDays) {
  selfNotEnoughArr = shortDays;
  sourceNotEnoughtArr = shortDays;
  reference = sent;
  selfAlreadyChange.clear();
  chooseArr = datesWithRooms(reference);
}

// ---- The single day

long missingRooms(const kit::Value& entry, const std::string& type) {
  if (type == Shortage::kRoomType) return replyInteger(entry["miss_count"]);
  // With a room_count of 5 and a room_available of 3, 2 rooms are missing. A result of zero or
  // less marks nothing in markShortRooms.
  return replyInteger(entry["room_count"]) - replyInteger(entry["room_available"]);
}

std::vector<kit::Value> entriesOfDay(const std::vector<kit::Value>& entries, const std::string& day) {
  std::vector<kit::Value> out;
  for (const auto& entry : entries)
    if (entry["date"].textOr("") == day) out.push_back(entry);
  return out;
}

// Three rooms with the same times and 2 missing leave the first one unmarked. Marks are only
// added, so running this twice on the same rooms can mark more than are missing.
void markShortRooms(std::vector<DayRoom>& rooms, const std::vector<kit::Value>& dayEntries, const std::string& type) {
  for (const auto& entry : dayEntries) {
    const std::string start = entry["start_time"].textOr(""), end = entry["end_time"].textOr("");
    long left = missingRooms(entry, type);
    for (auto it = rooms.rbegin(); it != rooms.rend() && left > 0; ++it) {
      // Skipping rooms already marked lets two entries with the same times mark different rooms. A
      // count beyond the matching rooms is dropped.
      if (it->start_time != start || it->end_time != end || it->isShort()) continue;
      it->is_used = "2";
      --left;
    }
  }
}

std::string shortExplanation(size_t roomCount, const std::vector<kit::Value>& dayEntries, const std::string& type) {
  if (roomCount == 1) return "当前" + type + "库存不足，请调整日期，或删除当天课室更改其他日期";
  if (type == Shortage::kRoomType) {
    // Missing rooms are summed over the day's entries: 4 rooms with 1 and 2 missing leave 1
    // available.
    long missing = 0;
    for (const auto& entry : dayEntries) missing += replyInteger(entry["miss_count"]);
    // More rooms missing than booked leaves none available, not a negative count.
    const long available = std::max(0L, static_cast<long>(roomCount) - missing);
    return "当前阶段课室仅" + std::to_string(available) + "间可用，请调整时间日期，或删除库存不足课室";
  }
  long available = 0;
  for (const auto& entry : dayEntries) available += replyInteger(entry["room_available"]);
  return "当前阶段课室设备仅" + std::to_string(available) + "间课室可用，请调整时间日期，或删除设备库存不足课室";
}

}  // namespace app
