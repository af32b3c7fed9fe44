/*
 * Finds the server module that has to carry out a request, and makes those modules from the server
 * lists that arrive. DealWithOneRequest sorts by body type: to the module of a device's server, to
 * the first alarm module, or as copies to several modules. While a device's server is unknown its
 * requests are parked and QueryDevServer asks for it; DealWithOneResponse files the answer in
 * m_devServerMap and releases or fails them. The routing tables and fan-outs belong to the worker
 * thread, while m_waitingMutex guards the parked requests, which the timer also touches.
 * StopMdlMgr ends the worker before it empties the tables.
 */
#include "platform/client/core/ServerMgrMdl.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "platform/client/core/MsgCallbackModule.h"
#include "platform/client/core/ServerSession.h"
#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/VPSDKEntity.h"
#include "platform/client/core/VPSDKTypeBands.h"
#include "platform/client/core/bodies/AlarmBodies.h"
#include "platform/client/core/bodies/GeneralBodies.h"
#include "platform/client/core/bodies/InternalBodies.h"
#include "platform/client/core/bodies/PtzBodies.h"
#include "platform/client/core/bodies/TalkBodies.h"
#include "platform/dsl/DClock.h"
#include "platform/client/tree/DGPUnitTypes.h"
#include "platform/dsl/DLog.h"

