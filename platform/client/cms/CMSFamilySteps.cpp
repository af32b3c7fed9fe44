// The request and reply steps of the table's rows for the general JSON
// methods, areas, stored files, recording control, the database type and
// server information (the rows themselves are in CMSFamilyRequests.cpp; the
// extra families' steps are in CMSExtraSteps.cpp).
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
#include "platform/client/cms/CMSFileReplies.h"
#include "platform/client/cms/CMSOutgoing.h"
#include "platform/client/cms/CMSSession.h"
#include "platform/client/cms/CMSText.h"
#include "platform/client/core/FieldFit.h"
#include "platform/client/core/ReplyRead.h"
#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/VPSDKEntity.h"
#include "platform/client/core/bodies/ExtraBodies.h"
#include "platform/client/core/bodies/InterrogationBodies.h"
#include "platform/client/core/bodies/ServerInfoBodies.h"
#include "platform/dsl/DLog.h"
#include "platform/protocol/devices/AreaMessages.h"
#include "platform/protocol/framework/CFL_Registry.h"
#include "platform/protocol/live/ServerListMessages.h"
#include "platform/protocol/recording/RecordControlMessages.h"
#include "platform/protocol/sessions/NotificationMessages.h"
#include "platform/protocol/sessions/ServerInfoMessages.h"
#include "platform/protocol/sessions/ServerManagementMessages.h"
#include "platform/protocol/sessions/UserMessages.h"

