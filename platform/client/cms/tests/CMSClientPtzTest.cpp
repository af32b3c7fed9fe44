// The CMS module's PTZ queries inside a real SDK entity against the stand-in
// central management server on loopback: preset points (records and the
// extended JSON list), and a cruise route saved and loaded again.
#include <gtest/gtest.h>

#include <string>

#include "platform/client/cms/tests/CmsClientFixture.h"
#include "platform/client/core/bodies/PtzBodies.h"

namespace VPSdk::cms_test {
namespace {

using ::cms_test::JournalField;

constexpr const char* kPtzChannel = "1000001$1$0$1";  // channel 1 of device 1000001 in the stand-in's tree

class CmsPtzTest : public CmsRequestTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn({"--devices", "2"}));
    ASSERT_NO_FATAL_FAILURE(LoadTree());
  }
};

TEST_F(CmsPtzTest, PresetPointsComeBackAsRecordsOrAsTheExtendedList) {
  // The binary records keep a code's low eight bits (260 is 4 there); a
  // 40-character name keeps its first 31.
  ASSERT_TRUE(server_->command("points 1000001$1 3:gate 260:" + std::string(40, 'n') + ":1:30:1"));
  VPSDKMessagePtr plain = Ask<PtzPointQueryMsg>(VPSDK_CMD_PTZ_POINT_QUERY,
                                                [](PtzPointQueryMsg& b) { BoundedCopy(b.m_channelId, kPtzChannel); });
  ASSERT_TRUE(plain);
  ASSERT_EQ(0, plain->GetInnerMsg()->m_retVal);
  const auto* points = plain->Body<PtzPointQueryMsg>();
  ASSERT_EQ(2, points->m_pointCount);
  EXPECT_EQ(3, points->m_points[0].point);
  EXPECT_STREQ("gate", points->m_points[0].name);
  EXPECT_EQ(4, points->m_points[1].point);
  EXPECT_EQ(std::string(31, 'n'), points->m_points[1].name);
  const std::string line = server_->linesOf("cuQueryPoint").back();
  EXPECT_EQ("1000001", JournalField(line, "devid"));
  EXPECT_EQ("1", JournalField(line, "channelno"));
  EXPECT_EQ("0", JournalField(line, "clientid"));
  EXPECT_EQ("", JournalField(line, "cameraid"));

  // The extended list's JSON carries 260 as it is: no 8-bit code, so the
  // reply does not read (never the cut 4); with the code 4 it does.
  VPSDKMessagePtr wide = Ask<PtzPointQueryEXMsg>(
      VPSDK_CMD_PTZ_POINT_QUERY_EX, [](PtzPointQueryEXMsg& b) { BoundedCopy(b.m_channelId, kPtzChannel); });
  ASSERT_TRUE(wide);
  EXPECT_EQ(VPSDK_RET_BAD_REPLY, wide->GetInnerMsg()->m_retVal);
  ASSERT_TRUE(server_->command("points 1000001$1 3:gate 4:" + std::string(40, 'n') + ":1:30:1"));
  VPSDKMessagePtr extended = Ask<PtzPointQueryEXMsg>(
      VPSDK_CMD_PTZ_POINT_QUERY_EX, [](PtzPointQueryEXMsg& b) { BoundedCopy(b.m_channelId, kPtzChannel); });
  ASSERT_TRUE(extended);
  ASSERT_EQ(0, extended->GetInnerMsg()->m_retVal);
  const auto* ex = extended->Body<PtzPointQueryEXMsg>();
  ASSERT_EQ(2, ex->m_pointCount);
  EXPECT_EQ(4, ex->m_points[1].point);
  EXPECT_EQ(1, ex->m_points[1].watchPoint);
  EXPECT_EQ(30, ex->m_points[1].leisureTime);
  EXPECT_EQ(1, ex->m_points[1].enable);
  EXPECT_EQ(0, ex->m_points[0].leisureTime);
}

