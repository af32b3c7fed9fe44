/*
 * Routes everything that reaches the CMS module's queue to the part that serves it, through one
 * switch for each direction: requests from the application, results, notifications, pushes from
 * the platform and replies. A request goes to a part's handler, which sends it and leaves it
 * waiting under a sequence number. Received bytes come back as a notification, pass through the
 * session and return as whole messages in OnCflMessage, which finds the waiting request by that
 * number. Exceptions such as refusals, unreadable replies and mismatched replies are settled here
 * before a part's reader sees the reply. Stopping must flush the stream stops first, then
 * disconnect, and answer whatever still waits last.
 */
#include "platform/client/cms/CMSClientMdl.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "platform/client/cms/CMSDeviceTree.h"
#include "platform/client/cms/CMSOperations.h"
#include "platform/client/core/bodies/InternalBodies.h"
#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/VPSDKEntity.h"
#include "platform/client/core/VPSDKServerInfo.h"
#include "platform/protocol/framework/CFL_Registry.h"
#include "platform/protocol/sessions/NotificationMessages.h"
#include "platform/protocol/sessions/ServerInfoMessages.h"
#include "platform/dsl/DLog.h"
#include "platform/protocol/framework/CFL_Registry.h"
#include "platform/protocol/alarm/AlarmFamilyMessages.h"
#include "platform/protocol/devices/DevicesMessages.h"
#include "platform/protocol/live/LiveMessages.h"
#include "platform/protocol/recording/RecordingMessages.h"
#include "platform/protocol/case/CaseMessages.h"
#include "platform/protocol/site/SiteMessages.h"
#include "platform/protocol/traffic/TrafficFlowMessages.h"

