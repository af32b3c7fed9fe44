/*
 * Builds the device tree from one of four sources: a pushed issue list, department queries, an
 * organisation XML from the platform, or a device file. Each way fills a new tree privately and
 * then swaps it in through setCamerasGroups, so readers of CamerasGroups get the old tree or the
 * new one, not a half-built one. The first three also keep the load-complete flag, while the file
 * way reports through its callbacks. The XML way needs the length that loadGroupInfo stores, so
 * that call has to come first.
 */
#include "app/samples/GroupManager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>

#include "app/liveview/ZUDezuVivozu.h"
#include "app/samples/XMLParser.h"
#include "kit/foundation/Dispatch.h"
#include "platform/client/vpsdk/VPSDKInterface.h"

namespace app::samples {

using app::liveview::ZUDezuVivozu;

namespace {

const char* const kIssueRootName = "topGroup";

// The mutex and the root are function-local statics, created at first use, so they do not depend
// on the order in which other files' globals are set up.
std::mutex& rootMutex() {
  static std::mutex m;
  return m;
}
std::shared_ptr<DeviceTreeNode>& rootSlot() {
  static std::shared_ptr<DeviceTreeNode> root;
  return root;
}

// A fixed text field as a string: up to its first zero, never past its end.
template <size_t N>
std::string Text(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

// Copies only when the text and a closing zero fit: a 32-byte field takes up to 31 characters.
// Otherwise it returns false and leaves the field as it was.
template <size_t N>
bool Fill(char (&field)[N], const std::string& text) {
  if (text.size() >= N) return false;
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), text.size());
  return true;
}

std::shared_ptr<DeviceTreeNode> Child(const std::shared_ptr<DeviceTreeNode>& parent, std::string name, int32_t kind) {
  auto node = DeviceTreeNode::make(std::move(name), kind);
  // This sets just the weak back link. The caller must still pass the node to the parent's
  // addNode, or it is freed with its last pointer.
  node->parentNode = parent;
  return node;
}

// The elements under the array key, or the single one under the plain key.
std::vector<const kit::Value*> OneOrMany(const kit::Value& holder, const char* plain, const char* array) {
  // The pointers lead into holder and are valid only while it lives unchanged. An array, even an
  // empty one, wins over the plain key; when neither is present the result is empty.
  std::vector<const kit::Value*> out;
  if (const kit::Value* many = holder.find(array); many && many->isArray()) {
    for (const kit::Value& item : many->items()) out.push_back(&item);
  } else if (const kit::Value* one = holder.find(plain); one && one->isObject()) {
    out.push_back(one);
  }
  return out;
}

}  // namespace

std::shared_ptr<DeviceTreeNode> CamerasGroups() {
  std::lock_guard<std::mutex> lock(rootMutex());
  // Returns a copy of the pointer, so a caller's tree stays alive even if another one is published
  // meanwhile.
  return rootSlot();
}

void setCamerasGroups(std::shared_ptr<DeviceTreeNode> root) {
  std::lock_guard<std::mutex> lock(rootMutex());
  rootSlot() = std::move(root);
}

GroupManager& GroupManager::sharedInstance() {
  static GroupManager manager;
  return manager;
}

bool GroupManager::isListedDeviceType(int32_t type) {
  // Both ends of each range count: 18 and 401 are listed, 19 and 400 are not.
  return (type >= 1 && type <= 18) || (type >= 401 && type <= 410) || (type >= 501 && type <= 513);
}

// ---- Way 1: the issue list

int32_t GroupManager::attachIssueCallback() {
  // Cleared before the callback is registered; done afterwards, it could wipe out the true set by
  // a list that arrives at once.
  setIsLoadComplete(false);
  return VPSDK_SetIssueCallback(ZUDezuVivozu::sharedInstance().nVPHandle_, &GroupManager::GroupIssueCallback, this);
}

void GroupManager::GroupIssueCallback(int, VPSDKIssueInfo* list, void* user) {
  // The user pointer is the manager that attachIssueCallback passed as this.
  if (list && user) static_cast<GroupManager*>(user)->buildIssueTree(*list);
}

