// The traffic rows of the message translation: traffic alarms, wanted-vehicle
// alarms, flow reports, flow reports by lane, area speed reports, violation
// alarms and the violation records written or answered. A report's record is
// the fixed block the core keeps for the notice; each is read at its explicit
// layout, within the block, and every text ends inside its field.
#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/bodies/AlarmBodies.h"
#include "platform/client/core/bodies/EquipmentBodies.h"
#include "platform/client/vpsdk/PDLLKept.h"
#include "platform/client/vpsdk/PDLLText.h"
#include "platform/client/vpsdk/PDLLTrafficRecords.h"
#include "platform/client/vpsdk/PDLLTranslateRows.h"

namespace VPSdk::pdll::rows {

namespace {

// The record of a flow report.
struct FlowRecord {
  char deviceId[64];
  char direction[4];
  uint16_t values[2];
  int64_t value;
};
static_assert(sizeof(FlowRecord) == 80);

// The record of a flow report by lane: at most kLanes lanes are carried.
constexpr int32_t kLanes = 8;
struct LaneFlowRecord {
  char deviceId[64];
  char direction[4];
  int32_t laneCount;
  PDLLLaneFlow lanes[kLanes];
};
static_assert(sizeof(LaneFlowRecord) == 840);

// The record a report's block holds (on the heap: some are several
// kilobytes), or null when the block is missing.
template <class Record, class Notice>
std::unique_ptr<Record> RecordOf(const VPSDKCBMessage& body) {
  static_assert(sizeof(Record) <= Notice::kRecordLen, "the record fits the notice's block");
  const auto* notice = dynamic_cast<const Notice*>(&body);
  if (notice == nullptr || !notice->m_record) return nullptr;
  auto out = std::make_unique<Record>();
  std::memcpy(out.get(), notice->m_record->data(), sizeof(Record));
  return out;
}

template <class Record>
bool RecordOf(const VPSDKCBMessage& body, Record* out) {
  std::unique_ptr<Record> record = RecordOf<Record, OwnedRecordMsg>(body);
  if (record) *out = *record;
  return static_cast<bool>(record);
}

// Rows of texts and runs of values of one shape.
template <size_t R, size_t N, size_t M>
void CopyTexts(char (&to)[R][N], const char (&from)[R][M]) {
  for (size_t i = 0; i < R; ++i) CopyText(to[i], from[i]);
}
template <size_t R>
void CopyValues(int32_t (&to)[R], const int32_t (&from)[R]) {
  std::copy_n(from, R, to);
}

void CopyPoint(PDLLSpeedPoint& to, const PDLLSpeedPoint& from) {
  to.value1 = from.value1;
  CopyText(to.text1, from.text1);
  CopyTexts(to.texts2, from.texts2);
  to.time = from.time;
  to.value2 = from.value2;
  CopyText(to.text3, from.text3);
  CopyText(to.text4, from.text4);
}

// The low and high words of two consecutive int32 fields as one 64-bit value.
int64_t Joined(int32_t low, int32_t high) {
  return static_cast<int64_t>(static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32 | static_cast<uint32_t>(low));
}

// Every text of a violation record ends inside its field.
void TerminateTexts(PDLLTrafficViolation& v) {
  v.text1[sizeof v.text1 - 1] = v.text2[sizeof v.text2 - 1] = v.text3[sizeof v.text3 - 1] = 0;
  v.text4[sizeof v.text4 - 1] = v.text5[sizeof v.text5 - 1] = v.text6[sizeof v.text6 - 1] = 0;
  v.text7[sizeof v.text7 - 1] = v.text8[sizeof v.text8 - 1] = 0;
  for (auto& text : v.texts) text[sizeof text - 1] = 0;
}

}  // namespace

void TrafficAlarm(const VPSDKCBMessage& body, IPDLLEventSink& sink) {
  const auto* notice = dynamic_cast<const PicDpAlarmMsg*>(&body);
  if (body.m_retVal != 0 || notice == nullptr || !notice->m_record) return;
  auto r = std::make_unique<TrafficAlarmRecord>();
  std::memcpy(r.get(), notice->m_record->area, sizeof *r);
  auto e = dsl::MakeRef<PDLLTrafficAlarmInfo>();
  PDLLTrafficAlarm& a = e->m_alarm;
  CopyText(a.texts1[0], r->text1);
  CopyText(a.texts1[1], r->texts1[0]);
  CopyText(a.texts1[2], r->texts1[1]);
  CopyValues(a.values1, r->values1);
  CopyText(a.text2, r->text2);
  CopyValues(a.values2, r->values2);
  CopyTexts(a.texts3, r->texts3);
  CopyValues(a.values3, r->values3);
  a.afterFirstText = r->afterFirstText;
  a.value4 = r->value4;
  CopyText(a.text4, r->text4);
  CopyTexts(a.texts5, r->texts5);
  CopyValues(a.values5, r->values5);
  sink.Post(e.get());
}

// Posted whatever the result; filled only from a successful notice.
void WantedAlarm(const VPSDKCBMessage& body, IPDLLEventSink& sink) {
  auto e = dsl::MakeRef<PDLLBarWantedAlarmInfo>();
  std::unique_ptr<WantedAlarmRecord> r =
      body.m_retVal == 0 ? RecordOf<WantedAlarmRecord, OwnedTextRecordMsg>(body) : nullptr;
  if (r) {
    PDLLWantedAlarm& a = e->m_alarm;
    CopyTexts(a.texts1, r->texts1);
    CopyValues(a.values1, r->values1);
    CopyText(a.text2, r->text2);
    CopyTexts(a.texts3, r->texts3);
    std::copy_n(r->values2, 3, a.values2);
    a.values2[3] = r->value2Last;
    CopyTexts(a.texts4, r->texts4);
    for (size_t i = 0; i < 4; ++i) {
      a.pairs[i].value = r->pairs[i].value;
      CopyText(a.pairs[i].text, r->pairs[i].text);
    }
    a.value3 = r->value3;
    CopyValues(a.moved, r->moved);
    a.movedLong = r->movedLong;
    CopyTexts(a.texts5, r->texts5);
    CopyText(a.text6, r->text6);
    CopyText(a.text7, r->text7);
    CopyText(a.text8, r->text8);
    CopyText(a.text9, r->text9);
    CopyTexts(a.texts10, r->texts10);
    CopyValues(a.values4, r->values4);
    a.last = r->last;
  }
  sink.Post(e.get());
}

void AreaSpeed(const VPSDKCBMessage& body, IPDLLEventSink& sink) {
  if (body.m_retVal != 0) return;
  std::unique_ptr<AreaSpeedRecord> r = RecordOf<AreaSpeedRecord, OwnedTextRecordMsg>(body);
  if (!r) return;
  auto e = dsl::MakeRef<PDLLAreaSpeedDetectInfo>();
  PDLLAreaSpeed& a = e->m_report;
  CopyText(a.text1, r->text1);
  CopyText(a.text2, r->text2);
  CopyText(a.text3, r->text3);
  CopyPoint(a.entry, r->entry);
  CopyText(a.entryText, r->entryText);
  CopyPoint(a.exit, r->exit);
  CopyValues(a.values1, r->values1);
  CopyText(a.text4, r->text4);
  CopyValues(a.values2, r->values2);
  CopyTexts(a.texts5, r->texts5);  // 1,024 cut to 255
  CopyValues(a.values3, r->values3);
  CopyText(a.text6, r->text6);
  sink.Post(e.get());
}

void TrafficFlow(const VPSDKCBMessage& body, IPDLLEventSink& sink) {
  FlowRecord record{};
  if (body.m_retVal != 0 || !RecordOf(body, &record)) return;
  auto e = dsl::MakeRef<PDLLTrafficFlowInfo>();
  CopyText(e->m_szDeviceId, record.deviceId);
  CopyText(e->m_szDirection, record.direction);
  e->m_wValues[0] = record.values[0];
  e->m_wValues[1] = record.values[1];
  e->m_llValue = record.value;
  sink.Post(e.get());
}

void DevTrafficFlow(const VPSDKCBMessage& body, IPDLLEventSink& sink) {
  LaneFlowRecord record{};
  if (body.m_retVal != 0 || !RecordOf(body, &record)) return;
  auto e = dsl::MakeRef<PDLLDevTrafficFlowInfo>();
  CopyText(e->m_szDeviceId, record.deviceId);
  CopyText(e->m_szDirection, record.direction);
  // More lanes than the event holds keep the first ones.
  e->m_nLaneCount = std::clamp(record.laneCount, 0, kLanes);
  std::copy_n(record.lanes, e->m_nLaneCount, e->m_lanes);
  sink.Post(e.get());
}

void PeccancyAlarm(const VPSDKCBMessage& body, IPDLLEventSink& sink) {
  auto e = dsl::MakeRef<PDLLPeccancyAlarmInfo>();
  if (const auto* a = dynamic_cast<const ADSPeccancyAlarmMsg*>(&body)) {
    e->m_llValues[0] = Joined(a->m_areaId, a->m_areaType);
    e->m_llValues[1] = Joined(a->m_currentSpeed, a->m_limitSpeed);
    CopyText(e->m_szDriverId, a->m_driverId);
    CopyText(e->m_szId, a->m_violationId);
    e->m_nType = a->m_alarmType;
    e->m_nTime = static_cast<int32_t>(a->m_alarmTime);
    CopyText(e->m_szMessage, a->m_message);
    e->m_nDiffSpeed = a->m_diffSpeed;
    e->m_nDiffTime = a->m_diffAlarmTime;
    CopyText(e->m_szCode, a->m_code);
    CopyText(e->m_szLongitude, a->m_longitude);
    CopyText(e->m_szLatitude, a->m_latitude);
    e->m_nState = a->m_state;
    e->m_nChannel = a->m_chnId;
    CopyText(e->m_szDevName, a->m_devName);
    CopyText(e->m_szAlarmId, a->m_alarmId);
  }
  sink.Post(e.get());
}

// The record the answer carries is kept (a shorter one with zeros after it)
// before the caller is woken.
void QueryViolation(const VPSDKCBMessage& body, IPDLLEventSink& sink) {
  const auto* reply = dynamic_cast<const QueryTrafficViolationMsg*>(&body);
  if (reply != nullptr && body.m_retVal == 0 && reply->m_result.data && reply->m_result.length > 0) {
    PDLLTrafficViolation record{};
    const size_t length = std::min(sizeof record, static_cast<size_t>(reply->m_result.length));
    std::memcpy(&record, reply->m_result.data.get(), length);
    TerminateTexts(record);
    sink.Kept().SetTrafficViolation(&record);
  }
  sink.Post(PlainEventOf(body).get());
}

// The written record's first text and its six texts of 256 are kept (the
// rest zero) before the caller is woken.
void WriteViolation(const VPSDKCBMessage& body, IPDLLEventSink& sink) {
  const auto* reply = dynamic_cast<const WriteTrafficViolationMsg*>(&body);
  if (reply != nullptr && body.m_retVal == 0) {
    PDLLTrafficViolation record{};
    CopyText(record.text1, reply->m_record.text1);
    CopyTexts(record.texts, reply->m_record.texts);
    sink.Kept().SetTrafficViolation(&record);
  }
  sink.Post(PlainEventOf(body).get());
}

}  // namespace VPSdk::pdll::rows