namespace VPSdk {

namespace {
// Gives 0 when the message's PDU is not an HTTP response. IsSuccess(0) is false, so such a reply
// is treated as a refusal.
int32_t StatusOf(cfl::CFLMessage* reply) {
  auto* response = dynamic_cast<cfl::HTTPResponse*>(&reply->pdu());
  return response ? response->statusCode : 0;
}

// Both ends count: 200 and 299 are successes, 199 and 300 are not.
bool IsSuccess(int32_t status) { return status >= 200 && status <= 299; }
}  // namespace

namespace {
// The news and domain notices and the other clients' commands the platform
// pushes: their classes come with no family registration above.
const cfl::CFLFactoryRow kPushedNoticeRows[] = {
    CFL_FACTORY_ROW(2058, cfl::CFLCU_NotifyNewsRequestRequest, cfl::CFLCU_NotifyNewsRequestResponse)
    CFL_FACTORY_ROW(2067, cfl::CFLCU_NotifyDomainStatusRequest, cfl::CFLCU_NotifyDomainStatusResponse)
    CFL_FACTORY_ROW(2053, cfl::CFLCUToCURequest, cfl::CFLCUToCUResponse)
    CFL_FACTORY_ROW(2051, cfl::CFLCU_NotifyRelationRequest, cfl::CFLCU_NotifyRelationResponse)
    CFL_FACTORY_ROW(2193, cfl::CFLCUTrafficMessageRequest, cfl::CFLCUTrafficMessageResponse)
};
}  // namespace

// Fills the process-wide tables the module relies on: the operation classes, the tree maker, the
// facades and the module maker. The makers capture nothing, so they stay valid for as long as they
// are installed.
void RegisterCMSClientModule() {
  cfl::registerLiveOperations();
  cfl::registerDevicesOperations();
  cfl::registerRecordingOperations();
  // The scheme and alarm-host replies of the further families.
  cfl::registerAlarmOperations();
  // The flow reply and the calibration notice arrive as their own classes.
  cfl::registerSiteOperations();
  // The interrogation rooms' replies (notes, templates, users, rooms).
  cfl::registerCaseOperations();
  cfl::registerOperationFactories(kPushedNoticeRows);
  SetDeviceTreeMaker([] { return std::make_unique<DGroupTree>(); });
  // The facades whose every operation this module serves.
  RegisterCentralFacades();
  // The maker leaves the engine and the number unused. The engine reaches the session through
  // SetNetEngine, so a module just made has none from here.
  RegisterModuleMaker(VPSDK_MODULE_KIND_CMS, [](VPSDKEntityImpl* entity, dsl::DNetEngine*, int32_t) {
    return VPSDKModulePtr(new CMSClientMdl(entity));
  });
}

// Members are made in the order the header declares them, not in the order written here. The
// session and the context must come first because the other parts take the context, and
// m_playback, m_records, m_user, m_data and m_family also take parts made before them. While the
// session is being made the later parts do not exist yet, so it must not call back into the
// module. A null entity turns plain login off instead of being read.
CMSClientMdl::CMSClientMdl(VPSDKEntityImpl* entity)
    : VPSDKModule(VPSDK_MODULE_KIND_CMS, entity),
      m_session(*this, *this),
      m_context{*this, entity, m_session},
      m_lists(m_context),
      m_trees(m_context, m_lists),
      m_login(m_context, m_trees, m_lists, entity && entity->GetPlatformConfig().allowPlainLogin),
      m_pushes(m_context, m_lists),
      m_documents(m_context),
      m_platform(m_context),
      m_media(m_context),
      m_files(m_context),
      m_devices(m_context),
      m_information(m_context),
      m_playback(m_context, m_media),
      m_ptz(m_context),
      m_records(m_context, m_media, m_login),
      m_user(m_context, m_login),
      m_data(m_context, m_login, m_trees, m_records, m_files),
      m_family(m_context, m_data, m_media) {
  SetName(kQueueName);
}

// Stop runs in the body, while the parts still exist; they are destroyed afterwards, in reverse
// order. StopMdl may already have run it, so each step of Stop has to bear a second call.
CMSClientMdl::~CMSClientMdl() {
  Stop();
  DSL_LOG_DEBUG("[PSDK] CMSClientMdl::~CMSClientMdl");
}

// The result is 0 whatever happened to the streams or the connection while stopping.
int32_t CMSClientMdl::StopMdl() {
  Stop();
  return 0;
}

// The order matters. The flush needs both the worker and the connection, so it comes before
// Disconnect and the base class's Stop. The waiting requests are answered at the very end, when no
// reply can arrive any more to answer one of them as well.
void CMSClientMdl::Stop() {
  FlushStreamStops();
  m_session.Disconnect();
  VPSDKModule::Stop();
  m_login.Stop();
  m_session.KillHeartbeat();
  // Nothing more is sent or read: whatever waits, or was queued and never
  // sent, hears so now (the login's own steps included).
  AnswerEveryWaiting();
  AnswerQueuedRequests();
  DSL_LOG_DEBUG("CMSClientMdl::Stop");
}

// A client that goes closes its open streams just before this stop: their
// stops at the platform are queued here and must leave before the connection
// closes, or the streams stay open at the platform. Their answers are read
// too: a socket closed with unread input is reset, and a peer may drop
// requests it had not read yet with it. The wait for the answers is bounded
// in real time, since no one turns a virtual clock while the client goes.
void CMSClientMdl::FlushStreamStops() {
  // One deadline covers both phases. If the queue takes 1500 ms to drain, the answers have the
  // remaining 500 ms of the 2000, so the flush does not take twice the limit.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStopFlushMs);
  // When the queue is not drained in time the whole budget is spent, so there is no point in
  // looking at the answers.
  if (!WaitUntilPostedHandled(kStopFlushMs)) return;
  // Counts the stops that were sent and still wait for their reply. A new kind of stream stop has
  // to be added to this sum, or the connection may close before its answer is read.
  auto stopsWaiting = [this] {
    return WaitingCountOf(VPSDK_CMD_CLOSE_VIDEO) + WaitingCountOf(VPSDK_CMD_CLOSE_STREAM_URL) +
           WaitingCountOf(VPSDK_CMD_STOP_PLAYBACK) + WaitingCountOf(VPSDK_CMD_STOP_TALK);
  };
  // Ends when no stop waits, when the connection is lost, or at the deadline, whichever comes
  // first. This thread only polls, at most about 1000 times at 2 ms a step, while the worker reads
  // the answers that bring the count down.
  while (stopsWaiting() > 0 && m_session.Connected() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(kStopFlushStepMs));
  }
}

// The result is not an error code: 1 means a buffer was given and passed on, 0 that it was null. A
// 1 does not prove that a server address is known.
int32_t CMSClientMdl::GetServerIp(char* buffer, int32_t length) {
  if (buffer == nullptr) return 0;
  m_session.CopyServerAddress(buffer, length);
  return 1;
}

