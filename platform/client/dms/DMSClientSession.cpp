#include "platform/client/dms/DMSClientSession.h"

#include <utility>

#include "platform/client/cms/CMSDeviceTree.h"
#include "platform/client/cms/CMSHelpers.h"
#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/VPSDKEntity.h"
#include "platform/client/core/bodies/PtzBodies.h"
#include "platform/client/core/bodies/TalkBodies.h"
#include "platform/client/tree/DGroupParser.h"
#include "platform/dsl/DLog.h"
#include "platform/protocol/live/PtzMessages.h"
#include "platform/protocol/live/TreeMessages.h"
#include "platform/protocol/recording/PtzExtraMessages.h"
#include "platform/protocol/sessions/GrantMessages.h"

namespace VPSdk {

namespace {
constexpr uint32_t kExtendAll = 4294967295u;  // "extend" of a timed preset: every bit set
constexpr int32_t kSwitchOperation = 21;      // the auxiliary switch with its own on/off codes
constexpr uint8_t kSwitchOffDirect = 22;
constexpr uint8_t kSwitchStepY = 27;
constexpr uint8_t kPresetTimeType = 4;

bool IsNvrType(int32_t type) { return type == 6 || type == 10 || type == 14; }

std::string XmlEscaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}
}  // namespace

DMSClientSession::DMSClientSession(VPSDKEntityImpl* entity, VPSDKModule* module, const ServerAddressList& addresses,
                                   const std::string& serverId, int32_t clientId, dsl::DNetEngine* engine,
                                   const std::string& clientName)
    : ListedServerSession(entity, module, addresses, serverId, clientId, engine, "Dms"),
      m_clientName(clientName.substr(0, kClientNameMax)) {}

DMSClientSession::~DMSClientSession() {
  DSL_LOG_INFO("[PSDK] DMSClientSession::~DMSClientSession serveId[%s]", ServerId().c_str());
}

VPSDKMessagePtr DMSClientSession::CloseNotice() {
  VPSDKMessagePtr msg = NewMessage(VPSDK_CMD_DIS_CONNECT_TO_DMS);
  auto* body = msg->Body<DisConnectToDmsMsg>();
  if (body == nullptr) return nullptr;
  BoundedCopy(body->m_serverId, ServerId().c_str());
  BoundedCopy(body->m_serverAddr, GetServerAddress());
  return msg;
}

int32_t DMSClientSession::SendConnectToDms(const std::string& serverId) {
  VPSDKMessagePtr waiting = NewMessage(VPSDK_CMD_CONNECT_TO_DMS);
  auto* body = waiting->Body<ConnectToDmsMsg>();
  if (body == nullptr) return -1;
  BoundedCopy(body->m_serverId, serverId.c_str());
  BoundedCopy(body->m_serverAddr, GetServerAddress());
  auto request = dsl::MakeRef<cfl::CFLCUConnectToDMSRequest>();
  request->clientid = static_cast<uint32_t>(m_userId);
  request->extend = 1;
  BoundedCopy(request->clientname, m_clientName.c_str());
  request->token = 0;
  return SendAndWait(std::move(request), waiting.get());
}

// ---- Channel resolution ---------------------------------------------------------

bool DMSClientSession::ResolveChannel(const char* cameraId, bool byCameraId, const char* sn, ResolvedChannel* out) {
  VPSDKEntityImpl* entity = Entity();
  if (cameraId == nullptr || entity == nullptr) return false;
  if (byCameraId && entity->GetDmsListSwitch() != 0) {
    const int32_t channel = GetChannelNoFromCameraId(cameraId);
    if (channel < 0) return false;
    GetDeviceIdFromCameraId(cameraId, &out->deviceId);
    out->channelNo = static_cast<uint32_t>(channel);
    out->sn = sn ? sn : "";
    return true;
  }
  DGP::DGroupParser* parser = ParserOf(entity->GetMainTree());
  DGP::EncChannelInfo info;
  if (parser == nullptr || parser->GetChannelInfo(cameraId, &info) != 0) return false;
  out->deviceId = info.deviceId.c_str();
  out->channelNo = static_cast<uint32_t>(info.channelIndex);
  out->sn = info.channelSN.c_str();
  return true;
}

// ---- Request builders -------------------------------------------------------------

int32_t DMSClientSession::PtzDirection(VPSDKMessage* msg) {
  auto* body = msg ? msg->Body<PtzDirectionMsg>() : nullptr;
  ResolvedChannel ch;
  if (body == nullptr || !ResolveChannel(body->m_channelId, true, body->m_sn, &ch)) return VPSDK_RET_NOT_IN_TREE;
  auto request = dsl::MakeRef<cfl::CFLCUPtzRequest>();
  request->direct = body->m_direct;
  request->stepX = body->m_step;
  request->stepY = body->m_step;
  request->clientid = static_cast<uint32_t>(m_userId);
  request->channelno = ch.channelNo;
  BoundedCopy(request->id, ch.deviceId.c_str());
  request->extend = 1;
  request->stop = body->m_stop;
  BoundedCopy(request->sn, ch.sn.c_str());
  return SendAndWait(std::move(request), msg);
}

