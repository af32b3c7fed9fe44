// The traffic rows of the message translation: flow reports, flow reports by
// lane, violation alarms and the violation record answers. A report's record
// is the fixed block the core keeps for the notice; each is read at its
// explicit layout, within the block, and every text ends inside its field.
#include <algorithm>
#include <cstring>

#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/bodies/AlarmBodies.h"
#include "platform/client/core/bodies/EquipmentBodies.h"
#include "platform/client/vpsdk/PDLLKept.h"
#include "platform/client/vpsdk/PDLLText.h"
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

// The record a report's block holds, or false when the block is missing.
template <class Record>
bool RecordOf(const VPSDKCBMessage& body, Record* out) {
  const auto* notice = dynamic_cast<const OwnedRecordMsg*>(&body);
  static_assert(sizeof(Record) <= OwnedRecordMsg::kRecordLen, "the record fits the notice's block");
  if (notice == nullptr || !notice->m_record) return false;
  std::memcpy(out, notice->m_record->data(), sizeof(Record));
  return true;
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

}  // namespace VPSdk::pdll::rows
