#include "platform/client/cms/CMSDocumentTranslator.h"

#include <json/json.h>
#include <pugixml.hpp>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/client/cms/CMSClientMdl.h"
#include "platform/client/cms/CMSContext.h"
#include "platform/client/cms/CMSText.h"
#include "platform/client/core/bodies/AlarmBodies.h"
#include "platform/client/core/bodies/ExtraBodies.h"
#include "platform/client/core/bodies/GeneralBodies.h"
#include "platform/client/core/bodies/TalkBodies.h"
#include "platform/client/core/ReplyRead.h"
#include "platform/client/core/VPSDKCmd.h"
#include "platform/dsl/DLog.h"
#include "platform/protocol/framework/Base64.h"
#include "platform/protocol/framework/CFL_Message.h"
#include "platform/protocol/framework/MessageHelper.h"
#include "platform/protocol/framework/PeerJson.h"

namespace VPSdk {

namespace {

constexpr size_t kAutoCheckTextMax = 7167;
constexpr size_t kCommandNameMax = 63;
constexpr size_t kAlarmDataMax = 8191;    // of the Base64 "DATA" parameter
constexpr size_t kDecimalPrefixMax = 31;  // digits read of a decimal parameter

// ---- JSON values ----

// A member of a JSON object as an integer (numbers or decimal texts), 0 when
// it is missing or of another kind.
int32_t JsonInt(const Json::Value& object, const char* key) {
  if (!object.isObject() || !object.isMember(key)) return 0;
  const Json::Value& v = object[key];
  if (v.isNumeric()) return cfl::peerInt(v);  // numbers out of range are cut, never thrown
  if (v.isString()) return static_cast<int32_t>(std::strtol(v.asCString(), nullptr, 10));
  return 0;
}

// A member as text: strings as they stand, other values in their compact
// JSON form, "" when missing.
std::string JsonText(const Json::Value& object, const char* key) {
  if (!object.isObject() || !object.isMember(key)) return std::string();
  const Json::Value& v = object[key];
  if (v.isString()) return v.asString();
  if (v.isNull()) return std::string();
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  return Json::writeString(writer, v);
}

// The issue record's fields, in the order of the body.
struct IssueField {
  const char* key;
  char (IssueRecord::*field)[sizeof IssueRecord::statName];
};
constexpr IssueField kIssueFields[] = {
    {"StatName", &IssueRecord::statName},       {"UseClass", &IssueRecord::useClass},
    {"Content", &IssueRecord::content},         {"IssueName", &IssueRecord::issueName},
    {"DeviceID", &IssueRecord::deviceId},       {"BeginTime", &IssueRecord::beginTime},
    {"EndTime", &IssueRecord::endTime},         {"WorkCompany", &IssueRecord::workCompany},
    {"LinkMan", &IssueRecord::linkMan},         {"LinkMethod", &IssueRecord::linkMethod},
    {"AllowJob", &IssueRecord::allowJob},
};

// ---- Option commands ----

// The decimal value of a parameter, read from its first characters.
int32_t DecimalParam(const cfl::OptionCommand& command, const char* name, size_t prefix = kDecimalPrefixMax) {
  const std::string text = std::string(command.getParam(name)).substr(0, prefix);
  return static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10));
}