namespace VPSdk {

namespace {

constexpr int kIdMax = 64;       // camera and device ids copied out of bodies
constexpr int kHdIdMax = 256;    // the HD device families' device id
constexpr const char* kNoAdsLog = "[PSDK] VPSDK_CMD_VIDEOALARM_QUERY m_ADSClientMdlMap is Empty!";
constexpr const char* kNullMsgLog = "[PSDK] ServerMgrMdl::DealWithOneRequest msg is NULL";

// Device types the tree marks as power-environment equipment: a JSON request
// for such a device asks for its power-environment server.
constexpr VPSDKTypeBand kPesDeviceTypes[] = {{601, 601}, {701, 701}, {1201, 1203}, {1401, 1403}};

bool IsPesDeviceType(int32_t t) {
  for (const VPSDKTypeBand& band : kPesDeviceTypes) {
    if (band.Holds(t)) return true;
  }
  return false;
}

// The families whose requests go to the device's management server.
constexpr VPSDKTypeBand kDmsBands[] = {bands::kPtzRouted, bands::kIntelligent, bands::kExtraM, bands::kGbt28181,
                                       bands::kPrison, bands::kAlarmBusiness, bands::kFace};
// Single types of other families that go there too.
constexpr int32_t kDmsTypes[] = {VPSDK_CMD_HD_DEV_INFO,           VPSDK_CMD_HD_DEV_STATUS,
                                 VPSDK_CMD_GENERAL_JSON_SEND_TO_DMS, VPSDK_CMD_QUERY_CHANNEL_VIEW_INFO,
                                 VPSDK_CMD_SET_CHANNEL_VIEW_INFO, VPSDK_CMD_REQUEST_ALARM};
// The video-alarm queries of the alarm-business family, which the alarm
// server answers.
constexpr int32_t kAdsVideoAlarmQueries[] = {VPSDK_CMD_TODAY_VIDEO_ALARM, VPSDK_CMD_VIDEO_ALARM_COUNT,
                                             VPSDK_CMD_TODAY_VIDEO_ALARM_MSG_NEW, kVideoAlarmQueryWithoutBody};
// The alarm requests the device's intercom answers through the alarm server.
constexpr const char* kIntercomAlarmKinds[] = {"DEV_IPTALK", "DEV_IPTALKDEVCALLIN"};

template <size_t N>
bool OneOf(int32_t type, const int32_t (&types)[N]) {
  return std::find(std::begin(types), std::end(types), type) != std::end(types);
}

// Reads at most max - 1 characters, so a field of max bytes with no terminator is not read past
// its end: 64 gives up to 63 characters. A null field, which is how FieldsOf marks an id the body
// lacks, gives an empty string.
std::string Text(const char* field, int max) {
  if (field == nullptr) return std::string();
  return std::string(field, strnlen(field, static_cast<size_t>(max - 1)));
}

}  // namespace

ServerMgrMdl::ServerMgrMdl(VPSDKEntityImpl* entity) : VPSDKModule(VPSDK_MODULE_KIND_SERVER_MGR, entity, 0) {}

// StopMdlMgr may have run already; the timer number is then -1 and the tables are empty, so the
// second pass finds nothing left to answer.
ServerMgrMdl::~ServerMgrMdl() { StopMdlMgr(); }

int ServerMgrMdl::Start() {
  dsl::DAutoLock<dsl::DMutex> life(m_lifeMutex);
  const int rc = VPSDKModule::Start();
  // m_queryTimer keeps its number until StopMdlMgr puts it back to -1, so a repeated Start sets no
  // second timer. The life mutex keeps a start and a stop from interleaving.
  if (rc == 0 && m_queryTimer < 0 && m_entity && m_entity->GetTimerMgr()) {
    m_queryTimer = m_entity->SetTimer(&m_queryTicker, kQueryCheckPeriodMs);
  }
  return rc;
}

// Both values are read when a server list makes its modules, so they must be set before the list
// arrives; modules already made keep what they were given.
void ServerMgrMdl::SetUser(int32_t userId, const std::string& userName) {
  m_userId = userId;
  m_userName = userName;
}

// The list is a copy made under the lock, so the caller can walk it without holding m_modulesMutex
// while the worker adds modules. A module in it may have been stopped in the meantime.
std::vector<VPSDKModulePtr> ServerMgrMdl::DmsModules() {
  dsl::DAutoLock<dsl::DMutex> lock(m_modulesMutex);
  std::vector<VPSDKModulePtr> out;
  for (const auto& [number, module] : m_DMSClientMdlMap) out.push_back(module);
  return out;
}

std::vector<VPSDKModulePtr> ServerMgrMdl::AdsModules() {
  dsl::DAutoLock<dsl::DMutex> lock(m_modulesMutex);
  std::vector<VPSDKModulePtr> out;
  for (const auto& [serverId, module] : m_ADSClientMdlMap) out.push_back(module);
  return out;
}

size_t ServerMgrMdl::ParkedCount(const std::string& id) {
  dsl::DAutoLock<dsl::DMutex> lock(m_waitingMutex);
  // Uses find and not operator[], because an empty entry made here would look to AddDevWaitingMsg
  // like a query already under way, and the next request for the id would wait without one.
  auto it = m_waitingDevMsgMap.find(id);
  return it == m_waitingDevMsgMap.end() ? 0 : it->second.messages.size();
}

// ---- Body fields -----------------------------------------------------------

ServerMgrMdl::RouteFields ServerMgrMdl::FieldsOf(VPSDKCBMessage* body) {
  // The pointers lead into the body itself: a write through serverId or deviceId changes the
  // message, and they are good only as long as the body lives. An id that a listed body type lacks
  // is null with size 0.
  RouteFields f;
  auto set = [&f](char* camera, int cs, char* device, int ds, char* server, int ss) {
    f.cameraId = camera;
    f.cameraSize = cs;
    f.deviceId = device;
    f.deviceSize = ds;
    f.serverId = server;
    f.serverSize = ss;
  };
  // The first cast that fits decides, so a class derived from another one in this chain has to be
  // tried before its base.
  if (auto* b = dynamic_cast<HDServerBaseMsg*>(body)) {
    set(nullptr, 0, b->m_deviceId, sizeof b->m_deviceId, b->m_serverId, sizeof b->m_serverId);
  } else if (auto* b = dynamic_cast<ServerBaseMsg*>(body)) {
    set(b->m_channelId, sizeof b->m_channelId, b->m_deviceId, sizeof b->m_deviceId, b->m_serverId,
        sizeof b->m_serverId);
  } else if (auto* b = dynamic_cast<PrisonBaseMsg*>(body)) {
    set(b->m_cameraId, sizeof b->m_cameraId, nullptr, 0, b->m_serverId, sizeof b->m_serverId);
  } else if (auto* b = dynamic_cast<GeneralJsonTransportMsg*>(body)) {
    set(nullptr, 0, nullptr, 0, b->m_serverId, sizeof b->m_serverId);
  } else if (auto* b = dynamic_cast<IntelligentBaseMsg*>(body)) {
    set(b->m_channelId, sizeof b->m_channelId, nullptr, 0, b->m_serverId, sizeof b->m_serverId);
  } else if (auto* b = dynamic_cast<PesBaseMsg*>(body)) {
    set(b->m_channelId, sizeof b->m_channelId, nullptr, 0, nullptr, 0);
  } else if (auto* b = dynamic_cast<MServerBaseMsg*>(body)) {
    set(b->m_cameraId, sizeof b->m_cameraId, nullptr, 0, b->m_serverId, sizeof b->m_serverId);
  } else if (auto* b = dynamic_cast<GBTBaseMsg*>(body)) {
    set(nullptr, 0, b->m_deviceId, sizeof b->m_deviceId, b->m_serverId, sizeof b->m_serverId);
  } else if (auto* b = dynamic_cast<AlarmBusinessBaseMsg*>(body)) {
    set(b->m_cameraId, sizeof b->m_cameraId, nullptr, 0, b->m_serverId, sizeof b->m_serverId);
  } else if (auto* b = dynamic_cast<FaceBaseMsg*>(body)) {
    set(b->m_channelId, sizeof b->m_channelId, b->m_deviceId, sizeof b->m_deviceId, b->m_serverId,
        sizeof b->m_serverId);
  } else if (auto* b = dynamic_cast<PtzPointQueryHead*>(body)) {
    set(b->m_channelId, sizeof b->m_channelId, nullptr, 0, b->m_serverId, sizeof b->m_serverId);
  } else if (auto* b = dynamic_cast<PtzCruiseQueryMsg*>(body)) {
    set(b->m_channelId, sizeof b->m_channelId, nullptr, 0, b->m_serverId, sizeof b->m_serverId);
  } else if (auto* b = dynamic_cast<RequestAlarmMsg*>(body)) {
    set(nullptr, 0, b->m_deviceId, sizeof b->m_deviceId, b->m_serverId, sizeof b->m_serverId);
  } else if (auto* b = dynamic_cast<SendDataToMdlMsg*>(body)) {
    set(nullptr, 0, nullptr, 0, b->m_serverId, sizeof b->m_serverId);
  }
  return f;
}

bool ServerMgrMdl::IsDmsRow(int32_t t) {
  // Besides sorting types, the answer tells SendDevWaitingMsgs whether a parked request gets the
  // server id written into its body.
  if (OneOf(t, kDmsTypes)) return true;
  return std::any_of(std::begin(kDmsBands), std::end(kDmsBands), [t](const VPSDKTypeBand& b) { return b.Holds(t); });
}

// ---- Look-ups --------------------------------------------------------------

std::string ServerMgrMdl::DeviceOfCamera(const std::string& cameraId, bool dmsSwitchApplies) {
  // The buffer starts zeroed, so a look-up that writes nothing gives an empty id. The tree is
  // asked unless the caller lets the DMS list switch apply and that switch is 1.
  char device[kIdMax] = {};
  if (dmsSwitchApplies && m_entity && m_entity->GetDmsListSwitch() == 1) {
    GetDeviceIdFromCameraId(cameraId.c_str(), device, sizeof device);
  } else if (m_entity) {
    m_entity->GetMainTree().GetDeviceIdOfChannelId(cameraId.c_str(), device, sizeof device);
  }
  return device;
}

// Follows three tables: device to server id, server id to module number, number to module. Device
// "D1" may lead to server "S7", that to number 3, and 3 to its module. A gap at any step gives
// null, and serverId is written only when a module was found.
VPSDKModulePtr ServerMgrMdl::GetDmsMdlByDevice(const std::string& deviceId, std::string* serverId) {
  auto dev = m_devServerMap.find(deviceId);
  if (dev == m_devServerMap.end()) return nullptr;
  VPSDKModulePtr module = GetDmsMdlByServer(dev->second);
  if (module && serverId) *serverId = dev->second;
  return module;
}

// PES modules are keyed by server id directly, one step shorter than the DMS path. Both paths
// start from the same m_devServerMap, which holds one server per device, so the latest answer for
// a device replaces the one before, whatever its server type.
VPSDKModulePtr ServerMgrMdl::GetPesMdlByDevice(const std::string& deviceId) {
  auto dev = m_devServerMap.find(deviceId);
  if (dev == m_devServerMap.end()) return nullptr;
  auto pes = m_PESClientMdlMap.find(dev->second);
  return pes == m_PESClientMdlMap.end() ? nullptr : pes->second;
}

VPSDKModulePtr ServerMgrMdl::GetDmsMdlByServer(const std::string& serverId) {
  auto srv = m_serverDmsMap.find(serverId);
  if (srv == m_serverDmsMap.end()) return nullptr;
  auto dms = m_DMSClientMdlMap.find(srv->second);
  return dms == m_DMSClientMdlMap.end() ? nullptr : dms->second;
}

// std::map keeps its keys sorted, so "first" means the smallest server id, not the module made
// first. A server added later can take this place.
VPSDKModulePtr ServerMgrMdl::FirstAdsMdl() {
  return m_ADSClientMdlMap.empty() ? nullptr : m_ADSClientMdlMap.begin()->second;
}

// The message names the callback module as the place its answer goes, so a forwarded request does
// not come back through this module. Fan-out copies name `this` instead, because their answers
// have to be gathered here.
void ServerMgrMdl::Forward(VPSDKMessage* msg, VPSDKModule* module) {
  // A module that no longer runs (its login's connection went) takes
  // nothing: the caller hears at once that the request was not sent.
  VPSDKModule* callback = m_entity ? m_entity->GetMsgCallbackModule() : nullptr;
  if (msg->Post(module, callback, 1) != 0) AnswerHere(msg, VPSDK_RET_NOT_SENT);
}

// The request object itself becomes the response, so the caller gets back the body it sent, with
// its sequence, and the code in m_retVal. Without a body or an entity nothing is posted.
void ServerMgrMdl::AnswerHere(VPSDKMessage* msg, int32_t code) {
  VPSDKCBMessage* body = msg ? msg->GetInnerMsg() : nullptr;
  if (body == nullptr || m_entity == nullptr) return;
  body->m_msgKind = VPSDK_MSG_RESPONSE;
  body->m_retVal = code;
  Notify(msg, m_entity->GetMsgCallbackModule());
}

void ServerMgrMdl::Notify(VPSDKMessage* msg, VPSDKModule* module) { msg->Post(module, nullptr, 0); }

// ---- Requests --------------------------------------------------------------

int32_t ServerMgrMdl::RouteByDevice(VPSDKMessage* msg, const std::string& id, const std::string& deviceId,
                                    Target target) {
  // `id` is the key requests are parked under (a camera or a device id) and `deviceId` the key of
  // the server look-up; the two differ for camera-addressed requests. The return value is 0 on
  // each path: a failure reaches the caller as a response message, not as a code.
  VPSDKModulePtr module;
  std::string serverId;
  if (target == Target::Dms) {
    module = GetDmsMdlByDevice(deviceId, &serverId);
  } else {
    module = GetPesMdlByDevice(deviceId);
  }
  if (module) {
    if (target == Target::Dms) {
      // One DMS module serves several servers, so the request has to name the one it is meant for.
      RouteFields f = FieldsOf(msg->GetInnerMsg());
      if (f.serverId) BoundedCopy(f.serverId, f.serverSize, serverId.c_str());
    }
    Forward(msg, module.get());
  } else if (AddDevWaitingMsg(id, msg)) {
    // Reached for the first request under this id only; later ones join the list and share its
    // answer. The entry has to exist by now, since QueryDevServer notes the server type in it.
    QueryDevServer(id, msg, deviceId);
  }
  return 0;
}

// The tests run in order and the first that fits decides, so a single type must stand before a
// band that holds it. A code other than 0 is returned only where no module took the request; once
// it is forwarded, parked or copied, the result travels as a message.
int32_t ServerMgrMdl::DealWithOneRequest(VPSDKMessage* msg) {
  VPSDKCBMessage* body = msg ? msg->GetInnerMsg() : nullptr;
  if (body == nullptr) {
    DSL_LOG_INFO("%s", kNullMsgLog);
    return VPSDK_RET_NULL_MESSAGE;
  }
  const int32_t type = body->m_cmd;
  RouteFields f = FieldsOf(body);
  const std::string camera = Text(f.cameraId, kIdMax);
  const std::string device = Text(f.deviceId, kIdMax);

  // Unlike RouteByDevice this parks nothing: with no alarm module present the request is refused
  // at once.
  auto toFirstAds = [&]() -> int32_t {
    VPSDKModulePtr ads = FirstAdsMdl();
    if (!ads) {
      DSL_LOG_ERR("%s", kNoAdsLog);
      return VPSDK_RET_NO_ADS_MODULE;
    }
    Forward(msg, ads.get());
    return 0;
  };

  if (type == VPSDK_CMD_HD_DEV_INFO || type == VPSDK_CMD_HD_DEV_STATUS) {
    // The id is read again because `device` above was cut to 63 characters, while an HD id may
    // have up to 255; a cut id would miss its entry in m_devServerMap.
    const std::string id = Text(f.deviceId, kHdIdMax);
    return RouteByDevice(msg, id, id, Target::Dms);
  }
  if (type == VPSDK_CMD_GENERAL_JSON_SEND_TO_DMS || bands::kPtzRouted.Holds(type)) {
    // A camera id takes precedence when the body names both. This is the one branch here that lets
    // the DMS list switch choose how the camera's device is found.
    if (!camera.empty()) return RouteByDevice(msg, camera, DeviceOfCamera(camera, true), Target::Dms);
    return RouteByDevice(msg, device, device, Target::Dms);
  }
  if (type == VPSDK_CMD_QUERY_NVR_CHNL_STATUS_INFO || type == VPSDK_CMD_QUERY_DEVICE_VIEW_INFO) {
    return ToEveryDms(msg);
  }
  if (type == VPSDK_CMD_QUERY_CHANNEL_VIEW_INFO || type == VPSDK_CMD_SET_CHANNEL_VIEW_INFO) {
    return RouteByDevice(msg, camera, DeviceOfCamera(camera, false), Target::Dms);
  }
  if (type == VPSDK_CMD_SET_ALARM_ENABLE || type == VPSDK_CMD_NOTIFY_SCHEME_INVALIDATE) {
    if (m_ADSClientMdlMap.empty()) {
      DSL_LOG_ERR("%s", kNoAdsLog);
      return VPSDK_RET_NO_ADS_MODULE;
    }
    return ToAlarmServers(msg);
  }
  if (type == VPSDK_CMD_REQUEST_ALARM) {
    auto* req = dynamic_cast<RequestAlarmMsg*>(body);
    // The whole text has to equal one of the two kinds; a request that merely contains such a word
    // goes to the device's DMS module.
    const bool intercom = req && std::any_of(std::begin(kIntercomAlarmKinds), std::end(kIntercomAlarmKinds),
                                             [req](const char* kind) { return strcmp(req->m_message, kind) == 0; });
    if (intercom) return toFirstAds();
    return RouteByDevice(msg, device, device, Target::Dms);
  }
  if (bands::kAlarm.Holds(type)) return toFirstAds();
  if (bands::kIntelligent.Holds(type)) return RouteByDevice(msg, camera, DeviceOfCamera(camera, false), Target::Dms);
  if (bands::kPecRouted.Holds(type)) return RouteByDevice(msg, camera, DeviceOfCamera(camera, false), Target::Pes);
  if (bands::kExtraM.Holds(type)) return RouteByDevice(msg, camera, DeviceOfCamera(camera, false), Target::Dms);
  // A reboot goes to a PES module only when the device is already known to belong to one.
  // Otherwise it drops through to the tests below, and is answered as an unknown type if none of
  // them fits.
  if (type == VPSDK_CMD_DEVICE_REBOOT) {
    if (VPSDKModulePtr pes = GetPesMdlByDevice(device)) {
      Forward(msg, pes.get());
      return 0;
    }
  }
  if (bands::kGbt28181.Holds(type)) return RouteByDevice(msg, device, device, Target::Dms);
  if (bands::kPrison.Holds(type)) return RouteByDevice(msg, camera, DeviceOfCamera(camera, false), Target::Dms);
  // Has to stand before the alarm-business test: these queries belong to that family and would
  // otherwise go to a DMS module.
  if (OneOf(type, kAdsVideoAlarmQueries)) return toFirstAds();
  if (bands::kAlarmBusiness.Holds(type)) return RouteByDevice(msg, camera, DeviceOfCamera(camera, false), Target::Dms);
  if (bands::kFace.Holds(type)) {
    const std::string dev = DeviceOfCamera(camera, false);
    // Written into the body before routing, so the device id travels with the request even if it
    // is parked first. It replaces whatever device id the caller had put there.
    if (f.deviceId) BoundedCopy(f.deviceId, f.deviceSize, dev.c_str());
    return RouteByDevice(msg, camera, dev, Target::Dms);
  }
  return VPSDK_RET_UNKNOWN_TYPE;
}

// Every device-management module gets a copy of its own: one object in
// several queues would be handled by several workers at once. The copies
// come back here, so that a module whose servers are all down cannot answer
// the caller a failure before a module that asked its server answers it
// with the result. With no module at all nothing would ever answer: the
// request is refused here.
int32_t ServerMgrMdl::ToEveryDms(VPSDKMessage* msg) {
  if (m_DMSClientMdlMap.empty()) return VPSDK_RET_NO_DMS_MODULE;
  const int64_t now = dsl::NowMonotonicMs();
  // This sweep runs when the next request of this kind arrives, not on the timer.
  for (auto it = m_dmsFanOuts.begin(); it != m_dmsFanOuts.end();) {
    // A copy whose server never answered leaves its fan-out behind.
    it = now - it->second.sentAtMs >= kDevServerQueryTimeoutMs ? m_dmsFanOuts.erase(it) : std::next(it);
  }
  const int32_t sequence = msg->GetInnerMsg()->m_sequence;
  DmsFanOut fan;
  // The original is kept and not sent: its return route is needed for the first good answer, and
  // its own Reply for the case that every copy fails.
  fan.request = VPSDKMessagePtr(msg);
  fan.sentAtMs = now;
  std::vector<VPSDKMessagePtr> copies;
  // All copies are made before one is posted, so a body that cannot be copied is refused with
  // nothing sent.
  for (size_t i = 0; i < m_DMSClientMdlMap.size(); ++i) {
    VPSDKMessagePtr copy = CopyServerBaseRequest(msg);
    if (!copy) return VPSDK_RET_NULL_MESSAGE;
    copies.push_back(copy);
  }
  fan.pending = copies.size();
  // The entry holds the full count before a copy leaves, and a copy that cannot be posted is taken
  // off it. With three modules of which one no longer runs, pending goes from 3 to 2, and two
  // answers settle the request.
  m_dmsFanOuts[sequence] = fan;
  size_t i = 0;
  for (auto& [number, module] : m_DMSClientMdlMap) {
    if (copies[i]->Post(module.get(), this, 1) != 0) --m_dmsFanOuts[sequence].pending;
    ++i;
  }
  // No copy went out, so no answer would ever settle the entry; it is removed and the code
  // returned instead.
  if (m_dmsFanOuts[sequence].pending == 0) {
    m_dmsFanOuts.erase(sequence);
    return VPSDK_RET_NO_DMS_MODULE;
  }
  return 0;
}

// A copy answered 0 is the caller's answer (its result travels in the copy);
// the copies answered after it go nowhere. A failed copy waits for the
// others: when every copy has failed, the caller hears one failure, a
// module's own (19: its servers could not be reached) before 50 (it has no
// server to ask).
int32_t ServerMgrMdl::OnDmsCopyAnswered(VPSDKMessage* copy) {
  VPSDKCBMessage* body = copy->GetInnerMsg();
  auto it = m_dmsFanOuts.find(body->m_sequence);
  if (it == m_dmsFanOuts.end()) return 0;
  DmsFanOut& fan = it->second;
  if (fan.pending > 0) --fan.pending;
  if (body->m_retVal == 0) {
    // The copy carries the result but was posted to return here; with the original's route its
    // Reply goes to the caller. The route has to be copied before the erase, which destroys `fan`.
    copy->CopyReturnRoute(*fan.request);
    m_dmsFanOuts.erase(it);
    copy->Reply(0);
    return 0;
  }
  // Answers of 50, 19 and 50 leave 19 in fan.failure, because 50 is not written over a module's
  // own failure. Between two such failures the later one stays.
  if (body->m_retVal != VPSDK_RET_UNKNOWN_TYPE) fan.failure = body->m_retVal;
  if (fan.pending == 0) {
    // Request and code are taken out first, since `fan` refers into the entry that the erase
    // destroys.
    VPSDKMessagePtr request = fan.request;
    const int32_t failure = fan.failure;
    m_dmsFanOuts.erase(it);
    request->Reply(failure);
  }
  return 0;
}

// ---- The alarm servers' subscription -----------------------------------------

// Every alarm module gets a copy of its own that names its server and comes
// back here with that server's answer: what the subscription (or the
// cancellation) did is read from every server it went to, not from the first
// answer of the sequence (TellAlarmAnswers hands each on).
int32_t ServerMgrMdl::ToAlarmServers(VPSDKMessage* msg) {
  VPSDKCBMessage* body = msg->GetInnerMsg();
  const int32_t sequence = body->m_sequence;
  char* named = nullptr;
  if (auto* enable = dynamic_cast<SetAlarmEnableMsg*>(body)) named = enable->m_serverId;
  if (auto* cancel = dynamic_cast<NotifySchemeInvalidateMsg*>(body)) named = cancel->m_serverId;
  // A body that is neither a subscription nor a cancellation has no server field to read, and is
  // refused before a fan-out is filed.
  if (named == nullptr) return VPSDK_RET_NULL_MESSAGE;
  // The fan-out's own list: every alarm module's server, or the one named.
  std::vector<std::string> servers;
  // An empty server field selects all alarm servers, a filled one just the server it names.
  const std::string only = Text(named, kServerIdLen);
  for (const auto& [serverId, ads] : m_ADSClientMdlMap) {
    if (only.empty() || serverId == only) servers.push_back(serverId);
  }
  if (servers.empty()) servers.push_back(only);  // a server gone since: answered "no alarm module" below
  AlarmFanOut& fan = m_alarmFanOuts[sequence];
  fan.request = VPSDKMessagePtr(msg);
  fan.sentAtMs = dsl::NowMonotonicMs();
  // An empty slot means that the server's answer is still to come. AllAnswered and the
  // m_serversToCome count both rest on each asked server having its slot.
  for (const std::string& serverId : servers) fan.answers[serverId].reset();
  for (const std::string& serverId : servers) {
    auto module = m_ADSClientMdlMap.find(serverId);
    VPSDKMessagePtr copy = NewMessage(static_cast<uint32_t>(body->m_cmd));
    VPSDKCBMessage* cb = copy->GetInnerMsg();
    int32_t unsent = VPSDK_RET_NO_ADS_MODULE;
    if (cb != nullptr && module != m_ADSClientMdlMap.end()) {
      cb->m_sequence = sequence;
      if (auto* src = dynamic_cast<SetAlarmEnableMsg*>(body)) {
        // The static cast holds because NewMessage made the copy from the same m_cmd as the body
        // that has just passed the dynamic cast.
        auto* dst = static_cast<SetAlarmEnableMsg*>(cb);
        dst->m_alarmXml.Assign(src->m_alarmXml.data.get(), src->m_alarmXml.data ? src->m_alarmXml.length : -1);
        dst->m_alarmXmlLength = src->m_alarmXmlLength;
        BoundedCopy(dst->m_serverId, serverId.c_str());
      } else if (auto* src2 = dynamic_cast<NotifySchemeInvalidateMsg*>(body)) {
        auto* dst = static_cast<NotifySchemeInvalidateMsg*>(cb);
        dst->m_schemeId = src2->m_schemeId;
        dst->m_notifyType = src2->m_notifyType;
        BoundedCopy(dst->m_serverId, serverId.c_str());
      }
      // A posted copy leaves its slot empty; OnAlarmCopyAnswered fills it when the answer returns
      // to this module.
      if (copy->Post(module->second.get(), this, 1) == 0) continue;
      unsent = VPSDK_RET_NOT_SENT;  // the module no longer runs
    }
    // Nothing will come back for a copy that was not sent, so its slot is filled here with the
    // reason. Left empty, it would keep the fan-out from completing.
    fan.answers[serverId] = unsent;
  }
  auto it = m_alarmFanOuts.find(sequence);
  // If no copy could be posted, each slot already holds a code and no answer will arrive to finish
  // the fan-out, so it is finished here. The missing code goes unused then, as no slot is empty,
  // and the caller hears the codes noted above.
  if (it != m_alarmFanOuts.end() && AllAnswered(it->second)) FinishAlarmFanOut(it, VPSDK_RET_CONNECTION_CLOSED);
  return 0;
}

// True for an empty set as well, but ToAlarmServers files at least one server per fan-out.
bool ServerMgrMdl::AllAnswered(const AlarmFanOut& fan) {
  return std::all_of(fan.answers.begin(), fan.answers.end(), [](const auto& a) { return a.second.has_value(); });
}

int32_t ServerMgrMdl::OnAlarmCopyAnswered(VPSDKMessage* copy) {
  VPSDKCBMessage* body = copy->GetInnerMsg();
  const char* named = nullptr;
  if (auto* enable = dynamic_cast<SetAlarmEnableMsg*>(body)) named = enable->m_serverId;
  if (auto* cancel = dynamic_cast<NotifySchemeInvalidateMsg*>(body)) named = cancel->m_serverId;
  auto it = m_alarmFanOuts.find(body->m_sequence);
  if (named == nullptr || it == m_alarmFanOuts.end()) return 0;
  AlarmFanOut& fan = it->second;
  const std::string serverId = Text(named, kServerIdLen);
  auto answer = fan.answers.find(serverId);
  if (answer == fan.answers.end() || answer->second) return 0;  // no copy of ours, or answered
  // The slot is filled before TellAlarmAnswers runs, which counts the empty slots as the servers
  // still to come.
  answer->second = body->m_retVal;
  // A server took the subscription: the caller hears so now, not after the
  // slowest server.
  const bool taken = body->m_cmd == VPSDK_CMD_SET_ALARM_ENABLE && body->m_retVal == 0;
  // Take a subscription sent to servers A and B. A answers 0: the request is replied to with A's
  // answer and one server to come. B answers later: the fan-out is already marked answered, so B's
  // result goes out as a notice with none to come, and then the entry is erased. A cancellation
  // would have waited for B before its reply.
  TellAlarmAnswers(fan, {{serverId, body->m_retVal}}, AllAnswered(fan) || taken);
  if (AllAnswered(fan)) m_alarmFanOuts.erase(it);
  return 0;
}

// Every server's answer reaches the caller's subscription as it comes: as a
// notice of the request's type and sequence; and the request is answered
// once (when every server answered, or, a subscription, when one took it),
// carrying every answer so far, from which the caller's answer is read (0
// when any server accepted, else the first server's here).
void ServerMgrMdl::TellAlarmAnswers(AlarmFanOut& fan, const std::vector<AlarmServerAnswer>& fresh, bool answer) {
  VPSDKCBMessage* request = fan.request ? fan.request->GetInnerMsg() : nullptr;
  if (request == nullptr || m_entity == nullptr) return;
  // fan.answered makes the reply happen once; whatever comes after it goes out as a notice, even
  // when the caller of this method asks for an answer.
  const bool reply = answer && !fan.answered;
  std::vector<AlarmServerAnswer> answers = fresh;
  if (reply) {
    // A notice carries just the fresh answers, a reply all that are known so far, including those
    // told earlier as notices.
    answers.clear();
    for (const auto& [serverId, result] : fan.answers) {
      if (result) answers.push_back({serverId, *result});
    }
  }
  int32_t toCome = 0;
  for (const auto& [serverId, result] : fan.answers) toCome += result ? 0 : 1;
  // The reply goes out on the original request, which holds the caller's return route. A notice
  // needs a message of its own, because the request may still be waiting for its reply.
  VPSDKMessagePtr carrier = reply ? fan.request : NewMessage(static_cast<uint32_t>(request->m_cmd));
  VPSDKCBMessage* body = carrier->GetInnerMsg();
  if (body == nullptr) return;
  if (auto* enable = dynamic_cast<SetAlarmEnableMsg*>(body)) {
    enable->m_serverAnswers = answers;
    enable->m_serversToCome = toCome;
  }
  if (auto* cancel = dynamic_cast<NotifySchemeInvalidateMsg*>(body)) {
    cancel->m_serverAnswers = answers;
    cancel->m_serversToCome = toCome;
  }
  if (!reply) {
    // The new message takes over the request's sequence, by which the receiver can match the
    // notice to its subscription.
    body->m_sequence = request->m_sequence;
    Notify(carrier.get(), m_entity->GetMsgCallbackModule());
    return;
  }
  fan.answered = true;
  // Results 19 and 0 give 0, since one acceptance is enough; 19 and 50 give 19, the first in the
  // list.
  int32_t result = answers.empty() ? VPSDK_RET_NO_ADS_MODULE : answers.front().result;
  if (std::any_of(answers.begin(), answers.end(), [](const AlarmServerAnswer& a) { return a.result == 0; })) result = 0;
  carrier->Reply(result);
}

// The answers that will not come (their server's module stopped: it may
// have carried the request out) are told as `missing`.
void ServerMgrMdl::FinishAlarmFanOut(std::map<int32_t, AlarmFanOut>::iterator it, int32_t missing) {
  AlarmFanOut& fan = it->second;
  std::vector<AlarmServerAnswer> fresh;
  for (auto& [serverId, result] : fan.answers) {
    if (result) continue;
    // `result` refers to the slot itself, so filling it also brings the count of servers still to
    // come down to zero before the caller is told.
    result = missing;
    fresh.push_back({serverId, missing});
  }
  // Nothing is told when the caller has had its reply and no slot was empty. If the reply is still
  // due it is sent even without fresh answers, as when no copy could be posted.
  if (!fresh.empty() || !fan.answered) TellAlarmAnswers(fan, fresh, true);
  // The entry goes on each path; the loop in AnswerAllThatWaits relies on this to end.
  m_alarmFanOuts.erase(it);
}

// Copies field by field, so a field added to these bodies has to be added here too, or the servers
// will not receive it. Null means that the body is not a ServerBaseMsg.
VPSDKMessagePtr ServerMgrMdl::CopyServerBaseRequest(VPSDKMessage* msg) {
  VPSDKCBMessage* body = msg->GetInnerMsg();
  VPSDKMessagePtr copy = NewMessage(static_cast<uint32_t>(msg->GetId()));
  auto* src = dynamic_cast<ServerBaseMsg*>(body);
  auto* dst = copy->Body<ServerBaseMsg>();
  if (src == nullptr || dst == nullptr) return nullptr;
  dst->m_cmd = src->m_cmd;
  dst->m_sequence = src->m_sequence;
  dst->m_mdlType = src->m_mdlType;
  dst->m_transferType = src->m_transferType;
  dst->m_jsonReq = src->m_jsonReq;
  memcpy(dst->m_serverId, src->m_serverId, sizeof dst->m_serverId);
  memcpy(dst->m_channelId, src->m_channelId, sizeof dst->m_channelId);
  memcpy(dst->m_deviceId, src->m_deviceId, sizeof dst->m_deviceId);
  // The NVR status query has one field beyond the common base; for the other request type both
  // casts give null and this step is skipped.
  auto* srcNvr = dynamic_cast<QueryNVRChnlStatusInfoMsg*>(body);
  if (auto* dstNvr = copy->Body<QueryNVRChnlStatusInfoMsg>(); srcNvr && dstNvr) {
    memcpy(dstNvr->m_nvrDeviceId, srcNvr->m_nvrDeviceId, sizeof dstNvr->m_nvrDeviceId);
  }
  return copy;
}

// Asks the CMS module which server a device belongs to. The answer returns to DealWithOneResponse,
// where m_queryId leads to the parked requests and m_deviceId is the key the server is filed
// under. Returns the query's sequence, or -1 when its body could not be made.
int32_t ServerMgrMdl::QueryDevServer(const std::string& id, VPSDKMessage* request, const std::string& routeDevice) {
  VPSDKMessagePtr msg = NewMessage(VPSDK_CMD_QUERY_DEV_SERVER);
  auto* q = msg->Body<QueryDevServerMsg>();
  if (q == nullptr) return -1;
  BoundedCopy(q->m_queryId, id.c_str());
  const std::string treeDevice = DeviceOfCamera(id, false);
  if (!routeDevice.empty()) {
    // The answer is filed under this id, so it must be the one the route
    // looks up next time: for the rows addressed by device id the tree
    // knows no channel of that name and would give an empty id.
    BoundedCopy(q->m_deviceId, routeDevice.c_str());
  } else if (m_entity && m_entity->GetDmsListSwitch() == 1) {
    GetDeviceIdFromCameraId(id.c_str(), q->m_deviceId, sizeof q->m_deviceId);
  } else {
    BoundedCopy(q->m_deviceId, treeDevice.c_str());
  }
  VPSDKCBMessage* body = request ? request->GetInnerMsg() : nullptr;
  const int32_t type = body ? body->m_cmd : 0;
  int32_t serverType = VPSDK_SERVER_TYPE_DMS;
  // The type of the parked request decides which kind of server to ask for, and for the JSON types
  // the device's type in the tree comes before the module kind in the body. A JSON request for a
  // device of type 1202 asks for a PES server even if m_mdlType names DMS, because 1202 lies in
  // the band 1201 to 1203.
  if (bands::kPecRouted.Holds(type)) {
    serverType = VPSDK_SERVER_TYPE_PES;
  } else if (type == VPSDK_CMD_GENERAL_JSON_TRANSPORT || type == VPSDK_CMD_GENERAL_JSON_SEND_TO_DMS) {
    int32_t deviceType = 0;
    if (m_entity) m_entity->GetMainTree().GetDeviceType(treeDevice.empty() ? id.c_str() : treeDevice.c_str(), &deviceType);
    if (IsPesDeviceType(deviceType)) {
      serverType = VPSDK_SERVER_TYPE_PES;
    } else if (auto* json = dynamic_cast<GeneralJsonTransportMsg*>(body)) {
      serverType = json->m_mdlType == VPSDK_MODULE_KIND_ADS   ? VPSDK_SERVER_TYPE_ADS
                   : json->m_mdlType == VPSDK_MODULE_KIND_PES ? VPSDK_SERVER_TYPE_PES
                                                              : VPSDK_SERVER_TYPE_DMS;
    }
  }
  q->m_serverType = serverType;
  if (type == VPSDK_CMD_QUERY_ALARM_IN || type == VPSDK_CMD_ALARM_IN_ENABLE) q->m_unitKind = DGP::kUnitAlarmIn;
  if (type == VPSDK_CMD_PTZ_CTRL_OUT || type == VPSDK_CMD_QUERY_ALARM_OUT) q->m_unitKind = DGP::kUnitAlarmOut;
  {
    dsl::DAutoLock<dsl::DMutex> lock(m_waitingMutex);
    auto it = m_waitingDevMsgMap.find(id);
    // Kept beside the parked requests so that ExpireDevQueries can choose the failure code if the
    // query stays unanswered.
    if (it != m_waitingDevMsgMap.end()) it->second.serverType = serverType;
  }
  const uint32_t seq = m_entity ? m_entity->NextSequence() : 0;
  q->m_sequence = static_cast<int32_t>(seq);
  q->m_msgKind = VPSDK_MSG_REQUEST;
  q->m_retVal = 0;
  // Names `this` for the answer. If none comes, the parked requests stay where they are until
  // ExpireDevQueries fails them.
  msg->Post(m_entity ? m_entity->GetCMSClientMdl() : nullptr, this, 0);
  return static_cast<int32_t>(seq);
}

// Returns true only for the first request under an id, which tells the caller to send the query.
// Later requests join the list and leave queriedAtMs alone, so the time-out runs from the query
// and not from the latest request.
bool ServerMgrMdl::AddDevWaitingMsg(const std::string& id, VPSDKMessage* msg) {
  dsl::DAutoLock<dsl::DMutex> lock(m_waitingMutex);
  auto it = m_waitingDevMsgMap.find(id);
  if (it != m_waitingDevMsgMap.end()) {
    it->second.messages.emplace_back(msg);
    return false;
  }
  ParkedList& list = m_waitingDevMsgMap[id];
  list.messages.emplace_back(msg);
  list.queriedAtMs = dsl::NowMonotonicMs();
  return true;
}

void ServerMgrMdl::SendDevWaitingMsgs(const std::string& id, VPSDKModule* module, const std::string& serverId) {
  dsl::DAutoLock<dsl::DMutex> lock(m_waitingMutex);
  auto it = m_waitingDevMsgMap.find(id);
  if (it == m_waitingDevMsgMap.end()) return;
  for (VPSDKMessagePtr& msg : it->second.messages) {
    VPSDKCBMessage* body = msg->GetInnerMsg();
    // Does for a parked request what RouteByDevice does for one sent at once: the server id was
    // unknown when it was parked. The JSON transport type is named separately because IsDmsRow
    // does not list it.
    if (body && (body->m_cmd == VPSDK_CMD_GENERAL_JSON_TRANSPORT || IsDmsRow(body->m_cmd))) {
      RouteFields f = FieldsOf(body);
      if (f.serverId) BoundedCopy(f.serverId, f.serverSize, serverId.c_str());
    }
    Forward(msg.get(), module);
  }
  m_waitingDevMsgMap.erase(it);
}

void ServerMgrMdl::FailDevWaitingMsgs(const std::string& id, int32_t code) {
  // ExpireDevQueries calls this with the same mutex already held, so the mutex has to be
  // recursive.
  dsl::DAutoLock<dsl::DMutex> lock(m_waitingMutex);
  auto it = m_waitingDevMsgMap.find(id);
  if (it == m_waitingDevMsgMap.end()) return;
  // The list is erased after its requests are answered, which frees the id: the next request for
  // it starts a new query.
  for (VPSDKMessagePtr& msg : it->second.messages) AnswerHere(msg.get(), code);
  m_waitingDevMsgMap.erase(it);
}

void ServerMgrMdl::QueryTicker::OnTimer(int) {
  // The parked requests are guarded by m_waitingMutex, so unlike the fan-outs they can be failed
  // directly from the timer call.
  m_owner->ExpireDevQueries();
  // The alarm fan-outs are the worker's: their expiry runs there.
  VPSDKMessagePtr tick = NewMessage(VPSDK_CMD_CHECK_CONN);
  // Posted as a message without a return address; the worker meets it in DealWithOneNotify and
  // runs ForgetSilentAlarmFanOuts there.
  if (tick->GetInnerMsg() != nullptr) tick->Post(m_owner, nullptr, 0);
}

// A copy whose server never answered (its module let the entry go at the
// waiting time-out) leaves its fan-out behind: forgotten once no answer can
// come, the caller having heard that its wait ran out.
void ServerMgrMdl::ForgetSilentAlarmFanOuts() {
  const int64_t now = dsl::NowMonotonicMs();
  // One purge period is added because a module drops its waiting entries in a periodic sweep and
  // so may do it that much late. With a time-out of 60000 ms, a fan-out is kept for a minute plus
  // one such period.
  const int64_t silent = WaitingTimeoutMs() + kWaitingPurgePeriodMs;
  std::erase_if(m_alarmFanOuts, [&](const auto& entry) { return now - entry.second.sentAtMs > silent; });
}

void ServerMgrMdl::ExpireDevQueries() {
  const int64_t now = dsl::NowMonotonicMs();
  std::vector<std::pair<std::string, int32_t>> expired;
  {
    dsl::DAutoLock<dsl::DMutex> lock(m_waitingMutex);
    // The ids are collected first and failed afterwards, because FailDevWaitingMsgs erases from
    // the map being walked. One lock covers both steps, so an arriving answer cannot release a
    // list between them.
    for (const auto& [id, list] : m_waitingDevMsgMap) {
      if (now - list.queriedAtMs >= kDevServerQueryTimeoutMs) {
        expired.emplace_back(id, list.serverType == VPSDK_SERVER_TYPE_DMS ? VPSDK_RET_NO_DMS_MODULE
                                                                          : VPSDK_RET_NO_MODULE);
      }
    }
    for (const auto& [id, code] : expired) {
      DSL_LOG_WARN("[PSDK] device server query for %s unanswered, failing its requests with %d", id.c_str(), code);
      FailDevWaitingMsgs(id, code);
    }
  }
}

// ---- Responses and notices -------------------------------------------------

int32_t ServerMgrMdl::DealWithOneResponse(VPSDKMessage* msg) {
  VPSDKCBMessage* body = msg ? msg->GetInnerMsg() : nullptr;
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  if (body->m_cmd == VPSDK_CMD_QUERY_DEV_SERVER) {
    auto* q = static_cast<QueryDevServerMsg*>(body);
    const std::string deviceId = Text(q->m_deviceId, sizeof q->m_deviceId);
    const std::string serverId = Text(q->m_serverId, sizeof q->m_serverId);
    const std::string queryId = Text(q->m_queryId, sizeof q->m_queryId);
    // Has to be filed before the look-ups below, which start from this table. It also lets the
    // device's next request go straight to its module without a query.
    m_devServerMap[deviceId] = serverId;
    // A record-only answer just fills the table; no parked request is released or failed by it.
    if (q->m_recordOnly == 1) return 0;
    VPSDKModulePtr module;
    int32_t failure = VPSDK_RET_NO_MODULE;
    // The server type in the answer picks the module table. For an alarm server the first alarm
    // module is taken, whichever server the answer names.
    if (q->m_serverType == VPSDK_SERVER_TYPE_ADS) {
      module = FirstAdsMdl();
    } else if (q->m_serverType == VPSDK_SERVER_TYPE_DMS) {
      module = GetDmsMdlByDevice(deviceId, nullptr);
      failure = VPSDK_RET_NO_DMS_MODULE;
    } else {
      module = GetPesMdlByDevice(deviceId);
    }
    // The answer settles the parked list either way; a server for which no module exists fails the
    // requests now instead of leaving them to the time-out.
    if (module) {
      SendDevWaitingMsgs(queryId, module.get(), serverId);
    } else {
      FailDevWaitingMsgs(queryId, failure);
    }
    return 0;
  }
  // These two types, and the two alarm types after them, come back as answers to fan-out copies,
  // which were posted with this module as their return address.
  if (body->m_cmd == VPSDK_CMD_QUERY_NVR_CHNL_STATUS_INFO || body->m_cmd == VPSDK_CMD_QUERY_DEVICE_VIEW_INFO) {
    return OnDmsCopyAnswered(msg);
  }
  if (body->m_cmd == VPSDK_CMD_SET_ALARM_ENABLE || body->m_cmd == VPSDK_CMD_NOTIFY_SCHEME_INVALIDATE) {
    return OnAlarmCopyAnswered(msg);
  }
  if (body->m_cmd == VPSDK_CMD_GET_SERVER_LIST) {
    auto* list = static_cast<GetServerListMsg*>(body);
    switch (list->m_serverType) {
      case VPSDK_SERVER_TYPE_DMS:
        return CreateDmsMdls(list);
      case VPSDK_SERVER_TYPE_ADS:
        return CreateAdsMdls(list);
      case VPSDK_SERVER_TYPE_PES:
        return CreatePesMdls(list);
      default:
        return 0;
    }
  }
  // A response of another type has no bookkeeping here and goes on to the application's callbacks.
  if (m_entity) Notify(msg, m_entity->GetMsgCallbackModule());
  return 0;
}

// Tells one module the addresses of one server. A refused address is left out and logged, but the
// notice still goes out, even with no address left. The result is -1 only when the notice's body
// could not be made.
int32_t ServerMgrMdl::NotifyServerChange(VPSDKModule* module, const std::string& serverId,
                                         const ServerAddressList& addresses, int32_t serverType) {
  VPSDKMessagePtr change = NewMessage(VPSDK_CMD_SEVER_CHANGE_NOTIFY);
  auto* body = change->Body<SeverChangeNotifyMsg>();
  if (body == nullptr) return -1;
  body->m_changeType = 1;
  // Hosts come from the platform and go into connects and URLs: only plain
  // address or host-name text is passed on.
  for (const ServerAddress& a : addresses) {
    if (IsPlainHostText(a.addr)) {
      body->m_addresses.push_back(a);
    } else {
      DSL_LOG_WARN("[PSDK] server %s: address refused", serverId.c_str());
    }
  }
  BoundedCopy(body->m_serverId, serverId.c_str());
  body->m_serverType = serverType;
  Notify(change.get(), module);
  return 0;
}

int32_t ServerMgrMdl::CreateDmsMdls(GetServerListMsg* answer) {
  m_devServerMap.clear();  // every device is asked for again after a DMS list
  int i = 0;
  VPSDKModulePtr current;
  uint32_t currentNumber = 0;
  for (const auto& [serverId, addresses] : answer->m_addresses) {
    // A known server is skipped without raising i, so it takes no place in a new group and keeps
    // the module it has.
    if (m_serverDmsMap.count(serverId)) continue;
    // Opens a new module for every m_serversPerDms new servers. With a limit of 3 and five new
    // servers, modules are made at i = 0 and i = 3 and serve three and two servers. A later list
    // starts at i = 0 again, so it opens a module of its own and does not fill up the last one.
    if (i % m_serversPerDms == 0) {
      currentNumber = m_entity ? m_entity->NextSequence() : static_cast<uint32_t>(m_DMSClientMdlMap.size() + 1);
      current = MakeModule(VPSDK_MODULE_KIND_DMS, m_entity, m_netEngine, m_userId);
      current->SetServerId(m_userName.c_str());  // the login's user name, sent as the DMS client name
      {
        // The lock covers just the insertion, since DmsModules may read this map from another
        // thread.
        dsl::DAutoLock<dsl::DMutex> lock(m_modulesMutex);
        m_DMSClientMdlMap[currentNumber] = current;
      }
      // Started before it is told of its server, because a module that is not running takes no
      // message.
      current->Start();
    }
    if (NotifyServerChange(current.get(), serverId, addresses, VPSDK_SERVER_TYPE_DMS) != 0) return -1;
    m_serverDmsMap[serverId] = currentNumber;
    ++i;
  }
  return 0;
}

int32_t ServerMgrMdl::CreateAdsMdls(GetServerListMsg* answer) {
  for (const auto& [serverId, addresses] : answer->m_addresses) {
    // Alarm modules are made one per server, with no grouping, so the server id is the key itself
    // and a repeated list leaves existing modules as they are.
    if (m_ADSClientMdlMap.count(serverId)) continue;
    VPSDKModulePtr ads = MakeModule(VPSDK_MODULE_KIND_ADS, m_entity, m_netEngine, m_userId);
    ads->SetServerId(m_userName.c_str());
    {
      dsl::DAutoLock<dsl::DMutex> lock(m_modulesMutex);
      m_ADSClientMdlMap[serverId] = ads;
    }
    ads->SetName("adsMdl");
    ads->Start();
    if (NotifyServerChange(ads.get(), serverId, addresses, VPSDK_SERVER_TYPE_ADS) != 0) return -1;
  }
  return 0;
}

int32_t ServerMgrMdl::CreatePesMdls(GetServerListMsg* answer) {
  for (const auto& [serverId, addresses] : answer->m_addresses) {
    if (m_PESClientMdlMap.count(serverId)) continue;
    VPSDKModulePtr pes = MakeModule(VPSDK_MODULE_KIND_PES, m_entity, m_netEngine, m_userId);
    // Filled without m_modulesMutex: DmsModules and AdsModules, the readers that take that lock,
    // do not touch this map.
    m_PESClientMdlMap[serverId] = pes;
    pes->SetName("PESMdl");
    pes->Start();
    if (NotifyServerChange(pes.get(), serverId, addresses, VPSDK_SERVER_TYPE_PES) != 0) return -1;
  }
  return 0;
}

int32_t ServerMgrMdl::DealWithOneNotify(VPSDKMessage* msg) {
  VPSDKCBMessage* body = msg ? msg->GetInnerMsg() : nullptr;
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  switch (body->m_cmd) {
    case VPSDK_CMD_CHECK_CONN:
      ForgetSilentAlarmFanOuts();
      break;
    case VPSDK_CMD_ORG_CHANGE: {
      auto* change = static_cast<OrgChangeMsg*>(body);
      // Forgets the device's server, so its next request asks the CMS module again.
      m_devServerMap.erase(Text(change->m_deviceId, sizeof change->m_deviceId));
      break;
    }
    case VPSDK_CMD_DIS_CONNECT_TO_DMS: {
      auto* dis = static_cast<DisConnectToDmsMsg*>(body);
      const std::string serverId = Text(dis->m_serverId, sizeof dis->m_serverId);
      // All devices of the lost server are forgotten, so their next requests query again. The
      // module and its entry in m_serverDmsMap stay, so an answer that names the same server still
      // finds its module.
      for (auto it = m_devServerMap.begin(); it != m_devServerMap.end();) {
        it = it->second == serverId ? m_devServerMap.erase(it) : std::next(it);
      }
      if (m_entity) Notify(msg, m_entity->GetMsgCallbackModule());
      break;
    }
    case VPSDK_CMD_SEVER_CHANGE_NOTIFY: {
      auto* change = static_cast<SeverChangeNotifyMsg*>(body);
      const std::string serverId = Text(change->m_serverId, sizeof change->m_serverId);
      // Stays null for an unknown server or another server type, and the change then goes no
      // further.
      VPSDKModulePtr module;
      if (change->m_serverType == VPSDK_SERVER_TYPE_ADS) {
        auto it = m_ADSClientMdlMap.find(serverId);
        if (it != m_ADSClientMdlMap.end()) module = it->second;
      } else if (change->m_serverType == VPSDK_SERVER_TYPE_DMS) {
        module = GetDmsMdlByServer(serverId);
      }
      if (module) Notify(msg, module.get());
      break;
    }
    default:
      break;
  }
  return 0;
}

int32_t ServerMgrMdl::DealWithSendJson(VPSDKMessage* msg) {
  auto* body = msg ? msg->Body<GeneralJsonTransportMsg>() : nullptr;
  if (body == nullptr) {
    DSL_LOG_INFO("ServerMgrMdl::DealWithOneRequest msg is NULL");
    return VPSDK_RET_NULL_MESSAGE;
  }
  const Json::Value value = body->m_jsonReq;
  // jsoncpp's named get() demands an object or null, and the body may hold some other JSON value,
  // hence the isObject checks. A missing member gives an empty string.
  const std::string method = value.isObject() ? value.get("method", "").asString() : std::string();
  const Json::Value params = value.isObject() ? value.get("params", Json::Value()) : Json::Value();
  std::string devId = params.isObject() ? params.get("DevID", "").asString() : std::string();
  switch (body->m_mdlType) {
    case VPSDK_MODULE_KIND_DMS:
      // Cut to 63 characters, the length Text() allows for an id taken from a body, so that both
      // sources give the same key.
      devId = devId.substr(0, kIdMax - 1);
      RouteByDevice(msg, devId, devId, Target::Dms);
      break;
    case VPSDK_MODULE_KIND_ADS:
      if (VPSDKModulePtr ads = FirstAdsMdl()) {
        Forward(msg, ads.get());
      } else if (m_entity) {
        body->m_msgKind = VPSDK_MSG_RESPONSE;
        body->m_retVal = VPSDK_RET_NO_MODULE;
        Notify(msg, m_entity->GetMsgCallbackModule());
      }
      break;
    case VPSDK_MODULE_KIND_PES: {
      // This method names its device inside a channel id: "dev1$7" has its first '$' at 4 and
      // gives "dev1". A channel id without '$' gives an empty device id, replacing what DevID
      // held.
      if (method == "pesCharge.cuSendCarConsume") {
        const std::string out = params.isObject() ? params.get("OutSluiceChannelID", "").asString() : std::string();
        const size_t dollar = out.find('$');
        devId = dollar == std::string::npos ? std::string() : out.substr(0, dollar);
      }
      devId = devId.substr(0, kIdMax - 1);
      RouteByDevice(msg, devId, devId, Target::Pes);
      break;
    }
    default:
      break;
  }
  return 0;
}

int32_t ServerMgrMdl::DealWithSendData(VPSDKMessage* msg) {
  auto* body = msg ? msg->Body<SendDataToMdlMsg>() : nullptr;
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  if (body->m_mdlType == VPSDK_MODULE_KIND_ADS) {
    for (auto& [serverId, ads] : m_ADSClientMdlMap) Forward(msg, ads.get());
    return 0;
  }
  // Only a device whose server is already known can be served here: unlike RouteByDevice, this
  // sends no query and parks nothing. PES is tried before DMS.
  const std::string device = body->m_extra.substr(0, kIdMax - 1);
  if (VPSDKModulePtr pes = GetPesMdlByDevice(device)) {
    Forward(msg, pes.get());
    return 0;
  }
  std::string serverId;
  if (VPSDKModulePtr dms = GetDmsMdlByDevice(device, &serverId)) {
    BoundedCopy(body->m_serverId, serverId.c_str());
    Forward(msg, dms.get());
    return 0;
  }
  msg->Reply(VPSDK_RET_CONNECT_FAILED);  // nothing happens without a sender
  return VPSDK_RET_CONNECT_FAILED;
}

// ---- Stop ------------------------------------------------------------------

int32_t ServerMgrMdl::StopMdlMgr() {
  // The order matters. The timer goes first, so that it posts no more ticks; then this module's
  // worker ends, which leaves the tables to this thread; then the server modules stop, and the
  // answers they give on the way pile up in this module's queue. AnswerAllThatWaits comes last to
  // read them.
  dsl::DAutoLock<dsl::DMutex> life(m_lifeMutex);
  if (m_queryTimer >= 0 && m_entity) m_entity->KillTimer(m_queryTimer);
  m_queryTimer = -1;
  Stop();
  std::map<uint32_t, VPSDKModulePtr> dmsModules;
  std::map<std::string, VPSDKModulePtr> adsModules;
  {
    // The maps are moved out under the lock and the modules stopped outside it, so DmsModules and
    // AdsModules do not wait for the stops and return empty lists from here on.
    dsl::DAutoLock<dsl::DMutex> lock(m_modulesMutex);
    dmsModules.swap(m_DMSClientMdlMap);
    adsModules.swap(m_ADSClientMdlMap);
  }
  for (auto& [number, dms] : dmsModules) dms->StopMdl();
  m_serverDmsMap.clear();
  m_devServerMap.clear();
  for (auto& [serverId, pes] : m_PESClientMdlMap) pes->StopMdl();
  m_PESClientMdlMap.clear();
  for (auto& [serverId, ads] : adsModules) ads->StopMdl();
  AnswerAllThatWaits();
  return 0;
}

// The modules stopped have answered what waited on their connections; what
// waits here hears at once too. The copies' answers that came before the stop
// are read first (the worker has ended: this thread owns the tables); a copy
// whose answer did not come may have been carried out. A request still queued,
// or parked for its device's server, reached no server.
void ServerMgrMdl::AnswerAllThatWaits() {
  for (dsl::DRef<dsl::DMessage>& queued : TakeQueued()) {
    auto* msg = dynamic_cast<VPSDKMessage*>(queued.get());
    VPSDKCBMessage* body = msg ? msg->GetInnerMsg() : nullptr;
    if (body == nullptr) continue;
    const int32_t type = body->m_cmd;
    if (body->m_msgKind == VPSDK_MSG_REQUEST) {
      msg->Reply(VPSDK_RET_NOT_SENT);
    } else if (body->m_msgKind != VPSDK_MSG_RESPONSE) {
      // Queued notices are dropped; they answer no request.
      continue;
    } else if (type == VPSDK_CMD_QUERY_NVR_CHNL_STATUS_INFO || type == VPSDK_CMD_QUERY_DEVICE_VIEW_INFO) {
      // Settles the fan-out just as the worker would have done, so a result that arrived before
      // the stop still reaches the caller. Other queued responses are passed over, server query
      // answers among them, and the requests parked on those are failed at the end.
      OnDmsCopyAnswered(msg);
    } else if (type == VPSDK_CMD_SET_ALARM_ENABLE || type == VPSDK_CMD_NOTIFY_SCHEME_INVALIDATE) {
      OnAlarmCopyAnswered(msg);
    }
  }
  while (!m_alarmFanOuts.empty()) FinishAlarmFanOut(m_alarmFanOuts.begin(), VPSDK_RET_CONNECTION_CLOSED);
  std::map<int32_t, DmsFanOut> dmsFanOuts;
  // Swapped out first, so the member table is already empty while the replies go out.
  dmsFanOuts.swap(m_dmsFanOuts);
  for (auto& [sequence, fan] : dmsFanOuts) {
    if (fan.request) fan.request->Reply(VPSDK_RET_CONNECTION_CLOSED);
  }
  std::vector<std::string> parked;
  {
    dsl::DAutoLock<dsl::DMutex> lock(m_waitingMutex);
    // The ids are copied because FailDevWaitingMsgs erases from the map as it goes.
    for (const auto& [id, list] : m_waitingDevMsgMap) parked.push_back(id);
  }
  for (const std::string& id : parked) FailDevWaitingMsgs(id, VPSDK_RET_NOT_SENT);
}

}  // namespace VPSdk