void GroupManager::buildIssueTree(const VPSDKIssueInfo& list) {
  auto root = DeviceTreeNode::make(kIssueRootName);
  // The count comes from outside and is held between 0 and the array's size: -1 gives no entries,
  // and a number above kMaxEntries gives kMaxEntries.
  const int count = std::min(std::max(list.count, 0), VPSDKIssueInfo::kMaxEntries);
  for (int i = 0; i < count; ++i) {
    const VPSDKIssueEntry& entry = list.entries[i];
    const std::string groupName = Text(entry.useClass);
    // Entries with the same useClass share a group, in order of first appearance: classes A, B, A
    // give group A with the first and third entry and group B with the second.
    auto group = root->getGroupByName(groupName);
    if (!group) {
      group = Child(root, groupName, DeviceTreeNode::kGroup);
      root->addNode(group);
    }
    // The entry's device text is the id the camera's video opens with.
    auto camera = Child(group, Text(entry.content), DeviceTreeNode::kChannel);
    camera->location = Text(entry.statName);
    camera->author = Text(entry.issueName);
    camera->device = Text(entry.deviceId);
    camera->cameraID = camera->device;
    camera->company = Text(entry.workCompany);
    camera->contact = Text(entry.linkMan);
    camera->phone = Text(entry.linkMethod);
    group->addNode(camera);
  }
  // The tree is published before the flag is raised, so that whoever sees the flag set finds the
  // new tree. The other ways that use the flag keep this order.
  setCamerasGroups(root);
  setIsLoadComplete(true);
}

// ---- Way 2: the organisation tree

int32_t GroupManager::loadGroupInfo() {
  setIsLoadComplete(false);
  const int handle = ZUDezuVivozu::sharedInstance().nVPHandle_;
  int length = 0;
  int32_t result = VPSDK_LoadGroupInfo(handle, &length, kLoadGroupTimeoutMs);
  // A failure here or below leaves the flag false and the earlier tree published.
  if (result != VPSDK_RET_SUCCESS) return result;
  // parseChannelInfo sizes its buffer from this length.
  setGroupLen(length);
  VPSDKDepInfo rootInfo{};
  result = VPSDK_GetRootDepInfo(handle, &rootInfo);
  if (result != VPSDK_RET_SUCCESS) return result;
  auto root = DeviceTreeNode::make(Text(rootInfo.name), DeviceTreeNode::kGroup);
  root->coding = Text(rootInfo.coding);
  root->bOnline = true;
  // Fetches the whole tree below the root, one department at a time, before anything is published.
  loadChildNode(root->coding, root);
  setCamerasGroups(root);
  setIsLoadComplete(true);
  return VPSDK_RET_SUCCESS;
}