int32_t DMSClientSession::PtzCameraOperation(VPSDKMessage* msg) {
  auto* body = msg ? msg->Body<PtzCameraOperationMsg>() : nullptr;
  ResolvedChannel ch;
  if (body == nullptr || !ResolveChannel(body->m_channelId, true, body->m_sn, &ch)) return VPSDK_RET_NOT_IN_TREE;
  auto request = dsl::MakeRef<cfl::CFLCUCameraOperationRequest>();
  request->clientid = static_cast<uint32_t>(m_userId);
  request->operation = body->m_operation;
  BoundedCopy(request->id, ch.deviceId.c_str());
  request->channelno = ch.channelNo;
  request->type = body->m_operationType;
  request->step = body->m_step;
  request->extend = 1;
  request->stop = body->m_stop;
  BoundedCopy(request->sn, ch.sn.c_str());
  return SendAndWait(std::move(request), msg);
}

int32_t DMSClientSession::PtzSit(VPSDKMessage* msg) {
  auto* body = msg ? msg->Body<PtzSitMsg>() : nullptr;
  ResolvedChannel ch;
  if (body == nullptr || !ResolveChannel(body->m_channelId, true, body->m_sn, &ch)) return VPSDK_RET_NOT_IN_TREE;
  auto request = dsl::MakeRef<cfl::CFLCUSitRequest>();
  request->clientid = static_cast<uint32_t>(m_userId);
  request->pointX = static_cast<uint32_t>(body->m_pointX);
  request->pointY = static_cast<uint32_t>(body->m_pointY);
  request->pointZ = static_cast<uint32_t>(body->m_pointZ);
  request->channelno = ch.channelNo;
  BoundedCopy(request->devid, ch.deviceId.c_str());
  request->extend = static_cast<uint32_t>(body->m_extend);
  BoundedCopy(request->sn, ch.sn.c_str());
  return SendAndWait(std::move(request), msg);
}

int32_t DMSClientSession::PtzLockCamera(VPSDKMessage* msg) {
  auto* body = msg ? msg->Body<PtzLockCameraMsg>() : nullptr;
  ResolvedChannel ch;
  if (body == nullptr || !ResolveChannel(body->m_channelId, false, nullptr, &ch)) return VPSDK_RET_NOT_IN_TREE;
  auto request = dsl::MakeRef<cfl::CFLCUPtzArrangeRequest>();
  request->clientid = static_cast<uint32_t>(m_userId);
  request->channelno = ch.channelNo;
  request->command = static_cast<uint32_t>(body->m_command);
  request->extend = 1;
  BoundedCopy(request->id, ch.deviceId.c_str());
  BoundedCopy(request->sn, ch.sn.c_str());
  return SendAndWait(std::move(request), msg);
}

int32_t DMSClientSession::PtzOpenOper(VPSDKMessage* msg) {
  auto* body = msg ? msg->Body<PtzOpenOperMsg>() : nullptr;
  ResolvedChannel ch;
  if (body == nullptr || !ResolveChannel(body->m_channelId, false, nullptr, &ch)) return VPSDK_RET_NOT_IN_TREE;
  const bool isSwitch = body->m_operCode == kSwitchOperation;
  auto request = dsl::MakeRef<cfl::CFLCUPtzRequest>();
  request->direct = isSwitch ? (body->m_open ? kSwitchOperation : kSwitchOffDirect) : static_cast<uint8_t>(body->m_operCode);
  request->stepY = isSwitch ? kSwitchStepY : 0;
  request->clientid = static_cast<uint32_t>(m_userId);
  request->channelno = ch.channelNo;
  BoundedCopy(request->id, ch.deviceId.c_str());
  request->extend = 1;
  request->stop = static_cast<uint32_t>(body->m_open ^ 1u);
  return SendAndWait(std::move(request), msg);
}

int32_t DMSClientSession::PtzPrePointOper(VPSDKMessage* msg) {
  auto* body = msg ? msg->Body<PtzPrePointOperMsg>() : nullptr;
  ResolvedChannel ch;
  if (body == nullptr || !ResolveChannel(body->m_channelId, false, nullptr, &ch)) return VPSDK_RET_NOT_IN_TREE;
  auto request = dsl::MakeRef<cfl::CFLCUPointRequest>();
  request->channelno = ch.channelNo;
  request->type = static_cast<uint8_t>(body->m_pointType);
  request->point = body->m_point;
  request->clientid = static_cast<uint32_t>(m_userId);
  BoundedCopy(request->devid, ch.deviceId.c_str());
  request->extend = 1;
  BoundedCopy(request->filename, body->m_filename);
  BoundedCopy(request->sn, ch.sn.c_str());
  return SendAndWait(std::move(request), msg);
}

