/*
 * Turns the data, rights and user messages of the client into requests to the server. Handle looks
 * the message type up in one table, and Send runs that row's fill step, which either refuses with
 * a code or fills an Outgoing that SendOutgoing then puts on the wire. The device list has no row
 * and goes to the tree loader instead. A fill step leaves its result in one of three forms: a
 * request object (with or without a built body), raw text, or JSON. SplitLeaderEntry and
 * FillFtpPictures serve the way back, when replies are read.
 */
#include "platform/client/cms/CMSDataRequests.h"

#include <json/json.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <utility>

#include "platform/client/cms/CMSFileReplies.h"
#include "platform/client/cms/CMSLoginDriver.h"
#include "platform/client/cms/CMSOutgoing.h"
#include "platform/client/cms/CMSRecordRequests.h"
#include "platform/client/cms/CMSSession.h"
#include "platform/client/cms/CMSText.h"
#include "platform/client/cms/CMSTreeLoader.h"
#include "platform/client/core/FieldFit.h"
#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/VPSDKTime.h"
#include "platform/client/core/bodies/GeneralBodies.h"
#include "platform/dsl/DLog.h"
#include "platform/protocol/devices/ResourceMessages.h"
#include "platform/protocol/devices/SettingMessages.h"
#include "platform/protocol/framework/CFL_Message.h"
#include "platform/protocol/live/ServerListMessages.h"
#include "platform/protocol/live/TreeMessages.h"
#include "platform/protocol/sessions/NotificationMessages.h"
#include "platform/protocol/sessions/RightQueryMessages.h"
#include "platform/protocol/sessions/UserMessages.h"
#include "platform/protocol/site/CalibrationMessages.h"
#include "platform/protocol/site/PatrolMessages.h"
#include "platform/protocol/framework/PeerJson.h"
#include "platform/protocol/framework/PeerNumber.h"

namespace VPSdk {

namespace {

constexpr int32_t kUserOrgFileType = 101;  // cuGetFile: the user's organisation file
constexpr int32_t kCarIconFileType = 25;   // cuGetFile: the e-map car icon types
constexpr int32_t kSpmServerType = 104;    // cuGetServerList: the SPM configuration
constexpr int32_t kAuthorityType = 1;      // GetUserAuthority: the user's limits
constexpr int32_t kSystemTimeType = 2;     // GetUserAuthority: the database type
constexpr size_t kFtpChannelDigits = 7;    // characters of "ChannelNo" read

// The client id a stored-file request names: the body's, or the session's
// user when the body's is negative.
uint32_t ClientId(int32_t bodyClientId, int32_t userId) {
  // Only a negative id falls back to the user: -1 with user 12 gives 12, while 0 stays 0.
  return static_cast<uint32_t>(bodyClientId < 0 ? userId : bodyClientId);
}

// Reading stops at the first character that is no digit and reports no error: "12ab" gives 12, and
// null, "" or "ab" give 0.
int32_t Decimal(const char* text) { return static_cast<int32_t>(std::strtol(text ? text : "", nullptr, 10)); }

// "YYYY-MM-DD hh:mm:ss" of a time in seconds, local calendar.
std::string LocalText(int64_t seconds) {
  VPSDKTime time;
  time.SetTimeMs(seconds * 1000);
  const dsl::DCalendar& c = time.Calendar();
  char text[32];
  // Every field is padded with zeros, so a four-digit year gives 19 characters, well within the
  // buffer.
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", c.year, c.month, c.day, c.hour, c.minute,
                c.second);
  return text;
}

// The picture record of the callback's layout.
struct FtpPictureRecord {
  char deviceId[64];
  int32_t channelNo;
  char capTime[64];
  char picPath[256];
};
// 64 + 4 + 64 + 256 = 388: the number starts at offset 64, a multiple of four, so the compiler
// adds no padding. Changing a field's size or order changes the layout the callback reads.
static_assert(sizeof(FtpPictureRecord) == 388, "the callback reads records of 388 bytes");

}  // namespace

