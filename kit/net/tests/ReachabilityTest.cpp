/*
 * Checks how network reachability is decided and how changes to it are reported. The decision is
 * tested as a pure function over route table text and a link lookup, so those cases don't depend
 * on the machine's network. The monitor tests then cover delivery through the main run loop,
 * replacing the shared monitor, and making monitors from the settings. Shared monitor and settings
 * are process-wide state, so the tests that change them put them back at their end. The system
 * monitor is compared with a direct look at the machine, whatever its state.
 */
#include "kit/net/Reachability.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Settings.h"

namespace kit::net {
namespace {

using namespace std::chrono_literals;

const char* kIpv4Header =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

// Builds one row in the layout of Linux's IPv4 route table. Addresses are hex in little-endian
// byte order, so the gateway 010200C0 reads backwards as 192.0.2.1. A destination and mask of all
// zeros make a default route.
std::string ipv4Route(const std::string& iface, const std::string& dest, const std::string& flags,
                      const std::string& mask) {
  return iface + "\t" + dest + "\t010200C0\t" + flags + "\t0\t0\t0\t" + mask + "\t0\t0\t0\n";
}

// The IPv6 table has no header row, separates its columns with spaces and puts the interface last,
// where the IPv4 one has it first. The prefix length is hex too.
std::string ipv6Route(const std::string& iface, const std::string& dest, const std::string& prefix,
                      const std::string& flags) {
  return dest + " " + prefix + " 00000000000000000000000000000000 00 "
         "fd000000000000000000000000000001 00000400 00000002 00000000 " + flags + " " + iface + "\n";
}

// 32 hex digits are the 128 bits of the unspecified address; with prefix length 00 it stands for
// the default route.
const std::string kZero6(32, '0');

TEST(ReachabilityDecision, DefaultRouteOverAnUpLinkDecides) {
  // As the cases below use them, the three flags are up, wireless and cellular. eth0 is neither
  // wireless nor cellular, yet its expected status is ReachableViaWiFi: wired links are counted
  // there.
  const std::map<std::string, LinkInfo> links = {
      {"eth0", {true, false, false}},  {"wlan0", {true, true, false}},
      {"wwan0", {true, false, true}},  {"eth1", {false, false, false}},
  };
  // A name outside the table, such as lo, gets a default LinkInfo.
  auto link = [&](const std::string& name) {
    auto it = links.find(name);
    return it == links.end() ? LinkInfo{} : it->second;
  };
  struct Case { const char* name; std::string v4, v6; ReachabilityStatus expected; };
  const std::vector<Case> cases = {
      {"wired default route", ipv4Route("eth0", "00000000", "0003", "00000000"), "",
       ReachabilityStatus::ReachableViaWiFi},
      {"wireless default route", ipv4Route("wlan0", "00000000", "0003", "00000000"), "",
       ReachabilityStatus::ReachableViaWiFi},
      {"cellular only", ipv4Route("wwan0", "00000000", "0003", "00000000"), "",
       ReachabilityStatus::ReachableViaWWAN},
      {"Wi-Fi wins over cellular",
       ipv4Route("wwan0", "00000000", "0003", "00000000") + ipv4Route("wlan0", "00000000", "0003", "00000000"),
       "", ReachabilityStatus::ReachableViaWiFi},
      {"only a local subnet", ipv4Route("eth0", "000200C0", "0001", "00FFFFFF"), "",
       ReachabilityStatus::NotReachable},
      {"default route on a link that is down", ipv4Route("eth1", "00000000", "0003", "00000000"), "",
       ReachabilityStatus::NotReachable},
      {"default route not up", ipv4Route("eth0", "00000000", "0002", "00000000"), "",
       ReachabilityStatus::NotReachable},
      {"IPv6 default route", "", ipv6Route("eth0", kZero6, "00", "00000003"),
       ReachabilityStatus::ReachableViaWiFi},
      {"IPv6 reject route on loopback", "", ipv6Route("lo", kZero6, "00", "00200200"),
       ReachabilityStatus::NotReachable},
      {"nothing at all", "", "", ReachabilityStatus::NotReachable},
      {"garbage", "x\ny z\n\t\n", "1 2 3", ReachabilityStatus::NotReachable},
  };
  for (const auto& c : cases)
    EXPECT_EQ(statusFromRoutes(kIpv4Header + c.v4, c.v6, link), c.expected) << c.name;
}

TEST(ReachabilityMonitor, ReportsEachChangeOnceOnTheMainLoop) {
  ManualReachabilityMonitor monitor;
  std::vector<ReachabilityStatus> seen;
  monitor.setStatusChangeHandler([&](ReachabilityStatus s) { seen.push_back(s); });
  EXPECT_EQ(monitor.status(), ReachabilityStatus::Unknown);
  // Unknown does not count as reachable.
  EXPECT_FALSE(monitor.isReachable());

  monitor.startMonitoring();  // no first report for a manual monitor started as Unknown
  monitor.setStatus(ReachabilityStatus::ReachableViaWiFi);
  // The repeated status must add no report: four calls give three entries. A duplicate would put
  // Wi-Fi twice in the list and fail the comparison below.
  monitor.setStatus(ReachabilityStatus::ReachableViaWiFi);
  monitor.setStatus(ReachabilityStatus::NotReachable);
  monitor.setStatus(ReachabilityStatus::ReachableViaWWAN);
  EXPECT_TRUE(seen.empty());  // delivered on the main loop, not inline
  // The result is not checked here, because a time-out leaves the list short and the comparison
  // that follows fails.
  kit::RunLoop::main().runUntil([&] { return seen.size() >= 3; }, 5s);
  EXPECT_EQ(seen, (std::vector<ReachabilityStatus>{ReachabilityStatus::ReachableViaWiFi,
                                                   ReachabilityStatus::NotReachable,
                                                   ReachabilityStatus::ReachableViaWWAN}));
  EXPECT_TRUE(monitor.isReachable());
}

TEST(ReachabilityMonitor, SharedMonitorCanBeReplaced) {
  auto manual = std::make_shared<ManualReachabilityMonitor>(ReachabilityStatus::ReachableViaWiFi);
  ReachabilityMonitor::setShared(manual);
  EXPECT_EQ(ReachabilityMonitor::sharedMonitor(), manual);
  ReachabilityMonitor::sharedMonitor()->startMonitoring();
  EXPECT_TRUE(ReachabilityMonitor::sharedMonitor()->isReachable());
  // Lets go of this test's monitor so that later tests don't inherit its fixed status.
  ReachabilityMonitor::setShared(nullptr);
}

// Each listener that needs a monitor of its own gets a new one, of the kind
// the settings choose; before its first look a system monitor's status now
// is what the system says, not Unknown.
TEST(ReachabilityMonitor, EachMadeMonitorIsNewOfTheKindTheSettingsChoose) {
  kit::Settings::shared().loadText(R"({"net": {"reachability": "reachable"}})");
  auto manual = ReachabilityMonitor::makeMonitor();
  ASSERT_TRUE(std::dynamic_pointer_cast<ManualReachabilityMonitor>(manual));
  // The first monitor is still held, so its address cannot be reused and unequal pointers prove a
  // second object.
  EXPECT_NE(ReachabilityMonitor::makeMonitor(), manual);
  EXPECT_EQ(manual->statusNow(), ReachabilityStatus::Unknown) << "a manual monitor says only what it was told";
  manual->startMonitoring();
  // The configured status shows only after the start: Unknown before it, Wi-Fi after it.
  EXPECT_EQ(manual->statusNow(), ReachabilityStatus::ReachableViaWiFi);
  kit::Settings::shared().loadText(R"({"net": {"reachability": "system"}})");
  auto system = ReachabilityMonitor::makeMonitor();
  ASSERT_TRUE(std::dynamic_pointer_cast<SystemReachabilityMonitor>(system));
  EXPECT_EQ(system->status(), ReachabilityStatus::Unknown) << "not started: it has not looked";
  // Both sides ask the system, so this holds online or offline, as long as the network doesn't
  // change between the two calls.
  EXPECT_EQ(system->statusNow(), SystemReachabilityMonitor::currentStatus());
  // Reloads the default settings, since the text loaded above would otherwise reach later tests in
  // this process.
  kit::Settings::shared().load(kit::Settings::defaultPath());
}

TEST(ReachabilityMonitor, SystemMonitorGivesAFirstReportAndStops) {
  SystemReachabilityMonitor monitor;
  std::vector<ReachabilityStatus> seen;
  monitor.setStatusChangeHandler([&](ReachabilityStatus s) { seen.push_back(s); });
  monitor.startMonitoring();
  // Must be fatal: front() on an empty vector is undefined.
  ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !seen.empty(); }, 10s));
  EXPECT_NE(seen.front(), ReachabilityStatus::Unknown);
  EXPECT_EQ(seen.front(), SystemReachabilityMonitor::currentStatus());
  monitor.stopMonitoring();
  monitor.stopMonitoring();  // a second stop is harmless
}

}  // namespace
}  // namespace kit::net
