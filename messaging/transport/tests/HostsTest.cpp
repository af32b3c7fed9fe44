// Endpoints as settings, the gateway host list by network kind, the version
// header, and the fetched host list.
#include <gtest/gtest.h>

#include "kit/foundation/Settings.h"
#include "messaging/transport/CoreHelper.h"
#include "messaging/transport/KWCoreManager.h"

namespace messaging::transport {
namespace {

// Checks how the endpoint settings, the platform number and the network state turn into ordered
// lists of host and port. The settings loaded before each test supply the endpoints, and the tests
// then change fields of the shared core manager and read the result through CoreHelper or
// HostsManager. Both shared managers are purged before and after each test, because a platform,
// network state or fetched list left in them would alter the next test's lists.
class HostsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kit::Settings::shared().loadText(R"({"messaging": {
      "production": {"host": "gw.prod", "api_url": "http://api.prod", "socket_hosts_url": "http://hosts.prod/gwIpList"},
      "test": {"host": "gw.test", "api_url": "http://api.test", "socket_hosts_url": "http://hosts.test/gwIpList"},
      "ports": {"primary": 9090, "wifi": 8080, "fallback": 443}}})");
    KWCoreManager::purgeSharedInstance();
    HostsManager::purgeSharedInstance();
  }
  void TearDown() override {
    KWCoreManager::purgeSharedInstance();
    HostsManager::purgeSharedInstance();
  }
  static void setNet(std::optional<std::string> state) {
    KWCoreManager::sharedInstance()->update([&](KWCoreFields& f) { f.netState = state; });
  }
  // Flattens entries to "host:port" in list order, so comparing the result also checks the order
  // in which hosts are tried.
  static std::vector<std::string> ports(const std::vector<HostEntry>& list) {
    std::vector<std::string> out;
    for (const auto& e : list) out.push_back(e.host + ":" + e.port);
    return out;
  }
};

TEST_F(HostsTest, PlatformTwoSelectsTheTestEndpoints) {
  // Only 2 picks the test block; 0, 1 and 3 fall to production. The ports are shared by both
  // blocks, so 9090 holds throughout.
  for (int64_t platform : {0, 1, 2, 3}) {
    KWCoreManager::sharedInstance()->update([&](KWCoreFields& f) { f.platform = platform; });
    const bool test = platform == 2;
    EXPECT_EQ(CoreHelper::host(), test ? "gw.test" : "gw.prod") << platform;
    EXPECT_EQ(CoreHelper::apiUrl(), test ? "http://api.test" : "http://api.prod") << platform;
    EXPECT_EQ(CoreHelper::port(), 9090);
  }
}

TEST_F(HostsTest, HostWalkTriesTheWifiPortOnlyOnWifi) {
  // The match is case-sensitive: "wifi" loses port 8080 just as "WWAN", an empty state or none
  // does.
  const std::pair<std::optional<std::string>, std::vector<std::string>> cases[] = {
      {"WiFi", {"gw.prod:9090", "gw.prod:8080", "gw.prod:443"}},
      {"wifi", {"gw.prod:9090", "gw.prod:443"}},
      {"WWAN", {"gw.prod:9090", "gw.prod:443"}},
      {"3G", {"gw.prod:9090", "gw.prod:443"}},
      {"", {"gw.prod:9090", "gw.prod:443"}},
      {std::nullopt, {"gw.prod:9090", "gw.prod:443"}},
  };
  for (const auto& [state, expected] : cases) {
    setNet(state);
    EXPECT_EQ(ports(CoreHelper::hosts()), expected) << state.value_or("none");
  }
}

TEST_F(HostsTest, VersionHeaderJoinsFiveParts) {
  KWCoreManager::sharedInstance()->update([](KWCoreFields& f) { f.clientVersion = "1.2"; });
  const std::string v = CoreHelper::headerXKversion();
  // Only the two ends are compared: SDK and client version in front, channel last.
  EXPECT_EQ(v.rfind("3.9.0-1.2-", 0), 0u) << v;
  EXPECT_EQ(v.substr(v.size() - 6), "-dorma") << v;
}

TEST_F(HostsTest, FetchedListFollowsTheReplyAndIsIgnoredAfterRelease) {
  setNet("WiFi");
  auto hosts = HostsManager::sharedInstance();
  // Unlike CoreHelper's list, this one has no 443 entry.
  EXPECT_EQ(ports(hosts->hosts()), (std::vector<std::string>{"gw.prod:9090", "gw.prod:8080"}));
  hosts->receiveHostList(R"(["a", "b"])");
  // Three hosts times two ports give six entries, with the configured host last.
  EXPECT_EQ(ports(hosts->hosts()), (std::vector<std::string>{"a:9090", "a:8080", "b:9090", "b:8080", "gw.prod:9090",
                                                             "gw.prod:8080"}));
  // An object instead of an array drops the earlier a and b.
  hosts->receiveHostList(R"({"a": 1})");
  EXPECT_EQ(ports(hosts->hosts()), (std::vector<std::string>{"gw.prod:9090", "gw.prod:8080"}));
  setNet("WWAN");
  hosts->receiveHostList("[]");
  EXPECT_EQ(ports(hosts->hosts()), (std::vector<std::string>{"gw.prod:9090"}));
  HostsManager::purgeSharedInstance();
  // The local pointer still refers to the released instance, whose list must stay unchanged.
  hosts->receiveHostList(R"(["late"])");
  EXPECT_EQ(ports(hosts->hosts()), (std::vector<std::string>{"gw.prod:9090"}));
}

}  // namespace
}  // namespace messaging::transport
