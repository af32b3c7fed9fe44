#pragma once
// Reply records of the user's orders: order-list entries with their bookings,
// the detail of a room order with bookings, devices, room-dates and bound
// lessons, and the detail of a course order with its lessons; plus the status
// texts the order screens show. Built through ReplyRecord; plain values.
#include <optional>
#include <string>
#include <vector>

#include "app/foundation/ReplyRecord.h"

namespace app {

// One entry of the order list.
struct VTPesonOrder {
  std::string contact_mobile, contact_name, fee, id;
  kit::Value order2;  // array of objects, each a VTPersonOrder_detial
  std::string real_fee, expire_time, remark, status, create_time, is_refund, trade_id;
  static const records::FieldList<VTPesonOrder>& fields();
};

// One room booking of an order-list entry.
struct VTPersonOrder_detial {
  std::string commission, create_time;
  kit::Value device_nofree, device_free;
  std::string coupon_id, pic_url, end_date, end_time, expire_time, extra, fee, id, is_refund, is_send, pid,
      real_fee, refund, refund_fee, repeat, room_count, saddress, school_remark, seat_type, sid, sname,
      start_date, start_time, status, time_info, total_hour, type_desc, type_id, uid, update_time, use_desc,
      use_id, student_desc, student_type, max_member;
  static const records::FieldList<VTPersonOrder_detial>& fields();
};

struct VTPesonOrder_device {
  std::string device_id, device_name, fee, id, is_refund, num, oid, poid, single_fee, unit;
  static const records::FieldList<VTPesonOrder_device>& fields();
};

// The detail of one room order; create_time is required.
struct VTPersonODetial {
  std::string contact_mobile, contact_name, coupon_id, fee, id;
  kit::Value order2;  // array of objects, each a VTPersonODetial_order2
  std::string real_fee, refund_fee_total, remark, status, expire_time, is_refund;
  std::optional<double> create_time;
  std::string trade_id;
  static const records::FieldList<VTPersonODetial>& fields();
};

// One room booking inside an order detail.
struct VTPersonODetial_order2 {
  std::string commission, coupon_id, course_id, create_time, deposit, pic_url;
  kit::Value device_free, device_nofree;  // elements: VTPersonODetial_device
  std::string end_date, end_time, expire_time, extra, fee, id, is_admin, is_refund, is_send;
  kit::Value room_adjust;  // dictionary with add_date and cancel_date
  std::string max_member;
  kit::Value order3;  // elements: VTPersonODetial_order3
  std::string pid, refund, repeat, room_count, saddress, seat_type, sid, sname, start_date, start_time, status,
      student_count, student_type, student_desc, use_id, time_info, total_hour, type_desc, type_id, uid,
      update_time, use_desc, type_name, tags, lat, lat_g, lng, lng_g;
  static const records::FieldList<VTPersonODetial_order2>& fields();
};

struct VTPersonODetial_device {
  std::string device_id, device_name, fee, id, is_refund, num, oid, poid, single_fee, unit;
  static const records::FieldList<VTPersonODetial_device>& fields();
};

// One room on one date of a booking.
struct VTPersonODetial_order3 {
  std::string commission, coupon_id, coupon_no;
  kit::Value course_schedule;  // elements: VTPersonCourse_schedule
  std::string date, device_refund, end_time, fee, id, is_refund, is_weekend, pid, room_id, room_no,
      single_fee, start_time, video_pas;
  static const records::FieldList<VTPersonODetial_order3>& fields();
};

struct VTPersonODetial_roomData {
  std::string date, end_time, room_count, start_time;
  static const records::FieldList<VTPersonODetial_roomData>& fields();
};

struct VTPersonCourse_schedule {
  std::string course_id, date, end_time, id, order3_id, room_id, start_time, uid;
  static const records::FieldList<VTPersonCourse_schedule>& fields();
};

// The detail of a course order.
struct VTCourseOrderDetialModel {
  kit::Value classlist;  // elements: VTCourse_classlist
  std::string contact_name, countclasstime, course_id, course_name, create_time, expire_time, mobile, order_id,
      pic, real_fee, refund_fee, school_name, server_time, single_fee, status;
  static const records::FieldList<VTCourseOrderDetialModel>& fields();
};

struct VTCourse_classlist {
  std::string classstatus, date, end_time, single_fee, start_time;
  static const records::FieldList<VTCourse_classlist>& fields();
};

struct VTCourseOrderModel {
  std::string order_course_id, course_id, course_name, school_name, pic, start_date, end_date, course_num, status,
      expire_time, real_fee;
  static const records::FieldList<VTCourseOrderModel>& fields();
};

// The text of a room order's status ("" for a value outside the table).
std::string roomOrderStatusText(const std::string& status);
// The text of a course order's status, read as a whole number ("" outside the table).
std::string courseOrderStatusText(const std::string& status);

}  // namespace app
