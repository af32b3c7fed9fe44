#pragma once
// Reply records of courses, special topics and teachers: the home reply's
// recommendations, the course and teacher tabs, the course list, course and
// teacher details, and the teachers offered when a course is published.
// Built from reply objects through ReplyRecord (see there for the rules); plain
// values, any thread.
#include <optional>
#include <string>
#include <vector>

#include "app/foundation/ReplyRecord.h"

namespace app {

// A recommended course of the home reply (`id` -> course_id).
struct VTCourseDetail {
  std::string single_price, course_id, school_name, pic, name, real_name;
  static const records::FieldList<VTCourseDetail>& fields();
};

// The `data` of the course index reply.
struct VTCourse_Model {
  kit::Value special;  // array of objects, each a VTSpecialList_Model
  kit::Value course;   // array of objects, each a VTCourseList_Model
  static const records::FieldList<VTCourse_Model>& fields();
};

// A course special topic (`id` -> courseSpecialId).
struct VTSpecialList_Model {
  std::string courseSpecialId, name, pic, relation_id, short_url, type, url;
  static const records::FieldList<VTSpecialList_Model>& fields();
};

// A course row of the course tab (`id` -> courseId).
struct VTCourseList_Model {
  std::string courseId, name, pic, school_name, single_price, real_name;
  static const records::FieldList<VTCourseList_Model>& fields();
};

// The `data` of the filtered course list; both arrays are required.
struct VTCourseChooseList_Model {
  kit::Value school;  // array of objects
  kit::Value course;  // array of objects, each a VTCourseListOne_Model
  static const records::FieldList<VTCourseChooseList_Model>& fields();
};

// A course of the course list and of a teacher's detail (`id` -> courseId).
struct VTCourseListOne_Model {
  std::string courseId, name, real_name, pic, school_name, single_price;
  static const records::FieldList<VTCourseListOne_Model>& fields();
};

// A store of a course-list result (`id` -> sid).
struct VTSchoolListOne_Model {
  std::string sid, name;
  static const records::FieldList<VTSchoolListOne_Model>& fields();
};

// A recommended course (`id` -> courseId).
struct VTCourseRecommend_Model {
  std::string courseId, name, pic, school_name, single_price, real_name;
  static const records::FieldList<VTCourseRecommend_Model>& fields();
};

// One lesson of a course's schedule.
struct VTTimeListModel {
  std::string status;  // 1 open for enrolment, 2 in progress, else ended
  std::string time;
  static const records::FieldList<VTTimeListModel>& fields();
};

// A recommended teacher of the home reply (`id` -> teacher_id).
struct VTTeacherDetail {
  std::string avatar, org_name, course_info, teacher_id, sex, name, tags;
  static const records::FieldList<VTTeacherDetail>& fields();
};

// A teacher row of the teacher tab and the more-teachers list (`id` -> teacherId).
struct VTTeacherRecommend_Model {
  std::string teacherId, name, avatar, tags, sex, org_name, course_info;
  static const records::FieldList<VTTeacherRecommend_Model>& fields();
};

// A teacher special topic (`id` -> teacherSpecialId).
struct VTTeacherSpecialModel {
  std::string teacherSpecialId, name, type, relation_id, pic, url, short_url;
  static const records::FieldList<VTTeacherSpecialModel>& fields();
};

// One teacher in full (no key mapping: `id` stays id).
struct VTTeacherList {
  std::string area, avatar, classname, details, id, teacher_id, iid, name, praise, tag_name, tags, sex,
      org_name, course_info, real_name, show_teacher;
  kit::Value pics;               // array, kept as it came
  std::vector<std::string> pic;  // picture addresses
  std::string info;
  kit::Value course;  // array of objects, each a VTCourseListOne_Model
  std::string is_interest;
  static const records::FieldList<VTTeacherList>& fields();
};

// A teacher who may teach a published course.
struct VTSchoolTeachingModel {
  std::string avatar, org_auth, real_name, show_teacher, uid, teacher_id;
  static const records::FieldList<VTSchoolTeachingModel>& fields();
};

}  // namespace app
