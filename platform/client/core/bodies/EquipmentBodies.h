#pragma once
// Peripheral equipment (doors, alarm hosts, power grid, road gates), the TV
// wall, and the bay: parking and checkpoint pictures with their owned records.
//
// Plain data, filled by one party at a time; the conventions of BodyBases.h hold.
#include <cstdint>
#include <array>
#include <memory>
#include <string>

#include "platform/client/core/bodies/BodyBases.h"

namespace VPSdk {

// ---- Peripheral equipment: doors, alarm hosts, power grid, road gates ---

// ---- TV wall ------------------------------------------------------------

// ---- Bay: parking and checkpoint pictures --------------------------------

// ---- Bay notices with an owned record -------------------------------------

// A notice whose record the constructor creates and the body releases; the
// record's inner layout belongs to the module that fills it.
class OwnedRecordMsg : public VPSDKCBMessage {
 public:
  static constexpr size_t kRecordLen = 1024;
  std::unique_ptr<std::array<uint8_t, kRecordLen>> m_record{new std::array<uint8_t, kRecordLen>()};
};

// The plain-data bodies of the family, one row each.
#include "platform/client/core/bodies/EquipmentBodies.def"

}  // namespace VPSdk
