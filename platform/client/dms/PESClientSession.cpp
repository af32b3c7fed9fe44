#include "platform/client/dms/PESClientSession.h"

#include <string>
#include <utility>

#include "platform/client/cms/CMSDeviceTree.h"
#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/VPSDKEntity.h"
#include "platform/client/core/bodies/AlarmBodies.h"
#include "platform/client/core/bodies/EquipmentBodies.h"
#include "platform/client/tree/DGroupParser.h"
#include "platform/protocol/alarm/AlarmHostMessages.h"
#include "platform/protocol/sessions/GrantMessages.h"

namespace VPSdk {

namespace {
// The target kinds of an alarm-host setting that name a channel of the
// tree, by its unit type: a decoder output, an alarm input, an alarm output.
constexpr int32_t kChannelKindFirst = 2;
constexpr int32_t kChannelKindLast = 4;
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
  DGP::ChannelInfo* record = unitType == 2 ? static_cast<DGP::ChannelInfo*>(&decoder)
                             : unitType == 3 ? static_cast<DGP::ChannelInfo*>(&input)
                                             : static_cast<DGP::ChannelInfo*>(&output);
  if (tree->GetChannelInfo(channelId, record) != 0) return false;
  *device = record->deviceId.c_str();
  *channel = record->channelIndex;
  return true;
}

// The request's first value is the target's kind, the second the state to
// set; its two 64-bit values the period's start and end. The user id stays
// 0: the platform knows the client by the CFL header.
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
  request->Type = static_cast<uint32_t>(body->m_values[1]);
  request->StartTime = static_cast<uint32_t>(body->m_params[0]);
  request->EndTime = static_cast<uint32_t>(body->m_params[1]);
  if (request->buildLargeBody() != 0) return kNotBuilt;
  const std::string text(request->getLargeBody(), static_cast<size_t>(request->getLargeBodyLength()));
  return SendBodyAndWait(std::move(request), text, msg);
}

}  // namespace VPSdk
