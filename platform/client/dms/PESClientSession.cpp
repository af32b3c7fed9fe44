#include "platform/client/dms/PESClientSession.h"

#include <cstring>
#include <string>
#include <utility>

#include "platform/client/cms/CMSDeviceTree.h"
#include "platform/client/core/DeviceTree.h"
#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/VPSDKEntity.h"
#include "platform/client/core/bodies/AlarmBodies.h"
#include "platform/client/core/bodies/EquipmentBodies.h"
#include "platform/client/core/FieldFit.h"
#include "platform/client/tree/DGroupParser.h"
#include "platform/protocol/alarm/AlarmHostMessages.h"
#include "platform/protocol/recording/PtzConfigMessages.h"
#include "platform/protocol/sessions/GrantMessages.h"
#include "platform/protocol/site/DoorMessages.h"
#include "platform/protocol/site/MeterMessages.h"
#include "platform/protocol/site/PowerEnvMessages.h"

namespace VPSdk {

namespace {
// The target kinds of an alarm-host setting that name a channel of the
// tree, by its unit type: a decoder output, an alarm input, an alarm output.
constexpr int32_t kChannelKindFirst = 2;
constexpr int32_t kChannelKindLast = 4;
// The unit type of a door's control channel in the tree.
constexpr int32_t kDoorUnit = 7;
// The monitoring device's item goes out with at most this many characters.
constexpr size_t kControlledItemMax = 63;

// The Params document of a large request, built with an empty data part:
// the body to send apart, or false when the document could not be built.
bool LargeBodyOf(cfl::CFLLargeMessageRequest& request, std::string* body) {
  if (request.buildLargeBody() != 0) return false;
  body->assign(request.getLargeBody(), static_cast<size_t>(request.getLargeBodyLength()));
  return true;
}
}  // namespace

PESClientSession::PESClientSession(VPSDKEntityImpl* entity, VPSDKModule* module, const ServerAddressList& addresses,
                                   const std::string& serverId, int32_t userId, dsl::DNetEngine* engine)
    : LoginServerSession(entity, module, addresses, serverId, userId, engine, "Pes") {}

PESClientSession::~PESClientSession() { DetachFromEngine(); }

// The device servers' confirmation, as the platform's PES takes it: the
// client is named by its user id alone, with no client name.
dsl::DRef<cfl::CFLMessageRequest> PESClientSession::LoginRequest() {
  auto request = dsl::MakeRef<cfl::CFLCUConnectToDMSRequest>();
  request->clientid = static_cast<uint32_t>(m_userId);
  request->extend = 1;
  request->clientname[0] = '\0';
  request->token = 0;
  return request;
}

bool PESClientSession::ChannelOfUnit(const char* channelId, int32_t unitType, std::string* device,
                                     int32_t* channel) {
  DGP::DGroupParser* tree = Entity() ? ParserOf(Entity()->GetMainTree()) : nullptr;
  if (tree == nullptr) return false;
  DGP::DecChannelInfo decoder;
  DGP::AlarmInChannelInfo input;
  DGP::AlarmOutChannelInfo output;
  DGP::DoorCtrlChannelInfo door;
  DGP::ChannelInfo* record = nullptr;
  switch (unitType) {
    case 2: record = &decoder; break;
    case 3: record = &input; break;
    case 4: record = &output; break;
    case kDoorUnit: record = &door; break;
    default: return false;
  }
  if (tree->GetChannelInfo(channelId, record) != 0) return false;
  *device = record->deviceId.c_str();
  *channel = record->channelIndex;
  return true;
}

// The request's first value is the target's kind, the second the state to
// set; its two 64-bit values the period's start and end, each an unsigned
// 32-bit field (kValueDoesNotFit when one is not). The user id stays 0: the
// platform knows the client by the CFL header.
int32_t PESClientSession::HandleSetAlarmHost(VPSDKMessage* msg) {
  auto* body = msg ? msg->Body<SetAHostMsg>() : nullptr;
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  auto request = dsl::MakeRef<cfl::CFLCUSetAlarmHostRequest>();
  const int32_t kind = body->m_values[0];
  if (kind >= kChannelKindFirst && kind <= kChannelKindLast) {
    std::string device;
    int32_t channel = 0;
    if (!ChannelOfUnit(body->m_channelId, kind, &device, &channel)) return VPSDK_RET_NOT_IN_TREE;
    BoundedCopy(request->DeviceId, (device + "$" + std::to_string(channel)).c_str());
  } else {
    BoundedCopy(request->DeviceId, body->m_channelId);
  }
  FieldFit fit;
  fit(request->Type, body->m_values[1])(request->StartTime, body->m_params[0])(request->EndTime, body->m_params[1]);
  if (!fit) return kValueDoesNotFit;
  std::string text;
  if (!LargeBodyOf(*request, &text)) return kNotBuilt;
  return SendBodyAndWait(std::move(request), text, msg);
}


bool PESClientSession::DeviceOfId(const char* id, std::string* device) {
  if (Entity() == nullptr || id == nullptr || id[0] == 0) return false;
  IDeviceTree& tree = Entity()->GetMainTree();
  int32_t type = 0;
  if (tree.GetDeviceType(id, &type) == 0) {
    *device = id;
    return true;
  }
  char owner[kDeviceIdLen] = {};
  if (tree.GetDeviceIdOfChannelId(id, owner, sizeof owner) != 0 || std::string(owner) == id) return false;
  if (tree.GetDeviceType(owner, &type) != 0) return false;
  *device = owner;
  return true;
}

// The door's channel of the tree as "<device>$<number>"; the command is the
// program's type, the two 64-bit values its period, each an unsigned 32-bit
// field (kValueDoesNotFit when one is not). The user id stays 0: the
// platform knows the client by the CFL header.
int32_t PESClientSession::HandleDoorProgram(VPSDKMessage* msg) {
  auto* body = msg ? msg->Body<SetDoorCmdMsg>() : nullptr;
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  std::string device;
  int32_t channel = 0;
  if (!ChannelOfUnit(body->m_channelId, kDoorUnit, &device, &channel)) return VPSDK_RET_NOT_IN_TREE;
  auto request = dsl::MakeRef<cfl::CFLCUDoorProgramRequest>();
  BoundedCopy(request->DeviceId, (device + "$" + std::to_string(channel)).c_str());
  FieldFit fit;
  fit(request->Type, body->m_command)(request->StartTime, body->m_values[0])(request->EndTime, body->m_values[1]);
  if (!fit) return kValueDoesNotFit;
  std::string text;
  if (!LargeBodyOf(*request, &text)) return kNotBuilt;
  return SendBodyAndWait(std::move(request), text, msg);
}

// The user and the time range stay 0: the query asks for what the device
// holds now.
int32_t PESClientSession::HandleEnvQuery(VPSDKMessage* msg, uint32_t devtype, uint32_t subType) {
  auto* body = msg ? msg->Body<PesBaseMsg>() : nullptr;
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  std::string device;
  if (!DeviceOfId(body->m_channelId, &device)) return VPSDK_RET_NOT_IN_TREE;
  auto request = dsl::MakeRef<cfl::CFLCUEnvQueryRequest>();
  BoundedCopy(request->id, device.c_str());
  request->devtype = devtype;
  request->subType = subType;
  return SendAndWait(std::move(request), msg);
}

// The session's user gives the command, an unsigned 32-bit field
// (kValueDoesNotFit for a negative one); no period and no channel.
int32_t PESClientSession::HandlePowerGridControl(VPSDKMessage* msg) {
  auto* body = msg ? msg->Body<PowerGridControlMsg>() : nullptr;
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  std::string device;
  if (!DeviceOfId(body->m_channelId, &device)) return VPSDK_RET_NOT_IN_TREE;
  auto request = dsl::MakeRef<cfl::CFLCUSetElectricNetRequest>();
  request->UserId = static_cast<uint32_t>(m_userId);
  BoundedCopy(request->DeviceId, device.c_str());
  FieldFit fit;
  if (!fit(request->Type, body->m_value)) return kValueDoesNotFit;
  std::string text;
  if (!LargeBodyOf(*request, &text)) return kNotBuilt;
  return SendBodyAndWait(std::move(request), text, msg);
}

// The controlled item keeps its first 63 characters; no parameter goes with
// the command.
int32_t PESClientSession::HandleMcdDevControl(VPSDKMessage* msg) {
  auto* body = msg ? msg->Body<McdDevControlMsg>() : nullptr;
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  std::string device;
  if (!DeviceOfId(body->m_channelId, &device)) return VPSDK_RET_NOT_IN_TREE;
  auto request = dsl::MakeRef<cfl::CFLMCDDevControlRequest>();
  BoundedCopy(request->id, device.c_str());
  BoundedCopy(request->_ctrID, std::string(body->m_ctrId, strnlen(body->m_ctrId, kControlledItemMax)).c_str());
  request->label = body->m_label;
  request->op = body->m_op;
  return SendAndWait(std::move(request), msg);
}

// The caller's device, channel and label go out as they stand: the channel
// need not be one of the tree's, and the server answers for the ids it
// knows.
int32_t PESClientSession::HandleSCSChnStatus(VPSDKMessage* msg) {
  auto* body = msg ? msg->Body<GetSCSChnStatusMsg>() : nullptr;
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  auto request = dsl::MakeRef<cfl::CFLCUGetSCSChnStateRequest>();
  BoundedCopy(request->deviceId, body->m_deviceId);
  BoundedCopy(request->chnId, body->m_channelId);
  request->label = body->m_label;
  return SendAndWait(std::move(request), msg);
}

}  // namespace VPSdk
