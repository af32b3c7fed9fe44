/*
 * Gives the profile, organisation, member, blacklist and upload-permit records the field tables
 * that ReplyRecord builds them from and writes them back with, and turns a reminder lead time into
 * its text. The tables are static, made on the first call of fields() and shared after that.
 * VTAddressBook has no table here, since its values do not come from JSON.
 */
#include "app/foundation/OrganisationRecords.h"

#include "app/foundation/RecordFieldMacros.h"

namespace app {

// VT_TEXT uses the member's own name as the JSON key, so renaming a member also changes the key
// read and written. No field is marked required, so a missing one does not make the record fail.
VT_RECORD_FIELDS(VTPersonMsg, VT_TEXT(age), VT_TEXT(avatar), VT_TEXT(create_time), VT_TEXT(credit), VT_TEXT(email),
                 VT_TEXT(is_order_remerber), VT_TEXT(is_sys_remerber), VT_TEXT(is_remerber), VT_TEXT(is_teacher),
                 VT_TEXT(login_time), VT_TEXT(is_pay), VT_TEXT(mobile), VT_TEXT(name), VT_TEXT(nickname),
                 VT_TEXT(org_id), VT_TEXT(org_name), VT_TEXT(praise), VT_TEXT(sex), VT_TEXT(third_id),
                 VT_TEXT(third_source), VT_TEXT(remerber), VT_TEXT(cnum), VT_TEXT(third_qq), VT_TEXT(third_wechat),
                 VT_TEXT(third_weibo), VT_TEXT(show_teacher), VT_TEXT(is_auth), VT_TEXT(org_auth),
                 VT_TEXT(teacher_id), VT_TEXT(teacher_info))

std::string reminderLeadText(const std::string& remerber) {
  // Keys are minutes written as text: 2880 is 2 x 1440 and gives "提前2天", and "0" is a real choice,
  // the reminder at the start.
  static const std::pair<const char*, const char*> kTexts[] = {
      {"10080", "提前一周"}, {"2880", "提前2天"},    {"1440", "提前1天"},    {"120", "提前2小时"},
      {"60", "提前1小时"},   {"15", "提前15分钟"}, {"10", "提前10分钟"}, {"5", "提前5分钟"},
      {"0", "开始时提醒"}};
  // The comparison is by exact text, not by number, so "060" does not match "60".
  for (const auto& [minutes, text] : kTexts)
    if (remerber == minutes) return text;
  return {};
}

VT_RECORD_FIELDS(VTAuthorityCertificationInfoModel, VT_TEXT(id), VT_TEXT(name), VT_TEXT(short_name),
                 VT_TEXT(contact_name), VT_TEXT(contact_mobile), VT_TEXT(contact_address), VT_TEXT(contact_no),
                 VT_TEXT(contact_pic), VT_TEXT(register_no), VT_TEXT(register_pic), VT_TEXT(corporation),
                 VT_TEXT(corporation_no), VT_TEXT(corporation_pic), VT_TEXT(corporation_picback),
                 VT_TEXT(create_time), VT_TEXT(is_auth), VT_TEXT(auth_time), VT_TEXT(is_available),
                 VT_TEXT(is_delete), VT_TEXT(auth_remark), VT_TEXT(logo), VT_TEXT(info), VT_TEXT(tags),
                 VT_TEXT(headUrl), VT_TEXT(userName), VT_TEXT(org_auth))

VT_RECORD_FIELDS(VTMemberListModel, VT_TEXT(id), VT_TEXT(real_name), VT_TEXT(mobile), VT_TEXT(is_auth),
                 VT_TEXT(org_auth), VT_TEXT(avatar), VT_TEXT(show_teacher), VT_TEXT(org_dname))

VT_RECORD_FIELDS(VTBlackListModel, VT_TEXT(id), VT_TEXT(logo), VT_TEXT(name), VT_TEXT(short_name))

VT_RECORD_FIELDS(VTPermitModel, VT_TEXT(file_category), VT_TEXT(permit_code), VT_TEXT(key))

}  // namespace app
