#pragma once
// Peripheral equipment (doors, alarm hosts, power grid, road gates), the TV
// wall, and the bay: parking and checkpoint pictures with their owned records.
//
// Plain data, filled by one party at a time; the conventions of BodyBases.h hold.
#include <cstdint>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/client/core/bodies/BodyBases.h"

namespace VPSdk {

// ---- Peripheral equipment: doors, alarm hosts, power grid, road gates ---

// The holder of a card or vehicle, as the platform's person record names it.
struct CardHolderRecord {
  char name[64] = {};
  int32_t gender = 0;
  char department[64] = {};
  char mobile[64] = {};
  char phone[64] = {};
  char remark[256] = {};  // the record's first 255 characters
  char url[1024] = {};
};

// A card swiped at a door: the caller's record, sent whole.
struct DoorSwipeRecord {
  static constexpr int kTexts = 5;  // the pictures' addresses (url .. url4) and the remark
  char doorID[64] = {};
  char doorName[256] = {};
  char orgCode[2048] = {};
  char orgName[256] = {};
  char cardID[32] = {};
  char swipeName[64] = {};
  int64_t time = 0;
  char username[64] = {};
  int32_t open = 0;
  int64_t operation = 0;
  char texts[kTexts][256] = {};
};

// A vehicle at a road gate: the caller's record, sent whole.
struct RoadGateRecord {
  char doorID[64] = {};
  char doorName[256] = {};
  int64_t time = 0;
  char username[64] = {};
  int32_t open = 0;
  int64_t operation = 0;
  char itcId[32] = {};
  char carNum[32] = {};
  char carColor[32] = {};
  char state[32] = {};
  char remark[256] = {};
};

// ---- TV wall ------------------------------------------------------------

// One TV wall of the platform's list, with the list reply's fields.
struct TvWallRecord {
  uint32_t dbid = 0;
  char name[256] = {};
  char orgCode[64] = {};
  int32_t stat = 0;
  int32_t right = 0;
  int32_t version = 0;
};

// One task (scheme) of a TV wall: what it shows, as the task list names it.
struct TvWallTaskRecord {
  int32_t id = 0;
  char name[64] = {};
  char des[256] = {};
  int32_t sortPRI = -1;  // -1 when the platform gives none
};

// ---- Bay: parking and checkpoint pictures --------------------------------

// ---- Bay notices with an owned record -------------------------------------

// A notice whose record of N bytes the constructor creates and the body
// releases; the record's inner layout belongs to the module that fills it.
template <size_t N>
class OwnedRecordBody : public VPSDKCBMessage {
 public:
  static constexpr size_t kRecordLen = N;
  std::unique_ptr<std::array<uint8_t, N>> m_record{new std::array<uint8_t, N>()};
};
// Flow reports and face alarms.
using OwnedRecordMsg = OwnedRecordBody<1024>;
// Wanted-vehicle alarms and area speed reports: their records carry seven
// texts of up to 1,024 characters besides their other fields.
using OwnedTextRecordMsg = OwnedRecordBody<kTrafficTextRecordLen>;

// A traffic-violation record, as the caller writes it (716) and as the
// platform answers a violation query (717).
struct TrafficViolationRecord {
  char text1[128];
  char text2[64];
  int32_t value1;
  char text3[64];
  int32_t value2;
  char text4[256];
  char text5[256];
  char text6[32];
  int32_t values[11];
  char text7[128];
  char text8[256];
  int32_t value3;
  char texts[6][256];
  int32_t tail[5];
};
static_assert(sizeof(TrafficViolationRecord) == 2796, "a violation record is 2,796 bytes");

// One defence zone of a defence-information answer: its name, two numbers
// and two flags.
struct DefenceRecord {
  char name[64] = {};
  int32_t values[2] = {};
  uint8_t flags[2] = {};
};

// One measured value of a monitoring device, as its report gives it.
struct McdDataRecord {
  char id[64] = {};
  char time[64] = {};
  int32_t isAlarm = 0;  // non-zero: the value is in alarm
  int32_t aType = 0;    // alarm type
  int32_t level = 0;    // alarm level
  double val = 0;
  char unit[64] = {};
  char desc[1024] = {};
};

// The plain-data bodies of the family, one row each.
#include "platform/client/core/bodies/EquipmentBodies.def"

}  // namespace VPSdk