// The single values of the alarm's "Detail" element, in the order of the
// body: each row fills a text, a decimal number or a flag (a number > 0).
struct DetailField {
  const char* element;
  std::string SocialAlarmMsg::*text;
  int32_t SocialAlarmMsg::*number;
  bool SocialAlarmMsg::*flag;
};
constexpr DetailField Text(const char* element, std::string SocialAlarmMsg::*field) {
  return {element, field, nullptr, nullptr};
}
constexpr DetailField Number(const char* element, int32_t SocialAlarmMsg::*field) {
  return {element, nullptr, field, nullptr};
}
constexpr DetailField Flag(const char* element, bool SocialAlarmMsg::*field) {
  return {element, nullptr, nullptr, field};
}
constexpr DetailField kDetailFields[] = {
    Text("Reporter", &SocialAlarmMsg::m_reporter),
    Text("ReporterSex", &SocialAlarmMsg::m_reporterSex),
    Text("OrganizationOfReprter", &SocialAlarmMsg::m_reporterOrganization),
    Text("ReportTel", &SocialAlarmMsg::m_reportTel),
    Text("AlarmPushTime", &SocialAlarmMsg::m_alarmPushTime),
    Text("CaseTime", &SocialAlarmMsg::m_caseTime),
    Text("Place", &SocialAlarmMsg::m_place),
    Text("PlatformID", &SocialAlarmMsg::m_platformId),
    Text("PlatformName", &SocialAlarmMsg::m_platformName),
    Text("PlatformPlaceAddress", &SocialAlarmMsg::m_platformPlaceAddress),
    Text("PlatformBelongOrganization", &SocialAlarmMsg::m_platformOrganization),
    Text("PlatformMaintainDepartment", &SocialAlarmMsg::m_platformMaintainDepartment),
    Text("Describe", &SocialAlarmMsg::m_describe),
    Number("CallPoliceType", &SocialAlarmMsg::m_callPoliceType),
    Number("CallPoliceSubType", &SocialAlarmMsg::m_callPoliceSubType),
    Number("CallPoliceClass", &SocialAlarmMsg::m_callPoliceClass),
    Flag("HasPicture", &SocialAlarmMsg::m_hasPicture),
    Flag("HasVideo", &SocialAlarmMsg::m_hasVideo),
    Flag("HasCamera", &SocialAlarmMsg::m_hasCamera),
};

int32_t DecimalText(const pugi::xml_node& node) {
  return static_cast<int32_t>(std::strtol(node.text().get(), nullptr, 10));
}

// The lists of the alarm's "Detail" element.
void ReadDetailList(const pugi::xml_node& child, SocialAlarmMsg* b) {
  const char* name = child.name();
  for (pugi::xml_node item = child.first_child(); item; item = item.next_sibling()) {
    if (std::strcmp(name, "PictureList") == 0) {
      b->m_pictures.push_back(
          {item.child("Type").text().get(), item.child("ByteStream").text().get(), item.child("URL").text().get()});
    } else if (std::strcmp(name, "VideoList") == 0) {
      b->m_videos.push_back({item.child("DeviceID").text().get(), item.child("BeginTime").text().get(),
                             item.child("EndTime").text().get()});
    } else if (std::strcmp(name, "VideoDeviceList") == 0) {
      b->m_videoDevices.emplace_back(item.child("DeviceID").text().get());
    }
  }
}

void ReadDetail(const pugi::xml_node& detail, SocialAlarmMsg* b) {
  for (pugi::xml_node child = detail.first_child(); child; child = child.next_sibling()) {
    bool matched = false;
    for (const DetailField& f : kDetailFields) {
      if (std::strcmp(child.name(), f.element) != 0) continue;
      matched = true;
      if (f.text) b->*f.text = child.text().get();
      if (f.number) b->*f.number = DecimalText(child);
      if (f.flag) b->*f.flag = DecimalText(child) > 0;
    }
    if (!matched) ReadDetailList(child, b);
  }
}

}  // namespace

// ---- JSON documents -------------------------------------------------------------