int32_t DMSClientSession::PtzTimePrePointOper(VPSDKMessage* msg) {
  auto* body = msg ? msg->Body<PtzTimePrePointOperMsg>() : nullptr;
  ResolvedChannel ch;
  if (body == nullptr || !ResolveChannel(body->m_channelId, false, nullptr, &ch)) return VPSDK_RET_NOT_IN_TREE;
  auto request = dsl::MakeRef<cfl::CFLCUPointRequest>();
  request->channelno = ch.channelNo;
  request->type = static_cast<uint8_t>(body->m_pointType);
  request->point = body->m_point;
  request->clientid = static_cast<uint32_t>(m_userId);
  BoundedCopy(request->devid, ch.deviceId.c_str());
  request->extend = kExtendAll;
  BoundedCopy(request->filename, body->m_filename);
  BoundedCopy(request->begintime, body->m_begintime);
  BoundedCopy(request->endtime, body->m_endtime);
  return SendAndWait(std::move(request), msg);
}

int32_t DMSClientSession::SetPrePointTime(VPSDKMessage* msg) {
  auto* body = msg ? msg->Body<SetPrePointTimeMsg>() : nullptr;
  ResolvedChannel ch;
  if (body == nullptr || !ResolveChannel(body->m_channelId, false, nullptr, &ch)) return VPSDK_RET_NOT_IN_TREE;
  auto request = dsl::MakeRef<cfl::CFLCUPointRequest>();
  request->channelno = ch.channelNo;
  request->type = kPresetTimeType;
  request->point = body->m_point;
  request->clientid = static_cast<uint32_t>(m_userId);
  BoundedCopy(request->devid, ch.deviceId.c_str());
  request->extend = 0;
  BoundedCopy(request->filename, body->m_filename);
  BoundedCopy(request->begintime, body->m_begintime);
  BoundedCopy(request->endtime, body->m_endtime);
  return SendAndWait(std::move(request), msg);
}

// The PTZ time-task configuration travels as a small XML document; a body of
// 8,192 bytes or more goes behind the head.
int32_t DMSClientSession::PtzTimeTaskSet(VPSDKMessage* msg) {
  auto* body = msg ? msg->Body<PtzTimeTaskSetMsg>() : nullptr;
  ResolvedChannel ch;
  if (body == nullptr || !ResolveChannel(body->m_channelId, false, nullptr, &ch)) return VPSDK_RET_NOT_IN_TREE;
  const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<body>\n\t<devCode>" + XmlEscaped(ch.deviceId) +
                          "</devCode>\n\t<channelNo>" + std::to_string(ch.channelNo) + "</channelNo>\n\t<cfg>" +
                          XmlEscaped(body->m_document) + "</cfg>\n</body>\n";
  return SendRawAndWait("cuSetPtzCfg", xml, msg);
}

int32_t DMSClientSession::PtzTimeTaskQuery(VPSDKMessage* msg) {
  auto* body = msg ? msg->Body<PtzTimeTaskQueryMsg>() : nullptr;
  ResolvedChannel ch;
  if (body == nullptr || !ResolveChannel(body->m_channelId, false, nullptr, &ch)) return VPSDK_RET_NOT_IN_TREE;
  return SendRawAndWait("cuGetPtzCfg", "devCode=" + ch.deviceId + "&channelNo=" + std::to_string(ch.channelNo), msg);
}

// ---- Option commands ------------------------------------------------------------------

int32_t DMSClientSession::SendOption(const std::string& command,
                                     const std::vector<std::pair<std::string, std::string>>& params,
                                     VPSDKMessage* msg) {
  auto request = dsl::MakeRef<cfl::CFLOptionRequest>();
  request->setCommand(command.c_str());
  for (const auto& [name, value] : params) request->setParam(name.c_str(), value.c_str());
  return SendAndWait(std::move(request), msg);
}

int32_t DMSClientSession::QueryNvrChannelStatus(const std::string& deviceId) {
  DGP::DGroupParser* parser = Entity() ? ParserOf(Entity()->GetMainTree()) : nullptr;
  DGP::DeviceInfo device;
  if (parser == nullptr || parser->GetDeviceInfo(deviceId.c_str(), &device) != 0 || !IsNvrType(device.type)) {
    return kNotAnNvr;
  }
  const int32_t channels = parser->GetUnitChannelCount(deviceId.c_str(), 1, 0);
  return SendOption("QueryAlarmIPCStatus", {{"DevId", deviceId}, {"nChannelNum", std::to_string(channels)}}, nullptr);
}

}  // namespace VPSdk
