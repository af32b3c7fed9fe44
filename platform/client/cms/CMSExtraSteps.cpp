// The request and reply steps of the table's rows for the extra families:
// the organisation tree, domains and news of the second extra family, the
// alarm business, people counting, device texts and application alarms,
// class changes, uploads, GPS, OSD templates, texts and areas' times, a
// user's cameras and the menu tools, and the messages between clients and
// talk logs (the rows themselves are in CMSFamilyRequests.cpp).
#include <json/json.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <string_view>

#include "platform/client/cms/CMSDeviceTree.h"
#include "platform/client/cms/CMSFamilyRequests.h"
#include "platform/client/cms/CMSOutgoing.h"
#include "platform/client/cms/CMSSession.h"
#include "platform/client/cms/CMSText.h"
#include "platform/client/core/FieldFit.h"
#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/VPSDKEntity.h"
#include "platform/client/core/bodies/ExtraBodies.h"
#include "platform/client/core/bodies/InterrogationBodies.h"
#include "platform/dsl/DLog.h"
#include "platform/protocol/alarm/AlarmHostMessages.h"
#include "platform/protocol/alarm/AlarmReportMessages.h"
#include "platform/protocol/alarm/AlarmQueryMessages.h"
#include "platform/protocol/framework/CFL_Registry.h"
#include "platform/protocol/live/ServerListMessages.h"
#include "platform/protocol/live/TreeMessages.h"
#include "platform/protocol/sessions/NotificationMessages.h"
#include "platform/protocol/sessions/ServerInfoMessages.h"
#include "platform/protocol/site/PeopleCountMessages.h"
#include "platform/protocol/traffic/TrafficFlowMessages.h"
#include "platform/protocol/site/SmsMessages.h"

