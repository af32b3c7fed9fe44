#pragma once
// Records of published courses: the user's course list with its timetable, the
// detail of a published course with schedule, store, teacher and timetable, the
// stores offered when publishing, and the lesson schedule of a course order.
// Built through ReplyRecord; plain values, any thread.
#include <optional>
#include <string>
#include <vector>

#include "app/foundation/ReplyRecord.h"

namespace app {

struct VTListAdjustRoomInfo_Model {
  std::string start_time, end_time;
  static const records::FieldList<VTListAdjustRoomInfo_Model>& fields();
};

struct VTListAdjust_Model {
  std::string date;
  kit::Value room_in;
  static const records::FieldList<VTListAdjust_Model>& fields();
};

// A course's timetable (also the shape of VTCourseInfo_Model).
struct VTListCourseInfo_Model {
  std::string start_date, end_date, repeat;
  std::optional<double> start_time, end_time;
  kit::Value adjust;
  static const records::FieldList<VTListCourseInfo_Model>& fields();
};

// One of the user's published courses (`id` -> courseId).
struct VTMyCourseList_Model {
  std::string courseId, name, desc, real_name, teacher_id, school_id, school_name;
  std::optional<double> course_status;
  kit::Value pics;
  std::string have_enroll, remain_count, single_price, pic, date_section;
  std::optional<double> all_course_hour;
  std::string school_start_time, school_end_time;
  std::optional<VTListCourseInfo_Model> course_info;
  static const records::FieldList<VTMyCourseList_Model>& fields();
};

struct VTRoomInfo_Model {
  std::string room_id, room_no, time;
  static const records::FieldList<VTRoomInfo_Model>& fields();
};

struct VTSchedule_Model {
  std::optional<double> active_course_hour, all_course_hour;
  std::string date_section;
  kit::Value room_info;  // elements: VTRoomInfo_Model
  std::string type_desc;
  std::optional<double> type_id;
  static const records::FieldList<VTSchedule_Model>& fields();
};

// The store of a published course (`id` -> sid).
struct VTSchool_Model {
  std::string sid, name, address, lng, lat, lng_g, lat_g, school_start_time, school_end_time;
  static const records::FieldList<VTSchool_Model>& fields();
};

// The teacher of a published course (`id` -> tid).
struct VTTeacher_Model {
  std::string tid, real_name, org_name, tags, show_teacher, mobile, org_auth;
  static const records::FieldList<VTTeacher_Model>& fields();
};

using VTCourseInfo_Model = VTListCourseInfo_Model;
using VTAdjust_Model = VTListAdjust_Model;
using VTAdjustRoomInfo_Model = VTListAdjustRoomInfo_Model;

// The detail of a published course (`id` -> courseId); schedule, school,
// teacher and course_info are required.
struct VTMyCourseDetail_Model {
  kit::Value avatar;
  std::optional<double> course_status;
  std::string course_type, desc, courseId, name, old_price, single_price;
  kit::Value pics;
  std::string have_enroll, remain_count, total_count;
  std::optional<VTSchedule_Model> schedule;
  std::optional<VTSchool_Model> school;
  std::optional<VTTeacher_Model> teacher;
  std::string update_time;
  std::optional<VTCourseInfo_Model> course_info;
  static const records::FieldList<VTMyCourseDetail_Model>& fields();
};

// The review-state text of course_status ("" outside the table).
std::string courseReviewStatusText(std::optional<double> course_status);

struct VTReleaseCourseSModel {
  std::string sid, name, address, start_time, end_time;
  static const records::FieldList<VTReleaseCourseSModel>& fields();
};

struct VTSD_Model {
  std::string date, start_time, end_time, name, no;
  static const records::FieldList<VTSD_Model>& fields();
};

// The lesson schedule of a course order.
struct VTScheduleDetialModel {
  std::string course_name;
  kit::Value complete, nocomplete, remove;  // elements: VTSD_Model
  static const records::FieldList<VTScheduleDetialModel>& fields();
};

}  // namespace app