int32_t CMSDocumentTranslator::OnJsonTransportMessage(cfl::CFLMessage* message, const char* body) {
  static constexpr JsonMethodRow kMethods[] = {
      {"userCMS.notifyIssueInfo", VPSDK_CMD_ISSUE_INFO, &CMSDocumentTranslator::IssueInfo},
      {"matrix.NotifyLockTvwall", VPSDK_CMD_NOTIFY_LOCK_TVWALL, &CMSDocumentTranslator::LockTvwall},
      {"matrix.SearchAutoCheckResponse", VPSDK_CMD_DEV_AUTO_CHECK_INFO, &CMSDocumentTranslator::AutoCheck},
      {"cu.talk.broadcast.start", 0, &CMSDocumentTranslator::BroadcastStarted},
      {"cu.talk.broadcast.stop", 0, &CMSDocumentTranslator::BroadcastStopped},
      {CMSDataRequests::kFtpPictureReply, VPSDK_CMD_QUERY_RESP_FTP_PIC, &CMSDocumentTranslator::FtpPictures},
  };
  // A long document comes packed. One that does not read (or unpack within
  // the largest body), or is no object, goes the general way: an answer to a
  // query of ours still reaches the waiting caller at once, as a document it
  // can read, or as an unread reply (never a null document told as success).
  Json::Value doc;
  if (m_context.module.ReadGeneralJson(message, body, &doc) != 0 || !doc.isObject()) {
    return m_context.module.OnGeneralJsonPdu(message, body);
  }
  const Json::Value& named = doc["method"];
  const std::string method = named.isString() ? named.asString() : std::string();
  for (const JsonMethodRow& row : kMethods) {
    if (method == row.method) return (this->*row.fill)(doc, message, row);
  }
  if (message->getMessageType() == cfl::CFL_MESSAGE_RESPONSE) return AnswerJsonQuery(doc, message);
  return m_context.module.OnGeneralJsonPdu(message, body);
}

int32_t CMSDocumentTranslator::AnswerJsonQuery(const Json::Value& doc, cfl::CFLMessage* message) {
  VPSDKMessagePtr waiting;
  if (m_context.module.TakeWaitingMsg(static_cast<int32_t>(message->sequence), &waiting) != 0 || !waiting) return -1;
  if (auto* mobile = waiting->Body<GetDriverMobileNumberMsg>()) {
    mobile->m_reply = doc;
  } else if (auto* json = waiting->Body<GeneralJsonTransportMsg>()) {
    json->m_jsonResp = doc;
  } else if (auto* pictures = waiting->Body<QueryRequFtpPicMsg>(); pictures && pictures->m_delete == 0) {
    // A picture query is answered by the picture document alone: another
    // document lists nothing, and an answer 0 would tell "no pictures".
    AnswerUnreadReply(waiting.get());
    return 0;
  }
  waiting->Reply(0);
  return 0;
}

int32_t CMSDocumentTranslator::FtpPictures(const Json::Value& doc, cfl::CFLMessage* message, const JsonMethodRow&) {
  // Only the answer to a query of ours: a pushed document of that method has
  // no query waiting.
  if (message->getMessageType() != cfl::CFL_MESSAGE_RESPONSE) return -1;
  return m_context.module.OnFtpPictureReply(doc, message);
}

int32_t CMSDocumentTranslator::IssueInfo(const Json::Value& doc, cfl::CFLMessage*, const JsonMethodRow& row) {
  VPSDKMessagePtr notice = NewMessage(row.notice);
  auto* b = notice->Body<IssueInfoMsg>();
  if (b == nullptr || !b->m_issues) return -1;
  const Json::Value& params = doc["params"];
  const int32_t n = params.isArray() ? static_cast<int32_t>(params.size()) : 0;
  int32_t filled = 0;
  for (int32_t i = 0; i < n && i < IssueInfoMsg::kMaxIssues; ++i, ++filled) {
    const Json::Value& item = params[i];
    IssueRecord& record = b->m_issues[i];
    for (const IssueField& f : kIssueFields) {
      const Json::Value& v = item.isObject() ? item[f.key] : Json::Value();
      BoundedCopy(record.*f.field, v.isString() ? v.asCString() : "");
    }
  }
  b->m_count = filled;
  if (n >= IssueInfoMsg::kMaxIssues) DSL_LOG_ERR("userCMS.notifyIssueInfo's data size = %d", n);
  return m_context.PostNotice(notice.get(), true);
}

int32_t CMSDocumentTranslator::LockTvwall(const Json::Value& doc, cfl::CFLMessage*, const JsonMethodRow& row) {
  return m_context.PostNoticeOf<NotifyLockTvwallMsg>(row.notice, true, [&](NotifyLockTvwallMsg& b) {
    const Json::Value& params = doc["params"];
    b.m_tvWallId = JsonInt(params, "tvwallid");
    b.m_lockStatus = JsonInt(params, "lockstatus");
    b.m_clientId = JsonInt(params, "clientid");
    BoundedCopy(b.m_clientName, JsonText(params, "clientname").c_str());
  });
}