// ---- Module entries (worker) -----------------------------------------------

// The requests the module's parts send, each with its handler: one list for
// the dispatch and for the types the module lists as sent.
#define CMS_OWN_REQUESTS(X) \
  X(VPSDK_CMD_LOGIN, m_login.HandlePreLogin(msg)) \
  X(VPSDK_CMD_LOGIN_PLAIN, m_login.HandleLogin(msg)) \
  X(VPSDK_CMD_LOGIN_ENCRYPTED, m_login.HandleLoginWithEncryption(msg)) \
  X(VPSDK_CMD_LOGOUT, m_login.HandleLogout(msg)) \
  X(VPSDK_CMD_GET_GROUP, m_trees.HandleGetGroup(msg)) \
  X(VPSDK_CMD_GET_GROUP_BY_TYPE, m_information.HandleGetGroupByType(msg)) \
  X(VPSDK_CMD_ORG_CHANGE, m_trees.HandleOrgChange(msg)) \
  X(VPSDK_CMD_HD_PLATFORM_FLOW, m_platform.HandleQueryPlatformFlow(msg)) \
  X(VPSDK_CMD_SET_POLICE_STATUS, m_platform.HandleSetPoliceStatus(msg)) \
  X(VPSDK_CMD_GENERAL_JSON_SEND_TO_CMS, m_platform.HandleGeneralJsonSendToCms(msg)) \
  X(VPSDK_CMD_SYNC_TIME_TO_CMS, m_platform.HandleSyncTimeToCms(msg)) \
  X(VPSDK_CMD_FTP_SERVER_INFO, m_login.HandleQueryFtpConfig(msg)) \
  X(VPSDK_CMD_SLEEP, m_platform.HandleSleep(msg, CMSPlatformRequests::kSleepSubType)) \
  X(VPSDK_CMD_SAVE_SLEEP, m_platform.HandleSleep(msg, CMSPlatformRequests::kSaveSleepSubType)) \
  X(VPSDK_CMD_SET_SYNC_TIME, m_platform.HandleSetSyncTime(msg)) \
  X(VPSDK_CMD_DEV_CONFIG_INFO, m_platform.HandleDevConfigInfo(msg)) \
  X(VPSDK_CMD_GET_DECORDER_DEVICE_STATUS_INFO, m_devices.HandleQueryDecoderStatus(msg)) \
  X(VPSDK_CMD_GET_DECORDER_DEVICE_INFO, m_devices.HandleQueryDecoderSysInfo(msg)) \
  X(VPSDK_CMD_DECORDER_DEVICE_REBOOT, m_devices.HandleRestartDecoderDevice(msg)) \
  X(VPSDK_CMD_OPEN_VIDEO, m_media.HandleRequestVideo(msg)) \
  X(VPSDK_CMD_OPEN_VIDEO_EX, m_media.HandleRequestVideoEx(msg)) \
  X(VPSDK_CMD_GET_STREAM_URL, m_media.HandleRequestStreamUrl(msg)) \
  X(VPSDK_CMD_CLOSE_STREAM_URL, m_media.HandleStopStreamUrl(msg)) \
  X(VPSDK_CMD_LOCK_VIDEO, m_media.HandleLockVideo(msg)) \
  X(VPSDK_CMD_VIDEO_RECORD, m_media.HandleVideoWallRecord(msg)) \
  X(VPSDK_CMD_PTZ_LOCK_CAMERA, m_media.HandlePtzLockCamera(msg)) \
  X(VPSDK_CMD_PTZ_POINT_QUERY, m_ptz.HandlePointQuery(msg)) \
  X(VPSDK_CMD_PTZ_POINT_QUERY_EX, m_ptz.HandlePointQuery(msg)) \
  X(VPSDK_CMD_PTZ_CRUISE_QUERY, m_ptz.HandleCruiseQuery(msg)) \
  X(VPSDK_CMD_PTZ_SAVE_CRUISE, m_ptz.HandleSaveCruise(msg)) \
  X(VPSDK_CMD_START_TALK, m_media.HandleRequestTalk(msg)) \
  X(VPSDK_CMD_START_BROADCAST, m_media.HandleBroadcast(msg)) \
  X(VPSDK_CMD_STOP_BROADCAST, m_media.HandleBroadcast(msg)) \
  X(VPSDK_CMD_SAVE_TALK_FILE_INFO, m_media.HandleSaveTalkRecord(msg)) \
  X(VPSDK_CMD_QUERY_TALK_FILE_INFO, m_media.HandleQueryTalkRecord(msg)) \
  X(VPSDK_CMD_QUERY_RECORD, m_playback.HandleQueryRecord(msg)) \
  X(VPSDK_CMD_START_PB_BY_FILE, m_playback.HandleStartPlayBack(msg)) \
  X(VPSDK_CMD_START_PB_BY_FILE_EX, m_playback.HandleStartPlayBack(msg)) \
  X(VPSDK_CMD_START_PB_BY_TIME, m_playback.HandleStartTimePlay(msg)) \
  X(VPSDK_CMD_START_PB_BY_TIME_EX, m_playback.HandleStartTimePlay(msg)) \
  X(VPSDK_CMD_GET_PB_BY_TIME_URL, m_playback.HandleStartTimePlay(msg)) \
  X(VPSDK_CMD_CLOSE_PB_BY_TIME_URL, m_playback.HandleStopPlayBack(msg)) \
  X(VPSDK_CMD_QUERY_DATE_HAS_RECORD, m_records.HandleQueryDateHasRecord(msg)) \
  X(VPSDK_CMD_QUERY_ALARM_RECORD, m_records.HandleQueryAlarmRecord(msg)) \
  X(VPSDK_CMD_QUERY_TAG_INFO, m_records.HandleQueryTagInfo(msg)) \
  X(VPSDK_CMD_OPERATOR_TAG_INFO, m_records.HandleOperatorTagInfo(msg)) \
  X(VPSDK_CMD_FIRST_RECORD, m_records.HandleFirstRecord(msg)) \
  X(VPSDK_CMD_DELETE_RECORD, m_records.HandleDeleteRecord(msg)) \
  X(VPSDK_CMD_SYNC_TIME, m_records.HandleSyncTime(msg)) \
  X(VPSDK_CMD_GET_DEVICES_INFO, m_user.HandleGetDevicesInfo(msg)) \
  X(VPSDK_CMD_CHANGE_USER_PSW, m_user.HandleChangePassword(msg)) \
  X(VPSDK_CMD_CHANGE_USER_PWD, m_user.HandleChangePassword(msg)) \
  X(VPSDK_CMD_GET_SERVER_INFO, m_lists.HandleGetServerInfo(msg)) \
  X(VPSDK_CMD_GET_SERVER_LIST, m_lists.HandleGetServerList(msg)) \
  X(VPSDK_CMD_QUERY_DEV_SERVER, m_lists.HandleQueryDevServer(msg)) \
  X(VPSDK_CMD_GET_TV_WALL_LIST, m_platform.HandleGetTvWallList(msg)) \
  X(VPSDK_CMD_GET_TV_WALL_INFO, m_platform.HandleGetTvWallInfo(msg)) \
  X(VPSDK_CMD_GET_TV_WALL_SCHEME_LIST, m_platform.HandleGetTvWallSchemeList(msg)) \
  X(VPSDK_CMD_GET_TV_WALL_SCHEME_INFO, m_platform.HandleGetTvWallSchemeInfo(msg)) \

