// The sample device tree and its three loads against the stand-in central
// management server: the pushed camera list (groups in first-seen order,
// every camera a channel node with its id), the organisation tree walked
// department by department (device types outside the listed ranges left
// out, channels showing their device's online state), and the organisation
// XML through XMLParser. Each load publishes a whole tree before it says it
// is complete; every node reaches its parent.
#include <gtest/gtest.h>

#include "kit/foundation/tests/ScratchDir.h"
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/samples/GroupManager.h"
#include "app/samples/tests/SamplePlatform.h"

namespace app::samples {
namespace {

using test::RunMainUntil;
using test::SamplePlatform;

// Checks every level below node, but not node's own parent. The link upwards is weak, so it can be
// locked only while somebody holds the parent; the caller must keep the root.
void ExpectParentLinks(const std::shared_ptr<DeviceTreeNode>& node) {
  for (const auto& child : node->Nodelist) {
    EXPECT_EQ(node, child->parentNode.lock()) << child->name;
    ExpectParentLinks(child);
  }
}

TEST(DeviceTreeNodeTest, ChildrenByIndexAndName) {
  auto root = DeviceTreeNode::make("root");
  root->addNode(DeviceTreeNode::make("a"));
  root->addNode(DeviceTreeNode::make("b"));
  root->addNode(DeviceTreeNode::make("a"));
  // A null child is ignored, hence the count of 3 after four calls.
  root->addNode(nullptr);
  EXPECT_EQ(3, root->count());
  // Two children are named "a"; the lookup gives the first. It also distinguishes upper and lower
  // case.
  EXPECT_EQ(root->Nodelist[0], root->getGroupByName("a"));
  EXPECT_EQ(nullptr, root->getGroupByName("A"));
  EXPECT_EQ(nullptr, root->nodeAtIndex(-1));
  // With three children 3 is the first index past the end. It gives null, just as a negative index
  // does.
  EXPECT_EQ(nullptr, root->nodeAtIndex(3));
  EXPECT_EQ("b", root->nodeAtIndex(1)->name);
}

TEST(DeviceTreeNodeTest, ListedDeviceTypes) {
  // These are the first and last types of three ranges: 1 to 18, 401 to 410 and 501 to 513. The
  // next line takes the neighbours just outside them.
  for (int32_t type : {1, 18, 401, 410, 501, 513}) EXPECT_TRUE(GroupManager::isListedDeviceType(type)) << type;
  for (int32_t type : {0, 19, 400, 411, 500, 514, -1}) EXPECT_FALSE(GroupManager::isListedDeviceType(type)) << type;
}

TEST(GroupManagerTest, AnIssueListGroupsItsCamerasInFirstSeenOrder) {
  auto list = std::make_unique<VPSDKIssueInfo>();
  // Zeroed so that the text fields not filled below read as empty strings.
  std::memset(list.get(), 0, sizeof *list);
  // Each row holds group, camera name and camera id. B comes before A and returns later, which
  // tells first-seen order from sorted order and shows that a group is not created twice.
  const char* rows[][3] = {{"B", "cam1", "1000001$1$0$1"}, {"A", "cam2", "1000002$1$0$1"}, {"B", "cam3", "1000003$1$0$1"}};
  for (int i = 0; i < 3; ++i) {
    auto& e = list->entries[i];
    snprintf(e.useClass, sizeof e.useClass, "%s", rows[i][0]);
    snprintf(e.content, sizeof e.content, "%s", rows[i][1]);
    snprintf(e.deviceId, sizeof e.deviceId, "%s", rows[i][2]);
    snprintf(e.statName, sizeof e.statName, "room %d", i);
    snprintf(e.linkMethod, sizeof e.linkMethod, "555-%d", i);
  }
  list->count = 3;
  auto& manager = GroupManager::sharedInstance();
  // The manager is shared, so the flag may still be set from an earlier load; cleared, it proves
  // that this call set it.
  manager.setIsLoadComplete(false);
  // The callback is called directly, with the manager as its user pointer. It finishes the tree
  // before it returns, so no wait is needed.
  GroupManager::GroupIssueCallback(1, list.get(), &manager);
  ASSERT_TRUE(manager.isLoadComplete());
  auto root = CamerasGroups();
  ASSERT_TRUE(root);
  EXPECT_EQ("topGroup", root->name);
  ASSERT_EQ(2, root->count());
  const auto b = root->nodeAtIndex(0);
  EXPECT_EQ("B", b->name);
  EXPECT_EQ("A", root->nodeAtIndex(1)->name);
  ASSERT_EQ(2, b->count());
  EXPECT_EQ("cam1", b->nodeAtIndex(0)->name);
  EXPECT_EQ("cam3", b->nodeAtIndex(1)->name);
  // The device list walks down to a camera by its kind and opens it by its id.
  EXPECT_EQ(DeviceTreeNode::kGroup, b->nodeType);
  EXPECT_EQ(DeviceTreeNode::kChannel, b->nodeAtIndex(1)->nodeType);
  EXPECT_EQ("1000003$1$0$1", b->nodeAtIndex(1)->cameraID);
  // cam3 is the second camera of B but row 2 of the list, hence "room 2" and "555-2".
  EXPECT_EQ("room 2", b->nodeAtIndex(1)->location);
  EXPECT_EQ("555-2", b->nodeAtIndex(1)->phone);
  ExpectParentLinks(root);

  // The entries are still filled in; the count alone says that the list is empty. An empty list
  // must still publish a new tree, or the two old groups would remain visible.
  list->count = 0;
  manager.setIsLoadComplete(false);
  GroupManager::GroupIssueCallback(1, list.get(), &manager);
  EXPECT_TRUE(manager.isLoadComplete());
  EXPECT_EQ(0, CamerasGroups()->count());
  EXPECT_EQ("topGroup", CamerasGroups()->name);
}

TEST(GroupManagerTest, TheCentralServersPushBuildsTheTree) {
  SamplePlatform platform({});
  ASSERT_TRUE(platform.started());
  // Removes the tree of earlier tests, so the one found below must come from this push.
  setCamerasGroups(nullptr);
  auto& manager = GroupManager::sharedInstance();
  // Attached before the login, so that no list sent after it can be missed. Attaching must also
  // leave the flag unset.
  ASSERT_EQ(0, manager.attachIssueCallback());
  EXPECT_FALSE(manager.isLoadComplete());
  ASSERT_EQ(0, platform.login());
  ASSERT_TRUE(platform.cms->command(
      R"(push generalJsonTransport {"method":"userCMS.notifyIssueInfo","params":[)"
      R"({"UseClass":"Hall","Content":"Front door","DeviceID":"1000002$1$0$1","WorkCompany":"Acme"}]})"));
  // The push arrives while this thread waits, so the main queue has to run until the load is
  // reported.
  ASSERT_TRUE(RunMainUntil([&] { return manager.isLoadComplete(); }));
  auto root = CamerasGroups();
  // Both conditions are asserted together because the next line follows the first group without
  // checking it.
  ASSERT_TRUE(root && root->count() == 1);
  const auto camera = root->nodeAtIndex(0)->nodeAtIndex(0);
  ASSERT_TRUE(camera);
  EXPECT_EQ("Front door", camera->name);
  EXPECT_EQ("1000002$1$0$1", camera->cameraID);
  EXPECT_EQ("Acme", camera->company);
}

TEST(GroupManagerTest, TheOrganisationTreeWalksToEveryChannel) {
  SamplePlatform platform({});
  ASSERT_TRUE(platform.started());
  ASSERT_EQ(0, platform.login());
  auto& manager = GroupManager::sharedInstance();
  // Unlike the push, this load is finished when it returns: the flag is checked straight away.
  ASSERT_EQ(0, manager.loadGroupInfo());
  EXPECT_TRUE(manager.isLoadComplete());
  EXPECT_GT(manager.groupLen(), 0);
  auto root = CamerasGroups();
  ASSERT_TRUE(root);
  EXPECT_TRUE(root->bOnline);
  EXPECT_FALSE(root->coding.empty());
  ASSERT_EQ(3, root->count());
  for (int i = 0; i < 3; ++i) {
    const auto device = root->nodeAtIndex(i);
    SCOPED_TRACE(device->name);
    EXPECT_EQ(DeviceTreeNode::kDevice, device->nodeType);
    // The three devices are numbered from 1000001, so i = 2 expects "1000003" and, below, the
    // channel "1000003$1$0$1".
    EXPECT_EQ(std::to_string(1000001 + i), device->device);
    ASSERT_EQ(1, device->count());
    const auto channel = device->nodeAtIndex(0);
    EXPECT_EQ(DeviceTreeNode::kChannel, channel->nodeType);
    EXPECT_EQ(device->device + "$1$0$1", channel->cameraID);
    // Compared with the device and not with a fixed value, so the check holds for devices that are
    // online and for those that are not.
    EXPECT_EQ(device->bOnline, channel->bOnline);
  }
  ExpectParentLinks(root);
}

TEST(GroupManagerTest, TheOrganisationXmlBuildsDevicesWithTheirChannels) {
  SamplePlatform platform({});
  ASSERT_TRUE(platform.started());
  ASSERT_EQ(0, platform.login());
  auto& manager = GroupManager::sharedInstance();
  ASSERT_EQ(0, manager.loadGroupInfo());
  // Tree and flag are cleared after the first load, so what is checked below can come only from
  // parseChannelInfo.
  setCamerasGroups(nullptr);
  manager.setIsLoadComplete(false);
  manager.parseChannelInfo();
  // The XML is parsed away from this thread, so completion has to be waited for.
  ASSERT_TRUE(RunMainUntil([&] { return manager.isLoadComplete(); }));
  auto root = CamerasGroups();
  ASSERT_TRUE(root);
  ASSERT_EQ(3, root->count());
  const auto channel = root->nodeAtIndex(2)->nodeAtIndex(0);
  ASSERT_TRUE(channel);
  EXPECT_EQ("1000003$1$0$1", channel->cameraID);
  EXPECT_EQ(DeviceTreeNode::kChannel, channel->nodeType);
  ExpectParentLinks(root);
}

TEST(GroupManagerTest, DeviceSummariesOfOneOrManyDevicesAndUnits) {
  // Covers both shapes XMLParser produces: a single child under its own name ("Device", "Channel")
  // and repeated ones in an array ("ChannelsArray"). "UnitNodessArray" is "UnitNodes" with the
  // suffix "sArray". The last unit has no channels.
  const kit::Value one = kit::Value::parseJson(
                             R"({"Organization":{"Devices":{"Device":{"id":"d1","name":"One",
                                 "UnitNodessArray":[{"ChannelsArray":[{"id":"c1","name":"n1"},{"id":"c2","name":"n2"}]},
                                                    {"Channel":{"id":"c3","name":"n3"}}, {}]}}}})")
                             .value();
  const auto summaries = GroupManager::deviceSummaries(one);
  ASSERT_TRUE(summaries);
  ASSERT_EQ(1u, summaries->size());
  // The channels of all units are joined in document order, and the empty unit adds nothing. Ids
  // and names are parallel lists, so c3 and n3 share index 2.
  EXPECT_EQ(kit::Value::array({"c1", "c2", "c3"}), (*summaries)[0]["channelNO"]);
  EXPECT_EQ(kit::Value::array({"n1", "n2", "n3"}), (*summaries)[0]["channelName"]);
  EXPECT_EQ("d1", (*summaries)[0]["deviceId"].textOr(""));

  // Without any device there is no result at all, rather than an empty list.
  EXPECT_FALSE(GroupManager::deviceSummaries(kit::Value::parseJson(R"({"Organization":{"Devices":{}}})").value()));

  // The summaries replace the published tree.
  setCamerasGroups(DeviceTreeNode::make("earlier"));
  auto& manager = GroupManager::sharedInstance();
  manager.setIsLoadComplete(false);
  manager.addChannelInfo(*summaries);
  EXPECT_TRUE(manager.isLoadComplete());
  // The new root has no name, which shows that the tree called "earlier" was replaced and not
  // extended.
  EXPECT_EQ("", CamerasGroups()->name);
  EXPECT_EQ("n3", CamerasGroups()->nodeAtIndex(0)->nodeAtIndex(2)->name);
}

