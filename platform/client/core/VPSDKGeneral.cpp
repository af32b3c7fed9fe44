/*
 * Turns facade calls into messages for the modules behind them. A typical call checks its
 * arguments and the login, makes a request body, fills it and hands it to Send, which numbers and
 * posts it, as a rule to the CMS module. The two operations that take a module kind look up their
 * target first. GeneralJsonTransport and parts of Logout stamp the body themselves, because Send
 * would give it the wrong number or kind. A few calls are answered directly by the entity or the
 * CMS client and post nothing. The facade keeps no state of its own between calls.
 */
#include "platform/client/core/VPSDKGeneral.h"

#include <algorithm>
#include <cstring>

#include "platform/client/core/CMSClientInterface.h"
#include "platform/client/core/MsgCallbackModule.h"
#include "platform/client/core/ServerMgrMdl.h"
#include "platform/client/core/ServerSession.h"
#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/VPSDKEntity.h"
#include "platform/client/core/bodies/GeneralBodies.h"
#include "platform/dsl/DLog.h"
#include "platform/protocol/framework/PeerJson.h"

namespace VPSdk {

namespace {

// RequestSleepAlarm sends this text as message data, in both the name and the text field. Its
// spelling is therefore part of the request, and correcting it would change what the CMS module
// receives.
constexpr const char* kSleepAlarmText = "RequestSleepArlarm";
constexpr const char* kBadModuleLog = "[PSDK] mdltype <= VPSDK_MDL_UNKNOW || mdltype >= VPSDK_MDL_COUNT";
constexpr const char* kNoBodyLog = "[PSDK] msg.GetPointer() == 0 || msg->GetInnerMsg() == 0";
// Transfer types run from 0 to 2; GeneralJsonTransport refuses 3 and above as well as negative
// values.
constexpr int32_t kTransferKinds = 3;

// A range check only: a kind that passes can still be refused by TargetOfKind, which accepts just
// the kinds it lists.
bool ValidModuleKind(int32_t kind) { return kind >= 0 && kind < VPSDK_MDL_COUNT; }

// The module a JSON or data request of a module kind goes to; null (logged)
// for a kind no module serves.
VPSDKModule* TargetOfKind(VPSDKEntityImpl* entity, int32_t kind) {
  // A kind absent from this list is refused even if the entity has a module for it, so a new kind
  // must be added here before JSON or data requests can reach it.
  switch (kind) {
    case VPSDK_MODULE_KIND_MSG_CALLBACK:
    case VPSDK_MODULE_KIND_CMS:
    case VPSDK_MODULE_KIND_PCS:
    case VPSDK_MODULE_KIND_DMS:
    case VPSDK_MODULE_KIND_ADS:
    case VPSDK_MODULE_KIND_PES:
    case VPSDK_MODULE_KIND_TRANSIT:
    case VPSDK_MODULE_KIND_SCS:
      break;
    default:
      DSL_LOG_ERR("[PSDK] dst is a invalid module, mdltype = %d", kind);
      return nullptr;
  }
  VPSDKModule* module = entity->GetModuleOfKind(kind);
  // A listed kind whose module the entity does not have is logged and then returned as null, so
  // callers need one null check for both failures.
  if (module == nullptr) {
    DSL_LOG_ERR("[PSDK] m_pSdkEntity->MDL.GetPointer() == 0    mdlid = %d", kind);
    DSL_LOG_ERR("[PSDK] dst is a invalid module, mdltype = %d", kind);
  }
  return module;
}

}  // namespace

int32_t VPSDKGeneral::SendToCms(VPSDKMessage* msg) { return Send(msg, m_pSdkEntity->GetCMSClientMdl()); }

// Does not ask for a login, as the target need not be the CMS module. Every refusal returns -1
// before a sequence number is drawn.
int32_t VPSDKGeneral::GeneralJsonTransport(const Json::Value& value, int32_t mdlType, int32_t transferType) {
  // Null, [] and {} all count as empty; an object such as {"a":1} goes on.
  if (value.isNull() || ((value.isArray() || value.isObject()) && value.empty())) {
    DSL_LOG_ERR("[PSDK] jdata.empty()");
    return -1;
  }
  if (!ValidModuleKind(mdlType)) {
    DSL_LOG_ERR("%s", kBadModuleLog);
    return -1;
  }
  if (transferType < 0 || transferType >= kTransferKinds) return -1;
  // Written out instead of using VPSDK_MAKE_REQUEST, which would return -1 without the log line
  // for a missing body.
  VPSDKMessagePtr msg = NewMessage(VPSDK_CMD_GENERAL_JSON_TRANSPORT);
  auto* body = msg->Body<GeneralJsonTransportMsg>();
  if (body == nullptr) {
    DSL_LOG_ERR("%s", kNoBodyLog);
    return -1;
  }
  body->m_jsonReq = value;
  body->m_mdlType = mdlType;
  body->m_transferType = transferType;
  VPSDKModule* target = TargetOfKind(m_pSdkEntity, mdlType);
  if (target == nullptr) return -1;
  // Send is not used because the number is needed before posting, for the JSON as well as the
  // body. With sequence 57, a request without "id" gets "id": 57. One that brings "id": 9 keeps
  // it, while the body and the return value still carry 57, so the callback must be matched by the
  // body's sequence.
  const uint32_t seq = m_pSdkEntity->NextSequence();
  if (!body->m_jsonReq.isMember("id")) body->m_jsonReq["id"] = seq;
  body->m_sequence = static_cast<int32_t>(seq);
  body->m_msgKind = VPSDK_MSG_REQUEST;
  msg->Post(target, m_pSdkEntity->GetMsgCallbackModule(), 0);
  return static_cast<int32_t>(seq);
}

// Also the last step of Login. There is no login check, since this is the request that makes one.
// The values are copied out of the record, so the caller may reuse or clear it, password included,
// once the call returns.
int32_t VPSDKGeneral::LoginWithInfo(const VPSDKLoginRecord& info) {
  VPSDK_MAKE_REQUEST(LoginMsg, VPSDK_CMD_LOGIN, msg, body);
  body->m_cmd = VPSDK_CMD_LOGIN;
  BoundedCopy(body->m_cmsAddr, info.addr);
  body->m_port = info.port;
  BoundedCopy(body->m_userName, info.userName);
  BoundedCopy(body->m_password, info.password);
  BoundedCopy(body->m_phoneNumber, info.phoneNumber);
  BoundedCopy(body->m_imei, info.imei);
  BoundedCopy(body->m_phoneMac, info.phoneMac);
  BoundedCopy(body->m_phoneType, info.phoneType);
  body->m_loginType = info.loginType;
  return SendToCms(msg.get());
}

int32_t VPSDKGeneral::Login(const char* host, int32_t port, const char* userName, const char* password,
                            int32_t loginType) {
  if (host == nullptr || userName == nullptr || password == nullptr) {
    DSL_LOG_INFO("[PSDK] login param error");
    return -1;
  }
  // The lookup serves only as a check that the host resolves: its result is not passed on, and the
  // host as given goes into the record below. It runs on the caller's thread, which waits for it.
  char resolved[kAddressLen] = {};
  if (ResolveHostAddress(host, resolved) != 0) {
    DSL_LOG_ERR("get host name [%s] failed, error code[%u]\n", resolved, static_cast<unsigned>(errno));
    // A failed lookup ends here, before a message is made or a sequence number drawn.
    return VPSDK_RET_RESOLVE_FAILED;
  }
  // Fields not set below keep the record's defaults, so the phone number, IMEI, phone type and MAC
  // go out empty.
  VPSDKLoginRecord info;
  BoundedCopy(info.addr, host);
  info.port = port;
  BoundedCopy(info.userName, userName);
  BoundedCopy(info.password, password);
  info.loginType = loginType;
  return LoginWithInfo(info);
}

// A logout while the central session is down is answered here, but the
// module is told all the same: it would otherwise go on reconnecting and log
// the user in again by itself, and every later login would be refused as
// one already made.
void VPSDKGeneral::EndLoginOfSessionDown() {
  // A second message, separate from the one Logout holds, because that one becomes the answer to
  // the caller.
  VPSDKMessagePtr notice = NewMessage(VPSDK_CMD_LOGOUT);
  VPSDKCBMessage* body = notice->GetInnerMsg();
  VPSDKModule* cms = m_pSdkEntity->GetCMSClientMdl();
  // Giving up here is silent; Logout still posts its answer to the callback module.
  if (body == nullptr || cms == nullptr) return;
  body->m_cmd = VPSDK_CMD_LOGOUT;
  // A notice with no sender to reply to, since the caller's answer comes from Logout itself.
  body->m_msgKind = VPSDK_MSG_NOTIFY;
  notice->Post(cms, nullptr, 0);
}

// Returns a sequence number when logged in. When the session is down it returns 0 and draws no
// number, and the outcome reaches the callback module as VPSDK_RET_NOT_LOGGED_IN.
int32_t VPSDKGeneral::Logout() {
  VPSDK_MAKE_REQUEST(LogoutMsg, VPSDK_CMD_LOGOUT, msg, body);
  if (LoggedIn()) return SendToCms(msg.get());
  EndLoginOfSessionDown();
  DSL_LOG_INFO("[PSDK] loginout error, has no loginer");
  body->m_retVal = VPSDK_RET_NOT_LOGGED_IN;
  body->m_msgKind = VPSDK_MSG_RESPONSE;
  // Request and answer are the same message: marked as a response, it goes directly to the
  // callback module, as no other module has to handle it.
  m_pSdkEntity->GetMsgCallbackModule()->PostMessage(msg.get());
  return 0;
}

// Works under the caller's number, for instance one drawn with NewSequence. Send would overwrite
// it with a fresh one, so the kind and the Post call are written out. When logged in, the return
// value is the result of Post and not the sequence.
int32_t VPSDKGeneral::Logout(int32_t sequence) {
  VPSDK_MAKE_REQUEST(LogoutMsg, VPSDK_CMD_LOGOUT, msg, body);
  body->m_sequence = sequence;
  if (LoggedIn()) {
    body->m_msgKind = VPSDK_MSG_REQUEST;
    return msg->Post(m_pSdkEntity->GetCMSClientMdl(), m_pSdkEntity->GetMsgCallbackModule(), 0);
  }
  EndLoginOfSessionDown();
  DSL_LOG_INFO("[PSDK] loginout error, has no loginer");
  // Here a session that is already down counts as success: the answer carries 0 under the caller's
  // sequence, where Logout without an argument reports VPSDK_RET_NOT_LOGGED_IN.
  body->m_retVal = 0;
  body->m_msgKind = VPSDK_MSG_RESPONSE;
  m_pSdkEntity->GetMsgCallbackModule()->PostMessage(msg.get());
  return 0;
}

// The login and the pointer are tested before the macro, so a refused call makes no message. The
// other operations that need a login follow the same order.
int32_t VPSDKGeneral::GetGroup(const char* coding, int32_t firstNumber, int32_t subType) {
  if (!LoggedIn() || coding == nullptr) return -1;
  VPSDK_MAKE_REQUEST(GetGroupMsg, VPSDK_CMD_GET_GROUP, msg, body);
  body->m_firstNumber = firstNumber;
  body->m_subType = subType;
  BoundedCopy(body->m_coding, coding);
  return SendToCms(msg.get());
}

// The three parser getters post nothing and need no login. Each returns the address of a tree the
// entity hands out by reference, so the pointer is not null and the caller must not delete it.
IDeviceTree* VPSDKGeneral::GetGroupParser() { return &m_pSdkEntity->GetMainTree(); }
IDeviceTree* VPSDKGeneral::GetOrgTreeParser() { return &m_pSdkEntity->GetOrgTree51(); }
IDeviceTree* VPSDKGeneral::GetDevTreeParser() { return &m_pSdkEntity->GetDevTree52(); }

int32_t VPSDKGeneral::GetOwnerFile(const char* fileName, int32_t clientId) {
  if (!LoggedIn() || fileName == nullptr) return -1;
  VPSDK_MAKE_REQUEST(GetOwnerFileMsg, VPSDK_CMD_GET_OWNER_FILE, msg, body);
  BoundedCopy(body->m_fileName, fileName);
  body->m_clientId = clientId;
  return SendToCms(msg.get());
}

int32_t VPSDKGeneral::SaveOwnerFile(const char* fileName, const char* data, int32_t length, int32_t type,
                                    int32_t tvWallId, int32_t taskId, const char* description, int32_t clientId,
                                    int32_t taskSortPriority) {
  if (!LoggedIn() || fileName == nullptr) return -1;
  VPSDK_MAKE_REQUEST(SaveOwnerFileMsg, VPSDK_CMD_SAVE_OWNER_FILE, msg, body);
  body->m_type = type;
  BoundedCopy(body->m_fileName, fileName);
  // Here length counts characters, with none set aside for a NUL: a length of 10 passes on 10,
  // where SaveRoutingFile and SaveMCaliInfo would pass on 9.
  if (data && length >= 0) body->m_data.AssignText(data, length);
  body->m_data.length = length;
  body->m_tvWallId = tvWallId;
  body->m_taskId = taskId;
  BoundedCopy(body->m_description, description);
  body->m_clientId = clientId;
  body->m_taskSortPriority = taskSortPriority;
  return SendToCms(msg.get());
}

int32_t VPSDKGeneral::SaveRoutingFile(int32_t userId, int64_t startTime, int64_t endTime, int32_t total,
                                      int32_t finished, int32_t offline, const char* data, int32_t length) {
  if (!LoggedIn()) return -1;
  VPSDK_MAKE_REQUEST(SaveRoutingFileMsg, VPSDK_CMD_SAVE_ROUTING_FILE, msg, body);
  body->m_userId = userId;
  body->m_startTime = startTime;
  body->m_endTime = endTime;
  body->m_total = total;
  body->m_finished = finished;
  body->m_offline = offline;
  // A buffer of length bytes: at most length - 1 characters and a NUL.
  if (data && length > 0) body->m_data.AssignText(data, length - 1);
  // Set after AssignText so that the caller's buffer size stands: for a length of 10, AssignText
  // is given 9 and this field ends up as 10.
  body->m_data.length = length;
  return SendToCms(msg.get());
}

int32_t VPSDKGeneral::GetConfigInfo(int32_t configKind) {
  if (!LoggedIn()) return -1;
  VPSDK_MAKE_REQUEST(GetConfigInfoMsg, VPSDK_CMD_GET_CONFIG_INFO, msg, body);
  body->m_configKind = configKind;
  return SendToCms(msg.get());
}

// Posted without a login check, so a returned sequence number does not show that a session exists.
int32_t VPSDKGeneral::SetSyncTime(bool enable) {
  VPSDK_MAKE_REQUEST(SetSyncTimeMsg, VPSDK_CMD_SET_SYNC_TIME, msg, body);
  body->m_enable = enable;
  return SendToCms(msg.get());
}

int32_t VPSDKGeneral::SaveOptLog(const char* channelId, int64_t time, int32_t type, const char* message) {
  if (!LoggedIn()) return -1;
  VPSDK_MAKE_REQUEST(SaveOptLogMsg, VPSDK_CMD_SAVE_OPT_LOG, msg, body);
  BoundedCopy(body->m_channelId, channelId);
  body->m_time = time;
  body->m_type = type;
  BoundedCopy(body->m_message, message);
  return SendToCms(msg.get());
}

int32_t VPSDKGeneral::GetMenuRight() {
  if (!LoggedIn()) return -1;
  VPSDK_MAKE_REQUEST(GetMenuRightMsg, VPSDK_CMD_GET_MENU_RIGHT, msg, body);
  // The command alone carries the question. Nothing is filled in, and the body is fetched only to
  // make sure that the message has one; GetUserOrgInfo and GetMemberBelogToLeader work the same
  // way.
  return SendToCms(msg.get());
}

int32_t VPSDKGeneral::GetFunRight(const char* userName, const char* password, int32_t right) {
  if (!LoggedIn()) return -1;
  VPSDK_MAKE_REQUEST(GetFunRightMsg, VPSDK_CMD_GET_FUN_RIGHT, msg, body);
  BoundedCopy(body->m_userName, userName);
  BoundedCopy(body->m_password, password);
  body->m_right = right;
  return SendToCms(msg.get());
}

int32_t VPSDKGeneral::LoadMCaliInfo(const char* fileName) {
  if (!LoggedIn() || fileName == nullptr) return -1;
  VPSDK_MAKE_REQUEST(LoadMCaliInfoMsg, VPSDK_CMD_LOAD_M_CALI_INFO, msg, body);
  BoundedCopy(body->m_fileName, fileName);
  return SendToCms(msg.get());
}

int32_t VPSDKGeneral::SaveMCaliInfo(const char* fileName, const char* data, int32_t length) {
  // A length of at least 1 is required because length - 1 is passed to AssignText: 1 gives an
  // empty text, while 0 would give -1.
  if (!LoggedIn() || fileName == nullptr || data == nullptr || length <= 0) return -1;
  VPSDK_MAKE_REQUEST(SaveMCaliInfoMsg, VPSDK_CMD_SAVE_M_CALI_INFO, msg, body);
  BoundedCopy(body->m_fileName, fileName);
  body->m_data.AssignText(data, length - 1);
  body->m_data.length = length;
  return SendToCms(msg.get());
}

int32_t VPSDKGeneral::GetUserOrgInfo() {
  if (!LoggedIn()) return -1;
  VPSDK_MAKE_REQUEST(UserOrgInfoMsg, VPSDK_CMD_USER_ORG_INFO, msg, body);
  return SendToCms(msg.get());
}

int32_t VPSDKGeneral::ShareVideo(const ShareVideoRecord* videos, int32_t videoCount, const int32_t* userIds,
                                 int32_t userCount, const char* message) {
  if (!LoggedIn()) return -1;
  VPSDK_MAKE_REQUEST(ShareVideoMsg, VPSDK_CMD_SHARE_VIDEO, msg, body);
  if (videos && videoCount > 0) body->m_videos.assign(videos, videos + videoCount);
  // Taken from the list and not from the argument, so count and content agree: a null videos with
  // a videoCount of 3 gives 0, as does a negative count. The user ids below follow the same rule.
  body->m_videoCount = static_cast<int32_t>(body->m_videos.size());
  if (userIds && userCount > 0) body->m_userIds.assign(userIds, userIds + userCount);
  body->m_userCount = static_cast<int32_t>(body->m_userIds.size());
  BoundedCopy(body->m_message, message);
  return SendToCms(msg.get());
}

int32_t VPSDKGeneral::SaveUploadPictureInfo(const VPSDKUploadPictureInfo& info) {
  if (!LoggedIn()) return -1;
  VPSDK_MAKE_REQUEST(SaveUploadPictureInfoMsg, VPSDK_CMD_SAVE_UPLOAD_PICTURE_INFO, msg, body);
  BoundedCopy(body->m_text1, info.text1);
  body->m_value = info.value;
  BoundedCopy(body->m_text2, info.text2);
  BoundedCopy(body->m_text3, info.text3);
  BoundedCopy(body->m_text4, info.text4);
  BoundedCopy(body->m_text5, info.text5);
  return SendToCms(msg.get());
}

// Neither this nor AskForSystemTime checks the login; both are posted whatever the state of the
// session.
int32_t VPSDKGeneral::AskForUserAuthority() {
  VPSDK_MAKE_REQUEST(AskForUserAuthorityMsg, VPSDK_CMD_ASK_FOR_USER_AUTHORITY, msg, body);
  body->m_cmd = VPSDK_CMD_ASK_FOR_USER_AUTHORITY;
  return SendToCms(msg.get());
}

int32_t VPSDKGeneral::AskForSystemTime() {
  VPSDK_MAKE_REQUEST(AskForSystemTimeMsg, VPSDK_CMD_ASK_FOR_SYSTEM_TIME, msg, body);
  body->m_cmd = VPSDK_CMD_ASK_FOR_SYSTEM_TIME;
  return SendToCms(msg.get());
}

// Has the same arguments as ChangeUserPwd but another command and body type, so the two are not
// interchangeable. Neither checks the login.
int32_t VPSDKGeneral::ChangeUserPsw(int32_t unitId, const char* oldPassword, const char* newPassword) {
  VPSDK_MAKE_REQUEST(ChangeUserPswMsg, VPSDK_CMD_CHANGE_USER_PSW, msg, body);
  body->m_unitId = unitId;
  BoundedCopy(body->m_oldPassword, oldPassword);
  BoundedCopy(body->m_newPassword, newPassword);
  return SendToCms(msg.get());
}

// Draws from the same entity counter as Send, so the number can be given to Logout(sequence)
// without clashing with a request's own. Each call uses one up.
uint32_t VPSDKGeneral::NewSequence() { return m_pSdkEntity->NextSequence(); }

int32_t VPSDKGeneral::RequestSleepAlarm() {
  if (!LoggedIn()) return -1;
  VPSDK_MAKE_REQUEST(SleepMsg, VPSDK_CMD_SLEEP, msg, body);
  body->m_first = 0;
  body->m_second = 0;
  BoundedCopy(body->m_name, kSleepAlarmText);
  BoundedCopy(body->m_text, kSleepAlarmText);
  return SendToCms(msg.get());
}

// The unnamed second number is ignored; only number reaches the body, as m_first. Name and text
// must not be null, but either may be empty.
int32_t VPSDKGeneral::SaveSleep(int32_t number, int32_t, const char* name, const char* text) {
  if (!LoggedIn() || name == nullptr || text == nullptr) return -1;
  VPSDK_MAKE_REQUEST(SaveSleepMsg, VPSDK_CMD_SAVE_SLEEP, msg, body);
  body->m_first = number;
  BoundedCopy(body->m_name, name);
  BoundedCopy(body->m_text, text);
  return SendToCms(msg.get());
}

int32_t VPSDKGeneral::UserClientChangePsw(const char* first, const char* second) {
  if (!LoggedIn()) return -1;
  VPSDK_MAKE_REQUEST(UserClientChangePswMsg, VPSDK_CMD_USER_CLIENT_CHANGE_PSW, msg, body);
  BoundedCopy(body->m_first, first);
  BoundedCopy(body->m_second, second);
  return SendToCms(msg.get());
}

int32_t VPSDKGeneral::GetMemberBelogToLeader() {
  if (!LoggedIn()) return -1;
  VPSDK_MAKE_REQUEST(GetMemberBelogToLeaderMsg, VPSDK_CMD_GET_MEMBER_BELOG_TO_LEADER, msg, body);
  return SendToCms(msg.get());
}

int32_t VPSDKGeneral::DirSearch(const char* dirCode) {
  if (!LoggedIn()) return -1;
  VPSDK_MAKE_REQUEST(DirSearchMsg, VPSDK_CMD_DIR_SEARCH, msg, body);
  BoundedCopy(body->m_dirCode, dirCode);
  return SendToCms(msg.get());
}

void VPSDKGeneral::GetLocalAddress(char* buffer, int32_t size) {
  // A size below 1 leaves no room even for the NUL written next.
  if (buffer == nullptr || size < 1) return;
  // Written first so that the caller reads an empty string when the entity has no CMS client.
  buffer[0] = 0;
  if (ICMSClient* cms = m_pSdkEntity->GetCMSClient()) cms->GetLocalAddress(buffer, size);
}

int32_t VPSDKGeneral::GetGroupByType(const char* coding, int32_t type, int32_t subType) {
  if (!LoggedIn()) return -1;
  VPSDK_MAKE_REQUEST(GetGroupByTypeMsg, VPSDK_CMD_GET_GROUP_BY_TYPE, msg, body);
  BoundedCopy(body->m_coding, coding);
  body->m_type = type;
  body->m_subType = subType;
  return SendToCms(msg.get());
}

int32_t VPSDKGeneral::GetServerInfo(int32_t serverType) {
  if (!LoggedIn()) return -1;
  VPSDK_MAKE_REQUEST(GetServerInfoMsg, VPSDK_CMD_GET_SERVER_INFO, msg, body);
  body->m_serverType = serverType;
  return SendToCms(msg.get());
}

int32_t VPSDKGeneral::GetHDDevInfo(const char* deviceId) {
  if (!LoggedIn() || deviceId == nullptr) return -1;
  VPSDK_MAKE_REQUEST(HDDevInfoMsg, VPSDK_CMD_HD_DEV_INFO, msg, body);
  BoundedCopy(body->m_deviceId, deviceId);
  // Goes to the server manager module, although the login tested above is that of the CMS module;
  // GetHDDevStatus does the same.
  return Send(msg.get(), m_pSdkEntity->GetServerMgrMdl());
}

int32_t VPSDKGeneral::GetHDDevStatus(const char* deviceId) {
  if (!LoggedIn() || deviceId == nullptr) return -1;
  VPSDK_MAKE_REQUEST(HDDevStatusMsg, VPSDK_CMD_HD_DEV_STATUS, msg, body);
  BoundedCopy(body->m_deviceId, deviceId);
  return Send(msg.get(), m_pSdkEntity->GetServerMgrMdl());
}

int32_t VPSDKGeneral::GetHDPlatformFlow(const char* coding) {
  if (!LoggedIn() || coding == nullptr) return -1;
  VPSDK_MAKE_REQUEST(HDPlatformFlowMsg, VPSDK_CMD_HD_PLATFORM_FLOW, msg, body);
  BoundedCopy(body->m_coding, coding);
  return SendToCms(msg.get());
}

// Shares its command and body type with DeleteFtpPic; m_delete tells the receiver which of the two
// is meant, so both must set it. Neither checks the login.
int32_t VPSDKGeneral::QueryFtpPic(const char (*channelIds)[64], int32_t count, int64_t beginTime, int64_t endTime) {
  // Too many channels refuse the whole call: 32 are accepted, 33 give -1. DeleteFtpPic cuts its
  // list short instead.
  if (count > kMaxFtpChannels) return -1;
  VPSDK_MAKE_REQUEST(QueryRequFtpPicMsg, VPSDK_CMD_QUERY_REQU_FTP_PIC, msg, body);
  body->m_delete = 0;
  // A negative count becomes 0, which keeps the loop from running; the request is still posted,
  // with no channels.
  body->m_count = std::max(count, 0);
  for (int32_t i = 0; channelIds && i < body->m_count; ++i) BoundedCopy(body->m_channelIds[i], channelIds[i]);
  body->m_beginTime = beginTime;
  body->m_endTime = endTime;
  return SendToCms(msg.get());
}

int32_t VPSDKGeneral::DeleteFtpPic(const char (*paths)[256], int32_t count) {
  VPSDK_MAKE_REQUEST(QueryRequFtpPicMsg, VPSDK_CMD_QUERY_REQU_FTP_PIC, msg, body);
  body->m_delete = 1;
  // A count of 300 becomes 256: the first 256 paths are posted and the rest left out, with a
  // sequence number returned as usual. A caller with more paths has to split them over several
  // calls.
  body->m_count = std::clamp(count, 0, kMaxFtpPaths);
  // Copies the whole field, including what follows the NUL, so every row the caller passes must be
  // readable to its full size.
  for (int32_t i = 0; paths && i < body->m_count; ++i) memcpy(body->m_paths[i], paths[i], sizeof body->m_paths[i]);
  return SendToCms(msg.get());
}

int32_t VPSDKGeneral::GetDeviceList(const char* coding, int32_t firstNumber, int32_t subType) {
  if (!LoggedIn()) return -1;
  VPSDK_MAKE_REQUEST(GetDeviceListMsg, VPSDK_CMD_GET_DEVICE_LIST, msg, body);
  body->m_firstNumber = firstNumber;
  body->m_subType = subType;
  BoundedCopy(body->m_coding, coding);
  return SendToCms(msg.get());
}

int32_t VPSDKGeneral::GetDevicesInfo(const char (*deviceIds)[64], int32_t count) {
  if (!LoggedIn()) return -1;
  VPSDK_MAKE_REQUEST(GetDevicesInfoMsg, VPSDK_CMD_GET_DEVICES_INFO, msg, body);
  body->m_count = std::max(count, 0);
  for (int32_t i = 0; deviceIds && i < body->m_count; ++i) {
    char id[64];
    // The list entry is built from this local 64-byte copy and not from the caller's row, so the
    // bounded copy sets how much of the row is read.
    BoundedCopy(id, static_cast<int>(sizeof id), deviceIds[i]);
    body->m_deviceIds.emplace_back(id);
  }
  return SendToCms(msg.get());
}

// Answered directly by the CMS client, without a message or a callback: 0 means that the list was
// handed to it, not a sequence number.
int32_t VPSDKGeneral::TakeServerAddresses(std::list<std::string>& list) {
  if (!LoggedIn()) return -1;
  // The client pointer needs no test of its own here, as LoggedIn is false when there is none.
  m_pSdkEntity->GetCMSClient()->TakeServerAddresses(list);
  return 0;
}

int32_t VPSDKGeneral::SetPoliceStatus(const char* receiptAlarmId, int32_t status) {
  VPSDK_MAKE_REQUEST(SetPoliceStatusMsg, VPSDK_CMD_SET_POLICE_STATUS, msg, body);
  // A null id leaves the field as the new body had it, and the status is posted all the same.
  if (receiptAlarmId) body->m_receiptAlarmId = receiptAlarmId;
  body->m_status = status;
  return SendToCms(msg.get());
}

int32_t VPSDKGeneral::GetServerSPMConfig() {
  if (!LoggedIn()) return -1;
  VPSDK_MAKE_REQUEST(GetServerSPMConfigMsg, VPSDK_CMD_GET_SERVER_SPM_CONFIG, msg, body);
  return SendToCms(msg.get());
}

int32_t VPSDKGeneral::ChangeUserPwd(int32_t unitId, const char* oldPassword, const char* newPassword) {
  VPSDK_MAKE_REQUEST(ChangeUserPwdMsg, VPSDK_CMD_CHANGE_USER_PWD, msg, body);
  body->m_unitId = unitId;
  BoundedCopy(body->m_oldPassword, oldPassword);
  BoundedCopy(body->m_newPassword, newPassword);
  return SendToCms(msg.get());
}

// Parses on the caller's thread before a message is made, so text that is not valid JSON returns
// -1 and nothing is posted. The login is not checked.
int32_t VPSDKGeneral::SaveUploadFileInfo(const char* jsonText) {
  if (jsonText == nullptr) return -1;
  Json::Value value;
  if (!cfl::parsePeerJson(jsonText, jsonText + strlen(jsonText), value)) return -1;
  VPSDK_MAKE_REQUEST(SaveUploadFileInfoMsg, VPSDK_CMD_SAVE_UPLOAD_FILE_INFO, msg, body);
  // The body carries the parsed value, not the text; moving it avoids copying the whole tree, and
  // value is not used afterwards.
  body->m_json = std::move(value);
  return SendToCms(msg.get());
}

// Sets no time in the body; it only posts the command.
int32_t VPSDKGeneral::SyncTimeToCms() {
  if (!LoggedIn()) return -1;
  VPSDK_MAKE_REQUEST(SyncTimeToCmsMsg, VPSDK_CMD_SYNC_TIME_TO_CMS, msg, body);
  return SendToCms(msg.get());
}

// Both numbers travel as text and are not checked for digits; only value is sent as an integer.
int32_t VPSDKGeneral::ReportPeopleNum(const char* text, const char* firstNumber, const char* secondNumber,
                                      int64_t value) {
  if (!LoggedIn()) return -1;
  VPSDK_MAKE_REQUEST(ReportPeopleNumMsg, VPSDK_CMD_REPORT_PEOPLE_NUM, msg, body);
  BoundedCopy(body->m_text, text);
  BoundedCopy(body->m_firstNumber, firstNumber);
  BoundedCopy(body->m_secondNumber, secondNumber);
  body->m_value = value;
  return SendToCms(msg.get());
}

int32_t VPSDKGeneral::GetEmapCarIconType() {
  if (!LoggedIn()) return -1;
  VPSDK_MAKE_REQUEST(GetEmapCarIconTypeMSg, VPSDK_CMD_GET_EMAP_CAR_ICON_TYPE, msg, body);
  return SendToCms(msg.get());
}

// The text is passed on as it stands, so an empty or malformed string is not refused here.
// SaveUploadFileInfo, by contrast, parses first, and GeneralJsonTransport takes a value already
// parsed.
int32_t VPSDKGeneral::GeneralJsonSendToCms(const std::string& json) {
  if (!LoggedIn()) return -1;
  VPSDK_MAKE_REQUEST(GeneralJsonSendToCMSMsg, VPSDK_CMD_GENERAL_JSON_SEND_TO_CMS, msg, body);
  body->m_json = json;
  return SendToCms(msg.get());
}

// Works like GetLocalAddress: a usable buffer holds an empty string if there is no CMS client to
// fill it.
void VPSDKGeneral::GetCallNumber(char* buffer, int32_t size) {
  if (buffer == nullptr || size < 1) return;
  buffer[0] = 0;
  if (ICMSClient* cms = m_pSdkEntity->GetCMSClient()) cms->GetCallNumber(buffer, size);
}

// The plain-data counterpart of GeneralJsonTransport, with the same checks on the module kind and
// no login check. Empty data is refused, but extra may be empty.
int32_t VPSDKGeneral::SendDataToMdl(const std::string& data, int32_t mdlType, int32_t value, const std::string& extra) {
  if (data.empty()) {
    DSL_LOG_ERR("[PSDK] szData.empty()");
    return -1;
  }
  if (!ValidModuleKind(mdlType)) {
    DSL_LOG_ERR("%s", kBadModuleLog);
    return -1;
  }
  VPSDKMessagePtr msg = NewMessage(VPSDK_CMD_SEND_DATA_TO_MDL);
  auto* body = msg->Body<SendDataToMdlMsg>();
  if (body == nullptr) {
    DSL_LOG_ERR("%s", kNoBodyLog);
    return -1;
  }
  body->m_data = data;
  body->m_mdlType = mdlType;
  body->m_extra = extra;
  body->m_value = value;
  // Looked up before Send, so a kind without a module returns -1 and draws no sequence number.
  // Send can do the rest here, as the number is not needed inside the data.
  VPSDKModule* target = TargetOfKind(m_pSdkEntity, mdlType);
  if (target == nullptr) return -1;
  return Send(msg.get(), target);
}

}  // namespace VPSdk