void GroupManager::loadChildNode(const std::string& coding, const std::shared_ptr<DeviceTreeNode>& parent) {
  const int handle = ZUDezuVivozu::sharedInstance().nVPHandle_;
  VPSDKDepChildCount counts{};
  // The first request tells how many children there are, so that the arrays for the second can be
  // sized. If the coding does not fit or the platform refuses, the parent simply stays without
  // children.
  if (!Fill(counts.coding, coding) || VPSDK_GetDepChildCount(handle, &counts) != VPSDK_RET_SUCCESS) return;
  std::vector<VPSDKDepInfo> deps(static_cast<size_t>(std::max(counts.depCount, 0)));
  std::vector<VPSDKDeviceInfo> devices(static_cast<size_t>(std::max(counts.devCount, 0)));
  // The request only points at the two vectors, so they must not be resized or freed before the
  // call returns. Its counts give the room on offer and are read again afterwards.
  VPSDKDepChildren children{};
  Fill(children.coding, coding);
  children.depCount = static_cast<int32_t>(deps.size());
  children.deps = deps.data();
  children.devCount = static_cast<int32_t>(devices.size());
  children.devices = devices.data();
  if (VPSDK_GetDepChildren(handle, &children) != VPSDK_RET_SUCCESS) return;

  // The reported count may differ from the room offered. With room for 5, a report of 7 reads 5
  // entries and a report of 3 reads 3.
  const size_t depCount = std::min(deps.size(), static_cast<size_t>(std::max(children.depCount, 0)));
  for (size_t i = 0; i < depCount; ++i) {
    auto dep = Child(parent, Text(deps[i].name), DeviceTreeNode::kGroup);
    dep->coding = Text(deps[i].coding);
    dep->bOnline = true;
    // The recursion ends at a department that has no departments below it. Since this loop runs
    // first, departments come before devices among the parent's children.
    loadChildNode(dep->coding, dep);
    parent->addNode(dep);
  }
  const size_t devCount = std::min(devices.size(), static_cast<size_t>(std::max(children.devCount, 0)));
  for (size_t i = 0; i < devCount; ++i) {
    const VPSDKDeviceInfo& info = devices[i];
    if (!isListedDeviceType(info.type)) continue;
    auto device = Child(parent, Text(info.name), DeviceTreeNode::kDevice);
    device->device = Text(info.id);
    device->bOnline = info.status == 1;
    std::vector<VPSDKChannelInfo> channels(static_cast<size_t>(std::max(info.encoderChannelCount, 0)));
    VPSDKDevChannels request{};
    Fill(request.deviceId, device->device);
    request.count = static_cast<int32_t>(channels.size());
    request.channels = channels.data();
    // The device joins its parent only after its channels have been read, so one whose request is
    // refused does not appear in the tree.
    if (VPSDK_GetDeviceChannels(handle, &request) != VPSDK_RET_SUCCESS) continue;
    const size_t filled = std::min(channels.size(), static_cast<size_t>(std::max(request.count, 0)));
    for (size_t c = 0; c < filled; ++c) {
      auto channel = Child(device, Text(channels[c].name), DeviceTreeNode::kChannel);
      channel->cameraID = Text(channels[c].id);
      // Channels take over their device's online state.
      channel->bOnline = device->bOnline;
      device->addNode(channel);
    }
    parent->addNode(device);
  }
}

// ---- Way 3: the organisation XML

void GroupManager::parseChannelInfo() {
  const auto& store = ZUDezuVivozu::sharedInstance();
  const int length = groupLen();
  if (length <= 0) return;  // the platform refuses a zero length
  // One byte more than the length passed to the platform, so that the buffer ends in a zero even
  // when the text fills it.
  std::string xml(static_cast<size_t>(length) + 1, '\0');
  if (VPSDK_GetGroupXml(store.nVPHandle_, xml.data(), length, store.nTimeout) != VPSDK_RET_SUCCESS) return;
  // Cuts the buffer at its first zero, so the parser does not get the padding behind a shorter
  // text.
  xml.resize(strnlen(xml.data(), xml.size()));
  if (xml.empty()) return;
  XMLParser::make()->parseData(
      std::move(xml),
      [this](kit::Value document) {
        if (auto summaries = deviceSummaries(document)) addChannelInfo(*summaries);
      },
      [this](kit::XmlError) { setIsLoadComplete(true); });
}

std::optional<kit::Value> GroupManager::deviceSummaries(const kit::Value& document) {
  const kit::Value& devices = document["Organization"]["Devices"];
  const auto list = OneOrMany(devices, "Device", "DevicesArray");
  // No devices gives nullopt, and the caller then publishes nothing, so an empty list does not
  // replace the tree.
  if (list.empty()) return std::nullopt;
  kit::Value summaries = kit::Value::array();
  for (const kit::Value* device : list) {
    kit::Value ids = kit::Value::array(), names = kit::Value::array();
    // The channels of all the device's units go into one flat list. Units with 2 and 3 channels
    // give 5 ids and 5 names, where the same index means the same channel; a missing text is added
    // as "" to keep the two in step.
    for (const kit::Value* unit : OneOrMany(*device, "UnitNodes", "UnitNodessArray")) {
      for (const kit::Value* channel : OneOrMany(*unit, "Channel", "ChannelsArray")) {
        ids.append((*channel)["id"].textOr(""));
        names.append((*channel)["name"].textOr(""));
      }
    }
    summaries.append(kit::Value::object({{"deviceId", (*device)["id"].textOr("")},
                                         {"name", (*device)["name"].textOr("")},
                                         {"channelNO", std::move(ids)},
                                         {"channelName", std::move(names)}}));
  }
  return summaries;
}