// Splits at the first colon, so a name may hold colons itself: "7:North:East" gives 7 and
// "North:East". False means the part before the colon is no number, and the caller then takes
// nothing from the whole reply.
bool SplitLeaderEntry(const std::string& entry, int32_t* id, std::string* name) {
  const size_t colon = entry.find(':');
  if (colon == std::string::npos) {
    *id = 0;
    name->clear();
    return true;
  }
  // The name is written only after the id has read, so it is left untouched on failure.
  if (!cfl::readPeerNumber(std::string_view(entry).substr(0, colon), id)) return false;
  *name = entry.substr(colon + 1);
  return true;
}

// Writes the pictures into the body's area as fixed records with their count behind them. Returns
// the number of records written, or -1 when there is no list or a channel number does not read;
// the caller answers the query as unreadable only on a negative result, so 0 still leads to a
// notice.
int32_t FillFtpPictures(const Json::Value& list, QueryRespFtpPicMsg& body) {
  // The platform writes an empty list as null (its writer makes no list for
  // no pictures): none. Anything else that is no list is no answer.
  if (!list.isArray() && !list.isNull()) return -1;
  const int32_t n = list.isArray() ? static_cast<int32_t>(list.size()) : 0;
  // A list that is too long is logged and cut to the maximum below, not refused.
  if (n > CMSDataRequests::kMaxFtpPictures) {
    DSL_LOG_ERR(" userCMS.QueryPicResponse's data size = %d, max[%d]", n, CMSDataRequests::kMaxFtpPictures);
  }
  const int32_t kept = std::min(n, CMSDataRequests::kMaxFtpPictures);
  // The count lies behind the room for the maximum number of records, however many are kept: with
  // a single picture it is still at kMaxFtpPictures * 388.
  const size_t countAt = CMSDataRequests::kMaxFtpPictures * sizeof(FtpPictureRecord);
  // An area without room for the full table and its count is left unwritten, and the result is 0.
  if (body.m_area.size() < countAt + sizeof(int32_t)) return 0;
  // Every channel number that is there must read (its first seven
  // characters, as the platform's own reader takes them) before anything
  // is written.
  for (int32_t i = 0; i < kept; ++i) {
    const Json::Value& v = cfl::peerMember(list[i], "ChannelNo");
    // A null number is allowed: the record then keeps channel 0.
    if (v.isNull()) continue;
    int32_t channel = 0;
    // The type tests come first because asString throws on an array or object, and a boolean would
    // turn into a word. Of "12345678" only "1234567" is read. The view points into a temporary
    // string, which lives until this whole condition has been evaluated.
    if (v.isArray() || v.isObject() || v.isBool() ||
        !cfl::readPeerNumber(std::string_view(v.asString()).substr(0, kFtpChannelDigits), &channel)) {
      return -1;
    }
  }
  for (int32_t i = 0; i < kept; ++i) {
    const Json::Value& item = list[i];
    // Zeroed for each picture, so the unused bytes of the text fields and a channel number that
    // was not given reach the callback as zeros.
    FtpPictureRecord record{};
    // Numbers read as their text; arrays and objects (which jsoncpp would
    // throw on) as nothing.
    auto text = [&](const char* key) {
      const Json::Value& v = cfl::peerMember(item, key);
      return v.isArray() || v.isObject() ? std::string() : v.asString();
    };
    BoundedCopy(record.deviceId, text("DeviceID").c_str());
    const std::string channel = text("ChannelNo");
    // The result needs no test here: the loop above has already read the same seven characters of
    // every kept picture, or returned.
    if (!channel.empty()) cfl::readPeerNumber(std::string_view(channel).substr(0, kFtpChannelDigits), &record.channelNo);
    BoundedCopy(record.capTime, text("CapTime").c_str());
    BoundedCopy(record.picPath, text("PicPath").c_str());
    std::memcpy(body.m_area.data() + static_cast<size_t>(i) * sizeof record, &record, sizeof record);
  }
  // Also written for an empty list, so that the reader finds 0 there.
  std::memcpy(body.m_area.data() + countAt, &kept, sizeof kept);
  return kept;
}

// ---- The family table -------------------------------------------------------------------------

struct CMSDataRequests::Row {
  uint32_t type;
  bool withAddress;  // the start line names the server (else an empty host and port 0)
  // Fills the Outgoing from the message and returns 0; any other value is a refusal code, and
  // nothing is sent.
  Fill fill;
};

