/*
 * Checks which host texts count as addresses and how a server list reply is read into addresses
 * and organisation codes by server id. Hosts that are not plain addresses are dropped and counted,
 * and input that cannot be read gives empty records.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/client/cms/CMSServerList.h"

namespace VPSdk {
namespace {

TEST(AddressText, OnlyPlainAddressesPass) {
  struct Case {
    const char* host;
    bool ok;
  };
  const Case cases[] = {
      {"10.0.0.5", true},         {"::1", true},           {"fe80::1", true},
      {"cms.example-1.net", true}, {"", false},            {"10.0.0.5\r\nX: y", false},
      {"host name", false},       {"a/b", false},          {"user@host", false},
      {"999.1.1.1", false},       {"-host", false},        {"a..b", false},
      {"[::1]", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    EXPECT_EQ(c.ok, IsAddressText(c.host));
  }
  EXPECT_FALSE(IsAddressText(std::string(46, 'a')));
}

TEST(ServerListReply, ReadsTheTypesListAndDropsForeignHosts) {
  const std::string scs =
      "<?xml version=\"1.0\"?><SCSList>"
      "<SCS Id=\"s2\" TcpListenInfo=\"10.0.0.2:7000\" OrgCode=\"001\"/>"
      "<SCS Id=\"s1\" TcpListenInfo=\"10.0.0.1:7000|evil&#13;&#10;x:80|10.0.0.9:7001\"/>"
      "</SCSList>";
  const ServerListRecords records = ParseServerListReply(scs.c_str(), static_cast<int32_t>(scs.size()), 28);
  ASSERT_EQ(2u, records.addresses.size());
  ASSERT_EQ(2u, records.addresses.at("s1").size());
  EXPECT_EQ("10.0.0.9", records.addresses.at("s1")[1].host);
  EXPECT_EQ(7001, records.addresses.at("s1")[1].port);
  EXPECT_EQ(1, records.refused);
  EXPECT_EQ("001", records.orgCodes.at("s2"));

  // The same body read as another type has no list of that name.
  EXPECT_TRUE(ParseServerListReply(scs.c_str(), static_cast<int32_t>(scs.size()), 4).addresses.empty());
  // 7 is the length of "not xml"; the body is passed with its size, and a null body with 0.
  EXPECT_TRUE(ParseServerListReply("not xml", 7, 28).addresses.empty());
  EXPECT_TRUE(ParseServerListReply(nullptr, 0, 28).addresses.empty());
}

}  // namespace
}  // namespace VPSdk
