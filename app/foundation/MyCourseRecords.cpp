/*
 * Names the reply fields of the published-course, store, teacher, timetable and lesson-schedule
 * records, one list per type, and turns a course's review state into display text. The lists build
 * on each other: a VT_NESTED field is a record with a list of its own, while VT_ARRAY fields are
 * held as kit::Value.
 */
#include "app/foundation/MyCourseRecords.h"

#include <cmath>

#include "app/foundation/RecordFieldMacros.h"

namespace app {

using records::kRequired;

// The three timetable lists also serve the course detail: VTCourseInfo_Model, VTAdjust_Model and
// VTAdjustRoomInfo_Model are aliases, so a separate list for one of them would define fields()
// twice. course_info is required in the detail but not in the course list.
VT_RECORD_FIELDS(VTListAdjustRoomInfo_Model, VT_TEXT(start_time), VT_TEXT(end_time))

VT_RECORD_FIELDS(VTListAdjust_Model, VT_TEXT(date), VT_ARRAY(room_in))

VT_RECORD_FIELDS(VTListCourseInfo_Model, VT_TEXT(start_date), VT_TEXT(end_date), VT_TEXT(repeat),
                 VT_NUMBER(start_time), VT_NUMBER(end_time), VT_ARRAY(adjust))

VT_RECORD_FIELDS(VTMyCourseList_Model, VT_TEXT_KEY("id", courseId), VT_TEXT(name), VT_TEXT(desc),
                 VT_TEXT(real_name), VT_TEXT(teacher_id), VT_TEXT(school_id), VT_TEXT(school_name),
                 VT_NUMBER(course_status), VT_ARRAY(pics), VT_TEXT(have_enroll), VT_TEXT(remain_count),
                 VT_TEXT(single_price), VT_TEXT(pic), VT_TEXT(date_section), VT_NUMBER(all_course_hour),
                 VT_TEXT(school_start_time), VT_TEXT(school_end_time), VT_NESTED(course_info))

VT_RECORD_FIELDS(VTRoomInfo_Model, VT_TEXT(room_id), VT_TEXT(room_no), VT_TEXT(time))

VT_RECORD_FIELDS(VTSchedule_Model, VT_NUMBER(active_course_hour), VT_NUMBER(all_course_hour),
                 VT_TEXT(date_section), VT_ARRAY(room_info), VT_TEXT(type_desc), VT_NUMBER(type_id))

VT_RECORD_FIELDS(VTSchool_Model, VT_TEXT_KEY("id", sid), VT_TEXT(name), VT_TEXT(address), VT_TEXT(lng),
                 VT_TEXT(lat), VT_TEXT(lng_g), VT_TEXT(lat_g), VT_TEXT(school_start_time),
                 VT_TEXT(school_end_time))

VT_RECORD_FIELDS(VTTeacher_Model, VT_TEXT_KEY("id", tid), VT_TEXT(real_name), VT_TEXT(org_name), VT_TEXT(tags),
                 VT_TEXT(show_teacher), VT_TEXT(mobile), VT_TEXT(org_auth))

VT_RECORD_FIELDS(VTMyCourseDetail_Model, VT_ARRAY(avatar), VT_NUMBER(course_status), VT_TEXT(course_type),
                 VT_TEXT(desc), VT_TEXT_KEY("id", courseId), VT_TEXT(name), VT_TEXT(old_price),
                 VT_TEXT(single_price), VT_ARRAY(pics), VT_TEXT(have_enroll), VT_TEXT(remain_count),
                 VT_TEXT(total_count), VT_NESTED(schedule, kRequired), VT_NESTED(school, kRequired),
                 VT_NESTED(teacher, kRequired), VT_TEXT(update_time), VT_NESTED(course_info, kRequired))

std::string courseReviewStatusText(std::optional<double> course_status) {
  // The state is a double that may be absent or fractional. Without the floor test the cast below
  // would cut 4.5 down to 4 and show 已完结; with it, 4.5 gives empty text, as an absent state does.
  if (!course_status || *course_status != std::floor(*course_status)) return {};
  switch (static_cast<long>(*course_status)) {
    case 1: return "待审核";
    case 2: return "审核未通过";
    case 3: return "已取消";
    case 4: return "已完结";
    // 5 and 6 share one text. Whole numbers outside 1 to 6, such as 0 or 7, give empty text.
    case 5:
    case 6: return "进行中";
    default: return {};
  }
}

VT_RECORD_FIELDS(VTReleaseCourseSModel, VT_TEXT(sid), VT_TEXT(name), VT_TEXT(address), VT_TEXT(start_time),
                 VT_TEXT(end_time))

VT_RECORD_FIELDS(VTSD_Model, VT_TEXT(date), VT_TEXT(start_time), VT_TEXT(end_time), VT_TEXT(name), VT_TEXT(no))

VT_RECORD_FIELDS(VTScheduleDetialModel, VT_TEXT(course_name), VT_ARRAY(complete), VT_ARRAY(nocomplete),
                 VT_ARRAY(remove))

}  // namespace app
