#pragma once
// PTZ and device control (types 203 to 248 and 70): camera movement, lens
// operations, preset points, cruises, timed tasks, alarm inputs and outputs,
// focus, fish-eye and view information, and the device-management notices.
//
// The PTZ facade fills the requests; the CMS module or the device-management
// module answers into them. Plain data, filled by one party at a time; the
// conventions of BodyBases.h hold. Byte fields keep the low eight bits of
// what the caller gave.
#include <cstdint>
#include <string>

#include "platform/client/core/bodies/BodyBases.h"
#include "platform/dsl/DStr.h"

namespace VPSdk {

// One preset point of a preset query's reply (36 bytes).
struct PtzPointEntry {
  uint8_t point = 0;
  uint8_t attribute[3] = {};
  char name[32] = {};
};
static_assert(sizeof(PtzPointEntry) == 36, "preset entry");

// One preset point of the extended query: a watch point, its leisure time
// and whether it is enabled ("WatchPoint", "LeisureTime", "Enable").
struct PtzPointEntryEx {
  uint8_t point = 0;
  uint8_t attribute[3] = {};
  char name[32] = {};
  int32_t watchPoint = 0;
  int32_t leisureTime = 0;
  int32_t enable = 0;
};
static_assert(sizeof(PtzPointEntryEx) == 48, "extended preset entry");

// One timed preset point: its name and the span it holds.
struct TimePtzPointEntry {
  uint8_t point = 0;
  uint8_t attribute[3] = {};
  char name[32] = {};
  char beginTime[32] = {};
  char endTime[32] = {};
};
static_assert(sizeof(TimePtzPointEntry) == 100, "timed preset entry");

// What the three preset queries share: the channel asked about and how many
// entries of the reply are valid.
class PtzPointQueryHead : public VPSDKCBMessage {
 public:
  static constexpr int kMaxPoints = 128;
  char m_channelId[kChannelIdLen] = {};
  char m_serverId[kServerIdLen] = {};  // written by the server manager when it routes the query
  uint8_t m_pointCount = 0;            // reply
};

// The reply of a preset query: m_pointCount entries of its kind.
template <class Entry>
class PtzPointQueryBase : public PtzPointQueryHead {
 public:
  Entry m_points[kMaxPoints] = {};  // reply
};

class PtzPointQueryMsg : public PtzPointQueryBase<PtzPointEntry> {};
class PtzPointQueryEXMsg : public PtzPointQueryBase<PtzPointEntryEx> {};
class TimePtzPointQueryMsg : public PtzPointQueryBase<TimePtzPointEntry> {};

// Maps the caller's lens command 0..5 to the operation and its direction
// ((1,1) (2,1) (3,1) (1,2) (2,2) (3,2)); other commands leave both 0.
inline void SetCameraOperation(uint8_t& operation, uint8_t& operationType, int32_t command) {
  if (command < 0 || command > 5) return;
  operation = static_cast<uint8_t>(command % 3 + 1);
  operationType = static_cast<uint8_t>(command / 3 + 1);
}

// The widest PTZ configuration text of a timed-task body, terminator included.
constexpr size_t kTaskTextLen = 1048576;

// The plain-data bodies of the family, one row each.
#include "platform/client/core/bodies/PtzBodies.def"

}  // namespace VPSdk
