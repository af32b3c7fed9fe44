#pragma once
// GroupManager: fills the sample screens' device tree from the video
// platform in one of three ways: the camera list the platform pushes (issue
// list), the organisation tree walked department by department, or the
// organisation XML read through XMLParser. Each way builds a whole tree and
// then publishes its root (CamerasGroups) before it sets isLoadComplete, so a
// reader that sees the flag finds the whole tree.
//
// Every node a way builds carries its kind (group, device, channel), its
// parent link and, for channels, the id video is opened with: the device
// list walks down to a channel by them, whichever way built the tree.
//
// One instance for the process. The issue callback runs on the platform's
// event thread; loadGroupInfo() blocks in platform calls and must run off the
// main thread; parseChannelInfo() fetches on the caller's thread, parses on
// the global queue and builds on the main queue. The published root is
// guarded by a lock; the tree itself is read-only once published.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/samples/DeviceTreeNode.h"
#include "kit/foundation/Value.h"
#include "kit/foundation/XmlEventParser.h"

struct VPSDKIssueInfo;

namespace app::samples {

// The root of the most recently published tree (ZUDezuVivozu's CamerasGroups
// in the sample flow); empty before the first.
std::shared_ptr<DeviceTreeNode> CamerasGroups();
void setCamerasGroups(std::shared_ptr<DeviceTreeNode> root);

class GroupManager {
 public:
  // The organisation tree's load may take long on a big platform.
  static constexpr int kLoadGroupTimeoutMs = 1000000;

  static GroupManager& sharedInstance();

  bool isLoadComplete() const { return isLoadComplete_.load(); }
  void setIsLoadComplete(bool done) { isLoadComplete_.store(done); }
  int groupLen() const { return groupLen_.load(); }
  void setGroupLen(int length) { groupLen_.store(length); }

  // Way 1: registers GroupIssueCallback for the store's handle.
  int32_t attachIssueCallback();
  static void GroupIssueCallback(int handle, VPSDKIssueInfo* list, void* user);
  // Builds and publishes the tree of one issue list.
  void buildIssueTree(const VPSDKIssueInfo& list);

  // Way 2: loads the organisation tree and walks it; the platform's code.
  int32_t loadGroupInfo();
  void loadChildNode(const std::string& coding, const std::shared_ptr<DeviceTreeNode>& parentNode);

  // Way 3: fetches the organisation XML and parses it in the background; the
  // tree is published on the main queue (or the flag set on failure).
  void parseChannelInfo();
  // One summary per device: "deviceId", "name", "channelNO", "channelName".
  void addChannelInfo(const kit::Value& summaries);
  // The summaries of a parsed organisation document (way 3's first step);
  // nullopt when it lists no device.
  static std::optional<kit::Value> deviceSummaries(const kit::Value& document);

  // The fourth way (the store's device list from a bundle file, which no
  // screen uses): parses the file in the background and, on the main queue,
  // publishes its tree and calls success with true, or passes the parse error
  // on to failure.
  void updateDeviceList(const std::filesystem::path& file, std::function<void(bool)> success,
                        std::function<void(kit::XmlError)> failure);
  static void ParseTaskGroup(const kit::Value& group, const std::shared_ptr<DeviceTreeNode>& top);
  static void ParseTask(const kit::Value& task, const std::shared_ptr<DeviceTreeNode>& group);
  static void ParseCamera(const kit::Value& channel, const std::shared_ptr<DeviceTreeNode>& device);

  // The device types the organisation walk keeps.
  static bool isListedDeviceType(int32_t type);

 private:
  GroupManager() = default;
  std::atomic<bool> isLoadComplete_{false};
  std::atomic<int> groupLen_{0};
};

}  // namespace app::samples
