#pragma once
// The message classes of the site-monitoring family (door access, patrol,
// video quality diagnosis, text messages, power and environment, meters and
// monitoring devices, calibration files, people counting, waste management,
// platform flow and device checks) and their registration with the operation
// registry. A program that receives platform messages calls
// registerSiteOperations() once at start-up, beside registerLiveOperations(),
// before it opens a connection; senders construct the request classes
// directly.
#include <cstdint>

#include "platform/protocol/site/CalibrationMessages.h"
#include "platform/protocol/site/DiagnosisMessages.h"
#include "platform/protocol/site/DoorMessages.h"
#include "platform/protocol/site/MeterMessages.h"
#include "platform/protocol/site/PatrolMessages.h"
#include "platform/protocol/site/PeopleCountMessages.h"
#include "platform/protocol/site/PlatformFlowMessages.h"
#include "platform/protocol/site/PowerEnvMessages.h"
#include "platform/protocol/site/SmsMessages.h"
#include "platform/protocol/site/WasteMessages.h"

namespace cfl {

// Installs the factories of the family's rows. Returns the number of rows
// installed, or -1 when the registry refused them.
int32_t registerSiteOperations();

}  // namespace cfl
