#pragma once
// The records of the traffic notices that carry long texts, as the client
// interface reads them from the notice's block: traffic alarms (707),
// wanted-vehicle alarms (708) and area speed reports (718). The module that
// fills a notice writes one of these at the start of its block; the
// translation reads it at this layout and ends every text inside its field.
#include <cstdint>

#include "platform/client/core/bodies/AlarmBodies.h"
#include "platform/client/core/bodies/EquipmentBodies.h"
#include "platform/client/vpsdk/PDLLEvents.h"

namespace VPSdk::pdll {

// The record of a traffic alarm: the event's fields, but the value the event
// holds after values3 sits right after the first text.
struct TrafficAlarmRecord {
  char text1[64];
  int32_t afterFirstText;
  char texts1[2][64];
  int32_t values1[3];
  char text2[32];
  int32_t values2[4];
  char texts3[6][1024];
  int32_t values3[4];
  int32_t value4;
  char text4[64];
  char texts5[2][256];
  int32_t values5[10];
};
static_assert(sizeof(TrafficAlarmRecord) <= sizeof(PicDpAlarmMsg::Record::area), "fits the alarm's block");

// The record of a wanted-vehicle alarm: the event's fields, but the two
// values and the 64-bit value the event holds after the pairs come right
// after the first three of values2, and the event's zero is not there.
struct WantedAlarmRecord {
  char texts1[3][64];
  int32_t values1[2];
  char unused[64];  // not passed on
  char text2[256];
  char texts3[2][128];
  int32_t values2[3];
  int32_t moved[2];
  int64_t movedLong;
  int32_t value2Last;
  char texts4[2][128];
  PDLLWantedPair pairs[4];
  int32_t value3;
  char texts5[5][128];
  char text6[32];
  char text7[16];
  char text8[32];
  char text9[1024];
  char texts10[6][1024];
  int32_t values4[6];
  int32_t last;
};

// The record of an area speed report: the event's fields with texts of
// 1,024 characters where the event holds 256.
using AreaSpeedRecord = PDLLAreaSpeedFields<1024>;

static_assert(sizeof(WantedAlarmRecord) <= OwnedTextRecordMsg::kRecordLen, "fits the alarm's block");
static_assert(sizeof(AreaSpeedRecord) <= OwnedTextRecordMsg::kRecordLen, "fits the report's block");

}  // namespace VPSdk::pdll
