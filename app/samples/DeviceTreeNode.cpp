/*
 * Makes tree nodes and finds their children by position or exact name. Adding a child does not set
 * its parentNode; whoever builds the tree does that.
 */
#include "app/samples/DeviceTreeNode.h"

namespace app::samples {

namespace {
constexpr size_t kInitialChildren = 4;
}  // namespace

std::shared_ptr<DeviceTreeNode> DeviceTreeNode::make(std::string name, int32_t kind) {
  auto node = std::make_shared<DeviceTreeNode>();
  node->name = std::move(name);
  node->nodeType = kind;
  node->Nodelist.reserve(kInitialChildren);
  return node;
}

void DeviceTreeNode::addNode(std::shared_ptr<DeviceTreeNode> node) {
  // A null node is dropped, because getGroupByName dereferences the children without a check.
  if (node) Nodelist.push_back(std::move(node));
}

std::shared_ptr<DeviceTreeNode> DeviceTreeNode::nodeAtIndex(int index) const {
  if (index < 0 || index >= count()) return nullptr;
  return Nodelist[static_cast<size_t>(index)];
}

std::shared_ptr<DeviceTreeNode> DeviceTreeNode::getGroupByName(const std::string& wanted) const {
  for (const auto& node : Nodelist)
    if (node->name == wanted) return node;
  return nullptr;
}

}  // namespace app::samples
