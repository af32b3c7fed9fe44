// The traffic rows of the translation: flow reports by lane cut to the lanes
// the event holds, failed reports dropped, texts of the peer ending inside
// their fields, violation alarms always passed on, and the violation record
// an answer leaves behind.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/bodies/AlarmBodies.h"
#include "platform/client/core/bodies/EquipmentBodies.h"
#include "platform/client/core/bodies/PlainBodies.h"
#include "platform/client/vpsdk/tests/TranslateSink.h"

namespace VPSdk::pdll {
namespace {

// Writes a value at an offset of a report's record.
template <class T>
void Put(OwnedRecordMsg& notice, size_t offset, const T& value) {
  std::memcpy(notice.m_record->data() + offset, &value, sizeof value);
}

// The lane report's layout: device id 64, direction 4, lane count, lanes of
// 96 bytes from offset 72.
constexpr size_t kLaneCountAt = 68;
constexpr size_t kLanesAt = 72;
constexpr size_t kLaneSize = 96;

TEST(TrafficRows, LaneReportsKeepAtMostEightLanes) {
  struct Case {
    int32_t lanes;
    int32_t ret;
    int32_t posted;  // lane count of the event, -1: nothing posted
  };
  const Case cases[] = {{10, 0, 8}, {8, 0, 8}, {3, 0, 3}, {-2, 0, 0}, {3, 5, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.lanes) + " lanes, result " + std::to_string(c.ret));
    Sink sink;
    auto notice = Make<ReportDevTrafficFlowMsg>(VPSDK_CMD_REPORT_DEV_TRAFFIC_FLOW, VPSDK_MSG_NOTIFY, 0, c.ret);
    std::memset(notice->m_record->data(), 'D', 64);  // no terminator
    Put(*notice, kLaneCountAt, c.lanes);
    for (int32_t i = 0; i < 10; ++i) {
      if (kLanesAt + (i + 1) * kLaneSize > OwnedRecordMsg::kRecordLen) break;
      Put(*notice, kLanesAt + i * kLaneSize, int64_t{1000 + i});
    }
    TranslateMessage(*notice, sink);
    if (c.posted < 0) {
      EXPECT_TRUE(sink.events.empty());
      continue;
    }
    auto* e = sink.At<PDLLDevTrafficFlowInfo>(0);
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(c.posted, e->m_nLaneCount);
    for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(i < c.posted ? 1000 + i : 0, e->m_lanes[i].value) << i;
    EXPECT_EQ(std::string(63, 'D'), e->m_szDeviceId) << "cut inside its field";
  }
}

TEST(TrafficRows, FlowReportsPassTheirRecordOnlyWhenTheySucceeded) {
  for (int32_t ret : {0, 3}) {
    SCOPED_TRACE(ret);
    Sink sink;
    auto notice = Make<ReportTrafficFlowMsg>(VPSDK_CMD_REPORT_TRAFFIC_FLOW, VPSDK_MSG_NOTIFY, 0, ret);
    std::memcpy(notice->m_record->data(), "dev-9", 6);
    std::memcpy(notice->m_record->data() + 64, "NSEW", 4);
    Put(*notice, 68, uint16_t{7});
    Put(*notice, 70, uint16_t{9});
    Put(*notice, 72, int64_t{123456789012});
    TranslateMessage(*notice, sink);
    if (ret != 0) {
      EXPECT_TRUE(sink.events.empty());
      continue;
    }
    auto* e = sink.At<PDLLTrafficFlowInfo>(0);
    ASSERT_NE(nullptr, e);
    EXPECT_STREQ("dev-9", e->m_szDeviceId);
    EXPECT_STREQ("NSE", e->m_szDirection);
    EXPECT_EQ(7, e->m_wValues[0]);
    EXPECT_EQ(9, e->m_wValues[1]);
    EXPECT_EQ(123456789012, e->m_llValue);
  }
}

TEST(TrafficRows, ViolationAlarmsArePostedWhateverTheResult) {
  Sink sink;
  auto alarm = Make<ADSPeccancyAlarmMsg>(VPSDK_CMD_ADS_PECCANCY_ALARM, VPSDK_MSG_NOTIFY, 0, 9);
  alarm->m_areaId = 5;
  alarm->m_areaType = 1;
  BoundedCopy(alarm->m_message, std::string(5000, 'm').c_str());
  BoundedCopy(alarm->m_devName, "truck");
  TranslateMessage(*alarm, sink);
  auto* e = sink.At<PDLLPeccancyAlarmInfo>(0);
  ASSERT_NE(nullptr, e);
  EXPECT_EQ((int64_t{1} << 32) | 5, e->m_llValues[0]);
  EXPECT_EQ(4095u, strlen(e->m_szMessage));
  EXPECT_STREQ("truck", e->m_szDevName);
}

TEST(TrafficRows, AViolationAnswerIsKeptBeforeItsCallerWakes) {
  struct Case {
    int32_t ret;
    size_t bytes;
    bool kept;
  };
  const Case cases[] = {{0, sizeof(PDLLTrafficViolation), true}, {0, 200, true}, {4, 200, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    Sink sink;
    auto reply = Make<QueryTrafficViolationMsg>(VPSDK_CMD_QUERY_TRAFFIC_VIOLATION, VPSDK_MSG_RESPONSE, 8, c.ret);
    std::string bytes(c.bytes, 'v');
    reply->m_result.Assign(bytes.data(), static_cast<int32_t>(bytes.size()));
    TranslateMessage(*reply, sink);
    ASSERT_EQ(1u, sink.events.size());
    EXPECT_EQ(c.kept ? "kept" : "post 1", sink.log.front()) << "kept first, posted after";
    const PDLLTrafficViolation v = sink.kept.TrafficViolation();
    EXPECT_EQ(c.kept ? 127u : 0u, strlen(v.text1));
    EXPECT_EQ(c.kept && c.bytes > 200 ? 255u : 0u, strlen(v.texts[5])) << "a short record leaves zeros";
  }
}

}  // namespace
}  // namespace VPSdk::pdll
