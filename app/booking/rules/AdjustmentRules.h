#pragma once
// The per-date adjustment of a booking as values: the working copy of the
// booking dictionary and the marks of the calendar (rented, adjusted, short)
// as days are taken back from the single-day screen or a new shortage arrives,
// and the single day's rooms with their short marks and explanation. Pure
// functions and plain values; any thread.
#include <string>
#include <vector>

#include "app/booking/rules/BookingRules.h"

namespace app {

class DayAdjustments {
 public:
  // The state at load: the working copy of the booking as adjusted so far, the
  // reference booking, the adjusted days (mode 2) and the short days (mode 3).
  DayAdjustments(RoomInfo working, RoomInfo reference, std::vector<std::string> alreadyChange,
                 std::vector<std::string> shortDays);

  RoomInfo working;                               // the working copy; all edits go here
  RoomInfo reference;                             // what adjustments are judged against
  std::vector<std::string> selfAlreadyChange;     // days marked adjusted
  std::vector<std::string> selfNotEnoughArr;      // days marked short
  std::vector<std::string> sourceNotEnoughtArr;   // the short days as last received
  std::vector<std::string> chooseArr;             // days with rooms (rental days)

  // The rooms of a day in the working copy (none without an entry).
  std::vector<RoomTimes> roomsOf(const std::string& day) const;
  // The room template: the first room of the first reference day that has one.
  std::optional<RoomTimes> roomTemplate() const;
  bool isShort(const std::string& day) const;

  // The single-day screen handed back the rooms of a day.
  void resetDayChooseData(const std::string& day, const std::vector<RoomTimes>& rooms);
  // A shortage answered what was sent: the short days are the reply's dates,
  // the reference becomes what was sent, nothing counts as adjusted.
  void afterShortage(const RoomInfo& sent, const std::vector<std::string>& shortDays);

  // The working entries with rooms, for sending.
  bool hasNoDays() const { return working.empty(); }
};

// The dates with at least one room.
std::vector<std::string> datesWithRooms(const RoomInfo& entries);

// One room of the single-day screen.
struct DayRoom {
  std::string start_time, end_time, room_type;
  std::string is_used = "1";  // "2": the room is short
  bool isShort() const { return is_used == "2"; }
};

// Rooms missing in a shortage entry: "miss_count" for rooms, else
// "room_count" - "room_available".
long missingRooms(const kit::Value& entry, const std::string& type);
// The entries of one day.
std::vector<kit::Value> entriesOfDay(const std::vector<kit::Value>& entries, const std::string& day);
// Marks rooms short from the last one backwards: for each entry of the day, the
// rooms with its times, until as many as it counts missing.
void markShortRooms(std::vector<DayRoom>& rooms, const std::vector<kit::Value>& dayEntries, const std::string& type);
// The explanation over a short day's rooms.
std::string shortExplanation(size_t roomCount, const std::vector<kit::Value>& dayEntries, const std::string& type);

}  // namespace app
