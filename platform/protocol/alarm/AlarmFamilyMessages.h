#pragma once
// The message classes of the alarm family that have landed, and their
// registration with the operation registry. A program that receives platform
// messages calls registerAlarmOperations() once at start-up, beside
// registerLiveOperations(), before it opens a connection; senders construct
// the request classes directly.
#include <cstdint>

#include "platform/protocol/alarm/TransferMessages.h"

namespace cfl {

// Installs the factories of the family's rows. Returns the number of rows
// installed, or -1 when the registry refused them.
int32_t registerAlarmOperations();

}  // namespace cfl
