// Option commands the CMS pushes ("cuOption"): society alarms, TV-wall run
// information, broadcast management and the alarm-type lists, each turned
// into a notice for the callback module. These notices carry no sequence.
#include <pugixml.hpp>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/client/cms/CMSClientMdl.h"
#include "platform/client/core/bodies/GeneralBodies.h"
#include "platform/client/core/VPSDKCmd.h"
#include "platform/dsl/DLog.h"
#include "platform/protocol/framework/Base64.h"
#include "platform/protocol/framework/CFL_Message.h"
#include "platform/protocol/framework/MessageHelper.h"

namespace VPSdk {

namespace {

// Turns one pushed option command into one notice, keeping nothing between calls. OnOptionRequest
// extracts the body text, lets cfl::OptionCommand parse it and picks a branch by the command's
// name. Simple commands copy their parameters straight into a message body; a society alarm goes
// to NotifySocietyAlarm, which unpacks a Base64 parameter holding an XML document and leaves its
// "Detail" element to ReadDetail. That function is driven by tables pairing element names with
// fields. The filled notices leave through PostNotice.
constexpr size_t kCommandNameMax = 63;
constexpr size_t kAlarmDataMax = 8191;   // of the Base64 "DATA" parameter
constexpr size_t kDecimalPrefixMax = 31;  // digits read of a decimal parameter

// The body comes either as a separate buffer, whose length is the header's ContentLength, or from
// inside the PDU. A caller passing largeBody must therefore supply at least ContentLength bytes;
// no terminator is needed. An absent inline body gives an empty string.
std::string OptionBodyText(cfl::CFLMessage* message, const char* largeBody) {
  const cfl::HTTPCommon& pdu = message->pdu();
  if (largeBody) return std::string(largeBody, static_cast<size_t>(pdu.ContentLength));
  const int32_t length = pdu.getBodyLength();
  if (length <= 0) return std::string();
  return std::string(reinterpret_cast<const char*>(pdu.getBody()), static_cast<size_t>(length));
}

// The decimal value of a parameter, read from its first characters.
int32_t DecimalParam(const cfl::OptionCommand& command, const char* name, size_t prefix = kDecimalPrefixMax) {
  // The cut comes before the conversion. strtol skips leading blanks and stops at the first
  // character that is no digit, so "12ab" gives 12 and an empty text gives 0. Passing npos as the
  // prefix reads the whole text.
  const std::string text = std::string(command.getParam(name)).substr(0, prefix);
  return static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10));
}

// The texts of the alarm's "Detail" element, in the order of the body.
struct DetailText {
  const char* element;
  // A pointer to member, so that one loop can fill whichever field the element name selects.
  std::string SocialAlarmMsg::*field;
};
// Names are compared exactly, case included, so a spelling such as "OrganizationOfReprter" is part
// of the match and must stay. A further text element needs just a new row.
constexpr DetailText kDetailTexts[] = {
    {"Reporter", &SocialAlarmMsg::m_reporter},
    {"ReporterSex", &SocialAlarmMsg::m_reporterSex},
    {"OrganizationOfReprter", &SocialAlarmMsg::m_reporterOrganization},
    {"ReportTel", &SocialAlarmMsg::m_reportTel},
    {"AlarmPushTime", &SocialAlarmMsg::m_alarmPushTime},
    {"CaseTime", &SocialAlarmMsg::m_caseTime},
    {"Place", &SocialAlarmMsg::m_place},
    {"PlatformID", &SocialAlarmMsg::m_platformId},
    {"PlatformName", &SocialAlarmMsg::m_platformName},
    {"PlatformPlaceAddress", &SocialAlarmMsg::m_platformPlaceAddress},
    {"PlatformBelongOrganization", &SocialAlarmMsg::m_platformOrganization},
    {"PlatformMaintainDepartment", &SocialAlarmMsg::m_platformMaintainDepartment},
    {"Describe", &SocialAlarmMsg::m_describe},
};

struct DetailNumber {
  const char* element;
  int32_t SocialAlarmMsg::*field;
};
constexpr DetailNumber kDetailNumbers[] = {
    {"CallPoliceType", &SocialAlarmMsg::m_callPoliceType},
    {"CallPoliceSubType", &SocialAlarmMsg::m_callPoliceSubType},
    {"CallPoliceClass", &SocialAlarmMsg::m_callPoliceClass},
};

