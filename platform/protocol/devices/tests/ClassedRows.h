#pragma once
// What the sweeps over every classed row of the operation table share
// (CFL_CLASSED_OPERATIONS: every family's groups, so a group added to the
// table is swept without a test naming it): every family registered, and the
// classes whose own wire does not come back as themselves, each with its
// reason.
#include <gtest/gtest.h>

#include <type_traits>

#include "platform/protocol/alarm/AlarmFamilyMessages.h"
#include "platform/protocol/case/CaseMessages.h"
#include "platform/protocol/devices/DevicesMessages.h"
#include "platform/protocol/framework/CFL_Operations.def"
#include "platform/protocol/live/LiveMessages.h"
#include "platform/protocol/recording/RecordingMessages.h"
#include "platform/protocol/sessions/SessionsMessages.h"
#include "platform/protocol/site/SiteMessages.h"
#include "platform/protocol/traffic/TrafficMessages.h"

namespace cfl::testing {

inline void registerEveryFamily() {
  ASSERT_GT(registerLiveOperations(), 0);
  ASSERT_GT(registerSessionsOperations(), 0);
  ASSERT_GT(registerDevicesOperations(), 0);
  ASSERT_GT(registerRecordingOperations(), 0);
  ASSERT_GT(registerTrafficOperations(), 0);
  ASSERT_GT(registerAlarmOperations(), 0);
  ASSERT_GT(registerCaseOperations(), 0);
  ASSERT_GT(registerSiteOperations(), 0);
}

// False for the three classes that do not come back from their own wire:
// the replies of the device and organisation change notices travel under the
// generic operation, so the registry makes the generic reply from them (the
// client pairs them with their request by sequence); the focus
// acknowledgement writes no bytes at all.
template <class T>
constexpr bool kOwnWireComesBack = !std::is_same_v<T, CFLCUDeviceModifyMessageResponse> &&
                                   !std::is_same_v<T, CFLCUOrgMessageResponse> &&
                                   !std::is_same_v<T, CFLCUFocuseControlResponse>;

}  // namespace cfl::testing