// Joins three sources: the rows of CMS_OWN_REQUESTS, the family table and the data table. Nothing
// removes duplicates, so a type listed in two of them appears twice. VPSDK_CMD_PARKING_LOT_CHANGE
// has no row in the macro because nothing is sent for it.
std::vector<int32_t> CMSClientMdl::ServedRequestTypes() {
// Keeps the type of each row and drops the handler text. That is why this static function can
// expand rows that mention msg and the parts, neither of which exists here.
#define CMS_REQUEST_TYPE(type, handler) type,
  std::vector<int32_t> types = {CMS_OWN_REQUESTS(CMS_REQUEST_TYPE)};
#undef CMS_REQUEST_TYPE
  for (const CMSFamilyRequests::Served& s : CMSFamilyRequests::ServedTypes()) types.push_back(s.type);
  const std::vector<int32_t> data = CMSDataRequests::ServedTypes();
  types.insert(types.end(), data.begin(), data.end());
  return types;
}

// Returns the handler's own code. The module's rows are tried first, then the family table, then
// the data table, so a command with a row here never reaches the other two.
int32_t CMSClientMdl::DealWithOneRequest(VPSDKMessage* msg) {
  if (msg == nullptr || msg->GetInnerMsg() == nullptr) return VPSDK_RET_NULL_MESSAGE;
  switch (msg->GetInnerMsg()->m_cmd) {
// Turns a row into a case, for example VPSDK_CMD_LOGIN into a return of
// m_login.HandlePreLogin(msg). The rows name msg literally, so the parameter must keep that name.
// The same command in two rows does not compile, since case labels must differ.
#define CMS_REQUEST_CASE(type, handler) \
  case type:                             \
    return handler;
    CMS_OWN_REQUESTS(CMS_REQUEST_CASE)
#undef CMS_REQUEST_CASE
    // A change of parking lots asks nothing of the server.
    case VPSDK_CMD_PARKING_LOT_CHANGE:
      // Replied to on the spot, so the requester is not left waiting for a server answer that will
      // not come.
      msg->Reply(0);
      return 0;
    default: {
      // The result of m_data.Handle is not looked at, so this starting value is what reports a
      // command neither table knows. A table that declines a command must therefore leave rc
      // alone.
      int32_t rc = VPSDK_RET_UNKNOWN_TYPE;
      if (!m_family.Handle(msg, &rc)) m_data.Handle(msg, &rc);
      return rc;
    }
  }
}

