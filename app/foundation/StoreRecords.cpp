/*
 * Holds the field tables of the store, home, district, picture and tag records, and builds the
 * parameter records of two requests. Tables nest: the home result reads its store list through
 * VTSchoolList, which reads each store through VTSchoolDetail and its rooms through VTClassDetail.
 * Other records keep their arrays as raw values, whose elements are not checked against a table
 * when the outer record is built.
 */
#include "app/foundation/StoreRecords.h"

#include "app/foundation/RecordFieldMacros.h"

namespace app {

VT_RECORD_FIELDS(VTClassDetail, VT_TEXT(attr), VT_TEXT(area), VT_TEXT(price_weekend), VT_TEXT_KEY("id", class_id),
                 VT_TEXT(max_member), VT_TEXT(is_meeting), VT_TEXT(pic_small), VT_TEXT(desc_app), VT_TEXT(desc),
                 VT_TEXT(price_weekday))

VT_RECORD_FIELDS(VTSchoolDetail, VT_TEXT(name), VT_TEXT_KEY("id", sid), VT_TEXT(phone), VT_TEXT(lng_bd),
                 VT_TEXT(lat_bd), VT_TEXT(lat), VT_TEXT(lng), VT_TEXT(cate), VT_TEXT(tags), VT_TEXT(start_time),
                 VT_TEXT(end_time), VT_TEXT(pic_big), VT_TEXT(pic_small), VT_TEXT(address), VT_TEXT(distances),
                 VT_TEXT(school_type), VT_TEXT(instruction), VT_LIST(room_type))

VTSchoolDetail VTSchoolDetail::copy() const {
  // Copying everything and then clearing two fields means a member added later is copied without a
  // change here. The distance becomes absent rather than 0, which would read as a store at the
  // user's position.
  VTSchoolDetail c = *this;
  c.distances.clear();
  c.distance.reset();
  return c;
}

VT_RECORD_FIELDS(VTSchoolList, VT_TEXT(msg), VT_TEXT(code), VT_LIST(data))

VT_RECORD_FIELDS(VTMessageBoxReadNum, VT_TEXT(noread_count), VT_TEXT(code))

VT_RECORD_FIELDS(VTHomeStoreListResult, VT_NESTED(school_list), VT_NESTED(message_box_noread),
                 VT_LIST(teacher_recommend), VT_LIST(course_recommend))

VT_RECORD_FIELDS(VTHomeStoreListParam, VT_TEXT(apiv), VT_TEXT(is_ios), VT_TEXT(newpic), VT_TEXT(is_test))

VTHomeStoreListParam VTHomeStoreListParam::paramWithNewpic(const std::string& newpic, const std::string& is_ios,
                                                           const std::string& is_test) {
  // The values fill the members in declaration order, not in parameter order: paramWithNewpic("a",
  // "b", "c") gives is_ios "b", newpic "a" and is_test "c". All are strings, so a swapped pair
  // would still compile.
  return {"api_v6", is_ios, newpic, is_test};
}

VT_RECORD_FIELDS(VTSchoolDetailParam, VT_TEXT(action), VT_TEXT(is_ios), VT_TEXT(newpic), VT_TEXT(sid))

VTSchoolDetailParam VTSchoolDetailParam::paramWithSid(const std::string& sid, const std::string& is_ios,
                                                      const std::string& newpic) {
  // Here too the order is the struct's: sid is the first parameter but the last member, after the
  // fixed action.
  return {"school_single", is_ios, newpic, sid};
}

// Here sid is read from the key "sid", while VTSchoolDetail reads its sid from "id"; the two
// tables cannot stand in for each other.
VT_RECORD_FIELDS(schoolList, VT_TEXT(school_name), VT_TEXT(sid))

VT_RECORD_FIELDS(VTAreaSchool, VT_TEXT(dist_name), VT_TEXT(id), VT_ARRAY(school_list))

VT_RECORD_FIELDS(VTSchoolMessageModel, VT_TEXT(address), VT_TEXT(id), VT_TEXT(lat), VT_TEXT(lat_g), VT_TEXT(lng),
                 VT_TEXT(lng_g), VT_TEXT(name), VT_TEXT(tags))

VT_RECORD_FIELDS(VTPicModel, VT_TEXT(create_time), VT_TEXT(id), VT_TEXT(is_delete), VT_TEXT(pic),
                 VT_TEXT(relation_id), VT_TEXT(type))

VT_RECORD_FIELDS(VTTagModel, VT_TEXT(create_time), VT_TEXT(id), VT_TEXT(name), VT_TEXT(org_id), VT_TEXT(sort),
                 VT_TEXT(type))

VT_RECORD_FIELDS(VTSchoolList_Model, VT_TEXT(code), VT_TEXT(msg), VT_ARRAY(data))

VT_RECORD_FIELDS(VTAds_Model, VT_TEXT(code), VT_TEXT(msg), VT_ARRAY(data))

VT_RECORD_FIELDS(VTSchoolMainList_Model, VT_NESTED(school_list), VT_NESTED(cart_status), VT_NESTED(index_ads))

VT_RECORD_FIELDS(VTStore_Model, VT_TEXT(code), VT_TEXT(msg), VT_NESTED(data))

VT_RECORD_FIELDS(VTSchoolListData_Model, VT_TEXT_KEY("id", sid), VT_TEXT(tags), VT_TEXT(name), VT_TEXT(address),
                 VT_TEXT(phone), VT_TEXT(lng), VT_TEXT(lat), VT_TEXT(lng_bd), VT_TEXT(lat_bd), VT_TEXT(pic_big),
                 VT_TEXT(cate), VT_TEXT(start_time), VT_TEXT(end_time), VT_ARRAY(room_type),
                 VT_ARRAY(course_recommend), VT_ARRAY(teacher_recommend))

VT_RECORD_FIELDS(VTRoomType_Model, VT_TEXT_KEY("id", roomId), VT_TEXT(desc), VT_TEXT(area), VT_TEXT(desc_app),
                 VT_TEXT(price_weekday), VT_TEXT(price_weekend), VT_TEXT(max_member), VT_TEXT(is_meeting),
                 VT_TEXT(pic_small), VT_TEXT(attr))

VT_RECORD_FIELDS(VTAdsData_Model, VT_TEXT(id), VT_TEXT(name), VT_TEXT(ad_type), VT_TEXT(pic_url),
                 VT_TEXT(teacher_id), VT_TEXT(url))

}  // namespace app