namespace VPSdk {

namespace {

constexpr int32_t kDataBaseType = 3;       // GetUserAuthority: the platform's database type
constexpr const char* kDataBaseCommand = "CU_GET_DB_TYPE";
// A status reply without a body: the platform sent no document at all,
// which its callers hear apart from one that does not read (51).
constexpr int32_t kNoBody = VPSDK_RET_NO_REQUEST;
constexpr size_t kAreaIdMax = 63;          // characters of an area id a save or a points query sends
constexpr size_t kDeletedIdMax = 1023;     // characters of a delete's id (the area id and "$")
constexpr size_t kAreaAttributeMax = 31;
constexpr const char* kDriverMobileMethod = "user.QueryMobileNumber";

// The stored file each waiting type asks for (cuGetFile "type").
int32_t StoredFileType(int32_t type) {
  // The numbers go out as the request's type in FillStoredFile. A waiting type without a case here
  // gets -1, which FillStoredFile turns into VPSDK_RET_UNKNOWN_TYPE before a request is made, so a
  // new stored file needs its case here.
  switch (type) {
    case VPSDK_CMD_ASK_FOR_LAST_GPS_STATUS: return 21;
    case VPSDK_CMD_ASK_FOR_LAST_DEV_STATUS: return 20;
    case VPSDK_CMD_ASK_FOR_LAST_GAS_STATUS: return 24;
    case VPSDK_CMD_GET_ALL_DEV_THIRD_STREAM: return 22;
    case VPSDK_CMD_GET_DEV_INFO_BY_REG_DEV_ID: return 201;
    case VPSDK_CMD_GET_USER_INFO_LIST: return 304;
    case VPSDK_CMD_GET_CLASS_CHANGE_INFO: return 305;
    case VPSDK_CMD_GET_OSD_TEMPLAT: return 23;
    case VPSDK_CMD_AREA_TIME_RANGE: return 307;
    default: return -1;
  }
}

// A figure of a status document: 0 when its element is absent; one that is
// there and does not read makes `read` fail (never a 0 handed on).
int32_t Number(const pugi::xml_node& node, const char* name, ReplyRead& read) {
  // The failure is kept in `read`, not in the return value: an unreadable figure also comes back
  // as a number. Callers therefore collect their figures first and ask read.ok() before they rely
  // on them.
  int32_t v = 0;
  read.Optional(node, name, &v);
  return v;
}
int64_t Number64(const pugi::xml_node& node, const char* name, ReplyRead& read) {
  int64_t v = 0;
  read.Optional(node, name, &v);
  return v;
}

// A "Server" element as a status record: its type and code name it, so
// both are needed.
ServerStatusRecord StatusRecord(const pugi::xml_node& server, ReplyRead& read) {
  // The record comes back even when type or code did not read, so the caller has to check `read`
  // before using it. Absent name, org and ip elements are no failure: pugixml's child_value gives
  // an empty text for them.
  ServerStatusRecord r;
  int64_t code = 0;
  read.Needed(server, "type", &r.serverType).Needed(server, "code", &code);
  // The code passes through a 64-bit integer and back to text, so the record holds its plain
  // decimal form and an element whose code is not a number fails the read.
  BoundedCopy(r.serverCode, std::to_string(code).c_str());
  r.status = Number(server, "status", read);
  BoundedCopy(r.name, server.child_value("name"));
  BoundedCopy(r.org, server.child_value("org"));
  BoundedCopy(r.ip, server.child_value("ip"));
  r.port = Number(server, "port", read);
  return r;
}

// The platform element of a "ServersStatus" document (empty when the
// document is not one).
pugi::xml_node PlatformOf(const pugi::xml_document& doc) {
  // Takes the first Platform directly below the root. Platform elements nested inside that one are
  // the sub-platforms, which ReadServersStatus walks separately.
  const pugi::xml_node root = doc.child("ServersStatus");
  return root ? root.child("Platform") : pugi::xml_node();
}

// The one "Server" element a single server's query reads: the first only
// (CMS, DMS, SS, VMS), the last match (ADS) or the first match (MTS).
pugi::xml_node MatchingServer(const pugi::xml_node& platform, int32_t type, int32_t serverType, const char* code,
                              ReplyRead& read) {
  // Shared by both search styles below. A server without a readable type or code fails `read`, and
  // the ok() test keeps the zeros left by such a failure from passing as a match. The code is
  // compared as text with the number's decimal form: 12 in the document matches "12" but not
  // "012".
  const auto matches = [&](const pugi::xml_node& s) {
    int32_t sType = 0;
    int64_t sCode = 0;
    read.Needed(s, "type", &sType).Needed(s, "code", &sCode);
    return read.ok() && sType == serverType && std::to_string(sCode) == code;
  };
  // The ADS search goes through every Server element, so a later match replaces an earlier one and
  // one unreadable element spoils the whole reply. The MTS search stops at its first match and
  // does not look at the elements after it.
  if (type == VPSDK_CMD_QUERY_ADS_INFO || type == VPSDK_CMD_QUERY_MTS_INFO) {
    pugi::xml_node found;
    for (pugi::xml_node s : platform.children("Server")) {
      if (!matches(s)) continue;
      found = s;
      if (type == VPSDK_CMD_QUERY_MTS_INFO) break;
    }
    return found;
  }
  // For the remaining types the later Server elements are not looked at. If the first one is of
  // another type or code, the result is empty, which ReadServerDesc answers with 0 and unchanged
  // figures.
  const pugi::xml_node first = platform.child("Server");
  return first && matches(first) ? first : pugi::xml_node();
}

// Writes straight into the waiting body while it reads, so a figure that fails late leaves earlier
// ones already stored; ReadServerDesc then answers 51 for the whole reply. The type must belong to
// the body's real class, because the switch picks unchecked downcasts by it.
void FillServerFigures(int32_t type, const pugi::xml_node& s, QueryServerInfoBaseMsg& body, ReplyRead& read) {
  body.m_status = Number(s, "status", read);
  BoundedCopy(body.m_version, s.child_value("version"));
  body.m_cpu = Number(s, "cpu", read);
  body.m_memUsed = Number(s, "memUsed", read);
  body.m_diskUsed = Number64(s, "diskUsed", read);
  body.m_diskTotal = Number64(s, "diskTotal", read);
  // Fetched once for the two cases that use it, MTS and SS. In pugixml a missing child is an empty
  // node, not an error, so a server without a Net element simply has no traffic elements to find
  // and its figures stay 0.
  const pugi::xml_node net = s.child("Net");
  switch (type) {
    case VPSDK_CMD_QUERY_CMS_INFO:
      static_cast<QueryCMSInfoMsg&>(body).m_onlineUsers = Number(s.child("User"), "activeNum", read);
      break;
    case VPSDK_CMD_QUERY_DMS_INFO: {
      auto& dms = static_cast<QueryDMSInfoMsg&>(body);
      dms.m_onlineDevices = Number(s.child("Device"), "activeNum", read);
      dms.m_totalDevices = Number(s.child("Device"), "totalNum", read);
      dms.m_onlineChannels = Number(s.child("Channel"), "activeNum", read);
      dms.m_alarmTotal = Number64(s.child("Alarm"), "totalNum", read);
      break;
    }
    case VPSDK_CMD_QUERY_ADS_INFO:
      static_cast<QueryADSInfoMsg&>(body).m_alarmTotal = Number64(s.child("Alarm"), "totalNum", read);
      break;
    case VPSDK_CMD_QUERY_MTS_INFO: {
      auto& mts = static_cast<QueryMTSInfoMsg&>(body);
      mts.m_streamInputs = Number(s.child("Stream"), "inputNum", read);
      mts.m_streamOutputs = Number(s.child("Stream"), "outputNum", read);
      mts.m_netIn = Number64(net, "netIn", read);
      mts.m_netOut = Number64(net, "netOut", read);
      break;
    }
    // Disk figures come from two places: diskUsed and diskTotal directly below Server went into
    // the base fields above, while those below the Disk element go into m_diskUsedTotal and
    // m_diskTotalAll. Keep the two pairs apart when changing either.
    case VPSDK_CMD_QUERY_SS_INFO: {
      auto& ss = static_cast<QuerySSInfoMsg&>(body);
      const pugi::xml_node record = s.child("Record");
      const pugi::xml_node disk = s.child("Disk");
      ss.m_recordInputs = Number(record, "inputNum", read);
      ss.m_recordStorage = Number(record, "storageNum", read);
      ss.m_recordOutputs = Number(record, "outputNum", read);
      ss.m_netIn = Number64(net, "netIn", read);
      ss.m_netOut = Number64(net, "netOut", read);
      ss.m_diskIn = Number64(disk, "diskIn", read);
      ss.m_diskOut = Number64(disk, "diskOut", read);
      ss.m_diskUsedTotal = Number64(disk, "diskUsed", read);
      ss.m_diskTotalAll = Number64(disk, "diskTotal", read);
      // Stays after the disk assignments, so that whatever it derives from the body sees this
      // reply's figures and not earlier ones.
      ss.UpdateDiskRatio();
      break;
    }
    case VPSDK_CMD_QUERY_VMS_INFO: {
      auto& vms = static_cast<QueryVMSInfoMsg&>(body);
      vms.m_onlineDevices = Number(s.child("Device"), "activeNum", read);
      vms.m_totalDevices = Number(s.child("Device"), "totalNum", read);
      break;
    }
    // Other types keep just the common figures read before the switch.
    default:
      break;
  }
}

// The general JSON methods: each type's method and its parameters from the
// body (the logged-in user's id where the method names the user).
struct JsonMethod {
  int32_t type;
  const char* method;
  // Builds the params object. FillJsonMethod passes the session's user id to each builder, though
  // only UserParam uses it. The builders that read the body downcast it without a check, so a row
  // must pair its type with a builder written for that type's body class. A result that is not a
  // JSON object makes FillJsonMethod refuse the message.
  Json::Value (*params)(VPSDKCBMessage& body, int32_t user);
};

// An explicit empty object, since a default Json::Value is null and would fail the isObject test
// in FillJsonMethod, refusing a method that merely has no parameters.
Json::Value NoParams(VPSDKCBMessage&, int32_t) { return Json::Value(Json::objectValue); }
Json::Value UserParam(VPSDKCBMessage&, int32_t user) {
  Json::Value p(Json::objectValue);
  // The id is sent as text: user 7 becomes the string "7", not the number 7.
  p["UserID"] = std::to_string(user);
  return p;
}
Json::Value CallerUserParam(VPSDKCBMessage& b, int32_t) {
  Json::Value p(Json::objectValue);
  // Takes the user named in the body, who may differ from the logged-in one. Two rows of
  // kJsonMethods share this builder, the duty log query and the sensitive record query, so both
  // types must arrive in a QuerryLogInofOndutyMsg.
  p["UserID"] = static_cast<QuerryLogInofOndutyMsg&>(b).m_userId;
  return p;
}
Json::Value LinePlanParams(VPSDKCBMessage& raw, int32_t) {
  auto& b = static_cast<GetBusScheduleMsg&>(raw);
  Json::Value p(Json::objectValue);
  Json::Value lines(Json::arrayValue);
  for (int32_t id : b.m_lineIds) lines.append(id);
  p["LineID"] = b.m_lineIds.empty() ? -1 : b.m_lineIds.front();
  p["beginTime"] = b.m_beginTime.c_str();
  p["EndTime"] = b.m_endTime.c_str();
  p["LineIDList"] = lines;
  return p;
}
Json::Value StationParams(VPSDKCBMessage& b, int32_t) {
  Json::Value p(Json::objectValue);
  p["LineID"] = static_cast<GetLastStationsMsg&>(b).m_lineId;
  return p;
}
Json::Value CaseParams(VPSDKCBMessage& raw, int32_t) {
  auto& b = static_cast<WriteCaseInfoMsg&>(raw);
  Json::Value p(Json::objectValue);
  p["CaseObject"] = b.m_caseObject;
  p["CaseName"] = b.m_caseName;
  p["CaseDesc"] = b.m_caseDesc;
  p["CaseTime"] = b.m_caseTime;
  p["CaseLevel"] = b.m_caseLevel;
  p["CaseType"] = b.m_caseType;
  // The cast makes this a JSON number instead of true or false.
  p["IsClosed"] = static_cast<int32_t>(b.m_closed);
  return p;
}
Json::Value DutyLogParams(VPSDKCBMessage& raw, int32_t) {
  auto& b = static_cast<UploadLogofOndutyMsg&>(raw);
  Json::Value p(Json::objectValue);
  p["DBID"] = b.m_dbId;
  p["Name"] = b.m_name;
  p["Log"] = b.m_log;
  // The cast names Json::Value's 64-bit integer type, so the time keeps its full width and the
  // choice of constructor does not depend on how the platform defines the field's integer type.
  p["Time"] = static_cast<Json::Int64>(b.m_time);
  p["OperateType"] = b.m_operateType;
  p["UserID"] = b.m_userId;
  p["DealTime"] = static_cast<Json::Int64>(b.m_dealTime);
  p["DealState"] = b.m_dealState;
  return p;
}
Json::Value SensitiveParams(VPSDKCBMessage& raw, int32_t) {
  auto& b = static_cast<UploadSensitiveRecMsg&>(raw);
  Json::Value p(Json::objectValue);
  p["DBID"] = b.m_dbId;
  p["RecDate"] = static_cast<Json::Int64>(b.m_recDate);
  p["RecPeople"] = b.m_recPeople;
  p["RegionName"] = b.m_regionName;
  p["OrgCode"] = b.m_orgCode;
  p["InvadeDate"] = static_cast<Json::Int64>(b.m_invadeDate);
  p["CompanyName"] = b.m_companyName;
  p["Excuse"] = b.m_excuse;
  p["LeaveDate"] = static_cast<Json::Int64>(b.m_leaveDate);
  p["OperateType"] = b.m_optType;
  return p;
}

// The court snapshot's parameters are the caller's own JSON object.
Json::Value CourtSnapParams(VPSDKCBMessage& raw, int32_t) {
  Json::Value p;
  // Text that does not parse as an object becomes a null value here. The builder has no error code
  // of its own, so null is its signal: FillJsonMethod sees that it is no object and answers
  // VPSDK_RET_NO_REQUEST.
  if (!ParseJsonObject(static_cast<CourtSnapMsg&>(raw).m_request, &p)) return Json::Value();
  return p;
}

// FillJsonMethod takes the first row whose type matches, so a type belongs here once. The method
// texts go on the wire exactly as spelled, odd spellings included; tidying one would ask the
// platform for a different method.
constexpr JsonMethod kJsonMethods[] = {
    {VPSDK_CMD_GET_OWN_LINE_INFO, "user.QueryLineInfo", &UserParam},
    {VPSDK_CMD_GET_BUS_SCHEDULE, "user.QueryLinePlan", &LinePlanParams},
    {VPSDK_CMD_GET_LAST_STATIONS, "user.QueryImportSiteInfo", &StationParams},
    {VPSDK_CMD_ONLINE_USERS_BY_ROLE, "user.getOnlineRoleUsers", &NoParams},
    {VPSDK_CMD_WRITE_CASE_INFO, "client.addCaseInfo", &CaseParams},
    {VPSDK_CMD_GET110_ONLINE_USER_ROLE, "user.get110OnlineRoleUsers", &NoParams},
    {VPSDK_CMD_GET_ALL_USERS, "user.getAllUsers", &NoParams},
    {VPSDK_CMD_UPLOAD_LOGOF_ONDUTY, "user.uploadLogofOnduty", &DutyLogParams},
    {VPSDK_CMD_QUERY_USER_DUTY_LOGIN_INFO, "user.queryLogOfUserOnDuty", &NoParams},
    {VPSDK_CMD_QUERRY_LOG_INOF_ONDUTY, "user.querryLogofOnduty", &CallerUserParam},
    {VPSDK_CMD_UPLOAD_SENSITIVE_REC, "user.uploadSensitiveRec", &SensitiveParams},
    {VPSDK_CMD_QUERRY_SENSITIVE_REC, "user.querrySensitiveRec", &CallerUserParam},
    {VPSDK_CMD_COURT_SNAP, "clientSnap.courtSnapPicture", &CourtSnapParams},
};

}  // namespace

// ---- General JSON methods ---------------------------------------------------------------------

// The answer is the general JSON reply's: the module keeps its document in
// the body's reply value.
int32_t CMSFamilyRequests::FillJsonMethod(VPSDKMessage* msg, CMSOutgoing& out) {
  VPSDKCBMessage* body = msg->GetInnerMsg();
  // Looks the type up and builds the document in one pass. For the own-line query of user 7 the
  // text sent is {"method":"user.QueryLineInfo","params":{"UserID":"7"}}.
  for (const JsonMethod& m : kJsonMethods) {
    if (m.type != body->m_cmd) continue;
    // Checked before the params builder runs, because the builder casts the body without looking
    // at its class.
    if (msg->Body<GeneralJsonTransportMsg>() == nullptr) return VPSDK_RET_NULL_MESSAGE;
    Json::Value doc(Json::objectValue);
    doc["method"] = m.method;
    doc["params"] = m.params(*body, m_context.session.m_userId);
    // A caller's text that is no JSON object is refused here, not sent.
    if (!doc["params"].isObject()) return VPSDK_RET_NO_REQUEST;
    // These requests consist of text alone: the json flag and the body are set and out.request
    // stays untouched, unlike the steps below that hand over a message object.
    out.json = true;
    out.body = CompactJson(doc);
    return 0;
  }
  // Reached when a type is routed to this step but has no row in kJsonMethods. Serving a further
  // method therefore takes an entry there too.
  return VPSDK_RET_UNKNOWN_TYPE;
}

// A driver's phone number by the device: the answer's document is kept in
// the body's own reply value (the module's JSON answer step).
int32_t CMSFamilyRequests::FillDriverMobile(VPSDKMessage* msg, CMSOutgoing& out) {
  // Kept apart from kJsonMethods because this body has its own class, while FillJsonMethod insists
  // on a GeneralJsonTransportMsg.
  auto* body = msg->Body<GetDriverMobileNumberMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  Json::Value doc(Json::objectValue);
  doc["method"] = kDriverMobileMethod;
  // Indexing the absent params member creates it as an object, so no separate empty object is
  // needed first.
  doc["params"]["devId"] = body->m_deviceId.c_str();
  out.json = true;
  out.body = CompactJson(doc);
  return 0;
}

// ---- Areas ------------------------------------------------------------------------------------

int32_t CMSFamilyRequests::FillAreaList(VPSDKMessage* msg, CMSOutgoing& out) {
  // The body supplies no value to the request; the check makes sure that the answer will have a
  // body of the right class to be stored in.
  if (msg->Body<AskForAreaInfoMsg>() == nullptr) return VPSDK_RET_NULL_MESSAGE;
  out.request = dsl::MakeRef<cfl::CFLCUGetAreaInfoRequest>();  // type 0: every area
  return 0;
}

int32_t CMSFamilyRequests::FillDeviceAreas(VPSDKMessage* msg, CMSOutgoing& out) {
  // Takes the same body class as FillAreaList, so only the request class tells the two queries
  // apart.
  if (msg->Body<AskForAreaInfoMsg>() == nullptr) return VPSDK_RET_NULL_MESSAGE;
  out.request = dsl::MakeRef<cfl::CFLCUGetDeviceAreaRequest>();
  return 0;
}

int32_t CMSFamilyRequests::FillAreaPoints(VPSDKMessage* msg, CMSOutgoing& out) {
  auto* body = msg->Body<AskForAreaPointsMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  auto request = dsl::MakeRef<cfl::CFLCUGetAreaPointsRequest>();
  // The cut is made on the caller's own id, before FormValue changes the text, so the limit counts
  // the characters the caller wrote.
  BoundedCopy(request->id, FormValue(Cut(body->m_areaId.c_str(), kAreaIdMax).c_str()).c_str());
  out.request = std::move(request);
  return 0;
}

// An add leaves the id empty (the platform names the new area); a change
// names the area. The points travel as the attached payload.
int32_t CMSFamilyRequests::FillSaveArea(VPSDKMessage* msg, CMSOutgoing& out) {
  auto* body = msg->Body<AddAreaMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  auto request = dsl::MakeRef<cfl::CFLCUSaveAreaInfoRequest>();
  FieldFit fit;
  // The first of the two area values is the speed and the second the car limit. If any of the
  // three numbers does not fit its request field, the save is refused with kValueDoesNotFit
  // instead of being sent with a shortened number.
  fit(request->type, body->m_areaType)(request->speed, body->m_areaValues[0])(request->carLimit, body->m_areaValues[1]);
  if (!fit) return kValueDoesNotFit;
  if (msg->GetInnerMsg()->m_cmd == VPSDK_CMD_MOD_AREA) {
    BoundedCopy(request->id, Cut(body->m_areaId.c_str(), kAreaIdMax).c_str());
  }
  BoundedCopy(request->attribute, Cut(body->m_areaAttribute, kAreaAttributeMax).c_str());
  BoundedCopy(request->name, body->m_areaName);
  // Without a buffer the length is forced to 0, so a stale length in the body cannot be paired
  // with a null pointer.
  request->setData(body->m_points.data.get(), body->m_points.data ? body->m_points.length : 0);
  // A text that would start a new pair is refused, not sent as another area.
  if (request->buildBody() != 0) return VPSDK_RET_ENCODE_FAILED;
  // The built text belongs to the request object, so it is copied out before the request is moved
  // away. The copy goes by length and not up to a NUL, which keeps a binary payload whole.
  out.body.assign(request->getBody(), static_cast<size_t>(request->getBodyLength()));
  out.request = std::move(request);
  return 0;
}

// The platform takes the ids to delete as "$"-ended entries.
int32_t CMSFamilyRequests::FillDeleteArea(VPSDKMessage* msg, CMSOutgoing& out) {
  auto* body = msg->Body<DelAreaMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  auto request = dsl::MakeRef<cfl::CFLCUDeleteAreaInfoRequest>();
  // FormValue works on the id alone and the "$" is added afterwards, so the end mark is sent as it
  // is: area 12 goes out as "12$". The limit is applied last and counts the finished entry, mark
  // included.
  BoundedCopy(request->id, Cut((FormValue(body->m_areaId.c_str()) + "$").c_str(), kDeletedIdMax).c_str());
  out.request = std::move(request);
  return 0;
}

// The relations the caller wrote are the payload, as they are.
int32_t CMSFamilyRequests::FillUploadRelation(VPSDKMessage* msg, CMSOutgoing& out) {
  auto* body = msg->Body<UploadRelationMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  // In this message the reply block carries input: the caller puts the relations there, and they
  // are read from it before anything is sent.
  const OwnedBuffer& data = body->m_reply.block;
  auto request = dsl::MakeRef<cfl::CFLCUModifyDevAreaRelationRequest>();
  request->setData(data.data.get(), data.data ? data.length : 0);
  // buildBody has to come after setData, since the body it builds includes the payload. As in
  // FillSaveArea, the result is copied by length before the request is moved.
  if (request->buildBody() != 0) return VPSDK_RET_ENCODE_FAILED;
  out.body.assign(request->getBody(), static_cast<size_t>(request->getBodyLength()));
  out.request = std::move(request);
  return 0;
}

int32_t CMSFamilyRequests::FillAreaRights(VPSDKMessage* msg, CMSOutgoing& out) {
  if (msg->Body<AskForAreaRightsMsg>() == nullptr) return VPSDK_RET_NULL_MESSAGE;
  auto request = dsl::MakeRef<cfl::CFLCULoadDataRequest>();
  // The rights are asked for the user of the current session; the caller's body does not name one.
  request->clientid = static_cast<uint32_t>(m_context.session.m_userId);
  out.request = std::move(request);
  return 0;
}

// The size-and-XML document of an area query, stored with its NUL; one
// without its size or document, or cut short of its size, is no answer.
int32_t CMSFamilyRequests::ReadAreaDocument(CMSFamilyRequests*, cfl::CFLMessage* reply, VPSDKMessage* waiting,
                                            const char* text) {
  const BodyView view = BodyOf(reply, text);
  cfl::CFLCUGetAreaInfoResponse document;  // every area reply has the same form
  // A missing body is parsed as empty text instead of passing a null pointer on. Both tests are
  // needed: parseBody judges the form, and whole() catches a document shorter than the size it
  // announced.
  if (document.parseBody(view.data ? view.data : "", static_cast<int32_t>(view.length)) != 0 || !document.whole()) {
    return VPSDK_RET_BAD_REPLY;
  }
  // Measured on the text itself, not taken from the announced size, so what is stored ends at the
  // first NUL.
  const auto length = static_cast<int32_t>(std::strlen(document.getData()));
  // The waiting body's class decides where the document goes, as the point query and the area
  // lists share this step. A waiting message of neither class answers 51.
  if (auto* points = waiting->Body<AskForAreaPointsMsg>()) {
    points->m_reply.Assign(document.getData(), length);
  } else if (auto* areas = waiting->Body<AskForAreaInfoMsg>()) {
    areas->m_reply.Assign(document.getData(), length);
  } else {
    return VPSDK_RET_BAD_REPLY;
  }
  return 0;
}

// The new area's id, as the platform named it.
int32_t CMSFamilyRequests::ReadSavedArea(CMSFamilyRequests*, cfl::CFLMessage* reply, VPSDKMessage* waiting,
                                         const char* text) {
  auto* body = waiting->Body<AddAreaMsg>();
  pugi::xml_document doc;
  // All checks come before the assignment, so a reply that fails keeps the area id the caller
  // sent.
  if (body == nullptr || !LoadBodyXml(doc, reply, text) || !doc.document_element().child("id")) {
    return VPSDK_RET_BAD_REPLY;
  }
  body->m_areaId.Assign(ElementText(doc, "id"));
  return 0;
}

// The "size" and "xml" form of a loaded data file, read as every loaded
// file is (CMSFileReplies.h).
int32_t CMSFamilyRequests::ReadAreaRights(CMSFamilyRequests*, cfl::CFLMessage* reply, VPSDKMessage* waiting,
                                          const char* text) {
  if (waiting->Body<AskForAreaRightsMsg>() == nullptr) return VPSDK_RET_BAD_REPLY;
  const BodyView view = BodyOf(reply, text);
  // Whatever non-zero code StoreLoadedData gives is turned into 51, so callers of this row hear
  // one code for an unreadable reply. The string is built with its length, so an embedded NUL does
  // not shorten it.
  return StoreLoadedData(waiting, std::string(view.data ? view.data : "", view.length)) == 0 ? 0
                                                                                            : VPSDK_RET_BAD_REPLY;
}

// ---- Stored files -----------------------------------------------------------------------------

// The file of the waiting type, for the logged-in user; a registration
// query or an area's time ranges name their device or area as the file.
int32_t CMSFamilyRequests::FillStoredFile(VPSDKMessage* msg, CMSOutgoing& out) {
  const int32_t type = msg->GetInnerMsg()->m_cmd;
  const int32_t fileType = StoredFileType(type);
  if (fileType < 0) return VPSDK_RET_UNKNOWN_TYPE;
  auto request = dsl::MakeRef<cfl::CFLCUGetFileRequest>();
  request->id = static_cast<uint32_t>(m_context.session.m_userId);
  request->type = static_cast<uint32_t>(fileType);
  // Just these two body classes name a file. For the other types the file name stays as the
  // request was made, and the type and user id alone select the file.
  if (auto* reg = msg->Body<GetDevInfoByRegDevIdMsg>()) {
    BoundedCopy(request->filename, FormValue(reg->m_regId.c_str()).c_str());
  } else if (auto* area = msg->Body<AreaTimeRangeMsg>()) {
    BoundedCopy(request->filename, FormValue(area->m_areaId.c_str()).c_str());
  }
  out.request = std::move(request);
  return 0;
}

// ---- Recording control ------------------------------------------------------------------------

int32_t CMSFamilyRequests::FillStartRecord(VPSDKMessage* msg, CMSOutgoing& out) {
  auto* body = msg->Body<StartRecordMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  DGP::EncChannelInfo channel;
  // The wire names a device and a channel number, not a camera id, so the camera is resolved
  // through the device tree first. A camera the tree does not hold is answered at once and nothing
  // is sent.
  if (!LookUpChannel(m_context, body->m_cameraId.c_str(), &channel)) return kCameraUnknown;
  auto request = dsl::MakeRef<cfl::CFLCUStartRecordRequest>();
  request->channelno = static_cast<uint32_t>(channel.channelIndex);
  BoundedCopy(request->devid, channel.deviceId.c_str());
  // A stream type too large for the request's field is refused, because a shortened value could
  // start recording another stream.
  if (!FieldFit()(request->streamtype, body->m_streamType)) return kValueDoesNotFit;
  out.request = std::move(request);
  return 0;
}

int32_t CMSFamilyRequests::FillStopRecord(VPSDKMessage* msg, CMSOutgoing& out) {
  auto* body = msg->Body<StopRecordMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  DGP::EncChannelInfo channel;
  // The camera is resolved anew and not remembered from the start request. If the tree no longer
  // holds it, the answer is kCameraUnknown and no stop goes out.
  if (!LookUpChannel(m_context, body->m_cameraId.c_str(), &channel)) return kCameraUnknown;
  auto request = dsl::MakeRef<cfl::CFLCUStopRecordRequest>();
  request->channelno = static_cast<uint32_t>(channel.channelIndex);
  BoundedCopy(request->devid, channel.deviceId.c_str());
  if (!FieldFit()(request->streamType, body->m_streamType)) return kValueDoesNotFit;
  out.request = std::move(request);
  return 0;
}

// ---- The database type ------------------------------------------------------------------------

int32_t CMSFamilyRequests::FillDataBaseType(VPSDKMessage* msg, CMSOutgoing& out) {
  if (msg->Body<GetDataBaseTypeMsg>() == nullptr) return VPSDK_RET_NULL_MESSAGE;
  auto request = dsl::MakeRef<cfl::CFLCUGetAuthorityRequest>();
  request->id = static_cast<uint32_t>(m_context.session.m_userId);
  // The database type is fetched through the authority request; this type value is what marks the
  // query, and ReadDataBaseType checks the command name of the reply in turn.
  request->type = kDataBaseType;
  out.request = std::move(request);
  return 0;
}

int32_t CMSFamilyRequests::ReadDataBaseType(CMSFamilyRequests*, cfl::CFLMessage* reply, VPSDKMessage* waiting,
                                            const char* text) {
  auto* body = waiting->Body<GetDataBaseTypeMsg>();
  cfl::OptionCommand command;
  command.fromXml(BodyText(reply, text).c_str());
  int32_t dbType = 0;
  // The tests run left to right: the command name is compared before DB_TYPE is read, so an option
  // reply about something else is not taken for a database type. The body is written only once all
  // have passed.
  if (body == nullptr || command.command != kDataBaseCommand || !ReplyRead().Needed(command, "DB_TYPE", &dbType).ok()) {
    return VPSDK_RET_BAD_REPLY;
  }
  body->m_dbType = dbType;
  return 0;
}

// ---- Server information -----------------------------------------------------------------------

int32_t CMSFamilyRequests::FillServersStatus(VPSDKMessage* msg, CMSOutgoing& out) {
  auto* body = msg->Body<QueryServerListMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  auto request = dsl::MakeRef<cfl::CFLGetServersStatusRequest>();
  request->domainID = FormValue(body->m_domainId);
  request->level = body->m_level;
  out.request = std::move(request);
  return 0;
}

int32_t CMSFamilyRequests::FillServerDesc(VPSDKMessage* msg, CMSOutgoing& out) {
  auto* body = msg->Body<QueryServerInfoBaseMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  auto request = dsl::MakeRef<cfl::CFLGetServerDescRequest>();
  // strtol reads the leading decimal digits: "12" and "012" both give 12, and a text that starts
  // with no number gives 0.
  request->serverCode = static_cast<int32_t>(std::strtol(body->m_serverCode, nullptr, 10));
  request->serverType = body->m_serverType;
  request->domainID = FormValue(body->m_domainId);
  out.request = std::move(request);
  return 0;
}

int32_t CMSFamilyRequests::FillRestartServer(VPSDKMessage* msg, CMSOutgoing& out) {
  auto* body = msg->Body<RestartServerMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  auto request = dsl::MakeRef<cfl::CFLRestartServerRequest>();
  // The code is read as in FillServerDesc, so the same server code text names the same server in a
  // query and in a restart.
  request->serverCode = static_cast<int32_t>(std::strtol(body->m_serverCode, nullptr, 10));
  request->serverType = body->m_serverType;
  request->domainID = FormValue(body->m_domainId);
  out.request = std::move(request);
  return 0;
}

int32_t CMSFamilyRequests::ReadServersStatus(CMSFamilyRequests*, cfl::CFLMessage* reply, VPSDKMessage* waiting,
                                             const char* text) {
  auto* body = waiting->Body<QueryServerListMsg>();
  if (body == nullptr) return VPSDK_RET_BAD_REPLY;
  const BodyView view = BodyOf(reply, text);
  // Tested before the XML is loaded, because an empty text would fail to load as well and the
  // caller would then hear 51 instead of kNoBody.
  if (view.data == nullptr || view.length == 0) return kNoBody;
  pugi::xml_document doc;
  if (!LoadBodyXml(doc, reply, text)) return VPSDK_RET_BAD_REPLY;
  const pugi::xml_node platform = PlatformOf(doc);
  if (!platform) return VPSDK_RET_BAD_REPLY;
  ReplyRead read;
  // Everything that can fail is read into locals first, and the body is written only after the
  // ok() test below. A reply with one unreadable server therefore leaves the caller's earlier list
  // and status as they were.
  const int32_t status = Number(platform, "status", read);
  std::vector<ServerStatusRecord> servers;
  // Only direct children are visited, so servers listed inside a nested Platform are not counted
  // among this platform's own. Two Server elements and one nested Platform give a server count of
  // 2 and a sub-platform count of 1.
  for (pugi::xml_node s : platform.children("Server")) servers.push_back(StatusRecord(s, read));
  std::vector<SubPlatformRecord> subPlatforms;
  for (pugi::xml_node p : platform.children("Platform")) {
    SubPlatformRecord sub;
    BoundedCopy(sub.domainId, p.child_value("domainID"));
    sub.status = Number(p, "status", read);
    subPlatforms.push_back(sub);
  }
  if (!read.ok()) return VPSDK_RET_BAD_REPLY;
  BoundedCopy(body->m_platformVersion, platform.child_value("version"));
  body->m_platformStatus = status;
  body->m_servers = std::move(servers);
  // Counted on the body's own list, since the local vector has just been moved from and its size
  // can no longer be relied on.
  body->m_serverCount = static_cast<int32_t>(body->m_servers.size());
  body->m_subPlatforms = std::move(subPlatforms);
  body->m_subPlatformCount = static_cast<int32_t>(body->m_subPlatforms.size());
  return 0;
}

// A server the document does not hold leaves the figures as they were.
int32_t CMSFamilyRequests::ReadServerDesc(CMSFamilyRequests*, cfl::CFLMessage* reply, VPSDKMessage* waiting,
                                          const char* text) {
  auto* body = waiting->Body<QueryServerInfoBaseMsg>();
  if (body == nullptr) return VPSDK_RET_BAD_REPLY;
  const BodyView view = BodyOf(reply, text);
  if (view.data == nullptr || view.length == 0) return kNoBody;
  pugi::xml_document doc;
  if (!LoadBodyXml(doc, reply, text)) return VPSDK_RET_BAD_REPLY;
  const pugi::xml_node platform = PlatformOf(doc);
  if (!platform) return VPSDK_RET_BAD_REPLY;
  const int32_t type = waiting->GetInnerMsg()->m_cmd;
  ReplyRead read;
  // Searches for the type and code held by the waiting body, the same two fields FillServerDesc
  // built the request from, so they must not change while the request is waiting.
  const pugi::xml_node server = MatchingServer(platform, type, body->m_serverType, body->m_serverCode, read);
  // Has to come before the test for a missing server: a failed read also yields no match, and an
  // unreadable reply would otherwise be answered with 0.
  if (!read.ok()) return VPSDK_RET_BAD_REPLY;
  if (!server) return 0;
  FillServerFigures(type, server, *body, read);
  return read.ok() ? 0 : VPSDK_RET_BAD_REPLY;
}

void CMSFamilyRequests::OnReportServerStatus(cfl::CFLMessage* request, const char* text) {
  pugi::xml_document doc;
  // No answer code exists for a push, so a report that is empty or does not load is dropped
  // without a notice.
  if (BodyOf(request, text).length == 0 || !LoadBodyXml(doc, request, text)) return;
  const pugi::xml_node platform = PlatformOf(doc);
  if (!platform) return;
  // A report whose figures do not read tells nothing: no notice.
  ReplyRead read;
  const int32_t status = Number(platform, "status", read);
  std::vector<ServerStatusRecord> servers;
  for (pugi::xml_node s : platform.children("Server")) {
    ServerStatusRecord r;
    int64_t code = 0;
    // Type and code are optional here, unlike in StatusRecord: a server without them is reported
    // with type 0 and code "0", and only a value that is present but unreadable suppresses the
    // notice.
    r.serverType = Number(s, "type", read);
    code = Number64(s, "code", read);
    BoundedCopy(r.serverCode, std::to_string(code).c_str());
    r.status = Number(s, "status", read);
    servers.push_back(r);
  }
  if (!read.ok()) return;
  // The filling step holds references to the document and to the locals of this method, so it has
  // to run before the method returns; it must not be stored for later.
  m_context.PostNoticeOf<ServerStatusNotifyMsg>(VPSDK_CMD_SERVER_STATUS_NOTIFY, false, [&](ServerStatusNotifyMsg& n) {
    BoundedCopy(n.m_domainId, platform.child_value("domainID"));
    BoundedCopy(n.m_platformVersion, platform.child_value("version"));
    n.m_platformStatus = status;
    n.m_servers = servers;
    n.m_serverCount = static_cast<int32_t>(n.m_servers.size());
  });
}

void CMSFamilyRequests::OnNotifyNews(cfl::CFLMessage* request) {
  auto* news = dynamic_cast<cfl::CFLCU_NotifyNewsRequestRequest*>(request);
  // A failed dynamic_cast covers a null request as well as one of another class; either way no
  // notice is posted.
  if (news == nullptr) return;
  m_context.PostNoticeOf<NotifyNewsMsg>(VPSDK_CMD_NOTIFY_NEWS, false, [&](NotifyNewsMsg& n) {
    for (const std::string& id : CommaEntries(news->_newsId)) {
      // The news ids are stored in m_domainIds, the list this notice provides. The list "3,8"
      // gives the entries 3 and 8 and a count of 2; an entry without leading digits becomes 0.
      n.m_domainIds.push_back(static_cast<int32_t>(std::strtol(id.c_str(), nullptr, 10)));
    }
    n.m_count = static_cast<int32_t>(n.m_domainIds.size());
  });
}

void CMSFamilyRequests::OnNotifyRelation(cfl::CFLMessage* request) {
  auto* relation = dynamic_cast<cfl::CFLCU_NotifyRelationRequest*>(request);
  if (relation == nullptr) return;
  m_context.PostNoticeOf<NotifyRelationMsg>(VPSDK_CMD_NOTIFY_RELATION, false, [&](NotifyRelationMsg& n) {
    // The flag is passed on unchanged, so its meaning is left to the receiver of the notice.
    n.m_changeType = relation->_flag;
    n.SetEntries(CommaEntries(relation->_userId));
  });
}

void CMSFamilyRequests::OnNotifyDomainStatus(cfl::CFLMessage* request) {
  auto* domain = dynamic_cast<cfl::CFLCU_NotifyDomainStatusRequest*>(request);
  if (domain == nullptr) return;
  m_context.PostNoticeOf<NotifyDomainStatusMsg>(VPSDK_CMD_NOTIFY_DOMAIN_STATUS, false, [&](NotifyDomainStatusMsg& n) {
    n.m_domainId = domain->_domainID;
    n.m_status = domain->_status;
    // The notice's name field is filled from the push's domainSN, shortened if it is longer than
    // the field.
    BoundedCopy(n.m_domainName, domain->domainSN);
  });
}

}  // namespace VPSdk