int32_t CMSDocumentTranslator::AutoCheck(const Json::Value& doc, cfl::CFLMessage*, const JsonMethodRow& row) {
  return m_context.PostNoticeOf<DevAutoCheckInfoMsg>(row.notice, false, [&](DevAutoCheckInfoMsg& b) {
    BoundedCopy(b.m_deviceId, JsonText(doc, "DevId").c_str());
    b.m_checkInfo = JsonText(doc, "params").substr(0, kAutoCheckTextMax);
  });
}

// The broadcast's stop was confirmed: its request is answered.
// The platform's answer to a broadcast start: one target per device of
// "TalkDevList" (none: answered 1), and one stream per distinct address, with
// the first target's session, token and audio format.
int32_t CMSDocumentTranslator::BroadcastStarted(const Json::Value& doc, cfl::CFLMessage* message,
                                                const JsonMethodRow&) {
  static constexpr int32_t kNoTargets = 1;
  VPSDKMessagePtr waiting;
  if (m_context.module.TakeWaitingMsg(static_cast<int32_t>(message->sequence), &waiting) != 0 || !waiting) return -1;
  auto* b = waiting->Body<StartBroadcastMsg>();
  const Json::Value& list = cfl::peerMember(cfl::peerMember(doc, "params"), "TalkDevList");
  if (b == nullptr || !list.isArray() || list.empty()) {
    waiting->Reply(kNoTargets);
    return 0;
  }
  // Each target's stream session and token are what the caller opens it
  // with: needed; its other numbers must read when they are there. A
  // target that breaks either makes the answer unreadable (never a stream
  // of session 0).
  auto text = [](const Json::Value& v) { return v.isString() ? v.asString() : std::string(); };
  ReplyRead read;
  std::vector<BroadcastTarget> targets;
  for (const Json::Value& item : list) {
    BroadcastTarget t;
    read.Require(item.isObject());
    t.devId = text(cfl::peerMember(item, "DevId"));
    t.rtspUrl = text(cfl::peerMember(item, "RtspUrl"));
    t.desc = text(cfl::peerMember(item, "desc"));
    // The stream's session and token go back as they came: their bits kept.
    read.NeededBits(item, "SessionId", &t.sessionId).NeededBits(item, "Token", &t.token);
    read.Optional(item, "ChannelId", &t.channelId).Optional(item, "AudioType", &t.audioType);
    read.Optional(item, "AudioBit", &t.audioBit).Optional(item, "SampleRate", &t.sampleRate);
    read.Optional(item, "result", &t.result);
    targets.push_back(std::move(t));
  }
  if (!read.ok()) {
    AnswerUnreadReply(waiting.get());
    return 0;
  }
  for (BroadcastTarget& t : targets) {
    if (!t.rtspUrl.empty() && b->m_streams.count(t.rtspUrl) == 0) {
      b->m_streams[t.rtspUrl] = {t.rtspUrl, t.sessionId, t.token, t.audioType, t.audioBit, t.sampleRate, false};
    }
    b->m_targets.push_back(std::move(t));
  }
  waiting->Reply(0);
  return 0;
}

int32_t CMSDocumentTranslator::BroadcastStopped(const Json::Value&, cfl::CFLMessage* message, const JsonMethodRow&) {
  VPSDKMessagePtr waiting;
  if (m_context.module.TakeWaitingMsg(static_cast<int32_t>(message->sequence), &waiting) != 0 || !waiting) return -1;
  waiting->Reply(0);
  return 0;
}

// ---- Option commands -------------------------------------------------------------

