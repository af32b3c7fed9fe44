/*
 * Lists the fields of the follow, message box and hot search records, fills the form of a follow
 * request, and sorts message types into three named groups.
 */
#include "app/foundation/FollowRecords.h"

#include "app/foundation/RecordFieldMacros.h"

namespace app {

using records::kRequired;

VT_RECORD_FIELDS(VTFocusModel, VT_TEXT(action), VT_INT(uid), VT_INT(detail_id), VT_INT(type))

VTFocusModel VTFocusModel::modelWithAction(const std::string& action, int64_t uid, int64_t detail_id,
                                           int64_t type) {
  // Positional initialisation: the order must match the member declarations. uid, detail_id and
  // type are all int64_t here, so swapping two of them would still compile.
  return {action, uid, detail_id, type};
}

VT_RECORD_FIELDS(VTAttentionTeacherListResult, VT_TEXT(avatar), VT_TEXT(course_name), VT_TEXT(org_name),
                 VT_TEXT(real_name), VT_TEXT(sex), VT_TEXT(tag), VT_TEXT(teacher_id), VT_TEXT(show_teacher))

VT_RECORD_FIELDS(VTAttentionCourseListResult, VT_INT(countclasstime, kRequired), VT_TEXT(course_name),
                 VT_TEXT(start_date), VT_TEXT(end_date), VT_TEXT(pic), VT_TEXT(single_price),
                 VT_TEXT(course_status), VT_TEXT(course_id))

VT_RECORD_FIELDS(VTMessageBoxModel, VT_TEXT(content), VT_TEXT(create_time), VT_TEXT(detail_id), VT_TEXT(id),
                 VT_TEXT(is_read), VT_TEXT(is_send), VT_TEXT(type), VT_TEXT(uid))

std::string messageBoxCategory(const std::string& type) {
  struct Category {
    const char* name;
    std::initializer_list<const char*> types;
  };
  // Codes are compared as exact text, so "7" gives 订单消息, while "07", "18" and an empty type match
  // no row and end in the empty result. Keep each code in one row, since the first match wins.
  static const Category kCategories[] = {
      {"订单消息", {"1", "2", "7", "10", "11", "12"}},
      {"系统消息", {"4", "5", "6", "8", "9", "13", "14", "15", "16", "17"}},
      {"陪读提醒", {"3"}},
  };
  for (const auto& c : kCategories)
    for (const char* t : c.types)
      if (type == t) return c.name;
  return {};
}

VT_RECORD_FIELDS(VTSearch_Model, VT_TEXT(code), VT_TEXT(msg), VT_ARRAY(data))

VT_RECORD_FIELDS(VTHotSearch_Model, VT_TEXT_KEY("id", hotSearchId), VT_TEXT(word), VT_TEXT(create_time),
                 VT_TEXT(sort))

}  // namespace app