// Finishes requests whose outcome is already in the message's m_retVal. Login results go to the
// login driver instead, which decides what they mean for the session.
int32_t CMSClientMdl::DealWithOneResponse(VPSDKMessage* msg) {
  if (msg == nullptr || msg->GetInnerMsg() == nullptr) return -1;
  VPSDKCBMessage* body = msg->GetInnerMsg();
  switch (body->m_cmd) {
    case VPSDK_CMD_LOGIN:
    case VPSDK_CMD_LOGIN_PLAIN:
    case VPSDK_CMD_LOGIN_ENCRYPTED:
      m_login.OnLoginAnswered(msg);
      return 0;
    case VPSDK_CMD_GET_GROUP:
      // The login driver is asked first, because a tree load can belong to its own steps. Only
      // when it returns false is the result passed to the one who asked for the tree.
      if (m_login.OnTreeReloaded(msg)) return 0;
      msg->Reply(body->m_retVal);
      return 0;
    case VPSDK_CMD_ORG_CHANGE:
    case VPSDK_CMD_GET_DEVICE_LIST:
      msg->Reply(body->m_retVal);
      return 0;
    // Other commands are accepted without a reply from here.
    default:
      return 0;
  }
}

// The login driver is the only part told of a purge from here.
void CMSClientMdl::OnWaitingPurged(int64_t timeoutMs) { m_login.OnWaitingPurged(timeoutMs); }

// Serves messages whose sender expects no result: network events, timer ticks and the stops of
// streams. Running them through the queue keeps the session and the parts on the worker thread.
int32_t CMSClientMdl::DealWithOneNotify(VPSDKMessage* msg) {
  if (msg == nullptr || msg->GetInnerMsg() == nullptr) return -1;
  switch (msg->GetInnerMsg()->m_cmd) {
    case VPSDK_CMD_NET_PDU: {
      auto* body = msg->Body<NetPduMsg>();
      // The buffer still belongs to the message and is only lent for this call. Each complete CFL
      // message found in the bytes comes back through OnCflMessage or OnUnreadableReply. A
      // notification without data is skipped and still returns 0.
      if (body && body->m_data) m_session.InputData(body->m_data.get(), body->m_length);
      return 0;
    }
    case VPSDK_CMD_CHECK_HB:
      m_session.Beat();
      return 0;
    case VPSDK_CMD_FTP_SERVER_INFO:
      return m_login.HandleQueryFtpConfig(msg);  // posted by the pushed codes 91 and 92
    case VPSDK_CMD_NET_CLOSE:
      return m_login.HandleNetClose();
    case VPSDK_CMD_LOGOUT:
      m_login.HandleLogoutNotice();  // the facade answered a logout of a session that is down
      return 0;
    // These three stops arrive as notifications, so their rows are here and not in
    // CMS_OWN_REQUESTS. FlushStreamStops counts the same commands while they wait for the
    // platform's answer.
    case VPSDK_CMD_CLOSE_VIDEO:
      return m_media.HandleStopVideo(msg);
    case VPSDK_CMD_STOP_TALK:
      return m_media.HandleCloseTalk(msg);
    case VPSDK_CMD_STOP_PLAYBACK:
      return m_playback.HandleStopPlayBack(msg);
    default:
      return 0;
  }
}

