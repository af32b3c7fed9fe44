#include "platform/client/ads/ADSClientSession.h"

#include <bit>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>

#include "platform/client/ads/XMLAlarmParser.h"
#include "platform/client/cms/CMSDeviceTree.h"
#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/VPSDKEntity.h"
#include "platform/client/core/bodies/AlarmBodies.h"
#include "platform/client/core/bodies/InterrogationBodies.h"
#include "platform/client/core/FieldFit.h"
#include "platform/client/tree/DGroupParser.h"
#include "platform/dsl/DLog.h"
#include "platform/protocol/alarm/AlarmQueryMessages.h"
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
    : LoginServerSession(entity, module, addresses, serverId, userId, engine, "Ads") {}

ADSClientSession::~ADSClientSession() { DetachFromEngine(); }

void ADSClientSession::SetUserName(const char* name) {
  if (name != nullptr) m_userName = name;
}

int ADSClientSession::onStreamError(int32_t connectionId, int32_t subId, int32_t code) {
  if (code == kStreamOverflow) {
    DSL_LOG_INFO("[PSDK] ADSClientSession:onError<<  connId[%d], error[%d]", connectionId, code);
  }
  // A refused body closes the connection, as for every session.
  return LoginServerSession::onStreamError(connectionId, subId, code);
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
  const int32_t unitType = tree->GetUnitTypeOfChannelId(body->m_cameraId);
  if (unitType != 1 && unitType != 3 && unitType != 7) return VPSDK_RET_NOT_IN_TREE;
  std::string deviceId;
  int32_t channelNo = 0;
  if (!ChannelOfUnit(body->m_cameraId, unitType, &deviceId, &channelNo)) return VPSDK_RET_NOT_IN_TREE;
  DGP::DeviceInfo device;
  tree->GetDeviceInfo(deviceId.c_str(), &device);
  auto request = dsl::MakeRef<cfl::CFLTransferAlarmRequest>();
  // The destination is the caller's; the alarm's numbers are those of the
  // report it was told (the server's), which go back as they came; its time
  // is 64 bits on the wire as in the report.
  FieldFit fit;
  fit(request->dstId, body->m_dstId).Bits(request->Type, body->m_alarmType);
  fit.Bits(request->channelAlarmType, body->m_channelAlarmType).Bits(request->Status, body->m_alarmStatus);
  fit.Bits(request->DeviceType, body->m_deviceType).Bits(request->AlarmLevel, body->m_alarmLevel);
  if (!fit) return kValueDoesNotFit;
  request->srcId = static_cast<uint32_t>(m_userId);
  BoundedCopy(request->username, body->m_transferUserName);
  request->handle = body->m_handle;
  BoundedCopy(request->alarmChkMessage, body->m_alarmChkMessage);
  request->AlarmID = body->m_alarmId;
  request->DeviceID = deviceId.c_str();
  request->DeviceName = device.name.c_str();
  request->Channel = channelNo;
  request->ChannelName = body->m_channelName;
  request->Coding = body->m_coding;
  request->Time = body->m_alarmTime;
  request->Message = body->m_message;
  // The stated lengths are the caller's: never read past the bytes held.
  request->setData(body->m_alarmData.data.get(), static_cast<uint32_t>(body->m_alarmData.Held(body->m_alarmDataLength)));
  request->setPicData(body->m_picData.data.get(), static_cast<uint32_t>(body->m_picData.Held(body->m_picDataLength)));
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
  if (!FieldFit()(request->NotifyType, body->m_notifyType)) return kValueDoesNotFit;
  request->State = kSchemeInvalidState;
  return SendAndWait(std::move(request), msg);
}

int32_t ADSClientSession::SendClientAlarm(const char* deviceId, int32_t channel, int32_t type, int32_t status,
                                          uint32_t alarmTime, const char* text, VPSDKMessage* msg) {
  auto request = dsl::MakeRef<cfl::CFLClientAlarmRequest>();
  BoundedCopy(request->deviceId, deviceId);
  request->channel = channel;
  request->type = type;
  request->status = status;
  request->alarmTime = alarmTime;
  BoundedCopy(request->messageData, text);
  request->clientID = m_userId;
  return SendAndWait(std::move(request), msg);
}