TEST_F(CmsPtzTest, UnknownChannelsSendNothing) {
  const size_t before = server_->linesOf("cuQueryPoint").size() + server_->linesOf("cuLoadCruise").size();
  VPSDKMessagePtr points = Ask<PtzPointQueryMsg>(VPSDK_CMD_PTZ_POINT_QUERY,
                                                 [](PtzPointQueryMsg& b) { BoundedCopy(b.m_channelId, "other$1$0$1"); });
  ASSERT_TRUE(points);
  EXPECT_EQ(CMSPtzRequests::kCameraUnknown, points->GetInnerMsg()->m_retVal);
  VPSDKMessagePtr cruise = Ask<PtzCruiseQueryMsg>(VPSDK_CMD_PTZ_CRUISE_QUERY,
                                                  [](PtzCruiseQueryMsg& b) { BoundedCopy(b.m_channelId, "other$1$0$1"); });
  ASSERT_TRUE(cruise);
  EXPECT_EQ(CMSPtzRequests::kCameraUnknown, cruise->GetInnerMsg()->m_retVal);
  EXPECT_EQ(before, server_->linesOf("cuQueryPoint").size() + server_->linesOf("cuLoadCruise").size());
}

TEST_F(CmsPtzTest, SavedCruiseRouteLoadsBack) {
  const std::string route = "<Cruise><Point>3</Point><Point>5</Point></Cruise>";
  VPSDKMessagePtr saved = Ask<PtzSaveCruiseMsg>(VPSDK_CMD_PTZ_SAVE_CRUISE, [&](PtzSaveCruiseMsg& b) {
    BoundedCopy(b.m_channelId, kPtzChannel);
    b.m_cruiseText.AssignText(route.c_str(), static_cast<int32_t>(route.size()));
    b.m_cruiseTextLength = static_cast<uint32_t>(route.size());
  });
  ASSERT_TRUE(saved);
  ASSERT_EQ(0, saved->GetInnerMsg()->m_retVal);
  const std::string save = server_->linesOf("cuSaveCruise").back();
  EXPECT_EQ("1000001$1", JournalField(save, "cameraid"));
  EXPECT_EQ("0", JournalField(save, "CruiseId"));

  // The caller's number goes out as the client id; -1 leaves the login's.
  for (int32_t callerNumber : {-1, 7}) {
    VPSDKMessagePtr loaded = Ask<PtzCruiseQueryMsg>(VPSDK_CMD_PTZ_CRUISE_QUERY, [&](PtzCruiseQueryMsg& b) {
      BoundedCopy(b.m_channelId, kPtzChannel);
      b.m_cruiseId = callerNumber;
    });
    ASSERT_TRUE(loaded);
    ASSERT_EQ(0, loaded->GetInnerMsg()->m_retVal);
    EXPECT_EQ(route, loaded->Body<PtzCruiseQueryMsg>()->m_cruiseText);
    const std::string load = server_->linesOf("cuLoadCruise").back();
    EXPECT_EQ(callerNumber == 7 ? "7" : JournalField(save, "clientid"), JournalField(load, "clientid"));
    EXPECT_EQ("0", JournalField(load, "CruiseId"));
  }

  // A route longer than the request holds is refused whole, never cut.
  const size_t sends = server_->linesOf("cuSaveCruise").size();
  const std::string longRoute(7168, 'r');
  VPSDKMessagePtr refused = Ask<PtzSaveCruiseMsg>(VPSDK_CMD_PTZ_SAVE_CRUISE, [&](PtzSaveCruiseMsg& b) {
    BoundedCopy(b.m_channelId, kPtzChannel);
    b.m_cruiseText.AssignText(longRoute.c_str(), static_cast<int32_t>(longRoute.size()));
    b.m_cruiseTextLength = static_cast<uint32_t>(longRoute.size());
  });
  ASSERT_TRUE(refused);
  EXPECT_EQ(VPSDK_RET_ENCODE_FAILED, refused->GetInnerMsg()->m_retVal);
  EXPECT_EQ(sends, server_->linesOf("cuSaveCruise").size());
}

}  // namespace
}  // namespace VPSdk::cms_test