// ---- CFL dispatch (worker) ----------------------------------------------------

void CMSClientMdl::OnCflMessage(cfl::CFLMessage* message, const char* body) {
  // A push must leave before the lookups by sequence below. Its number was not given out by this
  // client and could match a waiting request by chance.
  if (message->getMessageType() == cfl::CFL_MESSAGE_REQUEST) {
    OnPushedRequest(message, body);
    return;
  }
  const int32_t operation = message->operation;
  // Has to run before any branch that trusts the sequence alone. Suppose sequence 7 went out as a
  // record query and a reply numbered 7 names a time sync: the query is taken and answered here,
  // and the time sync reader never gets a message of the wrong kind.
  if (AnswerUnpairedReply(message->sequence, operation, StatusOf(message))) return;
  if (operation == kOpJsonTransport) {
    // The waiting request is not taken on this path. It is still in the table when the document
    // translator receives the document.
    if (IsSuccess(StatusOf(message))) {
      m_documents.OnJsonTransportMessage(message, body);
      return;
    }
    // A refused document carries no JSON: its request is answered by status.
    VPSDKMessagePtr refused;
    if (TakeWaitingMsg(static_cast<int32_t>(message->sequence), &refused) == 0 && refused) {
      AnswerRefusal(message, refused.get());
    }
    return;
  }
  // Dropped whatever its status, before the lookup, since there is nothing in it to read.
  if (operation == kOpHeartbeat) return;
  // These two operations are recognised by their registered names, not by a constant. The entry is
  // null for an operation that is not registered, hence the check before the name is read.
  const cfl::CFLOperationEntry* entry = cfl::findOperationByOpcode(operation);
  if (entry && (std::strcmp(entry->name, "cuDeviceGrant") == 0 || std::strcmp(entry->name, "cuCancelGrant") == 0)) {
    return;
  }
  VPSDKMessagePtr waiting;
  // From here the request is out of the table and no later reply can find it. Each path below must
  // answer it or hand it to a part that does. A reply nobody waits for ends here.
  if (TakeWaitingMsg(static_cast<int32_t>(message->sequence), &waiting) != 0 || !waiting) return;
  // Comes before the status check, so a refused login also reaches the login driver instead of
  // being answered as an ordinary refusal.
  if (operation == kOpLogin) {
    m_login.OnLoginReply(message, waiting.get());
    return;
  }
  // The user left whatever the server said to it: a refused logout ends its
  // connection as an accepted one does.
  if (operation == kOpLogout) {
    m_login.OnLogoutResponse(waiting.get());
    return;
  }
  // The readers behind OnReply therefore see successes only. A 404, for instance, is answered by
  // the status mapping and its body is not read.
  if (!IsSuccess(StatusOf(message))) {
    AnswerRefusal(message, waiting.get());
    return;
  }
  OnReply(message, waiting.get(), body);
}

bool CMSClientMdl::AnswerUnpairedReply(uint32_t sequence, int32_t operation, int32_t status) {
  // Gives a request only when the operations differ. Otherwise the table is left as it was, and
  // the caller's own TakeWaitingMsg can still find the request.
  VPSDKMessagePtr waiting = TakeUnpairedWaiting(sequence, operation);
  if (!waiting) return false;
  DSL_LOG_INFO("[PSDK] CMSClientMdl: a reply of operation %d (status %d) under the sequence %u of another request",
               operation, status, sequence);
  const int32_t type = waiting->GetInnerMsg() ? waiting->GetInnerMsg()->m_cmd : 0;
  // The three login commands are steps of one login, so the login driver decides what follows, not
  // a direct reply to the requester.
  if (type == VPSDK_CMD_LOGIN || type == VPSDK_CMD_LOGIN_PLAIN || type == VPSDK_CMD_LOGIN_ENCRYPTED) {
    m_login.OnUnpairedLoginReply(waiting.get());
  } else if (type == VPSDK_CMD_LOGOUT) {
    m_login.OnLogoutResponse(waiting.get());
  } else {
    AnswerUnreadReply(waiting.get());
  }
  return true;
}

