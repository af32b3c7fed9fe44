// Organisation and device changes: the organisation form, the entry list's
// text both ways (refused rather than cut), the replies made with the generic
// operation, and the sweep.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/protocol/devices/DevicesMessages.h"
#include "platform/protocol/framework/CFL_Operations.def"
#include "platform/protocol/framework/tests/FamilySweep.h"
#include "platform/protocol/framework/tests/WireText.h"

using namespace cfl;

namespace {

using cfl::testing::bodyOf;
using cfl::testing::decodeText;
using cfl::testing::request;

class OrgChanges : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_GT(registerDevicesOperations(), 0); }
};

}  // namespace

// The two empty replies are constructed with the generic operation, so only
// the requests and the query's raw reply come back as their own class.
TEST_F(OrgChanges, EveryDefaultRequestRoundTrips) {
  cfl::testing::expectRoundTrip<CFLCUDeviceModifyMessageRequest>("cuDeviceModifyMessage");
  cfl::testing::expectRoundTrip<CFLCUOrgMessageRequest>("cuOrgMessage");
  cfl::testing::expectRoundTrip<CFLCUGetOrgByIDRequest>("cuGetOrgByID");
  cfl::testing::expectRoundTrip<CFLCUGetOrgByIDResponse>("cuGetOrgByID");
}

TEST_F(OrgChanges, RepliesCarryTheAnsweredOperation) {
  CFLCUOrgMessageResponse fresh;
  EXPECT_EQ(static_cast<CFLMessage&>(fresh).operation, 47);
  CFLCUDeviceModifyMessageResponse device;
  EXPECT_EQ(static_cast<CFLMessage&>(device).operation, 47);
  CFLCUOrgMessageRequest received;
  EXPECT_EQ(received.unit, OP_CLIENT);
  dsl::DRef<CFLMessageResponse> reply = createResponseFor(&received, 200, "OK");
  ASSERT_TRUE(reply);
  EXPECT_NE(dynamic_cast<CFLCUOrgMessageResponse*>(reply.get()), nullptr);
  EXPECT_EQ(static_cast<CFLMessage&>(*reply).operation, 1028);
  ASSERT_EQ(reply->encode(), 0);
  EXPECT_NE(cfl::testing::wireOf(*reply).find("operation=cuOrgMessage&"), std::string::npos);
}

TEST_F(OrgChanges, OrganisationForm) {
  CFLCUOrgMessageRequest fresh;
  ASSERT_EQ(fresh.encode(), 0);
  EXPECT_EQ(bodyOf(fresh),
            "regionOpt=0&op=0&parentId=0&id=0&name=&type=&encode=&mem=&lastencode=&parentencode=&coding=");

  CFLCUOrgMessageRequest read;
  const std::string body = "name=" + std::string(70, 'n') + "&mem=" + std::string(500, 'm') + "&encode=e1&id=9";
  std::string bytes = request("cuOrgMessage", body);
  EXPECT_EQ(decodeText(read, bytes), static_cast<int32_t>(bytes.size()));
  EXPECT_EQ(std::string(read.name), std::string(63, 'n'));
  EXPECT_EQ(std::string(read.mem), std::string(399, 'm'));
  EXPECT_STREQ(read.encode_, "e1");
  EXPECT_EQ(read.id, 9u);
}

TEST_F(OrgChanges, EntryListBothWays) {
  const struct {
    std::vector<CFLOrgEntry> entries;
    const char* lastPair;
  } cases[] = {
      {{{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}}, "vrpi=3|1|2|4|5|,8|6|7|9|10|,"},
      {{}, "vrpi="},
      {{{-1, 0, -30, 2147483647, 0}}, "vrpi=-30|-1|0|2147483647|0|,"},
  };
  for (const auto& c : cases) {
    CFLCUGetOrgByIDRequest sent;
    std::strcpy(sent.encode_, "100");
    sent.vrpi = c.entries;
    ASSERT_EQ(sent.encode(), 0);
    EXPECT_EQ(bodyOf(sent), std::string("encode=100&root_encode=&") + c.lastPair);
    CFLCUGetOrgByIDRequest read;
    const std::string wire = cfl::testing::wireOf(sent);
    ASSERT_GT(decodeText(read, wire), 0);
    EXPECT_EQ(read.vrpi, c.entries) << c.lastPair;
    EXPECT_STREQ(read.encode_, "100");
  }
  // An entry of 31+ characters, or a list past 255, would go out cut inside a
  // number: refused.
  CFLCUGetOrgByIDRequest wide;
  wide.vrpi = {{INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN}};
  EXPECT_EQ(wide.encode(), -1);
  CFLCUGetOrgByIDRequest many;
  many.vrpi.assign(23, CFLOrgEntry{1, 2, 3, 4, 5});  // 11 characters each: 253
  EXPECT_EQ(many.encode(), 0);
  many.vrpi.push_back({1, 2, 3, 4, 5});
  EXPECT_EQ(many.encode(), -1);
  // Malformed entries are skipped.
  EXPECT_EQ(readOrgEntries("1|2|3|4|5|,x|1|,1|2|3|4|,6|7|8|9|10|"), (std::vector<CFLOrgEntry>{{2, 3, 1, 4, 5}, {7, 8, 6, 9, 10}}));
}