// The rows have static storage, so the span stays valid after the return. A new request needs a
// fill step and a row here; Handle and ServedTypes both walk this table and pick it up.
std::span<const CMSDataRequests::Row> CMSDataRequests::Rows() {
  static constexpr Row kRows[] = {
      {VPSDK_CMD_GET_OWNER_FILE, true, &CMSDataRequests::FillGetOwnerFile},
      {VPSDK_CMD_SAVE_OWNER_FILE, true, &CMSDataRequests::FillSaveOwnerFile},
      {VPSDK_CMD_GET_CONFIG_INFO, true, &CMSDataRequests::FillGetConfigInfo},
      {VPSDK_CMD_SAVE_OPT_LOG, true, &CMSDataRequests::FillSaveOptLog},
      {VPSDK_CMD_GET_MENU_RIGHT, true, &CMSDataRequests::FillGetMenuRight},
      {VPSDK_CMD_GET_FUN_RIGHT, true, &CMSDataRequests::FillGetFunRight},
      {VPSDK_CMD_LOAD_M_CALI_INFO, true, &CMSDataRequests::FillLoadMCaliInfo},
      {VPSDK_CMD_SAVE_M_CALI_INFO, true, &CMSDataRequests::FillSaveMCaliInfo},
      {VPSDK_CMD_USER_ORG_INFO, true, &CMSDataRequests::FillUserOrgInfo},
      {VPSDK_CMD_SHARE_VIDEO, true, &CMSDataRequests::FillShareVideo},
      {VPSDK_CMD_ASK_FOR_USER_AUTHORITY, true, &CMSDataRequests::FillAskUserAuthority},
      {VPSDK_CMD_ASK_FOR_SYSTEM_TIME, true, &CMSDataRequests::FillAskSystemTime},
      {VPSDK_CMD_GET_MEMBER_BELOG_TO_LEADER, true, &CMSDataRequests::FillGetLeaders},
      {VPSDK_CMD_DIR_SEARCH, false, &CMSDataRequests::FillDirSearch},
      {VPSDK_CMD_QUERY_REQU_FTP_PIC, true, &CMSDataRequests::FillQueryFtpPic},
      {VPSDK_CMD_GET_SERVER_SPM_CONFIG, true, &CMSDataRequests::FillGetSpmConfig},
      {VPSDK_CMD_SAVE_ROUTING_FILE, true, &CMSDataRequests::FillSaveRoutingFile},
      {VPSDK_CMD_SAVE_UPLOAD_FILE_INFO, false, &CMSDataRequests::FillSaveUploadFileInfo},
      {VPSDK_CMD_REPORT_PEOPLE_NUM, false, &CMSDataRequests::FillReportPeopleNum},
      {VPSDK_CMD_GET_EMAP_CAR_ICON_TYPE, true, &CMSDataRequests::FillGetEmapCarIconType},
  };
  return kRows;
}

std::vector<int32_t> CMSDataRequests::ServedTypes() {
  // The device list is added by hand because it has no row. This list must name the same types
  // that Handle takes.
  std::vector<int32_t> types = {VPSDK_CMD_GET_DEVICE_LIST};
  for (const Row& row : Rows()) types.push_back(static_cast<int32_t>(row.type));
  return types;
}

// The result says whether the type belongs to this family, not whether the request went out: true
// can come with an error in rc. On false, rc is left as it was.
bool CMSDataRequests::Handle(VPSDKMessage* msg, int32_t* rc) {
  const int32_t type = msg->GetInnerMsg()->m_cmd;
  if (type == VPSDK_CMD_GET_DEVICE_LIST) {
    auto* body = msg->Body<GetDeviceListMsg>();
    *rc = body ? m_trees.RequestOrgTree(body->m_coding, body->m_subType, msg) : VPSDK_RET_NULL_MESSAGE;
    return true;
  }
  for (const Row& row : Rows()) {
    if (static_cast<int32_t>(row.type) != type) continue;
    *rc = Send(msg, row);
    return true;
  }
  return false;
}