int32_t CMSDocumentTranslator::OnOptionRequest(cfl::CFLMessage* request, const char* body) {
  static constexpr OptionRow kCommands[] = {
      {"SocietyAlarmNotify", VPSDK_CMD_SOCIAL_ALARM, &CMSDocumentTranslator::SocietyAlarm, nullptr},
      {"TVWallRunInfoNotify", VPSDK_CMD_TV_WALL_PROJ_RUN_INFO, &CMSDocumentTranslator::TvWallRunInfo, nullptr},
      {"ManageBroadcast", VPSDK_CMD_MANAGE_BROADCAST_NOTIFY, &CMSDocumentTranslator::ManageBroadcast, nullptr},
      {"ShowLevelAlarmType", VPSDK_CMD_SHOW_LEVEL_ALARM_TYPE, &CMSDocumentTranslator::AlarmTypeList, "AlarmTypeId"},
      {"CustomAlarmType", VPSDK_CMD_CUSTOM_ALARM_TYPE, &CMSDocumentTranslator::AlarmTypeList, "AlarmTypeInfo"},
      {"SystemAlarmType", VPSDK_CMD_SYSTEM_ALARM_TYPE, &CMSDocumentTranslator::AlarmTypeList, "AlarmTypeInfo"},
  };
  if (request == nullptr) return -1;
  const std::string text = BodyText(request, body);
  cfl::OptionCommand command;
  command.fromXml(text.c_str());
  if (command.command.empty()) return -1;  // not an option command
  const std::string name = command.command.substr(0, kCommandNameMax);
  for (const OptionRow& row : kCommands) {
    if (name == row.command) return (this->*row.fill)(command, row);
  }
  return 0;  // a command this client does not serve
}

int32_t CMSDocumentTranslator::SocietyAlarm(const cfl::OptionCommand& command, const OptionRow& row) {
  VPSDKMessagePtr notice = NewMessage(row.notice);
  auto* b = notice->Body<SocialAlarmMsg>();
  if (b == nullptr) return -1;
  b->m_receiptAlarmId = command.getParam("ReceiptAlarmID");
  b->m_alarmStatus = DecimalParam(command, "AlarmStatus", std::string::npos);
  b->m_domainId = command.getParam("DomainId");

  // Data that is not Base64 or not XML leaves the alarm details empty.
  const std::string data = std::string(command.getParam("DATA")).substr(0, kAlarmDataMax);
  const std::string xml = cfl::base64DecodeToString(data.c_str());
  pugi::xml_document doc;
  if (!xml.empty() && doc.load_buffer(xml.data(), xml.size())) {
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
  m_context.PostNotice(notice.get(), false);
  return 0;
}

int32_t CMSDocumentTranslator::TvWallRunInfo(const cfl::OptionCommand& command, const OptionRow& row) {
  return m_context.PostNoticeOf<TvWallProjRunInfoMsg>(row.notice, false, [&](TvWallProjRunInfoMsg& b) {
    TvWallProjRunRecord record;
    record.tvWallId = DecimalParam(command, "nTVWallID");
    BoundedCopy(record.projName, command.getParam("strProjName"));
    BoundedCopy(record.taskId, command.getParam("strTaskID"));
    b.m_records.assign(1, record);
    b.m_count = 1;
  });
}

int32_t CMSDocumentTranslator::ManageBroadcast(const cfl::OptionCommand& command, const OptionRow& row) {
  return m_context.PostNoticeOf<ManageBroadcastNotifyMsg>(row.notice, false, [&](ManageBroadcastNotifyMsg& b) {
    BoundedCopy(b.m_caseCode, command.getParam("caseCode"));
    b.m_caseNum = DecimalParam(command, "caseNum");
    BoundedCopy(b.m_judge, command.getParam("judge"));
    b.m_status = DecimalParam(command, "status");
  });
}

// The list is the command's parameter, as in the reply to a query: an empty
// one lists no types, an absent one is no list (nothing is posted, never an
// empty list in its place).
int32_t CMSDocumentTranslator::AlarmTypeList(const cfl::OptionCommand& command, const OptionRow& row) {
  if (!command.has(row.param)) return -1;
  return m_context.PostNoticeOf<AlarmTypeTextMsg>(
      row.notice, false, [&](AlarmTypeTextMsg& b) { b.SetText(command.getParam(row.param)); });
}

}  // namespace VPSdk
