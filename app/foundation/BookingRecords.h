#pragma once
// Reply records of classroom booking: the cart with its entries, devices and
// single-day changes, chargeable devices of a room type, the classroom
// arrangement, single-day adjustment rows and the course order awaiting
// submission; plus the display rules their readers share for times of day,
// dates and weekday lists. Built through ReplyRecord; plain values, any thread.
#include <optional>
#include <string>
#include <vector>

#include "app/foundation/ReplyRecord.h"

namespace app {

// A contact person of an order (`id` -> contactId); an empty contactId: none.
struct VTContact_Model {
  std::string contactId, mobile, name;
  static const records::FieldList<VTContact_Model>& fields();
};

// A chargeable device booked with a cart entry.
struct VTDevice_Model {
  std::string device_name, num;
  static const records::FieldList<VTDevice_Model>& fields();
};

// One added or cancelled day.
struct VTAddOrCancelDate_Model {
  std::string date, start_time, end_time, room_count;
  static const records::FieldList<VTAddOrCancelDate_Model>& fields();
};

// The single-day changes of a cart entry (elements: VTAddOrCancelDate_Model).
struct VTRoomAdjust_Model {
  kit::Value add_date, cancel_date;
  static const records::FieldList<VTRoomAdjust_Model>& fields();
};

// One cart entry (`id` -> order2Id); device_nofree and room_adjust are required.
struct VTOrder_Model {
  std::string use_desc, type_desc, sname, room_count, start_date, end_date, start_time, end_time, repeat,
      expire_time, fee, order2Id, sid, use_id, type_id, pic_url;
  std::vector<VTDevice_Model> device_nofree;
  std::string is_valid, single_fee, student_type;
  std::optional<VTRoomAdjust_Model> room_adjust;
  std::string student_desc, saddress;
  static const records::FieldList<VTOrder_Model>& fields();
};

// The whole reply of the cart request.
struct VTOrderSubmit_Model {
  std::string code, msg;
  kit::Value data;  // array of objects, each a VTOrder_Model
  std::string nowtime;
  std::optional<VTContact_Model> contact;
  static const records::FieldList<VTOrderSubmit_Model>& fields();
};

// A chargeable optional device of a room type.
struct VTNoFreeDevice_Model {
  std::string id, stock, name, fee, unit;
  static const records::FieldList<VTNoFreeDevice_Model>& fields();
};

// A group of room usages.
struct VTLayoutRoom {
  std::string puse_id, puse_name;
  kit::Value use;  // array of objects, each a VTLayoutRoomClass
  static const records::FieldList<VTLayoutRoom>& fields();
};

struct VTLayoutRoomClass {
  std::string use_id, use_name;
  static const records::FieldList<VTLayoutRoomClass>& fields();
};

struct VTStudent_type {
  std::string create_time, id, is_default, sort, type_desc, type_name;
  static const records::FieldList<VTStudent_type>& fields();
};

// A device of the classroom arrangement with its count.
struct VTPersonDevice {
  std::string device_id, name, num, people_relation, unit, recommend;
  static const records::FieldList<VTPersonDevice>& fields();
};

// One row of the single-day adjustment.
struct VTDayRoomModel {
  std::string start_time, room_type, end_time, is_used;
  static const records::FieldList<VTDayRoomModel>& fields();
};

// The contact of a course order (no key mapping).
struct VTCoursePostContactModel {
  std::string id, name, mobile;
  static const records::FieldList<VTCoursePostContactModel>& fields();
};

// A course order awaiting submission.
struct VTCoursePostModel {
  std::string course_name, course_pic, order2_id, single_price, teacher_name, total_fee, total_hours, sname;
  kit::Value contact;  // dictionary, read as a VTCoursePostContactModel
  static const records::FieldList<VTCoursePostModel>& fields();
};

// The small status object under `cart_status` of the extended home reply.
struct VTCartStatus_Model {
  std::string code, msg, data;
  static const records::FieldList<VTCartStatus_Model>& fields();
};

// ---- Display rules of the shared encodings

// "900" -> "09:00", "1330" -> "13:30"; other lengths unchanged.
std::string timeOfDayText(const std::string& time);
// "2026-12-13" -> "2026/12/13".
std::string dateText(const std::string& date);
// "" -> "每天"; "1,3,5" -> "周一、周三、周五" (1 is Monday, 7 Sunday).
std::string weekdayListText(const std::string& list);

}  // namespace app