int32_t ADSClientSession::HandleRequestAlarm(VPSDKMessage* msg) {
  auto* body = msg ? msg->Body<RequestAlarmMsg>() : nullptr;
  if (body == nullptr) return kNoBody;
  // The time's field is unsigned, as on the channel road: a negative one is
  // refused, never sent wrapped.
  uint32_t alarmTime = 0;
  if (!FieldFit()(alarmTime, body->m_alarmTime)) return kValueDoesNotFit;
  return SendClientAlarm(body->m_deviceId, body->m_channelNo, body->m_alarmType, body->m_alarmStatus, alarmTime,
                         body->m_message, msg);
}

int32_t ADSClientSession::HandleClientAlarmToServer(VPSDKMessage* msg) {
  auto* body = msg ? msg->Body<ClientAlarmToServerMsg>() : nullptr;
  if (body == nullptr) return kNoBody;
  DGP::DGroupParser* tree = Entity() ? ParserOf(Entity()->GetMainTree()) : nullptr;
  DGP::EncChannelInfo encoder;
  if (tree == nullptr || tree->GetChannelInfo(body->m_channelId, &encoder) != 0) return VPSDK_RET_NOT_IN_TREE;
  uint32_t alarmTime = 0;
  if (!FieldFit()(alarmTime, body->m_alarmTime)) return kValueDoesNotFit;
  return SendClientAlarm(encoder.deviceId.c_str(), encoder.channelIndex, body->m_alarmType, body->m_alarmStatus,
                         alarmTime, body->m_message, msg);
}

