#pragma once
// Records of following teachers and courses (the follow request's form and the
// follow lists), of the message box and of the hot search words. Built through
// ReplyRecord; plain values, any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/foundation/ReplyRecord.h"

namespace app {

// The form of a follow or unfollow request; never read from JSON.
struct VTFocusModel {
  std::string action;  // "interest" or "uninterest"
  std::optional<int64_t> uid, detail_id;
  std::optional<int64_t> type;  // 1 teacher, 2 course

  static VTFocusModel modelWithAction(const std::string& action, int64_t uid, int64_t detail_id, int64_t type);
  static const records::FieldList<VTFocusModel>& fields();
};

// One followed teacher.
struct VTAttentionTeacherListResult {
  std::string avatar, course_name, org_name, real_name, sex, tag, teacher_id, show_teacher;
  static const records::FieldList<VTAttentionTeacherListResult>& fields();
};

// One followed course; countclasstime is required.
struct VTAttentionCourseListResult {
  std::optional<int64_t> countclasstime;
  std::string course_name, start_date, end_date, pic, single_price, course_status, course_id;
  static const records::FieldList<VTAttentionCourseListResult>& fields();
};

// One message of the message box (no key mapping).
struct VTMessageBoxModel {
  std::string content, create_time, detail_id, id, is_read, is_send, type, uid;
  static const records::FieldList<VTMessageBoxModel>& fields();
};

// The category of a message by its type: "订单消息", "系统消息", "陪读提醒", or
// "" for a type in none of them.
std::string messageBoxCategory(const std::string& type);

// The whole hot-search reply.
struct VTSearch_Model {
  std::string code, msg;
  kit::Value data;  // array of objects, each a VTHotSearch_Model
  static const records::FieldList<VTSearch_Model>& fields();
};

// One hot search word (`id` -> hotSearchId).
struct VTHotSearch_Model {
  std::string hotSearchId, word, create_time, sort;
  static const records::FieldList<VTHotSearch_Model>& fields();
};

}  // namespace app
