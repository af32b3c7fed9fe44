#pragma once
// Records of the user's profile and of the organisation: the personal-centre
// profile, the organisation with its certification data, members, blacklist,
// address-book entries (filled by the picker, not from JSON) and the upload
// permit record. Built through ReplyRecord; plain values, any thread.
#include <cstdint>
#include <string>

#include "app/foundation/ReplyRecord.h"

namespace app {

struct VTPersonMsg {
  std::string age, avatar, create_time, credit, email, is_order_remerber, is_sys_remerber, is_remerber, is_teacher,
      login_time, is_pay, mobile, name, nickname, org_id, org_name, praise, sex, third_id, third_source, remerber,
      cnum, third_qq, third_wechat, third_weibo, show_teacher, is_auth, org_auth, teacher_id, teacher_info;
  static const records::FieldList<VTPersonMsg>& fields();
};

// The reminder lead-time text of `remerber` minutes ("" for other values).
std::string reminderLeadText(const std::string& remerber);

struct VTAuthorityCertificationInfoModel {
  std::string id, name, short_name, contact_name, contact_mobile, contact_address, contact_no, contact_pic,
      register_no, register_pic, corporation, corporation_no, corporation_pic, corporation_picback, create_time,
      is_auth, auth_time, is_available, is_delete, auth_remark, logo, info, tags, headUrl, userName, org_auth;
  static const records::FieldList<VTAuthorityCertificationInfoModel>& fields();
};

struct VTMemberListModel {
  std::string id, real_name, mobile, is_auth, org_auth, avatar, show_teacher, org_dname;
  static const records::FieldList<VTMemberListModel>& fields();
};

struct VTBlackListModel {
  std::string id, logo, name, short_name;
  static const records::FieldList<VTBlackListModel>& fields();
};

// One person of the device's address book; filled by the picker.
struct VTAddressBook {
  std::string idstring, status;
  int64_t sectionNumber = 0;
  std::string recordID;
  bool rowSelected = false;
  std::string name, email, tel, thumbnail;
};

struct VTPermitModel {
  std::string file_category, permit_code, key;
  static const records::FieldList<VTPermitModel>& fields();
};

}  // namespace app