void GroupManager::addChannelInfo(const kit::Value& summaries) {
  // The root has no name here, and devices hang directly below it without groups between.
  auto root = DeviceTreeNode::make();
  for (size_t i = 0; i < summaries.size(); ++i) {
    const kit::Value& summary = summaries[i];
    auto device = Child(root, summary["name"].textOr(""), DeviceTreeNode::kDevice);
    device->device = summary["deviceId"].textOr("");
    const kit::Value& names = summary["channelName"];
    for (size_t c = 0; c < names.size(); ++c) {
      auto channel = Child(device, names[c].textOr(""), DeviceTreeNode::kChannel);
      // Pairs the id with the name at the same index, as deviceSummaries stored them.
      channel->cameraID = summary["channelNO"][c].textOr("");
      device->addNode(channel);
    }
    root->addNode(device);
  }
  setCamerasGroups(root);
  setIsLoadComplete(true);
}

// ---- Way 4: the bundle's device file

void GroupManager::updateDeviceList(const std::filesystem::path& file, std::function<void(bool)> success,
                                    std::function<void(kit::XmlError)> failure) {
  std::ifstream in(file, std::ios::binary);
  // A file that cannot be opened gives an empty text, which goes to the parser like any other.
  std::string text(std::istreambuf_iterator<char>(in), {});
  XMLParser::make()->parseData(
      std::move(text),
      [success = std::move(success)](kit::Value document) {
        auto top = DeviceTreeNode::make("topestNode");
        const kit::Value& level = document["Group_level1"];
        // Several groups come as an array and a single one as a plain element. With neither, the
        // published tree is a root without children.
        if (const kit::Value* groups = level.find("Group_TasksArray"); groups && groups->isArray()) {
          for (const kit::Value& group : groups->items()) ParseTaskGroup(group, top);
        } else if (const kit::Value* group = level.find("Group_Task")) {
          ParseTaskGroup(*group, top);
        }
        // Published before success is called, so the callback can already read the new tree
        // through CamerasGroups.
        setCamerasGroups(top);
        if (success) success(true);
      },
      std::move(failure));
}

void GroupManager::ParseTaskGroup(const kit::Value& group, const std::shared_ptr<DeviceTreeNode>& top) {
  auto node = Child(top, group["name"].textOr(""), DeviceTreeNode::kGroup);
  if (const kit::Value* tasks = group.find("TasksArray")) {
    for (size_t i = 0; i < tasks->size(); ++i) ParseTask((*tasks)[i], node);
  } else if (const kit::Value* task = group.find("Task")) {
    ParseTask(*task, node);
  }
  // Added even when it has no tasks, so an empty group still shows up in the tree.
  top->addNode(node);
}

void GroupManager::ParseTask(const kit::Value& task, const std::shared_ptr<DeviceTreeNode>& group) {
  auto node = Child(group, task["name"].textOr(""), DeviceTreeNode::kDevice);
  if (const kit::Value* device = task.find("Device")) {
    // The channels sit one level down, inside the task's Device element; the task itself becomes
    // the device node.
    for (const kit::Value* channel : OneOrMany(*device, "Channel", "ChannelsArray")) ParseCamera(*channel, node);
  }
  // Without a Description the five text fields keep their empty defaults.
  if (const kit::Value* about = task.find("Description")) {
    node->location = (*about)["location"].textOr("");
    node->company = (*about)["company"].textOr("");
    node->author = (*about)["author"].textOr("");
    node->contact = (*about)["contact"].textOr("");
    node->phone = (*about)["phone"].textOr("");
  }
  group->addNode(node);
}

void GroupManager::ParseCamera(const kit::Value& channel, const std::shared_ptr<DeviceTreeNode>& device) {
  auto node = Child(device, channel["name"].textOr(""), DeviceTreeNode::kChannel);
  // The key must be spelled "camerID", as here, in the file as well; a channel without it gets an
  // empty camera id.
  node->cameraID = channel["camerID"].textOr("");
  device->addNode(node);
}

}  // namespace app::samples