int32_t CMSDataRequests::Send(VPSDKMessage* msg, const Row& row) {
  Outgoing out;
  // A refused message never reaches the session, so the fill steps make all their checks before
  // returning 0.
  const int32_t refused = (this->*row.fill)(msg, out);
  if (refused != 0) return refused;
  return SendOutgoing(m_context, msg, out, row.withAddress);  // the request (and a password it holds) is wiped as it goes
}

// ---- Request steps ----------------------------------------------------------------------------

int32_t CMSDataRequests::FillGetOwnerFile(VPSDKMessage* msg, Outgoing& out) {
  auto* body = msg->Body<GetOwnerFileMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  auto request = dsl::MakeRef<cfl::CFLCULoadDataRequest>();
  request->clientid = ClientId(body->m_clientId, m_context.session.m_userId);
  BoundedCopy(request->filename, body->m_fileName);
  out.request = std::move(request);
  return 0;
}

namespace {
// An attached-data request's built body, or "" when it could not be built
// (a text that would change the pairs, a payload not held).
std::string BuiltBody(cfl::CFLAttachedDataRequest& request, const OwnedBuffer& data) {
  // The data must be set before the body is built from it. With no buffer held the length is given
  // as 0, whatever the length field says.
  request.setData(data.data.get(), data.data ? data.length : 0);
  if (request.buildBody() != 0) return std::string();
  // Copied by its length rather than as a C string, because the payload may hold zero bytes.
  return std::string(request.getBody(), static_cast<size_t>(request.getBodyLength()));
}
constexpr int32_t kBodyNotBuilt = VPSDK_RET_ENCODE_FAILED;  // as a request that does not encode
}  // namespace

int32_t CMSDataRequests::FillSaveOwnerFile(VPSDKMessage* msg, Outgoing& out) {
  auto* body = msg->Body<SaveOwnerFileMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  auto request = dsl::MakeRef<cfl::CFLCUSaveDataRequest>();
  request->clientid = ClientId(body->m_clientId, m_context.session.m_userId);
  BoundedCopy(request->filename, body->m_fileName);
  // The wall's and task's ids are the server's: back as they came. The
  // priority is written unsigned: its -1 (the body's default, no priority)
  // goes with every bit set, another negative one is refused.
  FieldFit fit;
  fit(request->type, body->m_type).Bits(request->tvwallId, body->m_tvWallId).Bits(request->taskId, body->m_taskId);
  if (!fit.UnsignedAllOnes(request->tasksortpri, body->m_taskSortPriority)) return kValueDoesNotFit;
  BoundedCopy(request->desc, body->m_description);
  // Built last, once every field of the request is set.
  out.body = BuiltBody(*request, body->m_data);
  // This test has to stay: SendOutgoing treats an empty body as no body and would send the request
  // without its payload.
  if (out.body.empty()) return kBodyNotBuilt;
  out.request = std::move(request);
  return 0;
}

int32_t CMSDataRequests::FillGetConfigInfo(VPSDKMessage* msg, Outgoing& out) {
  auto* body = msg->Body<GetConfigInfoMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  // Only kind 0 is asked for. The request itself takes nothing from the body.
  if (body->m_configKind != 0) return kConfigKindRefused;
  out.request = dsl::MakeRef<cfl::CFLCUGetEmapInfoRequest>();
  return 0;
}

int32_t CMSDataRequests::FillSaveOptLog(VPSDKMessage* msg, Outgoing& out) {
  auto* body = msg->Body<SaveOptLogMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  auto request = dsl::MakeRef<cfl::CFLCUOptNotifyRequest>();
  // Zeroed first, so the address is an empty text if none is copied in.
  char local[kAddressLen] = {};
  m_context.session.CopyLocalAddress(local, sizeof local);
  // The user is the session's, not one named by the message. The numbers go as decimal text
  // because the request's fields are strings.
  request->userId = std::to_string(m_context.session.m_userId);
  request->time = std::to_string(body->m_time);
  request->type = std::to_string(body->m_type);
  request->channelid = body->m_channelId;
  request->msg1 = body->m_message;
  request->ip = local;
  out.request = std::move(request);
  return 0;
}