struct DetailFlag {
  const char* element;
  bool SocialAlarmMsg::*field;
};
// Elements holding a number that is read as a yes or no: above zero is true.
constexpr DetailFlag kDetailFlags[] = {
    {"HasPicture", &SocialAlarmMsg::m_hasPicture},
    {"HasVideo", &SocialAlarmMsg::m_hasVideo},
    {"HasCamera", &SocialAlarmMsg::m_hasCamera},
};

// pugixml gives an empty text for an empty or missing node, so the result is then 0.
int32_t DecimalText(const pugi::xml_node& node) {
  return static_cast<int32_t>(std::strtol(node.text().get(), nullptr, 10));
}

// Walks the children of "Detail" once, in whatever order they come. The tables are tried first,
// then the three list elements; an unknown element is skipped. A text, number or flag that occurs
// twice keeps its last value, while repeated lists add to what is already there.
void ReadDetail(const pugi::xml_node& detail, SocialAlarmMsg* b) {
  for (pugi::xml_node child = detail.first_child(); child; child = child.next_sibling()) {
    const char* name = child.name();
    bool matched = false;
    for (const DetailText& t : kDetailTexts) {
      if (std::strcmp(name, t.element) == 0) {
        b->*t.field = child.text().get();
        matched = true;
      }
    }
    for (const DetailNumber& n : kDetailNumbers) {
      if (std::strcmp(name, n.element) == 0) {
        b->*n.field = DecimalText(child);
        matched = true;
      }
    }
    for (const DetailFlag& f : kDetailFlags) {
      if (std::strcmp(name, f.element) == 0) {
        // "1" gives true; "0", an empty element or a word such as "yes" gives false.
        b->*f.field = DecimalText(child) > 0;
        matched = true;
      }
    }
    if (matched) continue;
    if (std::strcmp(name, "PictureList") == 0) {
      // Children are taken as pictures whatever their own name is.
      for (pugi::xml_node item = child.first_child(); item; item = item.next_sibling()) {
        // An entry with a missing part is still kept: pugixml returns a null node for it, whose
        // text is empty.
        b->m_pictures.push_back(
            {item.child("Type").text().get(), item.child("ByteStream").text().get(), item.child("URL").text().get()});
      }
    } else if (std::strcmp(name, "VideoList") == 0) {
      for (pugi::xml_node item = child.first_child(); item; item = item.next_sibling()) {
        b->m_videos.push_back({item.child("DeviceID").text().get(), item.child("BeginTime").text().get(),
                               item.child("EndTime").text().get()});
      }
    } else if (std::strcmp(name, "VideoDeviceList") == 0) {
      for (pugi::xml_node item = child.first_child(); item; item = item.next_sibling()) {
        b->m_videoDevices.emplace_back(item.child("DeviceID").text().get());
      }
    }
  }
}

}  // namespace

