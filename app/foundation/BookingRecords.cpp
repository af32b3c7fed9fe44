/*
 * Binds the booking records to the keys of their replies and turns the encoded times, dates and
 * weekday lists into display text. A record's table and its struct in the header must change
 * together, since a member left out of the table is not listed for reading. The display functions
 * keep no changing state and pass on characters they do not recognise.
 */
#include "app/foundation/BookingRecords.h"

#include "app/foundation/RecordFieldMacros.h"

namespace app {

using records::kRequired;

// The reply's "id" lands in contactId, while mobile and name are read under their own names.
VT_RECORD_FIELDS(VTContact_Model, VT_TEXT_KEY("id", contactId), VT_TEXT(mobile), VT_TEXT(name))

VT_RECORD_FIELDS(VTDevice_Model, VT_TEXT(device_name), VT_TEXT(num))

VT_RECORD_FIELDS(VTAddOrCancelDate_Model, VT_TEXT(date), VT_TEXT(start_time), VT_TEXT(end_time),
                 VT_TEXT(room_count))

VT_RECORD_FIELDS(VTRoomAdjust_Model, VT_ARRAY(add_date), VT_ARRAY(cancel_date))

VT_RECORD_FIELDS(VTOrder_Model, VT_TEXT(use_desc), VT_TEXT(type_desc), VT_TEXT(sname), VT_TEXT(room_count),
                 VT_TEXT(start_date), VT_TEXT(end_date), VT_TEXT(start_time), VT_TEXT(end_time), VT_TEXT(repeat),
                 VT_TEXT(expire_time), VT_TEXT(fee), VT_TEXT_KEY("id", order2Id), VT_TEXT(sid), VT_TEXT(use_id),
                 VT_TEXT(type_id), VT_TEXT(pic_url), VT_LIST(device_nofree, kRequired), VT_TEXT(is_valid),
                 VT_TEXT(single_fee), VT_TEXT(student_type), VT_NESTED(room_adjust, kRequired),
                 VT_TEXT(student_desc), VT_TEXT(saddress))

VT_RECORD_FIELDS(VTOrderSubmit_Model, VT_TEXT(code, kRequired), VT_TEXT(msg, kRequired),
                 VT_ARRAY(data, kRequired), VT_TEXT(nowtime), VT_NESTED(contact, kRequired))

VT_RECORD_FIELDS(VTNoFreeDevice_Model, VT_TEXT(id), VT_TEXT(stock), VT_TEXT(name), VT_TEXT(fee), VT_TEXT(unit))

VT_RECORD_FIELDS(VTLayoutRoom, VT_TEXT(puse_id), VT_TEXT(puse_name), VT_ARRAY(use))

VT_RECORD_FIELDS(VTLayoutRoomClass, VT_TEXT(use_id), VT_TEXT(use_name))

VT_RECORD_FIELDS(VTStudent_type, VT_TEXT(create_time), VT_TEXT(id), VT_TEXT(is_default), VT_TEXT(sort),
                 VT_TEXT(type_desc), VT_TEXT(type_name))

VT_RECORD_FIELDS(VTPersonDevice, VT_TEXT(device_id), VT_TEXT(name), VT_TEXT(num), VT_TEXT(people_relation),
                 VT_TEXT(unit), VT_TEXT(recommend))

VT_RECORD_FIELDS(VTDayRoomModel, VT_TEXT(start_time), VT_TEXT(room_type), VT_TEXT(end_time), VT_TEXT(is_used))

VT_RECORD_FIELDS(VTCoursePostContactModel, VT_TEXT(id), VT_TEXT(name), VT_TEXT(mobile))

VT_RECORD_FIELDS(VTCoursePostModel, VT_TEXT(course_name), VT_TEXT(course_pic), VT_TEXT(order2_id),
                 VT_TEXT(single_price), VT_TEXT(teacher_name), VT_TEXT(total_fee), VT_TEXT(total_hours),
                 VT_TEXT(sname), VT_DICT(contact))

VT_RECORD_FIELDS(VTCartStatus_Model, VT_TEXT(code), VT_TEXT(msg), VT_TEXT(data))

// ---- Display rules

std::string timeOfDayText(const std::string& time) {
  // The length alone decides, not the content. "09:00" has five characters and comes back
  // unchanged, so formatting a text twice does no harm.
  if (time.size() != 3 && time.size() != 4) return time;
  // The padding gives both lengths a two-digit hour: "900" becomes "0900" and is then cut into
  // "09" and "00".
  const std::string t = time.size() == 3 ? "0" + time : time;
  return t.substr(0, 2) + ":" + t.substr(2);
}

// Works on a copy and does not check that the text is a date; one without hyphens comes back as it
// was.
std::string dateText(const std::string& date) {
  std::string out = date;
  for (char& c : out)
    if (c == '-') c = '/';
  return out;
}

std::string weekdayListText(const std::string& list) {
  // The records count the week from Monday (1) to Sunday (7).
  static const char* const kDays[] = {"周一", "周二", "周三", "周四", "周五", "周六", "周日"};
  if (list.empty()) return "每天";
  std::string out;
  // Going byte by byte is sound for UTF-8, because the bytes of a longer character never equal a
  // comma or a digit and are copied in order. An "8" is outside the week and stays "8".
  for (char c : list) {
    if (c == ',') out += "、";
    else if (c >= '1' && c <= '7') out += kDays[c - '1'];
    else out += c;
  }
  return out;
}

}  // namespace app
