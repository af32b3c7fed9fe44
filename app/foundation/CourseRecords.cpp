/*
 * Ties the keys of course, topic and teacher replies to record members, one field table per
 * record. VTCourse_Model and VTCourseChooseList_Model keep their arrays as raw kit::Value through
 * VT_ARRAY, so turning the elements into records is a separate, later step. Their tables don't
 * name an element type; the code that reads an array must pick the matching record.
 */
#include "app/foundation/CourseRecords.h"

#include "app/foundation/RecordFieldMacros.h"

namespace app {

using records::kRequired;

// The key `id` lands in a different member from table to table, so entries can't be copied between
// them unchecked. With id 7 and teacher_id 9 in a reply object, VTTeacherDetail ends up with
// teacher_id 7, because it maps `id` there, while VTTeacherList reads both keys and holds 7 and 9.
// Likewise `pic` is a single text here but a list of texts in VTTeacherList, hence VT_TEXTS.
VT_RECORD_FIELDS(VTCourseDetail, VT_TEXT(single_price), VT_TEXT_KEY("id", course_id), VT_TEXT(school_name),
                 VT_TEXT(pic), VT_TEXT(name), VT_TEXT(real_name))

VT_RECORD_FIELDS(VTCourse_Model, VT_ARRAY(special), VT_ARRAY(course))

VT_RECORD_FIELDS(VTSpecialList_Model, VT_TEXT_KEY("id", courseSpecialId), VT_TEXT(name), VT_TEXT(pic),
                 VT_TEXT(relation_id), VT_TEXT(short_url), VT_TEXT(type), VT_TEXT(url))

VT_RECORD_FIELDS(VTCourseList_Model, VT_TEXT_KEY("id", courseId), VT_TEXT(name), VT_TEXT(pic),
                 VT_TEXT(school_name), VT_TEXT(single_price), VT_TEXT(real_name))

VT_RECORD_FIELDS(VTCourseChooseList_Model, VT_ARRAY(school, kRequired), VT_ARRAY(course, kRequired))

VT_RECORD_FIELDS(VTCourseListOne_Model, VT_TEXT_KEY("id", courseId), VT_TEXT(name), VT_TEXT(real_name),
                 VT_TEXT(pic), VT_TEXT(school_name), VT_TEXT(single_price))

VT_RECORD_FIELDS(VTSchoolListOne_Model, VT_TEXT_KEY("id", sid), VT_TEXT(name))

VT_RECORD_FIELDS(VTCourseRecommend_Model, VT_TEXT_KEY("id", courseId), VT_TEXT(name), VT_TEXT(pic),
                 VT_TEXT(school_name), VT_TEXT(single_price), VT_TEXT(real_name))

VT_RECORD_FIELDS(VTTimeListModel, VT_TEXT(status), VT_TEXT(time))

VT_RECORD_FIELDS(VTTeacherDetail, VT_TEXT(avatar), VT_TEXT(org_name), VT_TEXT(course_info),
                 VT_TEXT_KEY("id", teacher_id), VT_TEXT(sex), VT_TEXT(name), VT_TEXT(tags))

VT_RECORD_FIELDS(VTTeacherRecommend_Model, VT_TEXT_KEY("id", teacherId), VT_TEXT(name), VT_TEXT(avatar),
                 VT_TEXT(tags), VT_TEXT(sex), VT_TEXT(org_name), VT_TEXT(course_info))

VT_RECORD_FIELDS(VTTeacherSpecialModel, VT_TEXT_KEY("id", teacherSpecialId), VT_TEXT(name), VT_TEXT(type),
                 VT_TEXT(relation_id), VT_TEXT(pic), VT_TEXT(url), VT_TEXT(short_url))

VT_RECORD_FIELDS(VTTeacherList, VT_TEXT(area), VT_TEXT(avatar), VT_TEXT(classname), VT_TEXT(details), VT_TEXT(id),
                 VT_TEXT(teacher_id), VT_TEXT(iid), VT_TEXT(name), VT_TEXT(praise), VT_TEXT(tag_name),
                 VT_TEXT(tags), VT_TEXT(sex), VT_TEXT(org_name), VT_TEXT(course_info), VT_TEXT(real_name),
                 VT_TEXT(show_teacher), VT_ARRAY(pics), VT_TEXTS(pic), VT_TEXT(info), VT_ARRAY(course),
                 VT_TEXT(is_interest))

VT_RECORD_FIELDS(VTSchoolTeachingModel, VT_TEXT(avatar), VT_TEXT(org_auth), VT_TEXT(real_name),
                 VT_TEXT(show_teacher), VT_TEXT(uid), VT_TEXT(teacher_id))

}  // namespace app