void CMSClientMdl::OnUnreadableReply(uint32_t sequence, int32_t status, int32_t operation) {
  // The same first step as in OnCflMessage: an unreadable reply may also carry another request's
  // sequence, and then the operation mismatch decides.
  if (AnswerUnpairedReply(sequence, operation, status)) return;
  VPSDKMessagePtr waiting;
  if (TakeWaitingMsg(static_cast<int32_t>(sequence), &waiting) != 0 || !waiting) return;
  DSL_LOG_INFO("[PSDK] CMSClientMdl: an unreadable reply (status %d) to sequence %u", status, sequence);
  const int32_t type = waiting->GetInnerMsg()->m_cmd;
  if (type == VPSDK_CMD_LOGIN || type == VPSDK_CMD_LOGIN_PLAIN || type == VPSDK_CMD_LOGIN_ENCRYPTED) {
    // The driver gets the status as well, because that is all that is known of a reply whose
    // content could not be read.
    m_login.OnUnreadableLoginReply(waiting.get(), status);
    return;
  }
  if (type == VPSDK_CMD_LOGOUT) {
    m_login.OnLogoutResponse(waiting.get());
    return;
  }
  // A 200 whose content did not read must not count as success, since the requester would find no
  // data. A 500 needs no content to be understood, so its mapped code is returned.
  if (IsSuccess(status)) {
    AnswerUnreadReply(waiting.get());
  } else {
    waiting->Reply(MapServerStatus(status, false));
  }
}

// Nothing is taken from the waiting table here, as a push answers no request of this client. The
// body may be null; the content is then read from the message's own PDU.
void CMSClientMdl::OnPushedRequest(cfl::CFLMessage* request, const char* body) {
  switch (request->operation) {
    case kOpFunMessage:
      // The cast gives null when the message was built as another class, so OnMessageRequest has
      // to accept null.
      m_pushes.OnMessageRequest(dynamic_cast<cfl::CFLCUMessageRequest*>(request));
      return;
    case kOpNotify:
      m_pushes.OnChannelRightNotify(request, body);
      return;
    case kOpMCaliInfoNotify:
      m_pushes.OnMCaliInfoNotify(request, body);
      return;
    case kOpFunShareVideo:
      m_pushes.OnFunShareVideo(request, body);
      return;
    case kOpNotifyInformation:
      m_pushes.OnNotifyInformation(request, body);
      return;
    case kOpJsonTransport:
      m_documents.OnJsonTransportMessage(request, body);
      return;
    case kOpOption:
      m_documents.OnOptionRequest(request, body);
      return;
    case kOpSyncTime:
      m_platform.OnSyncTimeRequest(request, body);
      return;
    case kOpVideoLockNotify:
      m_media.OnVideoLockNotify(request, body);
      return;
    case kOpShareRtspUrl:
      m_family.OnShareRtspUrl(request, body);
      return;
    case kOpReportServerStatus:
      m_family.OnReportServerStatus(request, body);
      return;
    // The handlers of this row and the next three get the request object alone, so whatever they
    // need must be in its fields.
    case kOpNotifyNews:
      m_family.OnNotifyNews(request);
      return;
    case kOpNotifyRelation:
      m_family.OnNotifyRelation(request);
      return;
    case kOpNotifyDomainStatus:
      m_family.OnNotifyDomainStatus(request);
      return;
    case kOpCUToCU:
      m_family.OnClientCommand(request);
      return;
    case kOpTrafficMsg:
      m_pushes.OnTrafficMsg(request, body);
      return;
    case kOpCuTrafficMessage:
      m_pushes.OnRecordUploadResult(request);
      return;
    default:
      return;  // pushed requests of families this client does not serve
  }
}

