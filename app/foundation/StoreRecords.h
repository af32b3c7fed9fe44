#pragma once
// Reply records of stores, the home reply, districts, pictures and tags, and
// the parameter records of the home store list and the store detail (built by
// their constructors, never from JSON, and sent as a query or form). Built
// through ReplyRecord; plain values, any thread.
#include <optional>
#include <string>
#include <vector>

#include "app/foundation/BookingRecords.h"
#include "app/foundation/CourseRecords.h"
#include "app/foundation/ReplyRecord.h"

namespace app {

// One classroom type of a store (`id` -> class_id).
struct VTClassDetail {
  std::string attr, area, price_weekend, class_id, max_member, is_meeting, pic_small, desc_app, desc,
      price_weekday;
  static const records::FieldList<VTClassDetail>& fields();
};

// One store (`id` -> sid).
struct VTSchoolDetail {
  std::string name, sid, phone, lng_bd, lat_bd, lat, lng, cate, tags, start_time, end_time, pic_big,
      pic_small, address, distances, school_type, instruction;
  std::vector<VTClassDetail> room_type;
  // Metres from the user's last saved position; not read from JSON.
  std::optional<double> distance;

  // A copy with every field but `distances` and `distance`, which stay empty.
  VTSchoolDetail copy() const;
  static const records::FieldList<VTSchoolDetail>& fields();
};

// A list of stores with the envelope fields of the reply that carried it.
struct VTSchoolList {
  std::string msg, code;
  std::vector<VTSchoolDetail> data;
  static const records::FieldList<VTSchoolList>& fields();
};

struct VTMessageBoxReadNum {
  std::string noread_count, code;
  static const records::FieldList<VTMessageBoxReadNum>& fields();
};

// The `data` of the home store-list reply.
struct VTHomeStoreListResult {
  std::optional<VTSchoolList> school_list;
  std::optional<VTMessageBoxReadNum> message_box_noread;
  std::vector<VTTeacherDetail> teacher_recommend;
  std::vector<VTCourseDetail> course_recommend;
  static const records::FieldList<VTHomeStoreListResult>& fields();
};

// The query of the home store-list request.
struct VTHomeStoreListParam {
  std::string apiv, is_ios, newpic, is_test;
  static VTHomeStoreListParam paramWithNewpic(const std::string& newpic, const std::string& is_ios,
                                              const std::string& is_test);
  static const records::FieldList<VTHomeStoreListParam>& fields();
};

// The form of the store-detail request.
struct VTSchoolDetailParam {
  std::string action, is_ios, newpic, sid;
  static VTSchoolDetailParam paramWithSid(const std::string& sid, const std::string& is_ios,
                                          const std::string& newpic);
  static const records::FieldList<VTSchoolDetailParam>& fields();
};

// One store of a district (the class name starts lower-case, as the server's).
struct schoolList {
  std::string school_name, sid;
  static const records::FieldList<schoolList>& fields();
};

// One district with its stores; id "-1" stands for all districts.
struct VTAreaSchool {
  std::string dist_name, id;
  kit::Value school_list;  // array of objects, each a schoolList
  static const records::FieldList<VTAreaSchool>& fields();
};

// The store summary inside a course detail (no key mapping).
struct VTSchoolMessageModel {
  std::string address, id, lat, lat_g, lng, lng_g, name, tags;
  static const records::FieldList<VTSchoolMessageModel>& fields();
};

// One showcase picture of an organisation or a teacher.
struct VTPicModel {
  std::string create_time, id, is_delete, pic, relation_id, type;
  static const records::FieldList<VTPicModel>& fields();
};

// One tag an organisation or teacher profile can carry.
struct VTTagModel {
  std::string create_time, id, name, org_id, sort, type;
  static const records::FieldList<VTTagModel>& fields();
};

// ---- The extended home reply (no request fills these; all fields optional)

struct VTSchoolList_Model {
  std::string code, msg;
  kit::Value data;
  static const records::FieldList<VTSchoolList_Model>& fields();
};

struct VTAds_Model {
  std::string code, msg;
  kit::Value data;
  static const records::FieldList<VTAds_Model>& fields();
};

struct VTSchoolMainList_Model {
  std::optional<VTSchoolList_Model> school_list;
  std::optional<VTCartStatus_Model> cart_status;
  std::optional<VTAds_Model> index_ads;
  static const records::FieldList<VTSchoolMainList_Model>& fields();
};

struct VTStore_Model {
  std::string code, msg;
  std::optional<VTSchoolMainList_Model> data;
  static const records::FieldList<VTStore_Model>& fields();
};

struct VTSchoolListData_Model {
  std::string sid, tags, name, address, phone, lng, lat, lng_bd, lat_bd, pic_big, cate, start_time, end_time;
  kit::Value room_type, course_recommend, teacher_recommend;
  static const records::FieldList<VTSchoolListData_Model>& fields();
};

struct VTRoomType_Model {
  std::string roomId, desc, area, desc_app, price_weekday, price_weekend, max_member, is_meeting, pic_small,
      attr;
  static const records::FieldList<VTRoomType_Model>& fields();
};

struct VTAdsData_Model {
  std::string id, name, ad_type, pic_url, teacher_id, url;
  static const records::FieldList<VTAdsData_Model>& fields();
};

}  // namespace app
