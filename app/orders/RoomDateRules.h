#pragma once
// The rules of a booked room type's room-dates: which are pending, completed
// or refunded, how they fall into date groups (one day's time slot) in time
// order, and which pending groups may still be refunded (more than one day
// ahead, no course bound to the group's first room-date). Moments are seconds
// since 1970; a date or time that cannot be read counts as 0. Pure functions;
// any thread.
#include <string>
#include <vector>

#include "app/foundation/OrderRecords.h"
#include "kit/foundation/Dates.h"

namespace app::orders {

using RoomDate = VTPersonODetial_order3;
using DateGroup = std::vector<RoomDate>;

// A clock time for reading and display: blank is "0000", then as clockTime().
std::string roomClockTime(const std::string& time);
// The moment of a date ("yyyy-MM-dd") and a reply clock time in a zone; 0 when unreadable.
long long momentOf(const std::string& date, const std::string& time, const kit::TimeZone& zone);

struct ClassifiedDates {
  std::vector<RoomDate> pending, completed, refunded;
};
// Refunded first (is_refund >= 1), then pending while the slot has not ended
// (in Shanghai time), completed once it has started; a slot that ended before
// it started is shown nowhere.
ClassifiedDates classify(const std::vector<RoomDate>& dates, long long now);
// Room-dates sharing date, start and end join the group of the first such
// one; groups are ordered by their first room-date's start (device time),
// equal starts keeping their order.
std::vector<DateGroup> groups(const std::vector<RoomDate>& dates);
// Whether a pending group may be refunded at `now` (device time).
bool refundable(const DateGroup& group, long long now);
// The amount of a group in cents: its first room-date's device refund plus
// every room-date's fee (texts that are no amount count as 0).
long long groupCents(const DateGroup& group);

}  // namespace app::orders