// The family and data parts look first, and true means the reply is dealt with. In the switch,
// return means that the reader called has taken over the answer, while break leads to the plain
// reply of 0 at the end. A new row whose reader replies must return, or the request is answered
// twice.
void CMSClientMdl::OnReply(cfl::CFLMessage* reply, VPSDKMessage* waiting, const char* body) {
  if (m_family.OnReply(reply, waiting, body)) return;
  if (m_data.OnReply(reply, waiting, body)) return;
  switch (reply->operation) {
    case kOpServerList:
      m_lists.OnGetServerListResponse(reply, waiting, body);
      return;
    case kOpGetDevDms:
      m_lists.OnGetDevDmsResponse(reply, waiting, body);
      return;
    case kOpDevTree:
    case kOpOrgTree:
    case kOpDevTreeEx:
      m_trees.OnGetTreeResponse(reply, waiting, body);
      return;
    case kOpQueryFtpConfig:
      break;  // nothing read: a request that waits for it hears 0 (the login's own queries wait for nobody)
    case kOpGetFile:
      m_files.OnGetFileResponse(reply, waiting, body);
      return;
    case kOpLoadData:
      // Several commands share this operation, so the command of the waiting request, not the
      // reply, decides who reads it.
      if (waiting->GetInnerMsg()->m_cmd == VPSDK_CMD_ASK_FOR_AREA_RIGHTS) break;  // read by its own family
      m_files.OnLoadDataResponse(reply, waiting, body);
      return;
    case kOpGetEmapInfo:
      m_files.OnGetEmapInfoResponse(reply, waiting, body);
      return;
    case kOpQueryInformation:
      m_information.OnQueryInformationResponse(reply, waiting, body);
      return;
    case kOpSyncTime:
      m_platform.OnSyncTimeResponse(reply, waiting, body);
      return;
    case kOpQueryPlatformFlow:
      m_platform.OnQueryPlatformFlowResponse(reply, waiting, body);
      return;
    case kOpTvWallList:
      m_platform.OnTvWallListResponse(reply, waiting, body);
      return;
    case kOpTvWallTaskList:
      m_platform.OnTvWallTaskListResponse(reply, waiting, body);
      return;
    case kOpTvWallTaskInfo:
      m_platform.OnTvWallTaskInfoResponse(reply, waiting, body);
      return;
    case kOpRequestVideo:
      m_media.OnRequestVideoReply(reply, waiting);
      return;
    case kOpStartTalk:
      m_media.OnRequestTalkReply(reply, waiting);
      return;
    case kOpQueryTalkRecord:
      m_media.OnQueryTalkRecordReply(reply, waiting, body);
      return;
    case kOpQueryRecord:
    case kOpQueryRecordByAlarmInfo:
      m_playback.OnQueryRecordReply(reply, waiting, body);
      return;
    case kOpChangePassword:
      // The reply is not passed on: reaching this point already proves a 2xx status, and that is
      // all the reader is given to work from.
      m_user.OnChangePasswordResponse(waiting);
      return;
    case kOpGetRecordStatus:
      m_records.OnRecordStatusReply(reply, waiting);
      return;
    case kOpQueryRecordTag:
      m_records.OnQueryTagReply(reply, waiting, body);
      return;
    case kOpOperateRecordTag:
      m_records.OnOperateTagReply(reply, waiting);
      return;
    case kOpCuSyncTime:
      // False means that the reply was not one this reader handles, and the request then gets the
      // plain 0.
      if (m_records.OnDeviceSyncTimeReply(reply, waiting, body)) return;
      break;
    case kOpStartPlayBack:
    case kOpTimePlay:
      m_playback.OnStartPlayBackReply(reply, waiting);
      return;
    case kOpQueryPoint:
    case kOpQueryPointEx:
      m_ptz.OnPointReply(reply, waiting);
      return;
    case kOpLoadCruise:
      m_ptz.OnCruiseReply(reply, waiting);
      return;
    default:
      break;
  }
  // Success with no reader. The request has left the waiting table, so without this line nothing
  // would answer it.
  waiting->Reply(0);
}

// Serves ordinary replies and refused JSON documents alike. The mapping is also told whether the
// operation is a media one, so the code can depend on the operation as well as on the status.
void CMSClientMdl::AnswerRefusal(cfl::CFLMessage* reply, VPSDKMessage* waiting) {
  const int32_t status = StatusOf(reply);
  DSL_LOG_INFO("[PSDK] CMSClientMdl::onMessage error nResult[%d] at operation[%u]", status,
               static_cast<unsigned>(reply->operation));
  waiting->Reply(MapServerStatus(status, IsMediaOperation(reply->operation)));
}

}  // namespace VPSdk