// Returns -1 for a null request, a body that is no option command or a notice without the expected
// body type; 0 for an unknown command. Otherwise the result comes from the branch that served it.
int32_t CMSClientMdl::OnOptionRequest(cfl::CFLMessage* request, const char* body) {
  if (request == nullptr) return -1;
  const std::string text = OptionBodyText(request, body);
  cfl::OptionCommand command;
  command.fromXml(text.c_str());
  if (command.command.empty()) return -1;  // not an option command
  // The cut changes no match, since the names compared below are all shorter than 63 characters.
  const std::string name = command.command.substr(0, kCommandNameMax);

  if (name == "SocietyAlarmNotify") return NotifySocietyAlarm(command);
  if (name == "TVWallRunInfoNotify") {
    VPSDKMessagePtr notice = NewMessage(VPSDK_CMD_TV_WALL_PROJ_RUN_INFO);
    auto* b = notice->Body<TvWallProjRunInfoMsg>();
    if (b == nullptr) return -1;
    TvWallProjRunRecord record;
    record.tvWallId = DecimalParam(command, "nTVWallID");
    BoundedCopy(record.projName, command.getParam("strProjName"));
    BoundedCopy(record.taskId, command.getParam("strTaskID"));
    // A command describes a single wall, so the list gets one record, and m_count has to agree
    // with it.
    b->m_records.assign(1, record);
    b->m_count = 1;
    return PostNotice(notice.get(), false);
  }
  if (name == "ManageBroadcast") {
    VPSDKMessagePtr notice = NewMessage(VPSDK_CMD_MANAGE_BROADCAST_NOTIFY);
    auto* b = notice->Body<ManageBroadcastNotifyMsg>();
    if (b == nullptr) return -1;
    BoundedCopy(b->m_caseCode, command.getParam("caseCode"));
    b->m_caseNum = DecimalParam(command, "caseNum");
    BoundedCopy(b->m_judge, command.getParam("judge"));
    b->m_status = DecimalParam(command, "status");
    return PostNotice(notice.get(), false);
  }
  // One row for each command whose whole content is a single text parameter; the loop below
  // handles them alike.
  struct AlarmTypeList {
    const char* command;
    uint32_t type;
    const char* param;
  };
  // The first command keeps its text in a differently named parameter from the other two, hence
  // the param column.
  static constexpr AlarmTypeList kAlarmTypeLists[] = {
      {"ShowLevelAlarmType", VPSDK_CMD_SHOW_LEVEL_ALARM_TYPE, "AlarmTypeId"},
      {"CustomAlarmType", VPSDK_CMD_CUSTOM_ALARM_TYPE, "AlarmTypeInfo"},
      {"SystemAlarmType", VPSDK_CMD_SYSTEM_ALARM_TYPE, "AlarmTypeInfo"},
  };
  for (const AlarmTypeList& list : kAlarmTypeLists) {
    if (name != list.command) continue;
    VPSDKMessagePtr notice = NewMessage(list.type);
    auto* b = notice->Body<AlarmTypeTextMsg>();
    if (b == nullptr) return -1;
    b->SetText(command.getParam(list.param));
    return PostNotice(notice.get(), false);
  }
  return 0;  // a command this client does not serve
}

// Fills the alarm in two layers: three plain parameters first, then the details packed in "DATA".
// The notice is posted even when the second layer cannot be read, so the receiver still gets the
// receipt id, status and domain.
int32_t CMSClientMdl::NotifySocietyAlarm(const cfl::OptionCommand& command) {
  VPSDKMessagePtr notice = NewMessage(VPSDK_CMD_SOCIAL_ALARM);
  auto* b = notice->Body<SocialAlarmMsg>();
  if (b == nullptr) return -1;
  b->m_receiptAlarmId = command.getParam("ReceiptAlarmID");
  // npos switches off the usual limit of 31 characters for this number.
  b->m_alarmStatus = DecimalParam(command, "AlarmStatus", std::string::npos);
  b->m_domainId = command.getParam("DomainId");

  // Data that is not Base64 or not XML leaves the alarm details empty.
  const std::string data = std::string(command.getParam("DATA")).substr(0, kAlarmDataMax);
  // Data longer than the limit was cut above, and an XML document broken off that way fails to
  // load, which leaves the details empty as well.
  const std::string xml = cfl::base64DecodeToString(data.c_str());
  pugi::xml_document doc;
  if (!xml.empty() && doc.load_buffer(xml.data(), xml.size())) {
    // The search covers the whole tree, so "Action" may sit at any depth and the first one found
    // counts. If there is none, the null node has no children and the loop does nothing.
    const pugi::xml_node action =
        doc.find_node([](const pugi::xml_node& n) { return std::strcmp(n.name(), "Action") == 0; });
    for (pugi::xml_node child = action.first_child(); child; child = child.next_sibling()) {
      const char* name = child.name();
      if (std::strcmp(name, "Variable") == 0) {
        b->m_variable = child.text().get();
      } else if (std::strcmp(name, "AlarmType") == 0) {
        b->m_alarmType = child.text().get();
      } else if (std::strcmp(name, "BeginTime") == 0) {
        b->m_beginTime = child.text().get();
      } else if (std::strcmp(name, "Detail") == 0) {
        ReadDetail(child, b);
      }
    }
  }
  PostNotice(notice.get(), false);
  return 0;
}

}  // namespace VPSdk
