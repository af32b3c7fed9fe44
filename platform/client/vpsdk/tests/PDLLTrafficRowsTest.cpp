// The traffic rows of the translation: flow reports by lane cut to the lanes
// the event holds, failed reports dropped, texts of the peer ending inside
// their fields, traffic alarms, wanted-vehicle alarms and area speed reports
// read from their long records, violation alarms always passed on, and the
// violation records a write or an answer leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/bodies/AlarmBodies.h"
#include "platform/client/core/bodies/EquipmentBodies.h"
#include "platform/client/core/bodies/PlainBodies.h"
#include "platform/client/vpsdk/PDLLTrafficRecords.h"
#include "platform/client/vpsdk/tests/TranslateSink.h"

namespace VPSdk::pdll {
namespace {

// Writes a value at an offset of a report's record.
template <class T>
void Put(OwnedRecordMsg& notice, size_t offset, const T& value) {
  // The bytes are copied rather than assigned through a cast pointer, so the offset needs no
  // alignment for T. Nothing checks the range here: the caller must keep offset plus the size of
  // the value inside the record.
  std::memcpy(notice.m_record->data() + offset, &value, sizeof value);
}

// The lane report's layout: device id 64, direction 4, lane count, lanes of
// 96 bytes from offset 72.
constexpr size_t kLaneCountAt = 68;
// 64 bytes of id, 4 of direction and 4 of lane count put the first lane at 72.
constexpr size_t kLanesAt = 72;
// Lane i starts at 72 + i * 96, so the ninth lane, which the event has no room for, starts at 840.
constexpr size_t kLaneSize = 96;

// The lane count comes from the peer and is cut to 0 to 8 before it is used, while a failed result
// posts no event at all. A failed report and an empty one therefore differ: -2 lanes with result 0
// still posts an event, with a count of 0.
TEST(TrafficRows, LaneReportsKeepAtMostEightLanes) {
  struct Case {
    int32_t lanes;
    int32_t ret;
    int32_t posted;  // lane count of the event, -1: nothing posted
  };
  // The counts lie above the limit, on it, below it and under zero. The last row repeats the good
  // count of 3 with result 5, so that nothing but the result can be what stops the event.
  const Case cases[] = {{10, 0, 8}, {8, 0, 8}, {3, 0, 3}, {-2, 0, 0}, {3, 5, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.lanes) + " lanes, result " + std::to_string(c.ret));
    Sink sink;
    auto notice = Make<ReportDevTrafficFlowMsg>(VPSDK_CMD_REPORT_DEV_TRAFFIC_FLOW, VPSDK_MSG_NOTIFY, 0, c.ret);
    std::memset(notice->m_record->data(), 'D', 64);  // no terminator
    Put(*notice, kLaneCountAt, c.lanes);
    // Ten lanes are written whatever count the case claims. The lanes past the count thus hold
    // values too, and a translation that copied them would show up in the zero check below.
    for (int32_t i = 0; i < 10; ++i) {
      // Ten lanes need 72 + 10 * 96 = 1032 bytes. The loop stops before a lane that would end past
      // the record, so the test never writes outside it.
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
    // With 3 lanes the expected values are 1000, 1001, 1002 and then five zeros. With 10 lanes
    // they run from 1000 to 1007, and the ninth and tenth are gone.
    for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(i < c.posted ? 1000 + i : 0, e->m_lanes[i].value) << i;
    EXPECT_EQ(std::string(63, 'D'), e->m_szDeviceId) << "cut inside its field";
  }
}

TEST(TrafficRows, FlowReportsPassTheirRecordOnlyWhenTheySucceeded) {
  for (int32_t ret : {0, 3}) {
    SCOPED_TRACE(ret);
    Sink sink;
    auto notice = Make<ReportTrafficFlowMsg>(VPSDK_CMD_REPORT_TRAFFIC_FLOW, VPSDK_MSG_NOTIFY, 0, ret);
    // Six bytes take the terminator along with the five characters, unlike the direction below.
    std::memcpy(notice->m_record->data(), "dev-9", 6);
    // The direction fills its four bytes with no terminator. The event's text gives its last byte
    // to one, so "NSEW" is expected as "NSE".
    std::memcpy(notice->m_record->data() + 64, "NSEW", 4);
    Put(*notice, 68, uint16_t{7});
    Put(*notice, 70, uint16_t{9});
    // The value needs more than 32 bits, so a copy through a narrower integer would change it.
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
  // Result 9 is a failure, which would drop a flow report. This alarm must come out all the same.
  auto alarm = Make<ADSPeccancyAlarmMsg>(VPSDK_CMD_ADS_PECCANCY_ALARM, VPSDK_MSG_NOTIFY, 0, 9);
  alarm->m_areaId = 5;
  alarm->m_areaType = 1;
  // The text is longer than its field on purpose: of 5000 characters 4095 arrive, which leaves one
  // byte of 4096 for the terminator.
  BoundedCopy(alarm->m_message, std::string(5000, 'm').c_str());
  BoundedCopy(alarm->m_devName, "truck");
  TranslateMessage(*alarm, sink);
  auto* e = sink.At<PDLLPeccancyAlarmInfo>(0);
  ASSERT_NE(nullptr, e);
  // Two 32-bit values share one 64-bit field, the area type in the high word and the area id in
  // the low one: 1 and 5 give 4294967301.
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
  // The rows are a whole record, an answer that ends after 200 bytes, and the same short answer
  // with a failed result. The short one is still kept, with the part that did not arrive left at
  // zero.
  const Case cases[] = {{0, sizeof(PDLLTrafficViolation), true}, {0, 200, true}, {4, 200, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    Sink sink;
    auto reply = Make<QueryTrafficViolationMsg>(VPSDK_CMD_QUERY_TRAFFIC_VIOLATION, VPSDK_MSG_RESPONSE, 8, c.ret);
    std::string bytes(c.bytes, 'v');
    reply->m_result.Assign(bytes.data(), static_cast<int32_t>(bytes.size()));
    TranslateMessage(*reply, sink);
    // The failed answer posts its event as well, since the caller waits for it whatever the
    // result.
    ASSERT_EQ(1u, sink.events.size());
    EXPECT_EQ(c.kept ? "kept" : "post 1", sink.log.front()) << "kept first, posted after";
    const PDLLTrafficViolation v = sink.kept.TrafficViolation();
    // The first text is 128 bytes without a terminator in either successful row, so it reads as
    // 127 characters. The sixth text lies beyond byte 200 and has content after the whole record
    // alone.
    EXPECT_EQ(c.kept ? 127u : 0u, strlen(v.text1));
    EXPECT_EQ(c.kept && c.bytes > 200 ? 255u : 0u, strlen(v.texts[5])) << "a short record leaves zeros";
  }
}

// Fills a text field to its last byte, without a terminator.
template <size_t N>
void Fill(char (&field)[N], char c) {
  // N is deduced from the array itself, so a plain pointer would not compile and the fill cannot
  // miss the field's real size.
  std::memset(field, c, N);
}

TEST(TrafficRows, TrafficAlarmsPassTheirRecordOnlyWhenTheySucceeded) {
  // make_unique value-initialises the record, and the checks for empty texts below rely on the
  // fields not set here being zero. The long texts also make it a large object to put on the
  // stack.
  auto r = std::make_unique<TrafficAlarmRecord>();
  Fill(r->text1, 'a');
  r->afterFirstText = 41;
  // The event joins the record's first text and its later ones into one array, so each later text
  // moves up by one: texts1[1] of the record is expected as texts1[2] of the event.
  std::strcpy(r->texts1[1], "third");
  r->values1[2] = 3;
  Fill(r->text2, 's');
  r->values2[3] = 24;
  // Neighbouring texts are filled to the last byte. A copy that looked for a terminator would run
  // from one into the next and give more than 1023 characters.
  for (auto& text : r->texts3) Fill(text, 'L');
  r->values3[0] = 30;
  r->value4 = 42;
  std::strcpy(r->text4, "four");
  Fill(r->texts5[1], 'm');
  r->values5[9] = 99;
  for (int32_t ret : {0, 3}) {
    SCOPED_TRACE(ret);
    Sink sink;
    auto notice = Make<PicDpAlarmMsg>(VPSDK_CMD_PIC_DP_ALARM, VPSDK_MSG_NOTIFY, 0, ret);
    std::memcpy(notice->m_record->area, r.get(), sizeof *r);
    TranslateMessage(*notice, sink);
    if (ret != 0) {
      EXPECT_TRUE(sink.events.empty()) << "a failed alarm is dropped";
      continue;
    }
    auto* e = sink.At<PDLLTrafficAlarmInfo>(0);
    ASSERT_NE(nullptr, e);
    const PDLLTrafficAlarm& a = e->m_alarm;
    EXPECT_EQ(std::string(63, 'a'), a.texts1[0]);
    EXPECT_STREQ("", a.texts1[1]);
    EXPECT_STREQ("third", a.texts1[2]);
    EXPECT_EQ(3, a.values1[2]);
    EXPECT_EQ(std::string(31, 's'), a.text2);
    EXPECT_EQ(24, a.values2[3]);
    for (const auto& text : a.texts3) EXPECT_EQ(1023u, strlen(text));
    EXPECT_EQ(30, a.values3[0]);
    EXPECT_EQ(41, a.afterFirstText) << "the value after the record's first text";
    EXPECT_EQ(42, a.value4);
    EXPECT_STREQ("four", a.text4);
    EXPECT_EQ(std::string(255, 'm'), a.texts5[1]);
    EXPECT_EQ(99, a.values5[9]);
  }
}

TEST(TrafficRows, AWantedAlarmMovesItsLaterValuesAndIsPostedEmptyWhenItFailed) {
  auto r = std::make_unique<WantedAlarmRecord>();
  std::strcpy(r->texts1[0], "plate");
  r->values1[1] = 2;
  std::strcpy(r->unused, "not passed on");
  Fill(r->text2, 'n');
  // The event holds four values in a row, but the record has the moved fields between the third
  // and the fourth. The fourth is therefore set apart, as value2Last.
  const int32_t firstValues[3] = {11, 12, 13};
  std::copy_n(firstValues, 3, r->values2);
  r->moved[0] = 7;
  r->moved[1] = 8;
  // A value above 32 bits shows whether the long field is carried at full width.
  r->movedLong = int64_t{1} << 40;
  r->value2Last = 14;
  r->pairs[3].value = 43;
  Fill(r->pairs[3].text, 'p');
  r->value3 = 50;
  std::strcpy(r->texts5[4], "fifth");
  Fill(r->text7, 'q');
  for (auto& text : r->texts10) Fill(text, 'W');
  r->values4[5] = 65;
  r->last = 77;
  // The same filled record is sent with both results. With result 5 the event must come out empty
  // although the record has content, so the result alone decides whether it is read.
  for (int32_t ret : {0, 5}) {
    SCOPED_TRACE(ret);
    Sink sink;
    auto notice = Make<PicWantedAlarmMsg>(VPSDK_CMD_PIC_WANTED_ALARM, VPSDK_MSG_NOTIFY, 0, ret);
    std::memcpy(notice->m_record->data(), r.get(), sizeof *r);
    TranslateMessage(*notice, sink);
    auto* e = sink.At<PDLLBarWantedAlarmInfo>(0);
    ASSERT_NE(nullptr, e) << "posted whatever the result";
    const PDLLWantedAlarm& a = e->m_alarm;
    if (ret != 0) {
      // Field by field: the structure has padding (before movedLong), whose
      // bytes no initialisation of the fields sets.
      const PDLLWantedAlarm empty{};
// Comparing bytes covers texts, numbers and nested arrays alike, and the field's name in the
// message tells which one was not empty.
#define EXPECT_EMPTY(field) EXPECT_EQ(0, std::memcmp(&a.field, &empty.field, sizeof a.field)) << #field
      EXPECT_EMPTY(texts1);
      EXPECT_EMPTY(values1);
      EXPECT_EMPTY(empty);
      EXPECT_EMPTY(text2);
      EXPECT_EMPTY(texts3);
      EXPECT_EMPTY(values2);
      EXPECT_EMPTY(texts4);
      EXPECT_EMPTY(pairs);
      EXPECT_EMPTY(value3);
      EXPECT_EMPTY(moved);
      EXPECT_EMPTY(movedLong);
      EXPECT_EMPTY(texts5);
      EXPECT_EMPTY(text6);
      EXPECT_EMPTY(text7);
      EXPECT_EMPTY(text8);
      EXPECT_EMPTY(text9);
      EXPECT_EMPTY(texts10);
      EXPECT_EMPTY(values4);
      EXPECT_EMPTY(zero);
      EXPECT_EMPTY(last);
#undef EXPECT_EMPTY
      continue;
    }
    EXPECT_STREQ("plate", a.texts1[0]);
    EXPECT_EQ(2, a.values1[1]);
    EXPECT_STREQ("", a.empty);
    EXPECT_EQ(std::string(255, 'n'), a.text2);
    EXPECT_EQ((std::vector<int32_t>{11, 12, 13, 14}), std::vector<int32_t>(a.values2, a.values2 + 4))
        << "the fourth value follows the moved ones in the record";
    EXPECT_EQ(43, a.pairs[3].value);
    EXPECT_EQ(std::string(127, 'p'), a.pairs[3].text);
    EXPECT_EQ(50, a.value3);
    EXPECT_EQ(7, a.moved[0]);
    EXPECT_EQ(8, a.moved[1]);
    EXPECT_EQ(int64_t{1} << 40, a.movedLong);
    EXPECT_STREQ("fifth", a.texts5[4]);
    EXPECT_EQ(std::string(15, 'q'), a.text7);
    for (const auto& text : a.texts10) EXPECT_EQ(1023u, strlen(text));
    EXPECT_EQ(65, a.values4[5]);
    EXPECT_EQ(0, a.zero);
    EXPECT_EQ(77, a.last) << "the record's value after its six values";
  }
}

TEST(TrafficRows, AreaSpeedTextsAreCutTo255AndTheFieldsAfterThemKeepTheirValues) {
  auto r = std::make_unique<AreaSpeedRecord>();
  Fill(r->text1, 'z');
  std::strcpy(r->text3, "area-7");
  r->entry.value1 = 1;
  Fill(r->entry.texts2[1], 'e');
  // The two times are 60 seconds apart, so an event that swapped entry and exit, or filled both
  // from one of them, would fail.
  r->entry.time = 1797206400;
  std::strcpy(r->entryText, "gate in");
  r->exit.time = 1797206460;
  Fill(r->exit.text4, 'x');
  r->values1[2] = 3;
  r->values2[7] = 8;
  for (auto& text : r->texts5) Fill(text, 'T');
  // These values are set apart from the long texts' fill so that a text copied past its field
  // would be seen in them.
  const int32_t after[4] = {21, 22, 23, 24};
  std::copy_n(after, 4, r->values3);
  std::strcpy(r->text6, "end");
  for (int32_t ret : {0, 3}) {
    SCOPED_TRACE(ret);
    Sink sink;
    auto notice = Make<ReportSpanTestMsg>(VPSDK_CMD_REPORT_SPAN_TEST, VPSDK_MSG_NOTIFY, 0, ret);
    std::memcpy(notice->m_record->data(), r.get(), sizeof *r);
    TranslateMessage(*notice, sink);
    if (ret != 0) {
      EXPECT_TRUE(sink.events.empty()) << "a failed report is dropped";
      continue;
    }
    auto* e = sink.At<PDLLAreaSpeedDetectInfo>(0);
    ASSERT_NE(nullptr, e);
    const PDLLAreaSpeed& a = e->m_report;
    EXPECT_EQ(std::string(49, 'z'), a.text1);
    EXPECT_STREQ("area-7", a.text3);
    EXPECT_EQ(1, a.entry.value1);
    EXPECT_EQ(std::string(255, 'e'), a.entry.texts2[1]);
    EXPECT_EQ(1797206400, a.entry.time);
    EXPECT_STREQ("gate in", a.entryText);
    EXPECT_EQ(1797206460, a.exit.time);
    EXPECT_EQ(std::string(255, 'x'), a.exit.text4);
    EXPECT_EQ(3, a.values1[2]);
    EXPECT_EQ(8, a.values2[7]);
    for (const auto& text : a.texts5) EXPECT_EQ(std::string(255, 'T'), text);
    EXPECT_EQ((std::vector<int32_t>{21, 22, 23, 24}), std::vector<int32_t>(a.values3, a.values3 + 4));
    EXPECT_STREQ("end", a.text6);
  }
}

TEST(TrafficRows, AWrittenViolationKeepsItsTextsBeforeItsCallerWakes) {
  // Both results post the plain event that wakes the caller, but result 4 must leave the kept
  // record untouched.
  for (int32_t ret : {0, 4}) {
    SCOPED_TRACE(ret);
    Sink sink;
    auto reply = Make<WriteTrafficViolationMsg>(VPSDK_CMD_WRITE_TRAFFIC_VIOLATION, VPSDK_MSG_RESPONSE, 9, ret);
    Fill(reply->m_record.text1, 'v');
    // This text and value1 below are filled in just to show that they are left out of the kept
    // record.
    std::strcpy(reply->m_record.text2, "not kept");
    reply->m_record.value1 = 5;
    for (size_t i = 0; i < 6; ++i) std::snprintf(reply->m_record.texts[i], 256, "text %zu", i);
    // Replaces "text 5" from the loop with 256 characters and no terminator, so the sixth text
    // also tests the cut to 255.
    Fill(reply->m_record.texts[5], 's');
    TranslateMessage(*reply, sink);
    ASSERT_EQ(1u, sink.events.size());
    EXPECT_EQ(ret == 0 ? "kept" : "post 1", sink.log.front()) << "kept first, posted after";
    const PDLLTrafficViolation v = sink.kept.TrafficViolation();
    if (ret != 0) {
      EXPECT_STREQ("", v.text1) << "a failed write keeps nothing";
      continue;
    }
    EXPECT_EQ(std::string(127, 'v'), v.text1);
    EXPECT_STREQ("", v.text2) << "only the first text and the six texts";
    EXPECT_EQ(0, v.value1);
    EXPECT_STREQ("text 0", v.texts[0]);
    EXPECT_STREQ("text 4", v.texts[4]);
    EXPECT_EQ(std::string(255, 's'), v.texts[5]);
  }
}

}  // namespace
}  // namespace VPSdk::pdll
