/*
 * Turns the date and clock texts of room-dates into seconds and sorts, groups and judges them by
 * comparing those numbers. momentOf is the shared step: classify calls it in Shanghai time, groups
 * and refundable in the device's zone. A text it cannot read becomes 0, which the callers then
 * treat as a moment long past.
 */
#include "app/orders/RoomDateRules.h"

#include <algorithm>

#include "app/orders/OrderRules.h"

namespace app::orders {

namespace {

constexpr long long kOneDay = 86400;

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  // The last position is certain to exist here, because a non-blank character was found above.
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

std::string roomClockTime(const std::string& time) {
  const std::string t = trimmed(time);
  return clockTime(t.empty() ? "0000" : t);
}

long long momentOf(const std::string& date, const std::string& time, const kit::TimeZone& zone) {
  static const auto kFormat = std::string("yyyy-MM-dd HH:mm");
  auto formatter = kit::DateFormatter::make(kFormat, zone);
  if (!formatter.ok()) return 0;
  const auto t = formatter->parse(date + " " + roomClockTime(time));
  if (!t) return 0;
  return std::chrono::duration_cast<std::chrono::seconds>(t->time_since_epoch()).count();
}

// For a slot from 09:00 to 11:00, the second of 11:00:00 is still pending and the next one is
// completed. A date that cannot be read gives 0 for both ends and so lands in completed.
ClassifiedDates classify(const std::vector<RoomDate>& dates, long long now) {
  ClassifiedDates out;
  const auto zone = kit::TimeZone::shanghai();
  for (const auto& d : dates) {
    if (leadingInt(d.is_refund) >= 1) {
      out.refunded.push_back(d);
    } else if (momentOf(d.date, d.end_time, zone) - now >= 0) {
      out.pending.push_back(d);
    } else if (momentOf(d.date, d.start_time, zone) < now) {
      out.completed.push_back(d);
    }
  }
  return out;
}

std::vector<DateGroup> groups(const std::vector<RoomDate>& dates) {
  std::vector<DateGroup> out;
  for (const auto& d : dates) {
    const std::string key = d.date + d.start_time + d.end_time;
    // Comparing with the front is enough, since members of a group share all three texts.
    auto it = std::find_if(out.begin(), out.end(), [&](const DateGroup& g) {
      return g.front().date + g.front().start_time + g.front().end_time == key;
    });
    if (it != out.end()) it->push_back(d);
    else out.push_back({d});
  }
  const auto zone = kit::TimeZone::device();
  const auto start = [&](const DateGroup& g) {
    const std::string& t = g.front().start_time;
    // Only start texts of three or four characters are read; others count as 0 and put their group
    // first.
    return t.size() == 3 || t.size() == 4 ? momentOf(g.front().date, t, zone) : 0;
  };
  std::stable_sort(out.begin(), out.end(), [&](const DateGroup& a, const DateGroup& b) { return start(a) < start(b); });
  return out;
}

bool refundable(const DateGroup& group, long long now) {
  if (group.empty()) return false;
  const auto& first = group.front();
  // A start exactly 86400 seconds ahead is refused; 86401 passes. An unreadable start is refused
  // as well.
  if (momentOf(first.date, first.start_time, kit::TimeZone::device()) - now <= kOneDay) return false;
  if (first.course_schedule.isArray())
    for (const auto& entry : first.course_schedule.items())
      if (leadingInt(records::assign<VTPersonCourse_schedule>(entry).course_id) > 0) return false;
  return true;
}

// The device refund is taken once, from the first room-date: 5000 cents of it and two fees of
// 10000 make 25000.
long long groupCents(const DateGroup& group) {
  if (group.empty()) return 0;
  long long total = cents(group.front().device_refund).value_or(0);
  for (const auto& d : group) total += cents(d.fee).value_or(0);
  return total;
}

}  // namespace app::orders
