/*
 * Names the reply fields of the room and course order records, from list entries down to devices,
 * rooms and lessons, and turns order status codes into display text. Each record has its own field
 * list; the two status functions stand apart from them and take the status as text, the form in
 * which the order records list it. Room orders and course orders have separate status tables
 * because the same code can read differently: 100 is 已取消 for one and 学生取消 for the other.
 */
#include "app/foundation/OrderRecords.h"

#include "app/foundation/RecordFieldMacros.h"

namespace app {

using records::kRequired;

// Most fields here are listed as text, fees, counts and times included, so a caller has to convert
// them before calculating. Two entries differ: create_time is a required number in VTPersonODetial
// but text in the other records that have it, and room_adjust in VTPersonODetial_order2 is a
// dictionary. The names order2, order3 and course_schedule are arrays, each one level further down
// an order. VTPesonOrder_device and VTPersonODetial_device list the same fields but are separate
// types, so a new device field has to go into both.
VT_RECORD_FIELDS(VTPesonOrder, VT_TEXT(contact_mobile), VT_TEXT(contact_name), VT_TEXT(fee), VT_TEXT(id),
                 VT_ARRAY(order2), VT_TEXT(real_fee), VT_TEXT(expire_time), VT_TEXT(remark), VT_TEXT(status),
                 VT_TEXT(create_time), VT_TEXT(is_refund), VT_TEXT(trade_id))

VT_RECORD_FIELDS(VTPersonOrder_detial, VT_TEXT(commission), VT_TEXT(create_time), VT_ARRAY(device_nofree),
                 VT_ARRAY(device_free), VT_TEXT(coupon_id), VT_TEXT(pic_url), VT_TEXT(end_date), VT_TEXT(end_time),
                 VT_TEXT(expire_time), VT_TEXT(extra), VT_TEXT(fee), VT_TEXT(id), VT_TEXT(is_refund),
                 VT_TEXT(is_send), VT_TEXT(pid), VT_TEXT(real_fee), VT_TEXT(refund), VT_TEXT(refund_fee),
                 VT_TEXT(repeat), VT_TEXT(room_count), VT_TEXT(saddress), VT_TEXT(school_remark),
                 VT_TEXT(seat_type), VT_TEXT(sid), VT_TEXT(sname), VT_TEXT(start_date), VT_TEXT(start_time),
                 VT_TEXT(status), VT_TEXT(time_info), VT_TEXT(total_hour), VT_TEXT(type_desc), VT_TEXT(type_id),
                 VT_TEXT(uid), VT_TEXT(update_time), VT_TEXT(use_desc), VT_TEXT(use_id), VT_TEXT(student_desc),
                 VT_TEXT(student_type), VT_TEXT(max_member))

VT_RECORD_FIELDS(VTPesonOrder_device, VT_TEXT(device_id), VT_TEXT(device_name), VT_TEXT(fee), VT_TEXT(id),
                 VT_TEXT(is_refund), VT_TEXT(num), VT_TEXT(oid), VT_TEXT(poid), VT_TEXT(single_fee), VT_TEXT(unit))

VT_RECORD_FIELDS(VTPersonODetial, VT_TEXT(contact_mobile), VT_TEXT(contact_name), VT_TEXT(coupon_id), VT_TEXT(fee),
                 VT_TEXT(id), VT_ARRAY(order2), VT_TEXT(real_fee), VT_TEXT(refund_fee_total), VT_TEXT(remark),
                 VT_TEXT(status), VT_TEXT(expire_time), VT_TEXT(is_refund), VT_NUMBER(create_time, kRequired),
                 VT_TEXT(trade_id))

VT_RECORD_FIELDS(VTPersonODetial_order2, VT_TEXT(commission), VT_TEXT(coupon_id), VT_TEXT(course_id),
                 VT_TEXT(create_time), VT_TEXT(deposit), VT_TEXT(pic_url), VT_ARRAY(device_free),
                 VT_ARRAY(device_nofree), VT_TEXT(end_date), VT_TEXT(end_time), VT_TEXT(expire_time),
                 VT_TEXT(extra), VT_TEXT(fee), VT_TEXT(id), VT_TEXT(is_admin), VT_TEXT(is_refund), VT_TEXT(is_send),
                 VT_DICT(room_adjust), VT_TEXT(max_member), VT_ARRAY(order3), VT_TEXT(pid), VT_TEXT(refund),
                 VT_TEXT(repeat), VT_TEXT(room_count), VT_TEXT(saddress), VT_TEXT(seat_type), VT_TEXT(sid),
                 VT_TEXT(sname), VT_TEXT(start_date), VT_TEXT(start_time), VT_TEXT(status), VT_TEXT(student_count),
                 VT_TEXT(student_type), VT_TEXT(student_desc), VT_TEXT(use_id), VT_TEXT(time_info),
                 VT_TEXT(total_hour), VT_TEXT(type_desc), VT_TEXT(type_id), VT_TEXT(uid), VT_TEXT(update_time),
                 VT_TEXT(use_desc), VT_TEXT(type_name), VT_TEXT(tags), VT_TEXT(lat), VT_TEXT(lat_g), VT_TEXT(lng),
                 VT_TEXT(lng_g))

VT_RECORD_FIELDS(VTPersonODetial_device, VT_TEXT(device_id), VT_TEXT(device_name), VT_TEXT(fee), VT_TEXT(id),
                 VT_TEXT(is_refund), VT_TEXT(num), VT_TEXT(oid), VT_TEXT(poid), VT_TEXT(single_fee), VT_TEXT(unit))

VT_RECORD_FIELDS(VTPersonODetial_order3, VT_TEXT(commission), VT_TEXT(coupon_id), VT_TEXT(coupon_no),
                 VT_ARRAY(course_schedule), VT_TEXT(date), VT_TEXT(device_refund), VT_TEXT(end_time), VT_TEXT(fee),
                 VT_TEXT(id), VT_TEXT(is_refund), VT_TEXT(is_weekend), VT_TEXT(pid), VT_TEXT(room_id),
                 VT_TEXT(room_no), VT_TEXT(single_fee), VT_TEXT(start_time), VT_TEXT(video_pas))

VT_RECORD_FIELDS(VTPersonODetial_roomData, VT_TEXT(date), VT_TEXT(end_time), VT_TEXT(room_count),
                 VT_TEXT(start_time))

VT_RECORD_FIELDS(VTPersonCourse_schedule, VT_TEXT(course_id), VT_TEXT(date), VT_TEXT(end_time), VT_TEXT(id),
                 VT_TEXT(order3_id), VT_TEXT(room_id), VT_TEXT(start_time), VT_TEXT(uid))

VT_RECORD_FIELDS(VTCourseOrderDetialModel, VT_ARRAY(classlist), VT_TEXT(contact_name), VT_TEXT(countclasstime),
                 VT_TEXT(course_id), VT_TEXT(course_name), VT_TEXT(create_time), VT_TEXT(expire_time),
                 VT_TEXT(mobile), VT_TEXT(order_id), VT_TEXT(pic), VT_TEXT(real_fee), VT_TEXT(refund_fee),
                 VT_TEXT(school_name), VT_TEXT(server_time), VT_TEXT(single_fee), VT_TEXT(status))

VT_RECORD_FIELDS(VTCourse_classlist, VT_TEXT(classstatus), VT_TEXT(date), VT_TEXT(end_time), VT_TEXT(single_fee),
                 VT_TEXT(start_time))

VT_RECORD_FIELDS(VTCourseOrderModel, VT_TEXT(order_course_id), VT_TEXT(course_id), VT_TEXT(course_name),
                 VT_TEXT(school_name), VT_TEXT(pic), VT_TEXT(start_date), VT_TEXT(end_date), VT_TEXT(course_num),
                 VT_TEXT(status), VT_TEXT(expire_time), VT_TEXT(real_fee))

std::string roomOrderStatusText(const std::string& status) {
  // Codes 2 and 4 share the text 已关闭. Codes without a row, such as "3", "5" or "110", give empty
  // text, even though 110 has a text for course orders; add a new code to each table that needs
  // it.
  static const std::pair<const char*, const char*> kTexts[] = {
      {"0", "待支付"}, {"1", "进行中"}, {"2", "已关闭"}, {"4", "已关闭"},
      {"6", "订单超时"}, {"100", "已取消"}, {"101", "已完成"}};
  // status is a std::string, so this compares the characters and not the pointers. The match is
  // exact: "1" gives 进行中, but "01" or "1 " finds no row.
  for (const auto& [code, text] : kTexts)
    if (status == code) return text;
  return {};
}

std::string courseOrderStatusText(const std::string& status) {
  // Unlike roomOrderStatusText, this reads the status as an integer first, so which spellings of a
  // number are accepted is decided by readInteger and not by a text comparison. A status of "101"
  // read as 101 gives 已完成.
  const auto n = records::readInteger(kit::Value(status));
  // Text that cannot be read as an integer ends here with empty text, the same result as an
  // unknown code, so a caller cannot tell the two cases apart.
  if (!n) return {};
  switch (*n) {
    case 0: return "待支付";
    case 1: return "进行中";
    case 2:
    case 4: return "已关闭";
    case 6: return "订单超时";
    // Course orders tell who cancelled: 100 is the student and 110 the teacher. The room table has
    // a single neutral text for 100, so the two functions are not interchangeable.
    case 100: return "学生取消";
    case 101: return "已完成";
    case 110: return "老师取消";
    default: return {};
  }
}

}  // namespace app
