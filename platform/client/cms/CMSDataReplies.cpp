// The replies of the data, rights and user requests, and the option-command
// reply that several request families share (see CMSDataRequests.h).
#include <json/json.h>
#include <pugixml.hpp>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/client/cms/CMSDataRequests.h"
#include "platform/client/cms/CMSClientMdl.h"
#include "platform/client/cms/CMSFileReplies.h"
#include "platform/client/cms/CMSOperations.h"
#include "platform/client/cms/CMSRecordRequests.h"
#include "platform/client/cms/CMSText.h"
#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/bodies/ExtraBodies.h"
#include "platform/client/core/bodies/GeneralBodies.h"
#include "platform/client/core/bodies/RecordingBodies.h"
#include "platform/client/core/ReplyRead.h"
#include "platform/client/core/VPSDKModule.h"
#include "platform/dsl/DLog.h"
#include "platform/protocol/framework/CFL_Message.h"
#include "platform/protocol/framework/MessageHelper.h"
#include "platform/protocol/framework/PeerJson.h"
#include "platform/protocol/live/ServerListMessages.h"

namespace VPSdk {

namespace {

constexpr int32_t kOpGetMenuRightEx = 2207;  // getMenuRightEx
constexpr int32_t kOpGetFunRight = 2219;     // cuGetFunRight
constexpr int32_t kOpLoadMCaliInfo = 2043;   // LoadMCaliInfo
constexpr int32_t kOpGetAuthority = 2120;    // GetUserAuthority
constexpr int32_t kOpGetLeaderIds = 2220;    // cuGetLeadIds
constexpr size_t kCommandNameMax = 63;       // characters of an option command's name compared
constexpr int32_t kDecoderErrorMax = 64;     // the body's error text
constexpr const char* kTvWallRunCount = "nCount";  // a run-information reply's record count

// The texts of every element of that name in a reply document, in order.
// The replies are read here rather than through their message classes, whose
// family would also take over the decoding of replies other parts read.
std::vector<std::string> ElementTexts(const pugi::xml_document& doc, const char* name) {
  std::vector<std::string> texts;
  for (const pugi::xpath_node& node : doc.select_nodes((std::string("//") + name).c_str())) {
    texts.emplace_back(node.node().text().get());
  }
  return texts;
}

// One parameter of a decoder reply: where it goes, and the error text
// written when a required one is missing (null for an optional one).
template <class Reply>
struct DecoderParam {
  const char* name;
  char (Reply::*field)[32];
  const char* missing;
};

using StatusReply = GetDeviceStatusInfoMsg::Reply;
using InfoReply = GetDeviceInfoMsg::Reply;

// "DeviceTime" (64 characters) is copied by hand between the two tables.
constexpr DecoderParam<StatusReply> kStatusHead[] = {
    {"OutAlarmNum", &StatusReply::alarmNum, "GetParam AlarmNum is NULL"},
    {"Record", &StatusReply::record, "GetParam Record is NULL"},
};
constexpr DecoderParam<StatusReply> kStatusTail[] = {
    {"Statu", &StatusReply::status, "GetParam Status is NULL"},
    {"DevId", &StatusReply::devId, "GetParam DevId is NULL"},
    {"Online", &StatusReply::online, "GetParam Online is NULL"},
    {"OutAlarmChannID1", &StatusReply::alarmId1, nullptr},
    {"OutalarmStatus1", &StatusReply::alarmStatus1, nullptr},
    {"OutAlarmChannID2", &StatusReply::alarmId2, nullptr},
    {"OutalarmStatus2", &StatusReply::alarmStatus2, nullptr},
};

constexpr DecoderParam<InfoReply> kInfoParams[] = {
    {"SN", &InfoReply::sn, "GetParam SN is NULL"},
    {"DevId", &InfoReply::devId, "GetParam DevId is NULL"},
    {"DevType", &InfoReply::devType, "GetParam DevType is NULL"},
    {"Manufacturer", &InfoReply::manu, "GetParam Manu is NULL"},
    {"Model", &InfoReply::model, "GetParam Model is NULL"},
    {"Firmware", &InfoReply::firmware, "GetParam Firmware is NULL"},
    {"ChanNum", &InfoReply::maxCamera, "GetParam MaxCamera is NULL"},
    {"OutAlarmNum", &InfoReply::maxAlarm, "GetParam MaxAlarm is NULL"},
    {"DiskNum", &InfoReply::diskNum, "GetParam DiskNum is NULL"},
    {"DiskCapacity", &InfoReply::diskTotal, "GetParam DiskTotal is NULL"},
    {"DiskUsed", &InfoReply::diskUsed, "GetParam DiskUsed is NULL"},
    {"DiskRemained", &InfoReply::diskRemained, "GetParam DiskRemained is NULL"},
    {"Encode", &InfoReply::encode, nullptr},
    {"Record", &InfoReply::record, nullptr},
};

bool HasParam(const cfl::OptionCommand& command, const char* name) { return command.params.count(name) != 0; }

// Copies the rows' parameters in order; the first required one missing
// writes its error text and stops: false.
template <class Reply, size_t N>
bool CopyDecoderParams(const cfl::OptionCommand& command, const DecoderParam<Reply> (&rows)[N], Reply& reply,
                       char* error) {
  for (const DecoderParam<Reply>& row : rows) {
    if (!HasParam(command, row.name)) {
      if (row.missing == nullptr) continue;
      BoundedCopy(error, kDecoderErrorMax, row.missing);
      return false;
    }
    BoundedCopy(reply.*row.field, command.getParam(row.name));
  }
  return true;
}

}  // namespace

int32_t FillTvWallRunRecords(const cfl::OptionCommand& command, TvWallProjRunInfoMsg& body) {
  body.m_count = 0;
  body.m_records.clear();
  long long stated = 0;
  ReplyRead read;
  read.Optional(command, kTvWallRunCount, &stated);
  if (!read.ok()) return VPSDK_RET_BAD_REPLY;  // a count that is no number
  if (stated <= 0) return 0;                    // no count, or a wall that runs nothing: an empty list
  // Every record takes at least one parameter beside the count: a count
  // past that is refused before anything walks or is sized by it. Then each
  // record it names must be there with at least one of its parameters.
  if (static_cast<unsigned long long>(stated) >= command.params.size()) return VPSDK_RET_BAD_REPLY;
  const auto present = [&](size_t i) {
    const std::string index = std::to_string(i);
    return HasParam(command, ("nWallID" + index).c_str()) || HasParam(command, ("strProjName" + index).c_str()) ||
           HasParam(command, ("strTaskID" + index).c_str());
  };
  const size_t n = static_cast<size_t>(stated);
  for (size_t i = 0; i < n; ++i) {
    if (!present(i)) return VPSDK_RET_BAD_REPLY;
  }
  std::vector<TvWallProjRunRecord> records(n);
  for (size_t i = 0; i < n; ++i) {
    const std::string index = std::to_string(i);
    TvWallProjRunRecord& record = records[i];
    read.Optional(command, ("nWallID" + index).c_str(), &record.tvWallId);  // a wall id that is there must read
    BoundedCopy(record.projName, command.getParam(("strProjName" + index).c_str()));
    BoundedCopy(record.taskId, command.getParam(("strTaskID" + index).c_str()));
  }
  if (!read.ok()) return VPSDK_RET_BAD_REPLY;
  body.m_records = std::move(records);
  body.m_count = static_cast<int32_t>(n);
  return 0;
}

bool CMSDataRequests::OnReply(cfl::CFLMessage* reply, VPSDKMessage* waiting, const char* body) {
  switch (reply->operation) {
    case kOpGetMenuRightEx:
      OnGetMenuRightResponse(reply, waiting, body);
      return true;
    case kOpGetFunRight:
      OnGetFunRightResponse(reply, waiting, body);
      return true;
    case kOpLoadMCaliInfo:
      m_files.OnLoadDataResponse(reply, waiting, body);
      return true;
    case kOpGetAuthority:
      OnGetAuthorityResponse(reply, waiting, body);
      return true;
    case kOpGetLeaderIds:
      OnGetLeadersInfoResponse(reply, waiting, body);
      return true;
    case kOpFunMessage:
      OnReportPeopleNumResponse(reply, waiting);
      return true;
    case kOpServerList:
      if (auto* spm = waiting->Body<GetServerSPMConfigMsg>()) {
        spm->m_reply = BodyText(reply, body);
        waiting->Reply(0);
        return true;
      }
      return false;
    case kOpOption:
      OnOptionResponse(reply, waiting, body);
      return true;
    default:
      return false;
  }
}

// The rights' list; a reply that is no document is no list.
void CMSDataRequests::OnGetMenuRightResponse(cfl::CFLMessage* reply, VPSDKMessage* waiting, const char* text) {
  auto* body = waiting->Body<GetMenuRightMsg>();
  pugi::xml_document doc;
  const bool read = LoadBodyXml(doc, reply, text);
  if (read && body != nullptr) {
    body->m_rights = ElementTexts(doc, "type");
    body->m_rightCount = static_cast<int32_t>(body->m_rights.size());
  }
  AnswerReadReply(waiting, read);
  DSL_LOG_INFO("[PSDK] Got MenuRight from CMS and send to DUVClient.");
}

// The right and whether it is enabled are the answer, both needed. The
// platform writes them as a form, read here from the body whatever class the
// registry made of the reply.
void CMSDataRequests::OnGetFunRightResponse(cfl::CFLMessage* reply, VPSDKMessage* waiting, const char* text) {
  auto* body = waiting->Body<GetFunRightMsg>();
  cfl::UrlHelper form;
  form.parse(BodyText(reply, text).c_str());
  int32_t right = 0;
  int32_t enable = 0;
  ReplyRead read;
  read.Needed(form, "right", &right).Needed(form, "enable", &enable);
  if (read.ok() && body != nullptr) {
    body->m_right = right;
    body->m_enable = enable;
  }
  AnswerReadReply(waiting, read.ok());
  DSL_LOG_INFO("[PSDK] Got FunRight from CMS and send to DUVClient.");
}

// A database type needs "DB_TYPE"; the user's limits need "VideoLimit" and
// "VideoLenLimit" ("userType" may be left out). A reply without them is
// answered unreadable, never left to the caller's time-out.
void CMSDataRequests::OnGetAuthorityResponse(cfl::CFLMessage* reply, VPSDKMessage* waiting, const char* text) {
  cfl::OptionCommand command;
  command.fromXml(BodyText(reply, text).c_str());
  auto* body = waiting->Body<AskForUserAuthorityMsg>();
  ReplyRead read;
  if (command.command.substr(0, kCommandNameMax) == "CU_GET_DB_TYPE") {
    int32_t type = 0;
    if (read.Needed(command, "DB_TYPE", &type).ok()) {
      if (body != nullptr) body->m_first = type;
      // The system-time body keeps only a flag: whether a database type is set.
      if (auto* time = waiting->Body<AskForSystemTimeMsg>()) time->m_flag = type != 0;
    }
    AnswerReadReply(waiting, read.ok());
    return;
  }
  int32_t limits[3] = {};
  const bool hasType = command.has("userType");
  read.Needed(command, "VideoLimit", &limits[0]).Needed(command, "VideoLenLimit", &limits[1]);
  read.Optional(command, "userType", &limits[2]);
  if (read.ok() && body != nullptr) {
    body->m_first = limits[0];
    body->m_second = limits[1];
    if (hasType) body->m_third = limits[2];
  }
  AnswerReadReply(waiting, read.ok());
}

// Whether the user leads, and the leaders: an entry "<id>:<name>" whose id
// is no number makes the reply unreadable (an entry without ":" is 0 and "").
void CMSDataRequests::OnGetLeadersInfoResponse(cfl::CFLMessage* reply, VPSDKMessage* waiting, const char* text) {
  auto* body = waiting->Body<GetMemberBelogToLeaderMsg>();
  pugi::xml_document doc;
  ReplyRead read;
  read.Require(LoadBodyXml(doc, reply, text));
  int32_t isLeader = 0;
  read.Needed(doc.document_element(), "isLeader", &isLeader);
  std::vector<int32_t> ids;
  std::vector<std::string> names;
  for (const std::string& entry : ElementTexts(doc, "leader")) {
    int32_t id = 0;
    std::string name;
    read.Require(SplitLeaderEntry(entry, &id, &name));
    ids.push_back(id);
    names.push_back(std::move(name));
  }
  if (read.ok() && body != nullptr) {
    body->m_isLeader = isLeader == 1;
    body->m_leaderIds.insert(body->m_leaderIds.end(), ids.begin(), ids.end());
    body->m_leaderNames.insert(body->m_leaderNames.end(), names.begin(), names.end());
  }
  AnswerReadReply(waiting, read.ok());
  DSL_LOG_INFO("[PSDK] Got OnGetLeadersInfo from CMS and send to DUVClient.");
}

// Only the people count's own code answers it; a reply of another code (or
// of another class) is no answer to it: unreadable.
void CMSDataRequests::OnReportPeopleNumResponse(cfl::CFLMessage* reply, VPSDKMessage* waiting) {
  auto* message = dynamic_cast<cfl::CFLCUMessageResponse*>(reply);
  const bool read = message != nullptr && message->code == kPeopleNumCode;
  if (read) {
    if (auto* body = waiting->Body<ReportPeopleNumMsg>()) body->m_reported = 1;
  }
  AnswerReadReply(waiting, read);
}

void CMSDataRequests::OnOptionResponse(cfl::CFLMessage* reply, VPSDKMessage* waiting, const char* text) {
  cfl::OptionCommand command;
  command.fromXml(BodyText(reply, text).c_str());
  const std::string name = command.command.substr(0, kCommandNameMax);
  // A request that reads values of its reply waits for its own command: a
  // reply of another (or none: a body that is no command) is no answer.
  const char* expected = waiting->Body<FirstRecordMsg>()            ? CMSRecordRequests::kFirstRecordCommand
                         : waiting->Body<GetDeviceStatusInfoMsg>() ? "QueryDecoderStatus"
                         : waiting->Body<GetDeviceInfoMsg>()       ? "QueryDecoderSysInfo"
                                                                   : nullptr;
  if (expected != nullptr && name != expected) {
    AnswerUnreadReply(waiting);
    return;
  }
  if (name == CMSRecordRequests::kFirstRecordCommand) {
    if (!m_records.OnFirstRecordReply(reply, waiting, text)) waiting->Reply(0);
    return;
  }
  if (name == "QueryDecoderStatus") {
    auto* body = waiting->Body<GetDeviceStatusInfoMsg>();
    if (body == nullptr) {
      waiting->Reply(0);
      return;
    }
    // A missing required parameter writes its error text into the body and
    // answers the request unreadable.
    char* error = reinterpret_cast<char*>(body->m_status.lead);  // the reply's leading error text
    bool read = CopyDecoderParams(command, kStatusHead, body->m_status, error);
    if (read && !HasParam(command, "DeviceTime")) {
      BoundedCopy(error, kDecoderErrorMax, "GetParam DeviceTime is NULL");
      read = false;
    }
    if (read) {
      BoundedCopy(body->m_status.deviceTime, command.getParam("DeviceTime"));
      read = CopyDecoderParams(command, kStatusTail, body->m_status, error);
    }
    AnswerReadReply(waiting, read);
    return;
  }
  if (name == "QueryDecoderSysInfo") {
    auto* body = waiting->Body<GetDeviceInfoMsg>();
    if (body == nullptr) {
      waiting->Reply(0);
      return;
    }
    AnswerReadReply(waiting, CopyDecoderParams(command, kInfoParams, body->m_info, body->m_reserved));
    return;
  }
  if (name == kTvWallRunInfoCommand) {
    auto* body = waiting->Body<TvWallProjRunInfoMsg>();
    waiting->Reply(body != nullptr ? FillTvWallRunRecords(command, *body) : 0);
    return;
  }
  if (name == "CustomAlarmType" || name == "SystemAlarmType") {
    const uint32_t notice = name == "CustomAlarmType" ? VPSDK_CMD_CUSTOM_ALARM_TYPE : VPSDK_CMD_SYSTEM_ALARM_TYPE;
    m_context.PostNoticeOf<AlarmTypeTextMsg>(notice, false,
                                             [&](AlarmTypeTextMsg& b) { b.SetText(command.getParam("AlarmTypeInfo")); });
  }
  waiting->Reply(0);
}

int32_t CMSDataRequests::OnQueryFtpPicResponse(const Json::Value& doc, cfl::CFLMessage* message) {
  VPSDKMessagePtr waiting;
  if (m_context.module.TakeWaitingMsg(static_cast<int32_t>(message->sequence), &waiting) != 0 || !waiting) return -1;
  VPSDKMessagePtr notice = NewMessage(VPSDK_CMD_QUERY_RESP_FTP_PIC);
  auto* body = notice->Body<QueryRespFtpPicMsg>();
  if (body == nullptr) {
    AnswerUnreadReply(waiting.get());
    return -1;
  }
  if (FillFtpPictures(cfl::peerMember(cfl::peerMember(doc, "params"), "DevInfoList"), *body) < 0) {
    // No list, or one that does not read: the query hears it as its answer.
    AnswerUnreadReply(waiting.get());
    return 0;
  }
  // The query's own sequence pairs the notice with the caller's wait.
  notice->GetInnerMsg()->m_sequence = waiting->GetInnerMsg()->m_sequence;
  return m_context.PostNotice(notice.get(), false);
}

}  // namespace VPSdk
