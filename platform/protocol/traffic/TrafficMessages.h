#pragma once
// The message classes of the traffic family that have landed, and their
// registration with the operation registry. A program that receives platform
// messages calls registerTrafficOperations() once at start-up, beside
// registerLiveOperations(), before it opens a connection; senders construct
// the request classes directly.
#include <cstdint>

#include "platform/protocol/traffic/CheckpointMessages.h"
#include "platform/protocol/traffic/FaceMessages.h"
#include "platform/protocol/traffic/FingerprintMessages.h"
#include "platform/protocol/traffic/InformationMessages.h"
#include "platform/protocol/traffic/PictureServiceMessages.h"
#include "platform/protocol/traffic/TrafficFlowMessages.h"
#include "platform/protocol/traffic/VehicleAlarmMessages.h"
#include "platform/protocol/traffic/VehicleInfoMessages.h"

namespace cfl {

// Installs the factories of the family's rows. Returns the number of rows
// installed, or -1 when the registry refused them.
int32_t registerTrafficOperations();

}  // namespace cfl