TEST(GroupManagerTest, TheBundlesDeviceFileBuildsGroupsTasksAndCameras) {
  auto& manager = GroupManager::sharedInstance();
  bool done = false;
  // The callbacks refer to locals of this test, so each call is followed by a wait for its
  // callback before the locals can go.
  manager.updateDeviceList(std::filesystem::path(VT_SOURCE_DIR) / "assets" / "samples" / "Devices.xml",
                           [&](bool ok) { done = ok; }, [&](kit::XmlError) { FAIL() << "the bundled file parses"; });
  ASSERT_TRUE(RunMainUntil([&] { return done; }));
  auto top = CamerasGroups();
  ASSERT_TRUE(top);
  EXPECT_EQ("topestNode", top->name);
  ASSERT_EQ(1, top->count());
  // The tree has one level more than the others: group, then task, then camera.
  const auto task = top->nodeAtIndex(0)->nodeAtIndex(0);
  ASSERT_TRUE(task);
  EXPECT_EQ("Piano room 2", task->name);
  EXPECT_EQ("010-0000000", task->phone);
  ASSERT_EQ(1, task->count());
  EXPECT_EQ("1000001$1$0$1", task->nodeAtIndex(0)->cameraID);
  EXPECT_EQ(DeviceTreeNode::kChannel, task->nodeAtIndex(0)->nodeType);
  ExpectParentLinks(top);

  // A file that does not parse goes to the failure callback; the tree stays.
  const kit::testing::ScratchDir scratch;
  const auto bad = scratch / "bad-devices.xml";
  ASSERT_FALSE(bad.empty());
  {
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is parsed. Neither element is closed, which makes the document invalid.
    std::ofstream(bad) << "<Group_level1><Group_Task>";
  }
  bool failed = false;
  manager.updateDeviceList(bad, [&](bool) { FAIL() << "a broken file builds nothing"; },
                           [&](kit::XmlError) { failed = true; });
  ASSERT_TRUE(RunMainUntil([&] { return failed; }));
  // Compares the pointers: the very same tree must still be published, not a rebuilt one.
  EXPECT_EQ(top, CamerasGroups());
}

}  // namespace
}  // namespace app::samples