int32_t CMSDataRequests::FillGetMenuRight(VPSDKMessage* msg, Outgoing& out) {
  // The body is not read here, but the reply step stores the list of rights in it, so a message
  // without one is refused before it is sent.
  if (msg->Body<GetMenuRightMsg>() == nullptr) return VPSDK_RET_NULL_MESSAGE;
  auto request = dsl::MakeRef<cfl::CFLCUGetMenuRightExRequest>();
  BoundedCopy(request->userId, std::to_string(m_context.session.m_userId).c_str());
  DSL_LOG_INFO("[PSDK] User:%d Send GetMenuRight Msg to CMS.", m_context.session.m_userId);
  out.request = std::move(request);
  return 0;
}

int32_t CMSDataRequests::FillGetFunRight(VPSDKMessage* msg, Outgoing& out) {
  auto* body = msg->Body<GetFunRightMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  auto request = dsl::MakeRef<cfl::CFLCUGetFunRightRequest>();
  BoundedCopy(request->userName, body->m_userName);
  BoundedCopy(request->password, body->m_password);  // a secret field: wiped with the request
  request->right = body->m_right;
  // Logs the user and the right asked for; the password stays out of the log.
  DSL_LOG_INFO("[PSDK] User:%s Send GetFunRight(%d) Msg to CMS.", body->m_userName, body->m_right);
  out.request = std::move(request);
  return 0;
}

int32_t CMSDataRequests::FillLoadMCaliInfo(VPSDKMessage* msg, Outgoing& out) {
  auto* body = msg->Body<LoadMCaliInfoMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  auto request = dsl::MakeRef<cfl::CFLLoadMCaliInfoRequest>();
  BoundedCopy(request->filename, body->m_fileName);
  out.request = std::move(request);
  return 0;
}

int32_t CMSDataRequests::FillSaveMCaliInfo(VPSDKMessage* msg, Outgoing& out) {
  auto* body = msg->Body<SaveMCaliInfoMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  auto request = dsl::MakeRef<cfl::CFLSaveMCaliInfoRequest>();
  BoundedCopy(request->filename, body->m_fileName);
  out.body = BuiltBody(*request, body->m_data);
  // As for the owner's file, an empty body must stop here, or the request would go out without the
  // payload.
  if (out.body.empty()) return kBodyNotBuilt;
  out.request = std::move(request);
  return 0;
}

namespace {
// The two file requests below differ only in this type number. They need nothing from their
// message and so cannot be refused.
dsl::DRef<cfl::CFLMessageRequest> FileRequest(int32_t type) {
  auto request = dsl::MakeRef<cfl::CFLCUGetFileRequest>();
  request->type = static_cast<uint32_t>(type);
  return request;
}
}  // namespace

int32_t CMSDataRequests::FillUserOrgInfo(VPSDKMessage*, Outgoing& out) {
  out.request = FileRequest(kUserOrgFileType);
  return 0;
}

int32_t CMSDataRequests::FillGetEmapCarIconType(VPSDKMessage*, Outgoing& out) {
  out.request = FileRequest(kCarIconFileType);
  return 0;
}

// Builds a "Video" document: the message, the sender's name, one "VideoList" element for each
// video and one "userIdList" element for each user. It is sent as raw text, with no request
// object.
int32_t CMSDataRequests::FillShareVideo(VPSDKMessage* msg, Outgoing& out) {
  auto* body = msg->Body<ShareVideoMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  pugi::xml_document doc;
  pugi::xml_node video = doc.append_child("Video");
  video.append_child("Message").text().set(body->m_message);
  video.append_child("Name").text().set(m_login.UserName().c_str());
  // The stated count is limited on both sides. A negative one becomes 0 before the cast, which
  // would otherwise make it huge, and one beyond the list stops at the list's size: a count of 5
  // with 3 records gives 3, a count of -1 gives none.
  const size_t videos = std::min(body->m_videos.size(), static_cast<size_t>(std::max(body->m_videoCount, 0)));
  for (size_t i = 0; i < videos; ++i) {
    const ShareVideoRecord& v = body->m_videos[i];
    char id[sizeof v.id + 1] = {};
    std::memcpy(id, v.id, sizeof v.id);  // a full field ends here, not past it
    pugi::xml_node item = video.append_child("VideoList");
    // pugixml copies the text into the document, so the local buffer may go out of scope after
    // each turn.
    item.append_attribute("id").set_value(id);
    item.append_attribute("type").set_value(v.type);
    item.append_attribute("subStream").set_value(v.subStream);
    item.append_attribute("mobile").set_value(v.mobile);
    item.append_child("planID").text().set(static_cast<long long>(v.planId));
    item.append_child("playbackTime").text().set(static_cast<long long>(v.playbackTime));
  }
  // The same limits as for the videos, with the users' own count.
  const size_t users = std::min(body->m_userIds.size(), static_cast<size_t>(std::max(body->m_userCount, 0)));
  for (size_t i = 0; i < users; ++i) {
    video.append_child("userIdList").append_attribute("id").set_value(body->m_userIds[i]);
  }
  std::ostringstream text;
  // Raw format writes no indentation or line breaks; pugixml still puts the XML declaration in
  // front.
  doc.save(text, "", pugi::format_raw);
  // This name is what makes SendOutgoing take the raw branch; without it, and with no request, the
  // text would not be sent.
  out.raw = "shareVideo";
  out.body = text.str();
  return 0;
}

