#pragma once
// `DGroupTree`: the client core's tree interface (`IDeviceTree`) over a tree
// parser (`DGP::DGroupParser`). The central-management client installs its
// maker (RegisterCMSClientModule) so that every entity's trees are parsers it
// can load and edit; the core reads them through the interface. The parser
// locks itself, so any thread may call.
#include <memory>

#include "platform/client/core/DeviceTree.h"
#include "platform/client/tree/DGroupParser.h"

namespace VPSdk {

class DGroupTree : public IDeviceTree {
 public:
  DGroupTree() = default;

  DGP::DGroupParser& parser() { return m_parser; }

  // IDeviceTree
  int32_t GetDeviceIdOfChannelId(const char* channelId, char* out, int32_t size) override;
  int32_t GetUnitTypeOfChannelId(const char* channelId) override;
  int32_t GetChannelRights(const char* channelId, int32_t unitType, int64_t* rights) override;
  int32_t GetDeviceType(const char* deviceId, int32_t* type) override;
  int32_t SetDeviceStatus(const char* deviceId, int32_t status) override;
  int32_t RemoveDepChild(const char* coding, int32_t childKind, const char* id) override;
  int32_t RemoveDevice(const char* deviceId) override;
  void Clear() override { m_parser.Clear(); }
  void SetMergeFlag(bool merge) override { m_parser.SetMergeFlag(merge ? 1 : 0); }

 private:
  DGP::DGroupParser m_parser;
};

// The parser behind an entity tree, or null when the tree is not ours.
DGP::DGroupParser* ParserOf(IDeviceTree& tree);

}  // namespace VPSdk