namespace VPSdk {

namespace {

constexpr uint32_t kOrgTreeType = 13;              // cuGetOrgTree: a department's organisation tree
constexpr size_t kOsdCameraMax = 63;       // cuOsdAlarm: characters of the camera id
constexpr size_t kOsdTextMax = 4095;       // cuOsdAlarm: characters of the text
// cuFunMessage: the class-change and record-upload codes and the sending
// kind. The kind is the platform's 775, which the 8-bit field carries as
// its low byte (7), as every client of the platform sends it.
constexpr int16_t kClassChangeCode = 2174;
constexpr int16_t kRecordUploadCode = 2194;
constexpr uint8_t kExtraSenderKind = static_cast<uint8_t>(775);
constexpr uint32_t kSmsSaved = 2;          // CU_SaveSMS: the kind of a text the client sends
constexpr int32_t kToCUReply = 1;          // ToCU direction of an answer (0: a message of our own)
constexpr const char* kTalkLogOperation = "CU_TalkLog";
constexpr size_t kMaxToCUEntries = 64;     // further parameters of a pushed command handed on
constexpr uint32_t kTrafficGps = 200;      // TrafficMsg: a device's GPS data
constexpr uint32_t kTrafficAreaTimes = 202;  // TrafficMsg: an area's time ranges

}  // namespace

// ---- The second extra family ------------------------------------------------------------------

// A department's organisation tree as the platform keeps it, from the code
// the caller names (uncompressed: the body keeps the document as it came).
int32_t CMSFamilyRequests::FillOrgTree(VPSDKMessage* msg, CMSOutgoing& out) {
  auto* body = msg->Body<GetOrgTreeMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  auto request = dsl::MakeRef<cfl::CFLCUGetOrgTreeRequest>();
  request->id = static_cast<uint32_t>(m_context.session.m_userId);
  request->type = kOrgTreeType;
  request->subType = body->m_subType;
  BoundedCopy(request->code, FormValue(body->m_orgCode).c_str());
  out.request = std::move(request);
  return 0;
}

int32_t CMSFamilyRequests::FillAllDomains(VPSDKMessage* msg, CMSOutgoing& out) {
  if (msg->Body<GetAllDomainInfoMsg>() == nullptr) return VPSDK_RET_NULL_MESSAGE;
  out.request = dsl::MakeRef<cfl::CFLCUGetAllDomainInfoRequest>();
  return 0;
}

int32_t CMSFamilyRequests::FillNews(VPSDKMessage* msg, CMSOutgoing& out) {
  auto* body = msg->Body<GetNewsMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  auto request = dsl::MakeRef<cfl::CFLCU_GetNewsRequest>();
  request->_type = body->m_newsType;
  out.request = std::move(request);
  return 0;
}

// The subscription record, field by field.
int32_t CMSFamilyRequests::FillPhoneSubscribe(VPSDKMessage* msg, CMSOutgoing& out) {
  auto* body = msg->Body<SetPhoneSubscribeMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  const SetPhoneSubscribeMsg::Subscription& s = body->m_subscription;
  auto request = dsl::MakeRef<cfl::CFLCUPhoneSubscribeRequest>();
  request->userId = static_cast<uint32_t>(s.userId);
  BoundedCopy(request->phoneId, FormValue(std::string(s.phoneId, strnlen(s.phoneId, sizeof s.phoneId)).c_str()).c_str());
  request->appId = s.applicationId;
  BoundedCopy(request->push_type,
              FormValue(std::string(s.pushType, strnlen(s.pushType, sizeof s.pushType)).c_str()).c_str());
  request->is_subscribe = s.subscribe;
  BoundedCopy(request->language,
              FormValue(std::string(s.language, strnlen(s.language, sizeof s.language)).c_str()).c_str());
  BoundedCopy(request->timefmt,
              FormValue(std::string(s.timeFormat, strnlen(s.timeFormat, sizeof s.timeFormat)).c_str()).c_str());
  request->dbOper = s.dbOperation;
  out.request = std::move(request);
  return 0;
}

// ---- The alarm business ------------------------------------------------------------------------

int32_t CMSFamilyRequests::FillChannelAlarmTypes(VPSDKMessage* msg, CMSOutgoing& out) {
  if (msg->Body<ChnAlarmTypeQueryMsg>() == nullptr) return VPSDK_RET_NULL_MESSAGE;
  out.request = dsl::MakeRef<cfl::CFLCUChnAlarmTypeQueryRequest>();
  return 0;
}

// The video alarm hosts of a device (the record id "-1": every record), for the user.
int32_t CMSFamilyRequests::FillVideoAlarmHost(VPSDKMessage* msg, CMSOutgoing& out) {
  auto* body = msg->Body<VideoAlarmHostMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  auto request = dsl::MakeRef<cfl::CFLCUQueryVideoAlarmDeviceRequest>();
  BoundedCopy(request->id, FormValue(body->m_recordId).c_str());
  BoundedCopy(request->deviceId, FormValue(body->m_deviceId).c_str());
  request->userId = static_cast<uint32_t>(m_context.session.m_userId);
  out.request = std::move(request);
  return 0;
}

// A page of the defended or online customers: the query record, for the user.
int32_t CMSFamilyRequests::FillCustomerPage(VPSDKMessage* msg, CMSOutgoing& out) {
  auto* body = msg->Body<DefendCustomerInfoMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  const DefendCustomerInfoMsg::Query& q = body->m_query;
  const auto fill = [&](auto& request) {
    BoundedCopy(request.orgCode, FormValue(std::string(q.orgCode, strnlen(q.orgCode, sizeof q.orgCode)).c_str()).c_str());
    BoundedCopy(request.customerCode,
                FormValue(std::string(q.customerCode, strnlen(q.customerCode, sizeof q.customerCode)).c_str()).c_str());
    request.customerType = q.customerType;
    request.beginTime = q.beginTime;
    request.endTime = q.endTime;
    request.beginIndex = q.beginIndex;
    request.endIndex = q.endIndex;
    request.userId = static_cast<uint32_t>(m_context.session.m_userId);
  };
  if (msg->GetInnerMsg()->m_cmd == VPSDK_CMD_ONLINE_CUSTOMER_INFO) {
    auto request = dsl::MakeRef<cfl::CFLCUQueryOnlineCustomerRequest>();
    fill(*request);
    request->onlinFlag = q.flag;
    out.request = std::move(request);
  } else {
    auto request = dsl::MakeRef<cfl::CFLCUQueryDefendCustomerRequest>();
    fill(*request);
    request->defendFlag = q.flag;
    out.request = std::move(request);
  }
  return 0;
}

// The platform's document as it came (an empty list when none); a reply
// without one is no answer.
int32_t CMSFamilyRequests::ReadReplyText(CMSFamilyRequests*, cfl::CFLMessage* reply, VPSDKMessage* waiting,
                                         const char* text) {
  std::string document = BodyText(reply, text);
  if (document.empty()) return VPSDK_RET_BAD_REPLY;
  if (auto* types = waiting->Body<ChnAlarmTypeQueryMsg>()) {
    types->m_reply = std::move(document);
  } else if (auto* hosts = waiting->Body<VideoAlarmHostMsg>()) {
    hosts->m_reply = std::move(document);
  } else if (auto* customers = waiting->Body<DefendCustomerInfoMsg>()) {
    customers->m_reply = std::move(document);
  } else {
    return VPSDK_RET_BAD_REPLY;
  }
  return 0;
}

// The reply as the platform wrote it, in the body's owned reply block.
int32_t CMSFamilyRequests::ReadReplyBlock(CMSFamilyRequests*, cfl::CFLMessage* reply, VPSDKMessage* waiting,
                                          const char* text) {
  const BodyView view = BodyOf(reply, text);
  if (view.data == nullptr) return VPSDK_RET_BAD_REPLY;
  OwnedBuffer* block = nullptr;
  if (auto* domains = waiting->Body<GetAllDomainInfoMsg>()) block = &domains->m_reply;
  if (auto* tree = waiting->Body<GetOrgTreeMsg>()) block = &tree->m_reply;
  if (auto* news = waiting->Body<GetNewsMsg>()) block = &news->m_reply;
  if (block == nullptr) return VPSDK_RET_BAD_REPLY;
  block->Assign(view.data, static_cast<int32_t>(view.length));
  return 0;
}

// ---- People counting --------------------------------------------------------------------------

int32_t CMSFamilyRequests::FillReportPeopleCount(VPSDKMessage* msg, CMSOutgoing& out) {
  auto* body = msg->Body<ReportPeopleCountMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  auto request = dsl::MakeRef<cfl::CFLCUReportPeopleCountRequest>();
  request->_begin_time = body->m_beginTime;
  request->_end_time = body->m_endTime;
  request->_count_in_ship = body->m_countIn;
  request->_count_out_ship = body->m_countOut;
  request->_memo = body->m_memo;
  request->_department_code = body->m_departmentCode;
  out.request = std::move(request);
  return 0;
}

int32_t CMSFamilyRequests::FillGetPeopleCount(VPSDKMessage* msg, CMSOutgoing& out) {
  auto* body = msg->Body<GetPeopleCountMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  auto request = dsl::MakeRef<cfl::CFLCUGetPeopleCountRequest>();
  request->_begin_time = body->m_beginTime;
  request->_end_time = body->m_endTime;
  out.request = std::move(request);
  return 0;
}

// The counts of the span, one record per "Data" element; a reply that is
// no document is no answer.
int32_t CMSFamilyRequests::ReadPeopleCount(CMSFamilyRequests*, cfl::CFLMessage* reply, VPSDKMessage* waiting,
                                           const char* text) {
  auto* body = waiting->Body<GetPeopleCountMsg>();
  const BodyView view = BodyOf(reply, text);
  pugi::xml_document probe;
  cfl::CFLCUGetPeopleCountResponse counts;
  if (body == nullptr || !LoadBodyXml(probe, reply, text) || !probe.child("root") ||
      counts.parseBody(view.data, view.length) != 0) {
    return VPSDK_RET_BAD_REPLY;
  }
  body->m_records.clear();
  for (const cfl::PeopleCountRecord& r : counts.records) {
    body->m_records.push_back({r.beginTime, r.endTime, r.count_in_ship, r.count_out_ship, r.memo, r.department_code});
  }
  body->m_recordCount = static_cast<int32_t>(body->m_records.size());
  return 0;
}

// ---- Device texts and application alarms -------------------------------------------------------

// A device's configuration text shown on its picture: the camera id (63
// characters at most) and the text (4095 at most), channel 0.
int32_t CMSFamilyRequests::FillOsdAlarm(VPSDKMessage* msg, CMSOutgoing& out) {
  auto* body = msg->Body<SetDeviceCfgInfoMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  auto request = dsl::MakeRef<cfl::CFLCUOSDAlarmRequest>();
  request->channelno = 0;
  BoundedCopy(request->id, Cut(body->m_camera.c_str(), kOsdCameraMax).c_str());
  BoundedCopy(request->message, Cut(body->m_config.c_str(), kOsdTextMax).c_str());
  out.request = std::move(request);
  return 0;
}

// The application's alarm text is the whole body.
int32_t CMSFamilyRequests::FillAppAlarm(VPSDKMessage* msg, CMSOutgoing& out) {
  auto* body = msg->Body<SmSSendMessageMsg>();
  if (body == nullptr || !body->m_text) return VPSDK_RET_NULL_MESSAGE;
  const char* text = body->m_text.get();
  out.body.assign(text, strnlen(text, SmSSendMessageMsg::kTextBytes - 1));
  if (out.body.empty()) return VPSDK_RET_NO_REQUEST;
  out.request = dsl::MakeRef<cfl::CFLAppAlarmRequest>();
  return 0;
}

// ---- Extra family: class changes, uploads, GPS, OSD templates, texts, areas' times ------------

// A class change: its kind as the first parameter, the caller's third and
// fourth texts as the two messages (the places a pushed change carries
// its two texts in).
int32_t CMSFamilyRequests::FillClassChange(VPSDKMessage* msg, CMSOutgoing& out) {
  auto* body = msg->Body<SaveClassChangeMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  auto request = dsl::MakeRef<cfl::CFLCUMessageRequest>();
  request->code = kClassChangeCode;
  request->fromtype = kExtraSenderKind;
  request->param1 = static_cast<uint64_t>(static_cast<int64_t>(body->m_changeType));
  BoundedCopy(request->msg1, body->m_texts[2].c_str());
  BoundedCopy(request->msg2, body->m_texts[3].c_str());
  out.request = std::move(request);
  return 0;
}

// A device's recording of a span handed to the platform: the channel and
// the span's start and end.
int32_t CMSFamilyRequests::FillRecordUpload(VPSDKMessage* msg, CMSOutgoing& out) {
  auto* body = msg->Body<DeviceRecord2PlatformMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  auto request = dsl::MakeRef<cfl::CFLCUMessageRequest>();
  request->code = kRecordUploadCode;
  request->fromtype = kExtraSenderKind;
  BoundedCopy(request->msg1, body->m_channelId.c_str());
  if (!FieldFit()(request->param1, body->m_startTime)(request->param2, body->m_endTime)) return kValueDoesNotFit;
  out.request = std::move(request);
  return 0;
}

// A device's GPS text and an area's time ranges travel as the payload of a
// traffic message of their kind.
int32_t CMSFamilyRequests::FillTrafficData(VPSDKMessage* msg, CMSOutgoing& out) {
  auto request = dsl::MakeRef<cfl::CFLTrafficMsgRequest>();
  if (auto* gps = msg->Body<DeviceGps2CmsMsg>()) {
    request->type = kTrafficGps;
    request->setData(gps->m_gps.c_str(), gps->m_gps.Length());
  } else if (auto* area = msg->Body<SetAreaTimeRangeMsg>()) {
    request->type = kTrafficAreaTimes;
    const char* text = area->m_timeRange.c_str();
    request->setData(text, static_cast<int32_t>(std::strlen(text)));
  } else {
    return VPSDK_RET_NULL_MESSAGE;
  }
  if (request->count == 0) return VPSDK_RET_NO_REQUEST;
  if (request->buildBody() != 0) return VPSDK_RET_ENCODE_FAILED;
  out.body.assign(request->getBody(), static_cast<size_t>(request->getBodyLength()));
  out.request = std::move(request);
  return 0;
}

int32_t CMSFamilyRequests::FillOsdOperation(VPSDKMessage* msg, CMSOutgoing& out) {
  auto* body = msg->Body<OperateOSDTemplatMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  auto request = dsl::MakeRef<cfl::CFLCUOSDOperationRequest>();
  // The body's -1s (its defaults) go with every bit set.
  FieldFit fit;
  fit.AllOnes(request->tgID, body->m_templateId).AllOnes(request->type, body->m_operation);
  if (!fit.AllOnes(request->msgtype, body->m_msgType)) return kValueDoesNotFit;
  request->name = body->m_name.c_str();
  request->content = body->m_content.c_str();
  request->memo = body->m_memo.c_str();
  out.request = std::move(request);
  return 0;
}

int32_t CMSFamilyRequests::FillQuerySms(VPSDKMessage* msg, CMSOutgoing& out) {
  auto* body = msg->Body<GetHistoryOSDInfoMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  auto request = dsl::MakeRef<cfl::CFLCUQuerySMSRequest>();
  // The times are unsigned 64-bit fields: a negative one is refused, never
  // sent as a time in the far future; the type's -1 (its default) with every bit set.
  FieldFit fit;
  fit.AllOnes(request->type, body->m_type)(request->begintime, body->m_beginTime)(request->endtime, body->m_endTime);
  if (!fit) return kValueDoesNotFit;
  BoundedCopy(request->deviceCode, body->m_deviceCode.c_str());
  out.request = std::move(request);
  return 0;
}

int32_t CMSFamilyRequests::FillSaveSms(VPSDKMessage* msg, CMSOutgoing& out) {
  auto* body = msg->Body<SendSMSMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  auto request = dsl::MakeRef<cfl::CFLCUSaveSMSRequest>();
  if (!FieldFit()(request->userId, body->m_userId)(request->time, body->m_time)) return kValueDoesNotFit;
  request->msgtype = kSmsSaved;
  request->content = body->m_content.c_str();
  request->deviceCode = body->m_deviceCode.c_str();
  request->devName = body->m_deviceName.c_str();
  request->phone = body->m_phone.c_str();
  out.request = std::move(request);
  return 0;
}

// The texts of the span as the platform wrote them (unread), with their
// length in bytes.
int32_t CMSFamilyRequests::ReadSmsList(CMSFamilyRequests*, cfl::CFLMessage* reply, VPSDKMessage* waiting,
                                       const char* text) {
  auto* body = waiting->Body<GetHistoryOSDInfoMsg>();
  if (body == nullptr) return VPSDK_RET_BAD_REPLY;
  const BodyView view = BodyOf(reply, text);
  body->m_records.Assign(view.data ? view.data : "", static_cast<int32_t>(view.data ? view.length : 0));
  body->m_count = static_cast<int32_t>(view.data ? view.length : 0);
  return 0;
}

// ---- Second extra family: a user's cameras and the menu tools ---------------------------------

int32_t CMSFamilyRequests::FillUserCameras(VPSDKMessage* msg, CMSOutgoing& out) {
  auto* body = msg->Body<GetUserCameraIdMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  auto request = dsl::MakeRef<cfl::CFLCU_GetUserCameraIdRequest>();
  request->_flag = 0;
  uint32_t user = 0;  // written unsigned: a negative one is refused
  if (!FieldFit()(user, body->m_userId)) return kValueDoesNotFit;
  BoundedCopy(request->_userId, std::to_string(user).c_str());
  out.request = std::move(request);
  return 0;
}

int32_t CMSFamilyRequests::FillMenuTool(VPSDKMessage* msg, CMSOutgoing& out) {
  if (msg->Body<GetMenuToolMsg>() == nullptr) return VPSDK_RET_NULL_MESSAGE;
  out.request = dsl::MakeRef<cfl::CFLCU_GetMenuToolRequest>();
  return 0;
}

// The user's camera ids as the platform wrote them (unread), with their
// length in bytes; the menu tools into the first reply block.
int32_t CMSFamilyRequests::ReadRawReply(CMSFamilyRequests*, cfl::CFLMessage* reply, VPSDKMessage* waiting,
                                        const char* text) {
  const BodyView view = BodyOf(reply, text);
  const char* data = view.data ? view.data : "";
  const auto length = static_cast<int32_t>(view.data ? view.length : 0);
  if (auto* cameras = waiting->Body<GetUserCameraIdMsg>()) {
    cameras->m_cameraIds.Assign(data, length);
    cameras->m_replyCount = length;
    return 0;
  }
  if (auto* menu = waiting->Body<GetMenuToolMsg>()) {
    menu->m_reply1.Assign(data, length);
    return 0;
  }
  return VPSDK_RET_BAD_REPLY;
}

// ---- Messages between clients and talk logs --------------------------------------------------

namespace {

// A name the command document can carry as an element: the body's texts
// are the caller's, and a name with a blank, "<" or "/" would change the
// document's shape rather than name one element.
bool IsElementName(std::string_view name) {
  if (name.empty()) return false;
  const auto c0 = static_cast<unsigned char>(name[0]);
  if (!(std::isalpha(c0) || c0 == '_' || c0 >= 0x80)) return false;
  for (const char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    if (!(std::isalnum(c) || c == '_' || c == '-' || c == '.' || c >= 0x80)) return false;
  }
  return true;
}

// One of the body's 64-byte texts, which a caller may fill to the last byte.
std::string Text64(const char (&text)[64]) { return std::string(text, strnlen(text, sizeof text)); }

}  // namespace

// A command to another client (direction 0) or the answer to one (1): the
// command's name and its sender and receiver are the body's three texts,
// the grade carries the client the message goes to (the target id) or the
// message it answers (the reply id), and each entry of the body's list is
// a further parameter. A name the document cannot carry is refused here.
int32_t CMSFamilyRequests::FillToCU(VPSDKMessage* msg, CMSOutgoing& out) {
  auto* body = msg->Body<ToCUMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  const std::string command = Text64(body->m_texts[0]);
  if (!IsElementName(command)) return VPSDK_RET_ENCODE_FAILED;
  auto request = dsl::MakeRef<cfl::CFLCUToCURequest>();
  request->setCommandName(command.c_str());
  BoundedCopy(request->from, Text64(body->m_texts[1]).c_str());
  BoundedCopy(request->to, Text64(body->m_texts[2]).c_str());
  request->grade = body->m_direction == kToCUReply ? body->m_replyId : body->m_targetId;
  const size_t count = std::min(static_cast<size_t>(std::max(body->m_entryCount, 0)), body->m_entries.size());
  for (size_t i = 0; i < count; ++i) {
    const ToCUEntry& entry = body->m_entries[i];
    const std::string name(entry.first, strnlen(entry.first, sizeof entry.first));
    if (!IsElementName(name)) return VPSDK_RET_ENCODE_FAILED;
    request->setParam(name.c_str(), std::string(entry.second, strnlen(entry.second, sizeof entry.second)).c_str());
  }
  out.request = std::move(request);
  return 0;
}

// The receiving side's answer: the command as it came back, with its sender
// and receiver, and its further parameters as the body's entries. A reply
// without a command document is no answer.
int32_t CMSFamilyRequests::ReadToCUAnswer(CMSFamilyRequests*, cfl::CFLMessage* reply, VPSDKMessage* waiting,
                                          const char* text) {
  auto* body = waiting->Body<ToCUMsg>();
  cfl::OptionCommand answer;
  answer.fromXml(BodyText(reply, text).c_str());
  if (body == nullptr || answer.command.empty()) return VPSDK_RET_BAD_REPLY;
  BoundedCopy(body->m_texts[0], answer.command.c_str());
  BoundedCopy(body->m_texts[1], answer.getParam("from"));
  BoundedCopy(body->m_texts[2], answer.getParam("to"));
  body->m_entries.clear();
  for (const auto& [name, value] : answer.params) {
    if (name == "from" || name == "to" || name == "grade") continue;
    ToCUEntry entry;
    BoundedCopy(entry.first, name.c_str());
    BoundedCopy(entry.second, value.c_str());
    body->m_entries.push_back(entry);
  }
  body->m_entryCount = static_cast<int32_t>(body->m_entries.size());
  return 0;
}

// A talk's log as the platform keeps it: a document whose element TalkLog
// holds the talk's kind, span, user, count, audio type, result and text as
// attributes (the body's four numbers are the kind, the count, the audio
// type and the result, in that order), and the talk's camera as a child.
// The logged-in user is the one who talked.
int32_t CMSFamilyRequests::FillTalkLog(VPSDKMessage* msg, CMSOutgoing& out) {
  auto* body = msg->Body<TalkLogMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  pugi::xml_document doc;
  pugi::xml_node declaration = doc.append_child(pugi::node_declaration);
  declaration.append_attribute("version") = "1.0";
  declaration.append_attribute("encoding") = "UTF-8";
  pugi::xml_node log = doc.append_child("TalkLog");
  const auto number = [](int64_t value) { return std::to_string(value); };
  log.append_attribute("_talktype") = number(body->m_values[0]).c_str();
  log.append_attribute("_starttime") = std::to_string(static_cast<unsigned long long>(body->m_beginTime)).c_str();
  log.append_attribute("_endtime") = std::to_string(static_cast<unsigned long long>(body->m_endTime)).c_str();
  log.append_attribute("_nUserId") = number(m_context.session.m_userId).c_str();
  log.append_attribute("_nTalkCount") = number(body->m_values[1]).c_str();
  log.append_attribute("_nAudioType") = number(body->m_values[2]).c_str();
  log.append_attribute("_nResult") = number(body->m_values[3]).c_str();
  log.append_attribute("_message") = body->m_log;
  if (body->m_cameraId[0] != 0) log.append_child("_camera").text().set(body->m_cameraId);
  std::ostringstream text;
  doc.save(text, "\t");
  out.raw = kTalkLogOperation;
  out.body = text.str();
  return 0;
}

// Another client's command: the platform hears it arrived (the response
// class with the command, sender and receiver), and the application gets it
// with its further parameters (at most kMaxToCUEntries) to answer.
void CMSFamilyRequests::OnClientCommand(cfl::CFLMessage* request) {
  auto* command = dynamic_cast<cfl::CFLCUToCURequest*>(request);
  if (command == nullptr) return;
  dsl::DRef<cfl::CFLMessageResponse> response = cfl::createResponseFor(request, 200, "OK");
  if (auto* answer = dynamic_cast<cfl::CFLCUToCUResponse*>(response.get())) {
    answer->setCommandName(command->getCommandName());
    BoundedCopy(answer->from, command->from);
    BoundedCopy(answer->to, command->to);
    m_context.session.Send(dsl::DRef<cfl::CFLMessage>(response));
  }
  std::map<std::string, std::string> params;
  command->getParams(params);
  m_context.PostNoticeOf<ToCUMsg>(VPSDK_CMD_TO_CU, false, [&](ToCUMsg& n) {
    n.m_direction = kToCUReply;
    n.m_replyId = command->grade;
    BoundedCopy(n.m_texts[0], command->getCommandName());
    BoundedCopy(n.m_texts[1], command->from);
    BoundedCopy(n.m_texts[2], command->to);
    for (const auto& [name, value] : params) {
      if (name == "from" || name == "to" || name == "grade") continue;
      if (n.m_entries.size() >= kMaxToCUEntries) break;
      ToCUEntry entry;
      BoundedCopy(entry.first, name.c_str());
      BoundedCopy(entry.second, value.c_str());
      n.m_entries.push_back(entry);
    }
    n.m_entryCount = static_cast<int32_t>(n.m_entries.size());
  });
}

}  // namespace VPSdk