namespace {
// One command serves two questions, told apart by the type. The reply step does not look at that
// type: it goes by the command name in the reply, where "CU_GET_DB_TYPE" marks the answer to the
// database question.
dsl::DRef<cfl::CFLMessageRequest> AuthorityRequest(int32_t userId, int32_t type) {
  auto request = dsl::MakeRef<cfl::CFLCUGetAuthorityRequest>();
  request->id = static_cast<uint32_t>(userId);
  request->type = static_cast<uint32_t>(type);
  return request;
}
}  // namespace

int32_t CMSDataRequests::FillAskUserAuthority(VPSDKMessage*, Outgoing& out) {
  out.request = AuthorityRequest(m_context.session.m_userId, kAuthorityType);
  return 0;
}

int32_t CMSDataRequests::FillAskSystemTime(VPSDKMessage*, Outgoing& out) {
  // What is asked for is the database type, not a time; the reply step keeps only whether it is
  // other than 0.
  out.request = AuthorityRequest(m_context.session.m_userId, kSystemTimeType);
  return 0;
}

int32_t CMSDataRequests::FillGetLeaders(VPSDKMessage*, Outgoing& out) {
  auto request = dsl::MakeRef<cfl::CFLCUGetLeaderIdsRequest>();
  request->userId = static_cast<uint32_t>(m_context.session.m_userId);
  out.request = std::move(request);
  return 0;
}

int32_t CMSDataRequests::FillDirSearch(VPSDKMessage* msg, Outgoing& out) {
  auto* body = msg->Body<DirSearchMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  auto request = dsl::MakeRef<cfl::CFLOptionRequest>();
  // An option request is a command name with named text parameters; its reply comes back through
  // OnOptionResponse.
  request->setCommand("CMSDirSearch");
  request->setParam("DirCode", body->m_dirCode);
  out.request = std::move(request);
  return 0;
}