int32_t ADSClientSession::HandleQueryDoorInAndOut(VPSDKMessage* msg) {
  auto* body = msg ? msg->Body<QueryDoorInAndOutMsg>() : nullptr;
  if (body == nullptr) return kNoBody;
  auto request = dsl::MakeRef<cfl::CFLCUQueryDoorInAndOutRequest>();
  if (body->m_depId[0] != 0) BoundedCopy(request->szDepId, body->m_depId);
  // The times are unsigned 64-bit fields that go out whole; the end's every
  // bit set (its default) is "no end", which the caller asks for with -1.
  FieldFit fit;
  if (!fit(request->timeBegin, body->m_timeBegin).AllOnes(request->timeEnd, body->m_timeEnd)) return kValueDoesNotFit;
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

// ---- Channels ------------------------------------------------------------------------------------

namespace {

constexpr int32_t kDeviceAlarmType = 4702;  // the id is the device's own
constexpr int32_t kUnit8AlarmType = 4701;   // the device's own, or its unit-8 channel
constexpr const char* kUnit8Suffix = "$8$0$0";
constexpr size_t kDeviceIdMax = 63;

bool HasUnitParts(const std::string& id) { return id.find('$') != std::string::npos; }

}  // namespace

bool ADSClientSession::ChannelOfUnit(const std::string& channelId, int32_t unitType, std::string* device,
                                     int32_t* channel) {
  DGP::DGroupParser* tree = Entity() ? ParserOf(Entity()->GetMainTree()) : nullptr;
  if (tree == nullptr) return false;
  DGP::EncChannelInfo encoder;
  DGP::AlarmInChannelInfo input;
  DGP::DoorCtrlChannelInfo door;
  DGP::VoiceChannelInfo unit8;
  DGP::DynChannelInfo dynamic;
  DGP::ChannelInfo* record = nullptr;
  switch (unitType) {
    case 1: record = &encoder; break;
    case 3: record = &input; break;
    case 7: record = &door; break;
    case 8: record = &unit8; break;
    case 10: record = &dynamic; break;
    default: return false;
  }
  if (tree->GetChannelInfo(channelId.c_str(), record) != 0) return false;
  *device = record->deviceId.c_str();
  *channel = record->channelIndex;
  return true;
}

// ---- Alarm queries --------------------------------------------------------------------------------

namespace {

using Ranges = std::initializer_list<std::pair<int32_t, int32_t>>;

bool InRanges(int32_t type, Ranges ranges) {
  for (const auto& [first, last] : ranges) {
    if (type >= first && type <= last) return true;
  }
  return false;
}

using QueryKind = ADSClientSession::QueryKind;

// The alarm types each query accepts on a channel of the unit type (the
// unit types the queries serve: encoder 1, alarm input 3, door control 7,
// unit type 8 for the page query only, and unit type 10).
enum class TypeCheck { kAccepted, kWrongType, kUnitNotServed };

TypeCheck CheckQueryType(int32_t unitType, QueryKind kind, int32_t type) {
  bool accepted = false;
  switch (unitType) {
    case 1:
      accepted = type != 2;
      break;
    case 3:
      switch (kind) {
        case QueryKind::kPage:
          accepted = InRanges(type, {{0, 0}, {2, 2}, {17, 19}, {81, 89}, {109, 113}, {1652, 1653}, {2602, 2699},
                                     {3101, 3130}});
          break;
        case QueryKind::kExtended:
          accepted = InRanges(type, {{0, 0}, {2, 2}, {17, 19}, {81, 84}, {3101, 3130}});
          break;
        case QueryKind::kCount:
          accepted = InRanges(type, {{0, 0}, {2, 2}, {17, 19}, {81, 89}, {1652, 1653}, {3101, 3130}});
          break;
      }
      break;
    case 7:
      accepted = InRanges(type, {{40, 70}});
      break;
    case 8:
      if (kind != QueryKind::kPage) return TypeCheck::kUnitNotServed;
      accepted = InRanges(type, {{1907, 1907}, {4701, 4702}});
      break;
    case 10:
      accepted = InRanges(type, {{20, 25}, {1800, 1905}, {2000, 2400}});
      break;
    default:
      return TypeCheck::kUnitNotServed;
  }
  return accepted ? TypeCheck::kAccepted : TypeCheck::kWrongType;
}

// The `handle` a page query sends for an alarm level: the level's highest
// bit, counted from 1 (levels below 2 give 1).
int32_t HandleOfLevel(int32_t level) {
  return level >= 2 ? static_cast<int32_t>(std::bit_width(static_cast<uint32_t>(level))) : 1;
}

}  // namespace

int32_t ADSClientSession::ResolveQueryChannel(const AlarmQueryCondition& condition, QueryKind queryKind,
                                              std::string* device, int32_t* channel) {
  const std::string id(condition.cameraId, strnlen(condition.cameraId, sizeof condition.cameraId));
  const int32_t type = condition.alarmType;
  const bool deviceAlarm = type == kUnit8AlarmType || type == kDeviceAlarmType;
  // A device alarm may name the device alone: its unit type is then 8.
  std::string lookup = id;
  if (queryKind == QueryKind::kPage && deviceAlarm && !HasUnitParts(id)) lookup += kUnit8Suffix;
  DGP::DGroupParser* tree = Entity() ? ParserOf(Entity()->GetMainTree()) : nullptr;
  if (tree == nullptr) return VPSDK_RET_NOT_IN_TREE;
  const int32_t unitType = tree->GetUnitTypeOfChannelId(lookup.c_str());
  switch (CheckQueryType(unitType, queryKind, type)) {
    case TypeCheck::kUnitNotServed: return VPSDK_RET_NOT_IN_TREE;
    case TypeCheck::kWrongType: return kWrongAlarmType;
    case TypeCheck::kAccepted: break;
  }
  if (unitType == 8 && (type == kDeviceAlarmType || (type == kUnit8AlarmType && !HasUnitParts(id)))) {
    *device = id.substr(0, kDeviceIdMax);
    *channel = 0;
    return 0;
  }
  return ChannelOfUnit(id, unitType, device, channel) ? 0 : VPSDK_RET_NOT_IN_TREE;
}

namespace {

// The filters the page and extended queries share; false when a time does
// not fit its 32-bit field (nothing is to be sent).
template <class Request>
bool FillQueryFilters(Request& request, const QueryAlarmMsg& body, const std::string& device, int32_t channel,
                      int32_t userId) {
  const AlarmQueryCondition& c = body.m_condition;
  // -1 is the request's own "no end" and "every device type" (written as
  // the largest 32-bit number), and the condition's "any level": a caller
  // asking for them gets them, where any other negative value is refused.
  FieldFit fit;
  fit(request.startTime, c.startTime).UnsignedAllOnes(request.endtime, c.endTime);
  fit(request.source, c.source)(request.type, c.alarmType).UnsignedAllOnes(request.devtype, c.deviceType);
  fit(request.firstNo, body.m_firstNo)(request.count, body.m_count);
  if (c.alarmLevel == -1) {
    request.alarmLevel = 0;
    request.handle = -1;
  } else {
    fit(request.alarmLevel, c.alarmLevel);
    request.handle = HandleOfLevel(c.alarmLevel);
  }
  if (!fit) return false;
  BoundedCopy(request.devid, device.c_str());
  request.channelno = channel;
  request.userId = static_cast<uint32_t>(userId);
  if (body.m_planName[0] != 0) BoundedCopy(request.planname, body.m_planName);
  return true;
}

}  // namespace

int32_t ADSClientSession::HandleQueryAlarm(VPSDKMessage* msg) {
  auto* body = msg ? msg->Body<QueryAlarmMsg>() : nullptr;
  if (body == nullptr) return -1;
  if (body->m_condition.extended != 0) return HandleQueryAlarmEx(msg);
  std::string device;
  int32_t channel = 0;
  if (const int32_t rc = ResolveQueryChannel(body->m_condition, QueryKind::kPage, &device, &channel);
      rc != 0) {
    return rc;
  }
  auto request = dsl::MakeRef<cfl::CFLCUQueryAlarmRequest>();
  if (!FillQueryFilters(*request, *body, device, channel, m_userId)) return kValueDoesNotFit;
  return SendAndWait(std::move(request), msg);
}

int32_t ADSClientSession::HandleQueryAlarmEx(VPSDKMessage* msg) {
  auto* body = msg ? msg->Body<QueryAlarmMsg>() : nullptr;
  if (body == nullptr) return -1;
  auto request = dsl::MakeRef<cfl::CFLCUQueryAlarmExRequest>();
  if (body->m_condition.cameraId[0] == 0) {
    // No channel: every other key keeps its default, the user's id included.
    request->handle = kUnfilteredExHandle;
    return SendAndWait(std::move(request), msg);
  }
  std::string device;
  int32_t channel = 0;
  if (const int32_t rc =
          ResolveQueryChannel(body->m_condition, QueryKind::kExtended, &device, &channel);
      rc != 0) {
    return rc;
  }
  if (!FillQueryFilters(*request, *body, device, channel, m_userId)) return kValueDoesNotFit;
  return SendAndWait(std::move(request), msg);
}

int32_t ADSClientSession::HandleQueryAlarmCount(VPSDKMessage* msg) {
  auto* body = msg ? msg->Body<QueryAlarmCountMsg>() : nullptr;
  if (body == nullptr) return -1;
  const AlarmQueryCondition& c = body->m_condition;
  auto request = dsl::MakeRef<cfl::CFLCUQueryAlarmCountRequest>();
  if (c.countByLevel != 0) {
    // Every channel: no device, channel 0, every alarm type.
    request->channelno = 0;
    request->alarmtype = static_cast<uint32_t>(-1);
  } else {
    std::string device;
    int32_t channel = 0;
    if (const int32_t rc = ResolveQueryChannel(c, QueryKind::kCount, &device, &channel); rc != 0) {
      return rc;
    }
    BoundedCopy(request->devid, device.c_str());
    request->channelno = static_cast<uint32_t>(channel);
    if (!FieldFit()(request->alarmtype, c.alarmType)) return kValueDoesNotFit;
  }
  // The condition's "any level" and "every device type" (-1) go out with
  // every bit set, as the page query's device type does; any other negative
  // value is refused.
  FieldFit fit;
  fit(request->startTime, c.startTime)(request->endtime, c.endTime).AllOnes(request->alarmLevel, c.alarmLevel);
  fit(request->source, c.source).AllOnes(request->devtype, c.deviceType)(request->type, body->m_countAlarmType);
  if (!fit) return kValueDoesNotFit;
  request->userId = static_cast<uint32_t>(m_userId);
  if (body->m_planName[0] != 0) BoundedCopy(request->planname, body->m_planName);
  return SendAndWait(std::move(request), msg);
}

// ---- Today's video alarms -------------------------------------------------------------------------

namespace {

// The filters the video-alarm page and count queries share. The deal-state
// mask goes as its number of significant bits and is spent: the message
// keeps 0. False, with nothing filled, when a time does not fit its 32-bit
// field.
template <class Request>
bool FillVideoAlarmFilters(Request& request, TodayVideoAlarmMsg& body, int32_t userId) {
  const VideoAlarmRecord& r = body.m_record;
  // The message's "any level" and "no order" (-1, its defaults) go out with
  // every bit set.
  FieldFit fit;
  fit(request.startTime, r.beginTime)(request.endtime, r.endTime).AllOnes(request.alarmLevel, body.m_alarmLevel);
  fit(request.source, r.source)(request.devtype, r.deviceType).AllOnes(request.orderType, body.m_orderType);
  if (!fit) return false;
  request.userId = static_cast<uint32_t>(userId);
  request.channelno = static_cast<uint32_t>(-1);
  if (r.planName[0] != 0) BoundedCopy(request.planname, r.planName);
  request.dealState = static_cast<uint32_t>(std::bit_width(static_cast<uint32_t>(r.dealStateMask)));
  body.m_record.dealStateMask = 0;
  request.devId_n = body.m_deviceIds;
  request.alarmType_n = body.m_alarmTypes;
  request.channelAlarmType_n = body.m_channelAlarmTypes;
  request.handleUser_n = body.m_handlingUsers;
  request.dealState_n = body.m_dealStates;
  request.level_n = body.m_levels;
  request.channelId_n = body.m_channelIds;
  return true;
}

}  // namespace

int32_t ADSClientSession::SendVideoAlarmQuery(VPSDKMessage* msg, bool structured) {
  auto* body = msg ? msg->Body<TodayVideoAlarmMsg>() : nullptr;
  if (body == nullptr) return kNoBody;
  auto request = dsl::MakeRef<cfl::CFLCUQueryAllAlarmRequest>();
  if (!FillVideoAlarmFilters(*request, *body, m_userId)) return kValueDoesNotFit;
  const VideoAlarmRecord& r = body->m_record;
  // Every channel alarm type (-1, the record's default) with every bit set.
  FieldFit fit;
  fit(request->type, r.type).AllOnes(request->channelAlarmType, r.channelAlarmType);
  fit(request->firstNo, r.firstIndex)(request->count, r.count);
  if (structured) {
    auto* current = msg->Body<TodayVideoAlarmMsgNew>();
    if (current == nullptr) return kNoBody;
    fit.AllOnes(request->structType, current->m_structureType);  // -1: its default
  }
  if (!fit) return kValueDoesNotFit;
  return SendAndWait(std::move(request), msg);
}

int32_t ADSClientSession::HandleTodayVideoAlarm(VPSDKMessage* msg) { return SendVideoAlarmQuery(msg, false); }

int32_t ADSClientSession::HandleTodayVideoAlarmNew(VPSDKMessage* msg) { return SendVideoAlarmQuery(msg, true); }

int32_t ADSClientSession::HandleVideoAlarmCount(VPSDKMessage* msg) {
  auto* body = msg ? msg->Body<TodayVideoAlarmMsg>() : nullptr;
  if (body == nullptr) return kNoBody;
  auto request = dsl::MakeRef<cfl::CFLCUQueryAllAlarmCountRequest>();
  if (!FillVideoAlarmFilters(*request, *body, m_userId)) return kValueDoesNotFit;
  return SendAndWait(std::move(request), msg);
}

// ---- Confirmations ----------------------------------------------------------------------------

namespace {

constexpr size_t kUpdateMessageMax = 1023;  // "cuAlarmUpdate" carries less than the confirmation

// The caller's status, level and times in the fields both confirmations
// share; false when one does not fit.
template <class Request>
bool FitConfirmation(const AlarmConfirmRecord& r, Request& request) {
  FieldFit fit;
  fit(request.status, r.status)(request.alarmLevel, r.alarmLevel)(request.alarmTime, r.alarmTime);
  return static_cast<bool>(fit(request.confirmTime, r.confirmTime)(request.type, r.alarmType));
}

// The unit type whose record an alarm type's channel id names.
int32_t ConfirmUnitOf(int32_t type) {
  if (type == kUnit8AlarmType) return 8;
  if (InRanges(type, {{2, 2}, {17, 19}, {81, 89}, {109, 113}, {220, 220}, {229, 229}, {1652, 1653}, {2602, 2699},
                      {3101, 3130}, {3201, 4200}})) {
    return 3;
  }
  if (InRanges(type, {{20, 25}, {1800, 1905}, {2000, 2400}})) return 10;
  if (InRanges(type, {{40, 70}})) return 7;
  return 1;
}

}  // namespace

// The device id and channel of a confirmation; false when the tree does not
// know the channel.
bool ADSClientSession::ConfirmTarget(const AlarmConfirmRecord& r, std::string* device, int32_t* channel) {
  const std::string id(r.cameraId, strnlen(r.cameraId, sizeof r.cameraId));
  const bool ownId = r.alarmType == kDeviceAlarmType || r.alarmType == kUnit8AlarmType;
  if (!ownId && r.deviceId[0] != 0) {
    *device = std::string(r.deviceId, strnlen(r.deviceId, sizeof r.deviceId));
    *channel = r.channelNo;
    return true;
  }
  if (r.alarmType == kDeviceAlarmType || (r.alarmType == kUnit8AlarmType && !HasUnitParts(id))) {
    *device = id.substr(0, kDeviceIdMax);
    *channel = 0;
    return true;
  }
  return ChannelOfUnit(id, ConfirmUnitOf(r.alarmType), device, channel);
}

int32_t ADSClientSession::HandleConfirmAlarm(VPSDKMessage* msg) {
  auto* body = msg ? msg->Body<ConfirmAlarmMsg>() : nullptr;
  if (body == nullptr || !body->m_confirmData) return kNoBody;
  const AlarmConfirmRecord& r = *body->m_confirmData;
  std::string device;
  int32_t channel = 0;
  if (!ConfirmTarget(r, &device, &channel)) return VPSDK_RET_NOT_IN_TREE;
  const std::string text(r.message, strnlen(r.message, sizeof r.message));
  // The status is one byte on the wire, the times and the level 32 bits: a
  // value they cannot hold is refused, never sent wrapped.
  if (r.confirmFlag != 0) {
    auto request = dsl::MakeRef<cfl::CFLCUAlarmUpdateConfirmRequest>();
    if (!FitConfirmation(r, *request)) return kValueDoesNotFit;
    BoundedCopy(request->deviceId, device.c_str());
    if (!FieldFit()(request->channel, channel)) return kValueDoesNotFit;
    request->userId = static_cast<uint32_t>(m_userId);
    request->alarmNewLevel = 0;
    BoundedCopy(request->message, text.c_str());
    BoundedCopy(request->alarmId, r.alarmId);
    return SendAndWait(std::move(request), msg);
  }
  auto request = dsl::MakeRef<cfl::CFLCUAlarmUpdateRequest>();
  if (!FitConfirmation(r, *request)) return kValueDoesNotFit;
  if (!FieldFit()(request->channelno, channel)(request->alarmNewLevel, r.alarmNewLevel)) return kValueDoesNotFit;
  BoundedCopy(request->devid, device.c_str());
  request->userId = static_cast<uint32_t>(m_userId);
  BoundedCopy(request->username, m_userName.empty() ? r.userName : m_userName.c_str());
  BoundedCopy(request->alarmId, r.alarmId);
  BoundedCopy(request->message, text.substr(0, kUpdateMessageMax).c_str());
  return SendAndWait(std::move(request), msg);
}

}  // namespace VPSdk
