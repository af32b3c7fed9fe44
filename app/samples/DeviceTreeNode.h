#pragma once
// DeviceTreeNode: one node of the sample screens' device tree: a group or
// department, a device, or a channel (a camera that video can be opened on).
// A node owns its children; the back link to the parent does not keep the
// parent alive. A tree is built completely on one thread before its root is
// published (GroupManager); after that it is only read, from the main thread.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace app::samples {

class DeviceTreeNode {
 public:
  enum Kind : int32_t { kGroup = 0, kDevice = 1, kChannel = 2 };

  static std::shared_ptr<DeviceTreeNode> make(std::string name = {}, int32_t kind = kGroup);

  int32_t nodeType = kGroup;
  std::string name;
  std::string cameraID;  // channel nodes: the id video is opened with
  std::vector<std::shared_ptr<DeviceTreeNode>> Nodelist;
  std::string coding;  // departments of the organisation tree
  std::string location, company, author, contact, phone;
  std::string device;  // the device id, or an issue entry's device text
  bool bSelected = false;
  bool bOnline = false;
  std::weak_ptr<DeviceTreeNode> parentNode;  // expired once the parent is gone

  void addNode(std::shared_ptr<DeviceTreeNode> node);
  // The child at index; empty when index is negative or not below count().
  std::shared_ptr<DeviceTreeNode> nodeAtIndex(int index) const;
  int count() const { return static_cast<int>(Nodelist.size()); }
  // The first child whose name equals `name` exactly; empty when none.
  std::shared_ptr<DeviceTreeNode> getGroupByName(const std::string& name) const;
};

}  // namespace app::samples
