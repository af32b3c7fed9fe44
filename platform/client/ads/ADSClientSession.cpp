#include "platform/client/ads/ADSClientSession.h"

#include <cstring>
#include <utility>

#include "platform/client/ads/XMLAlarmParser.h"
#include "platform/client/cms/CMSDeviceTree.h"
#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/VPSDKEntity.h"
#include "platform/client/core/bodies/AlarmBodies.h"
#include "platform/client/tree/DGroupParser.h"
#include "platform/dsl/DLog.h"
#include "platform/protocol/alarm/AlarmReportMessages.h"
#include "platform/protocol/alarm/SchemeMessages.h"
#include "platform/protocol/alarm/TransferMessages.h"
#include "platform/protocol/live/AlarmMessages.h"
#include "platform/protocol/live/TreeMessages.h"
#include "platform/protocol/site/DoorMessages.h"

namespace VPSdk {

namespace {
constexpr int32_t kStreamOverflow = 2;
}

ADSClientSession::ADSClientSession(VPSDKEntityImpl* entity, VPSDKModule* module, const ServerAddressList& addresses,
                                   const std::string& serverId, int32_t userId, dsl::DNetEngine* engine)
    : ListedServerSession(entity, module, addresses, serverId, userId, engine, "Ads") {}

ADSClientSession::~ADSClientSession() = default;

void ADSClientSession::SetUserName(const char* name) {
  if (name != nullptr) m_userName = name;
}

VPSDKMessagePtr ADSClientSession::CloseNotice() {
  VPSDKMessagePtr msg = NewMessage(VPSDK_CMD_SERVER_DIS_CONNECT);
  auto* body = msg->Body<ServerDisConnectMsg>();
  if (body == nullptr) return nullptr;
  BoundedCopy(body->m_serverId, ServerId().c_str());
  BoundedCopy(body->m_serverAddr, GetServerAddress());
  return msg;
}

int ADSClientSession::onStreamError(int32_t connectionId, int32_t, int32_t code) {
  if (code == kStreamOverflow) {
    DSL_LOG_INFO("[PSDK] ADSClientSession:onError<<  connId[%d], error[%d]", connectionId, code);
  }
  return 0;
}

int32_t ADSClientSession::SendLoginADSPdu(const std::string& serverId) {
  VPSDKMessagePtr waiting = NewMessage(VPSDK_CMD_ADS_LOGIN);
  auto* body = waiting->Body<ADSLoginMsg>();
  if (body == nullptr) return -1;
  BoundedCopy(body->m_serverId, serverId.c_str());
  return SendAndWait(dsl::MakeRef<cfl::CFLLoginRequest>(), waiting.get());
}

// ---- Subscriptions --------------------------------------------------------------------

int32_t ADSClientSession::SendSubscription(const char* xml, uint32_t length, VPSDKMessage* msg) {
  auto request = dsl::MakeRef<cfl::CFLSetAlarmEnableRequest>();
  if (request->setAlarmXml(xml, length) != 0) return kNoBody;
  std::string body(request->m_bodyPrefix.get(), request->m_bodyPrefixLen);
  body.append(xml, length);
  return SendBodyAndWait(std::move(request), body, msg);
}

int32_t ADSClientSession::HandleSetAlarmEnable(VPSDKMessage* msg) {
  auto* body = msg ? msg->Body<SetAlarmEnableMsg>() : nullptr;
  if (body == nullptr || body->m_alarmXmlLength < 0) return kNoBody;
  return SendSubscription(body->m_alarmXml.c_str(), static_cast<uint32_t>(body->m_alarmXmlLength), msg);
}

int32_t ADSClientSession::HandleSendEmptyXml() {
  AlarmScheme empty;
  XMLAlarmParser writer(&empty);
  char xml[kEmptySchemeBytes] = {};
  size_t length = 0;
  if (writer.SaveToBuffer(xml, sizeof xml, &length, kAlarmSectionAll) != kAlarmOk) return -1;
  return SendSubscription(xml, static_cast<uint32_t>(length), nullptr);
}

// ---- Transfers ------------------------------------------------------------------------------

int32_t ADSClientSession::HandleTransferAlarm(VPSDKMessage* msg) {
  auto* body = msg ? msg->Body<ADSTransferAlarmMsg>() : nullptr;
  if (body == nullptr) return kNoBody;
  DGP::DGroupParser* tree = Entity() ? ParserOf(Entity()->GetMainTree()) : nullptr;
  if (tree == nullptr) return VPSDK_RET_NOT_IN_TREE;
  // The camera is an encoder, alarm-input or door-control channel of the tree.
  DGP::EncChannelInfo encoder;
  DGP::AlarmInChannelInfo input;
  DGP::DoorCtrlChannelInfo door;
  DGP::ChannelInfo* channel = nullptr;
  switch (tree->GetUnitTypeOfChannelId(body->m_cameraId)) {
    case 1: channel = &encoder; break;
    case 3: channel = &input; break;
    case 7: channel = &door; break;
    default: return VPSDK_RET_NOT_IN_TREE;
  }
  if (tree->GetChannelInfo(body->m_cameraId, channel) != 0) return VPSDK_RET_NOT_IN_TREE;
  DGP::DeviceInfo device;
  tree->GetDeviceInfo(channel->deviceId.c_str(), &device);
  auto request = dsl::MakeRef<cfl::CFLTransferAlarmRequest>();
  request->srcId = static_cast<uint32_t>(m_userId);
  BoundedCopy(request->username, body->m_transferUserName);
  request->dstId = static_cast<uint32_t>(body->m_dstId);
  request->handle = body->m_handle;
  BoundedCopy(request->alarmChkMessage, body->m_alarmChkMessage);
  request->AlarmID = body->m_alarmId;
  request->DeviceID = channel->deviceId.c_str();
  request->DeviceName = device.name.c_str();
  request->Channel = channel->channelIndex;
  request->ChannelName = body->m_channelName;
  request->Coding = body->m_coding;
  request->Type = static_cast<uint32_t>(body->m_alarmType);
  request->channelAlarmType = static_cast<uint32_t>(body->m_channelAlarmType);
  request->Status = static_cast<uint32_t>(body->m_alarmStatus);
  request->Time = body->m_alarmTime;
  request->DeviceType = static_cast<uint32_t>(body->m_deviceType);
  request->AlarmLevel = static_cast<uint32_t>(body->m_alarmLevel);
  request->Message = body->m_message;
  request->setData(body->m_alarmData.data.get(), static_cast<uint32_t>(body->m_alarmDataLength));
  request->setPicData(body->m_picData.data.get(), static_cast<uint32_t>(body->m_picDataLength));
  // A text holding "&", "=", CR or LF would change the pairs the receiver
  // reads: buildBody refuses it, and nothing is sent.
  if (request->buildBody() != 0) return kTransferNotBuilt;
  const std::string text(request->getBody(), request->getBodyLength());
  return SendBodyAndWait(std::move(request), text, msg);
}

// ---- Option commands ---------------------------------------------------------------------------

namespace {
dsl::DRef<cfl::CFLOptionRequest> Option(const char* command) {
  auto request = dsl::MakeRef<cfl::CFLOptionRequest>();
  request->setCommand(command);
  return request;
}
}  // namespace

int32_t ADSClientSession::HandleQueryZhAlarm(VPSDKMessage* msg) {
  auto* body = msg ? msg->Body<QueryZhAlarmMsg>() : nullptr;
  if (body == nullptr) return kNoBody;
  auto request = Option("QueryZhAlarm");
  request->setParam("startTime", std::to_string(body->m_condition.startTime).c_str());
  request->setParam("endTime", std::to_string(body->m_condition.endTime).c_str());
  request->setParam("AlarmType", std::to_string(body->m_alarmType).c_str());
  request->setParam("firstNum", std::to_string(body->m_firstNum).c_str());
  request->setParam("queryCount", std::to_string(body->m_queryCount).c_str());
  request->setParam("dbsn", std::to_string(body->m_dbsn).c_str());
  return SendAndWait(std::move(request), msg);
}

int32_t ADSClientSession::HandleUpdateAlarmPicPath(VPSDKMessage* msg) {
  auto* body = msg ? msg->Body<AlarmPicPathMsg>() : nullptr;
  if (body == nullptr) return kNoBody;
  auto request = Option("UpdateAlarmPicPath");
  request->setParam("AlarmId", body->m_alarmId);
  request->setParam("PicPath", body->m_picPath);
  return SendAndWait(std::move(request), msg);
}

int32_t ADSClientSession::HandleAlarmCapacity(VPSDKMessage* msg) {
  auto* body = msg ? msg->Body<SetAlarmAcceptCapacityMsg>() : nullptr;
  if (body == nullptr) return kNoBody;
  auto request = Option("AlarmCapacity");
  request->setParam("NeedAlarmType", std::to_string(body->m_needAlarmType).c_str());
  return SendAndWait(std::move(request), msg);
}

// ---- Scheme changes, client alarms, door counts, user lists ---------------------------------

int32_t ADSClientSession::HandleSchemeInvalidate(VPSDKMessage* msg) {
  auto* body = msg ? msg->Body<NotifySchemeInvalidateMsg>() : nullptr;
  if (body == nullptr) return kNoBody;
  auto request = dsl::MakeRef<cfl::CFLNotifyAlarmSchemeChangeRequest>();
  request->SchemeID = body->m_schemeId;
  request->NotifyType = static_cast<uint32_t>(body->m_notifyType);
  request->State = kSchemeInvalidState;
  return SendAndWait(std::move(request), msg);
}

int32_t ADSClientSession::SendClientAlarm(const char* deviceId, int32_t channel, int32_t type, int32_t status,
                                          int64_t alarmTime, const char* text, VPSDKMessage* msg) {
  auto request = dsl::MakeRef<cfl::CFLClientAlarmRequest>();
  BoundedCopy(request->deviceId, deviceId);
  request->channel = channel;
  request->type = type;
  request->status = status;
  request->alarmTime = static_cast<uint32_t>(alarmTime);
  BoundedCopy(request->messageData, text);
  request->clientID = m_userId;
  return SendAndWait(std::move(request), msg);
}

int32_t ADSClientSession::HandleRequestAlarm(VPSDKMessage* msg) {
  auto* body = msg ? msg->Body<RequestAlarmMsg>() : nullptr;
  if (body == nullptr) return kNoBody;
  return SendClientAlarm(body->m_deviceId, body->m_channelNo, body->m_alarmType, body->m_alarmStatus,
                         body->m_alarmTime, body->m_message, msg);
}

int32_t ADSClientSession::HandleClientAlarmToServer(VPSDKMessage* msg) {
  auto* body = msg ? msg->Body<ClientAlarmToServerMsg>() : nullptr;
  if (body == nullptr) return kNoBody;
  DGP::DGroupParser* tree = Entity() ? ParserOf(Entity()->GetMainTree()) : nullptr;
  DGP::EncChannelInfo encoder;
  if (tree == nullptr || tree->GetChannelInfo(body->m_channelId, &encoder) != 0) return VPSDK_RET_NOT_IN_TREE;
  return SendClientAlarm(encoder.deviceId.c_str(), encoder.channelIndex, body->m_alarmType, body->m_alarmStatus,
                         body->m_alarmTime, body->m_message, msg);
}

int32_t ADSClientSession::HandleQueryDoorInAndOut(VPSDKMessage* msg) {
  auto* body = msg ? msg->Body<QueryDoorInAndOutMsg>() : nullptr;
  if (body == nullptr) return kNoBody;
  auto request = dsl::MakeRef<cfl::CFLCUQueryDoorInAndOutRequest>();
  if (body->m_depId[0] != 0) BoundedCopy(request->szDepId, body->m_depId);
  request->timeBegin = static_cast<uint64_t>(body->m_timeBegin);
  request->timeEnd = static_cast<uint64_t>(body->m_timeEnd);
  return SendAndWait(std::move(request), msg);
}

int32_t ADSClientSession::HandleQueryAllUserExtInfo(VPSDKMessage* msg) {
  return SendAndWait(dsl::MakeRef<cfl::CFLAllUserExtInfoRequest>(), msg);
}

int32_t ADSClientSession::HandleSendAppAlarm(VPSDKMessage* msg) {
  auto* body = msg ? msg->Body<SendAppAlarmMsg>() : nullptr;
  if (body == nullptr) return kNoBody;
  const std::string text(body->m_appAlarmText.get(), strnlen(body->m_appAlarmText.get(), SendAppAlarmMsg::kBufferBytes));
  if (text.empty()) return kNoBody;
  return SendBodyAndWait(dsl::MakeRef<cfl::CFLAppAlarmRequest>(), text, msg);
}

}  // namespace VPSdk
