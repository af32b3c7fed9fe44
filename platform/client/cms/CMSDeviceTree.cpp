/*
 * Answers the core's questions about an entity's tree by passing them on to the parser the tree
 * holds. The lookups read into a local record or string first and hand out just the value asked
 * for, so a caller's output stays untouched when they return -1. Channel rights also need the
 * channel's unit type from the caller, because it decides which record is read.
 */
#include "platform/client/cms/CMSDeviceTree.h"

#include <cstring>

#include "platform/client/tree/DGPUnitTypes.h"

namespace VPSdk {

namespace {
constexpr int32_t kEncoderUnitType = DGP::kUnitEncoder;

// Makes a fresh record of the class that belongs to the unit type and gives it to the caller to
// own. A type without a case gives null, which GetChannelRights answers with -1 before it asks the
// parser.
std::unique_ptr<DGP::ChannelInfo> ChannelRecordOf(int32_t unitType) {
  switch (unitType) {
    case DGP::kUnitEncoder:
      return std::make_unique<DGP::EncChannelInfo>();
    case DGP::kUnitDecoder:
      return std::make_unique<DGP::DecChannelInfo>();
    case DGP::kUnitAlarmIn:
      return std::make_unique<DGP::AlarmInChannelInfo>();
    case DGP::kUnitAlarmOut:
      return std::make_unique<DGP::AlarmOutChannelInfo>();
    case DGP::kUnitTvWallIn:
      return std::make_unique<DGP::TvWallInChannelInfo>();
    case DGP::kUnitTvWallOut:
      return std::make_unique<DGP::TvWallOutChannelInfo>();
    case DGP::kUnitDoorCtrl:
      return std::make_unique<DGP::DoorCtrlChannelInfo>();
    case DGP::kUnitVoice:
      return std::make_unique<DGP::VoiceChannelInfo>();
    default:
      return nullptr;
  }
}
}  // namespace

int32_t DGroupTree::GetDeviceIdOfChannelId(const char* channelId, char* out, int32_t size) {
  if (channelId == nullptr || out == nullptr || size < 1) return -1;
  dsl::DStr device;
  if (m_parser.GetDeviceIdOfChannelId(dsl::DStr(channelId), device) != 0) return -1;
  // An id longer than size - 1 characters is cut and still ends in a zero byte, with 0 returned
  // all the same: size 4 turns "12345" into "123". The check for size < 1 above keeps room for
  // that byte.
  std::snprintf(out, static_cast<size_t>(size), "%s", device.c_str());
  return 0;
}

int32_t DGroupTree::GetUnitTypeOfChannelId(const char* channelId) {
  return channelId ? m_parser.GetUnitTypeOfChannelId(channelId) : -1;
}

int32_t DGroupTree::GetChannelRights(const char* channelId, int32_t unitType, int64_t* rights) {
  if (channelId == nullptr || rights == nullptr) return -1;
  // A checkpoint channel of an encoder lives in the unit's extension list
  // only: its record comes from there.
  if (unitType == kEncoderUnitType && m_parser.IsExtChannelExist(channelId, false)) {
    DGP::BayChannelInfo bay;
    int32_t size = static_cast<int32_t>(sizeof bay);
    if (m_parser.GetChannelExtInfo(channelId, &bay, &size) != 0) return -1;
    *rights = static_cast<int64_t>(bay.rights);
    return 0;
  }
  std::unique_ptr<DGP::ChannelInfo> record = ChannelRecordOf(unitType);
  if (!record) return -1;
  if (m_parser.GetChannelInfo(channelId, record.get()) != 0) return -1;
  *rights = static_cast<int64_t>(record->rights);
  return 0;
}

int32_t DGroupTree::GetDeviceType(const char* deviceId, int32_t* type) {
  if (deviceId == nullptr || type == nullptr) return -1;
  DGP::DeviceInfo info;
  if (m_parser.GetDeviceInfo(deviceId, &info) != 0) return -1;
  *type = info.type;
  return 0;
}

int32_t DGroupTree::SetDeviceStatus(const char* deviceId, int32_t status) {
  return deviceId ? m_parser.SetDeviceStatus(deviceId, status) : -1;
}

int32_t DGroupTree::RemoveDepChild(const char* coding, int32_t childKind, const char* id) {
  return m_parser.RemoveDepChild(coding, childKind, id);
}

int32_t DGroupTree::RemoveDevice(const char* deviceId) { return deviceId ? m_parser.RemoveDevice(deviceId) : -1; }

// The cast tests the tree's real class at run time. The pointer leads into the tree itself, so it
// must not be deleted or used after the tree is gone.
DGP::DGroupParser* ParserOf(IDeviceTree& tree) {
  auto* ours = dynamic_cast<DGroupTree*>(&tree);
  return ours ? &ours->parser() : nullptr;
}

}  // namespace VPSdk