// One message type carries two operations: a delete flag other than 0 sends the picture paths to
// remove, otherwise the channels and the time span to search are sent.
int32_t CMSDataRequests::FillQueryFtpPic(VPSDKMessage* msg, Outgoing& out) {
  auto* body = msg->Body<QueryRequFtpPicMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  Json::Value doc(Json::objectValue);
  // The id is the body's own sequence; the sequence the session waits on is drawn separately in
  // SendOutgoing.
  doc["id"] = body->m_sequence;
  Json::Value params(Json::objectValue);
  if (body->m_delete != 0) {
    doc["method"] = "userCMS.DeletePic";
    // Made an array at once, so that no entries are written as an empty list and not as null. The
    // reference points into params and is filled in place.
    Json::Value& list = params["PicInfoList"] = Json::Value(Json::arrayValue);
    // Keeps the index within the body's fixed array: a negative count gives no paths, a larger one
    // stops at the maximum.
    const int32_t n = std::clamp(body->m_count, 0, QueryRequFtpPicMsg::kMaxPaths);
    for (int32_t i = 0; i < n; ++i) {
      Json::Value item(Json::objectValue);
      // A path that fills its whole field has no terminator, so its length is limited to the
      // field's size.
      item["PicPath"] = std::string(body->m_paths[i], strnlen(body->m_paths[i], sizeof body->m_paths[i]));
      list.append(item);
    }
  } else {
    doc["method"] = "userCMS.QueryPicRequest";
    Json::Value& list = params["DevInfoList"] = Json::Value(Json::arrayValue);
    // Formatted once, since every channel of the query shares the same time span.
    const std::string begin = LocalText(body->m_beginTime);
    const std::string end = LocalText(body->m_endTime);
    const int32_t n = std::clamp(body->m_count, 0, QueryRequFtpPicMsg::kMaxChannels);
    for (int32_t i = 0; i < n; ++i) {
      const std::string channel(body->m_channelIds[i], strnlen(body->m_channelIds[i], sizeof body->m_channelIds[i]));
      // The device is the text before the first '$' and the channel number the digits after the
      // last one: "1000001$1$0$3" gives device "1000001" and channel 3. Without a '$' the device
      // is empty and the channel 0.
      const size_t first = channel.find('$');
      const size_t last = channel.rfind('$');
      Json::Value item(Json::objectValue);
      item["DeviceID"] = first == std::string::npos ? std::string() : channel.substr(0, first);
      item["ChannelNo"] = last == std::string::npos ? 0 : Decimal(channel.c_str() + last + 1);
      item["BeginTime"] = begin;
      item["EndTime"] = end;
      list.append(item);
    }
  }
  // This copies params, so it must come after the list is complete; entries added later would not
  // reach the document.
  doc["params"] = params;
  out.json = true;
  out.body = CompactJson(doc);
  return 0;
}

int32_t CMSDataRequests::FillGetSpmConfig(VPSDKMessage*, Outgoing& out) {
  auto request = dsl::MakeRef<cfl::CFLCUGetServerListRequest>();
  // The reply to this type is not taken apart: its text is stored whole in the waiting message's
  // body.
  request->type = kSpmServerType;
  out.request = std::move(request);
  return 0;
}

int32_t CMSDataRequests::FillSaveRoutingFile(VPSDKMessage* msg, Outgoing& out) {
  auto* body = msg->Body<SaveRoutingFileMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  auto request = dsl::MakeRef<cfl::CFLCUPatrolTaskRequest>();
  FieldFit fit;
  // Each call stores one value and remembers whether it fitted, so the single test below covers
  // all six.
  fit(request->userId, body->m_userId)(request->StartTime, body->m_startTime)(request->EndTime, body->m_endTime);
  fit(request->TotalNum, body->m_total)(request->FinishNum, body->m_finished)(request->OfflineNum, body->m_offline);
  // Tested before the body is built, so that a value that was not stored properly never gets into
  // it.
  if (!fit) return kValueDoesNotFit;
  out.body = BuiltBody(*request, body->m_data);
  if (out.body.empty()) return kBodyNotBuilt;
  out.request = std::move(request);
  return 0;
}

int32_t CMSDataRequests::FillSaveUploadFileInfo(VPSDKMessage* msg, Outgoing& out) {
  auto* body = msg->Body<SaveUploadFileInfoMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  auto request = dsl::MakeRef<cfl::CFLOptionRequest>();
  request->setCommand("SaveFileInfo");
  // The whole JSON document travels as the text of one parameter.
  request->setParam("Json", CompactJson(body->m_json).c_str());
  out.request = std::move(request);
  return 0;
}

int32_t CMSDataRequests::FillReportPeopleNum(VPSDKMessage* msg, Outgoing& out) {
  auto* body = msg->Body<ReportPeopleNumMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  auto request = dsl::MakeRef<cfl::CFLCUMessageRequest>();
  // The reply step accepts only a reply that carries this same code; another one is answered as
  // unreadable.
  request->code = static_cast<int16_t>(kPeopleNumCode);
  // Widened with its sign: "-1" becomes a value with all 64 bits set, while a text that is no
  // number goes as 0.
  request->param1 = static_cast<uint64_t>(static_cast<int64_t>(Decimal(body->m_firstNumber)));
  request->param2 = static_cast<uint64_t>(static_cast<int64_t>(Decimal(body->m_secondNumber)));
  out.request = std::move(request);
  return 0;
}

}  // namespace VPSdk
