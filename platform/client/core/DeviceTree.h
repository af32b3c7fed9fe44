#pragma once
// `IDeviceTree`: what the client core asks of a device and organisation
// tree (a `DGP::DGroupParser` of the tree library). The core holds its trees
// through this interface so that it does not depend on the tree library;
// the tree library (or the application) installs a maker with
// `SetDeviceTreeMaker` before entities are created, and an adapter over its
// parser answers these calls. Until one is installed every entity gets the
// empty tree below, which knows no channel and no device.
//
// Implementations lock themselves: the CMS module's worker loads and edits a
// tree while the facades, the server manager and the callback module read it.
#include <cstdint>
#include <functional>
#include <memory>

namespace VPSdk {

class IDeviceTree {
 public:
  virtual ~IDeviceTree() = default;

  // The device id of a channel id ("dev$unitType$unitIndex$channel", taken
  // apart from the end); 0, or -1 when the channel is unknown.
  virtual int32_t GetDeviceIdOfChannelId(const char* channelId, char* out, int32_t size) = 0;
  // The unit type of a channel id (its third "$" field from the end), or -1.
  virtual int32_t GetUnitTypeOfChannelId(const char* channelId) = 0;
  // The rights mask of a channel of the unit type; 0, or -1 when the tree
  // does not hold it.
  virtual int32_t GetChannelRights(const char* channelId, int32_t unitType, int64_t* rights) = 0;
  // The device's type; 0, or -1 for a device the tree does not hold (then
  // *type keeps the tree's initial device type).
  virtual int32_t GetDeviceType(const char* deviceId, int32_t* type) = 0;
  virtual int32_t SetDeviceStatus(const char* deviceId, int32_t status) = 0;
  // childKind 1: device.
  virtual int32_t RemoveDepChild(const char* coding, int32_t childKind, const char* id) = 0;
  virtual int32_t RemoveDevice(const char* deviceId) = 0;
  virtual void Clear() = 0;
  virtual void SetMergeFlag(bool merge) = 0;
};

// The tree that knows nothing: every lookup fails, every change is refused.
class EmptyDeviceTree : public IDeviceTree {
 public:
  int32_t GetDeviceIdOfChannelId(const char*, char* out, int32_t size) override;
  int32_t GetUnitTypeOfChannelId(const char*) override { return -1; }
  int32_t GetChannelRights(const char*, int32_t, int64_t*) override { return -1; }
  int32_t GetDeviceType(const char*, int32_t*) override { return -1; }
  int32_t SetDeviceStatus(const char*, int32_t) override { return -1; }
  int32_t RemoveDepChild(const char*, int32_t, const char*) override { return -1; }
  int32_t RemoveDevice(const char*) override { return -1; }
  void Clear() override {}
  void SetMergeFlag(bool merge) override { m_merge = merge; }
  bool MergeFlag() const { return m_merge; }

 private:
  bool m_merge = true;
};

using DeviceTreeMaker = std::function<std::unique_ptr<IDeviceTree>()>;
// Installs the maker of the trees of entities created from now on (an empty
// function puts the empty tree back). Call before creating entities.
void SetDeviceTreeMaker(DeviceTreeMaker maker);
std::unique_ptr<IDeviceTree> MakeDeviceTree();

// The device id of a camera id ("device$channel"): everything before the
// last "$"; the whole text when it has none. At most size - 1 characters.
void GetDeviceIdFromCameraId(const char* cameraId, char* out, int32_t size);

}  // namespace VPSdk
