#pragma once
// PTZ and device management: camera movement, preset points, cruises, timed
// tasks, alarm inputs, fish-eye control, and the device-management notices and
// replies.
//
// Plain data, filled by one party at a time; the conventions of BodyBases.h hold.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/client/core/bodies/BodyBases.h"
#include "platform/dsl/DStr.h"

namespace VPSdk {

// ---- PTZ and device management -------------------------------------------

class PtzCameraOperationMsg : public PtzLockUserInfoMsg {
 public:
  uint8_t m_operation1 = 0;
  uint8_t m_operation2 = 0;
  uint8_t m_step = 0;
  uint8_t m_stop = 0;
  char m_extra[64] = {};
  // Maps the caller's operation 0..5 to the two operation bytes
  // ((1,1) (2,1) (3,1) (1,2) (2,2) (3,2)); other values leave both 0.
  void SetOperation(int32_t operation) {
    if (operation < 0 || operation > 5) return;
    m_operation1 = static_cast<uint8_t>(operation % 3 + 1);
    m_operation2 = static_cast<uint8_t>(operation / 3 + 1);
  }
};

class PtzTimeTaskSetMsg : public ServerBaseMsg {
 public:
  static constexpr int kDocumentBytes = 1048576;
  std::string m_document;  // at most kDocumentBytes - 1 characters
};

// ---- Device-management notices and replies ------------------------------

// The plain-data bodies of the family, one row each.
#include "platform/client/core/bodies/PtzBodies.def"

}  // namespace VPSdk
