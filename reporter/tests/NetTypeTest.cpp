// The network type: reachability refined by the radio technology, and its
// change notification.
#include "reporter/tests/ReporterFixture.h"

namespace reporter::testing {
namespace {

using kit::net::ReachabilityStatus;
namespace dev = kit::device;

// Sets the manual reachability monitor and the scripted telephony that the fixture hands to the
// shared watcher, then reads back the network text, the flags and the change notification. The
// first test walks a table of inputs; the second follows one chain of changes, where each step
// builds on the state the last one left. Both begin on Wi-Fi, as SetUp makes a new monitor with
// that status.
class NetTypeTest : public ReporterTest {};

TEST_F(NetTypeTest, StatusFollowsReachabilityAndRadioTechnology) {
  struct Case {
    ReachabilityStatus reach;
    std::optional<std::string> technology;
    std::string text;
    bool highSpeed, enabled;
  };
  const Case cases[] = {
      {ReachabilityStatus::ReachableViaWWAN, dev::CTRadioAccessTechnologyLTE, "4g", true, true},
      {ReachabilityStatus::ReachableViaWWAN, dev::CTRadioAccessTechnologyCDMA1x, "3g", true, true},
      {ReachabilityStatus::ReachableViaWWAN, dev::CTRadioAccessTechnologyWCDMA, "3g", true, true},
      {ReachabilityStatus::ReachableViaWWAN, dev::CTRadioAccessTechnologyeHRPD, "3g", true, true},
      {ReachabilityStatus::ReachableViaWWAN, dev::CTRadioAccessTechnologyGPRS, "2g", false, true},
      {ReachabilityStatus::ReachableViaWWAN, dev::CTRadioAccessTechnologyEdge, "2g", false, true},
      {ReachabilityStatus::ReachableViaWWAN, std::nullopt, "wwan", false, true},
      {ReachabilityStatus::ReachableViaWWAN, "CTRadioAccessTechnologyNR", "wwan", false, true},
      {ReachabilityStatus::ReachableViaWiFi, dev::CTRadioAccessTechnologyLTE, "wifi", true, true},
      {ReachabilityStatus::NotReachable, dev::CTRadioAccessTechnologyLTE, "none", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    monitor_->setStatus(c.reach);
    telephony_->setCurrentRadioAccessTechnology(c.technology);
    // The flags below are read only once the text matches, so they belong to this row. Where two
    // rows in a row give the same text, as with the 3g ones, the wait ends at once.
    ASSERT_TRUE(waitFor([&] { return NetTypeHelper::netType() == c.text; }));
    EXPECT_EQ(NetWorkWatcher::isHighSpeedNetwork(), c.highSpeed);
    EXPECT_EQ(NetWorkWatcher::isNetworkEnable(), c.enabled);
    EXPECT_EQ(NetWorkWatcher::isWifiEnable(), c.text == "wifi");
  }
  // The table's own texts, 3 before 4.
  EXPECT_EQ(NetWorkWatcher::statusString(kNetWorkStatus2G), "2g");
  EXPECT_EQ(NetWorkWatcher::statusString(kNetWorkStatus3G), "3g");
  EXPECT_EQ(NetWorkWatcher::statusString(kNetWorkStatusUnknown), "unknown");
}

TEST_F(NetTypeTest, EachChangePostsOneNotificationAndNoChangePostsNone) {
  std::vector<kit::Value> posted;
  // The token is declared after the vector, so it is destroyed first, while the vector its
  // callback fills by reference still exists.
  auto token = kit::NotificationCenter::defaultCenter().observe(
      NetWorkWatcher::kNetworkDidChangeKey(), [&](const kit::Notification& n) { posted.push_back(n.userInfo); });
  ASSERT_EQ(NetWorkWatcher::currentNetWorkStatus(), kNetWorkStatusWifi);

  telephony_->setCurrentRadioAccessTechnology(dev::CTRadioAccessTechnologyLTE);  // still Wi-Fi
  EXPECT_TRUE(posted.empty());

  // The LTE set while on Wi-Fi takes effect now: the one notification already says 4g, with no
  // plain wwan before it.
  monitor_->setStatus(ReachabilityStatus::ReachableViaWWAN);
  ASSERT_TRUE(waitFor([&] { return posted.size() == 1; }));
  EXPECT_EQ(posted[0]["currentStatusEnum"], kit::Value(5));
  EXPECT_EQ(posted[0]["currentStatusString"], kit::Value("4g"));

  telephony_->setCurrentRadioAccessTechnology(dev::CTRadioAccessTechnologyHSDPA);
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[1]["currentStatusString"], kit::Value("3g"));
  // HSDPA and WCDMA both give 3g, so a new technology alone posts nothing; the resulting status
  // has to differ.
  telephony_->setCurrentRadioAccessTechnology(dev::CTRadioAccessTechnologyWCDMA);  // 3g again
  EXPECT_EQ(posted.size(), 2u);
}

}  // namespace
}  // namespace reporter::testing
