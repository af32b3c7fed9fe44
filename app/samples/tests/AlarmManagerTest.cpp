// The sample alarms against the stand-in alarm server: the subscription
// names the chosen device, channel and type; pushed reports become rows in
// arrival order on the main thread ("产生" for status 1, "消失" otherwise),
// each announced by "PresentAlarmInfoNotification".
#include <gtest/gtest.h>

#include <string>

#include "app/samples/AlarmManager.h"
#include "app/samples/GroupManager.h"
#include "app/samples/tests/SamplePlatform.h"
#include "kit/foundation/Dates.h"
#include "kit/foundation/NotificationCenter.h"
#include "platform/client/vpsdk/VPSDKInterface.h"

namespace app::samples {
namespace {

using test::RunMainUntil;
using test::SamplePlatform;

TEST(AlarmManagerTest, RowsOfAReport) {
  struct Case {
    int type, status;
    const char* event;
  };
  // Status 2 is included to show that the second text is not tied to 0: of these statuses only 1
  // counts as a new alarm.
  for (const Case& c : {Case{7, 1, "产生"}, Case{1, 0, "消失"}, Case{1, 2, "消失"}}) {
    const auto row = AlarmManager::alarmRow("Gate", "Ch 1", c.type, c.status, 1700000000);
    EXPECT_EQ("Gate", row[0]);
    EXPECT_EQ("Ch 1", row[1]);
    EXPECT_EQ(std::to_string(c.type), row[2]);
    EXPECT_EQ(c.event, row[3]);
    // The pattern gives 10 characters for the date, one space and 5 for the time. Only the length
    // is checked here; the subscription test below compares the text.
    EXPECT_EQ(16u, row[4].size()) << row[4];  // yyyy-MM-dd HH:mm
  }
  // Missing names must give an empty text in the row, not a crash.
  EXPECT_EQ("", AlarmManager::alarmRow(nullptr, nullptr, 0, 1, 0)[0]);
}

TEST(AlarmManagerTest, TheSubscriptionNamesTheChosenDeviceChannelAndType) {
  auto device = DeviceTreeNode::make("Camera 1000002", DeviceTreeNode::kDevice);
  device->device = "1000002";
  auto channel = DeviceTreeNode::make("Channel 3", DeviceTreeNode::kChannel);
  // The expected channel number 3 is the last of the parts separated by "$".
  channel->cameraID = "1000002$1$0$3";
  tagAlarmSingleEnableInfo item{};
  ASSERT_TRUE(AlarmManager::fillSubscription(device.get(), channel.get(), AlarmManager::kFirstAlarmType, &item));
  EXPECT_STREQ("1000002", item.szSourceId);
  EXPECT_EQ(3, item.nChannel);
  EXPECT_EQ(1, item.nInput);
  EXPECT_EQ(1, item.nAlarmType);
  // A tree from the camera list has no device node: the camera id names it.
  auto group = DeviceTreeNode::make("Hall");
  // This group node has no device id set, so the expected "1000002" is the part of the camera id
  // before the first "$".
  ASSERT_TRUE(AlarmManager::fillSubscription(group.get(), channel.get(), 4, &item));
  EXPECT_STREQ("1000002", item.szSourceId);
  EXPECT_EQ(4, item.nAlarmType);
  // An id of 64 characters must be refused, so the caller learns of it from the result.
  device->device = std::string(64, 'd');
  EXPECT_FALSE(AlarmManager::fillSubscription(device.get(), channel.get(), 1, &item));
  EXPECT_FALSE(AlarmManager::fillSubscription(nullptr, nullptr, 1, &item));
}

TEST(AlarmManagerTest, SubscribedReportsArriveAsRowsInOrder) {
  SamplePlatform::Options options;
  options.devices = 2;
  options.ads = true;
  SamplePlatform platform(options);
  ASSERT_TRUE(platform.started());
  ASSERT_EQ(0, platform.login());
  // The alarm server has a login of its own, which may still be under way when the platform's
  // login returns.
  ASSERT_TRUE(platform.waitForAlarmServerLogin());
  auto& groups = GroupManager::sharedInstance();
  ASSERT_EQ(0, groups.loadGroupInfo());
  auto& alarms = AlarmManager::sharedInstance();
  // The manager is shared by the whole process. Rows left by an earlier test would upset the wait
  // for exactly two rows further down.
  alarms.reset();
  ASSERT_EQ(0, alarms.setAlarmCallback(&AlarmManager::AlarmInfoCallback));
  const auto device = CamerasGroups()->nodeAtIndex(0);
  tagAlarmSingleEnableInfo item{};
  ASSERT_TRUE(AlarmManager::fillSubscription(device.get(), device->nodeAtIndex(0).get(), alarms.alarmTypeValue, &item));
  // info only points to item, so item has to live until enableAlarm returns.
  tagAlarmEnableInfo info{1, &item};
  ASSERT_EQ(0, alarms.enableAlarm(&info));
  // The login's empty scheme, then the subscription.
  ASSERT_TRUE(platform.ads->waitFor([&] { return platform.ads->linesOf("SetAlarmEnable").size() == 2; }));
  // The last line is the subscription; the one before it came from the login.
  const std::string xml = cms_test::JournalField(platform.ads->linesOf("SetAlarmEnable").back(), "xml");
  EXPECT_NE(std::string::npos, xml.find("1000001")) << xml;

  // The counter's address also serves as the observer's identity. The block refers to the counter,
  // so the observer is removed before the test ends.
  int announced = 0;
  kit::NotificationCenter::defaultCenter().addObserver(&announced, AlarmManager::kPresentAlarmInfoNotification,
                                                       [&](const kit::Notification&) { ++announced; });
  // The two reports differ only in AlarmID and Status, so the fourth column shows which one came
  // first.
  ASSERT_TRUE(platform.ads->command("push ReportAlarm AlarmID=a&Status=1&DeviceID=1000001&Channel=1&Type=1&DeviceName=Gate&ChannelName=Front&Time=1765700000"));
  ASSERT_TRUE(platform.ads->command("push ReportAlarm AlarmID=b&Status=0&DeviceID=1000001&Channel=1&Type=1&DeviceName=Gate&ChannelName=Front&Time=1765700000"));
  // Rows are added on the main thread, which is this one, so it has to run its queue while it
  // waits.
  ASSERT_TRUE(RunMainUntil([&] { return alarms.alarmArray().size() == 2; }));
  kit::NotificationCenter::defaultCenter().removeObserver(&announced);
  EXPECT_EQ(2, announced);
  EXPECT_EQ("产生", alarms.alarmArray()[0][3]);
  EXPECT_EQ("消失", alarms.alarmArray()[1][3]);
  EXPECT_EQ("1", alarms.alarmArray()[0][2]);
  EXPECT_EQ("Gate", alarms.alarmArray()[0][0]);
  EXPECT_EQ("Front", alarms.alarmArray()[1][1]);
  // The expected time is formatted at run time from the same seconds the reports carry.
  const auto when = kit::formatDate(kit::Dates::fromUnixSeconds(1765700000), "yyyy-MM-dd HH:mm").valueOr("");
  EXPECT_EQ(when, alarms.alarmArray()[1][4]);
  // Leaves the shared manager without rows for the tests that follow.
  alarms.reset();
}

}  // namespace
}  // namespace app::samples
