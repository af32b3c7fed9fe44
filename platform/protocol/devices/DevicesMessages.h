#pragma once
// The message classes of the devices family that have landed, and their
// registration with the operation registry. A program that receives platform
// messages calls registerDevicesOperations() once at start-up, beside
// registerLiveOperations(), before it opens a connection; senders construct
// the request classes directly.
#include <cstdint>

#include "platform/protocol/devices/AreaMessages.h"
#include "platform/protocol/devices/OrgChangeMessages.h"
#include "platform/protocol/devices/RegistrationMessages.h"
#include "platform/protocol/devices/ResourceMessages.h"
#include "platform/protocol/devices/SettingMessages.h"
#include "platform/protocol/devices/StatusMessages.h"
#include "platform/protocol/devices/WebPostMessages.h"

namespace cfl {

// Installs the factories of the family's rows. Returns the number of rows
// installed, or -1 when the registry refused them.
int32_t registerDevicesOperations();

}  // namespace cfl
