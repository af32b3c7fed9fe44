#pragma once
// The message classes of the live-video road, all 30 operations, and their
// registration with the operation registry. A program that receives platform
// messages calls registerLiveOperations() once at start-up, before it opens a
// connection; senders construct the request classes directly.
#include <cstdint>

#include "platform/protocol/live/AlarmMessages.h"
#include "platform/protocol/live/PlaybackMessages.h"
#include "platform/protocol/live/PtzMessages.h"
#include "platform/protocol/live/ServerListMessages.h"
#include "platform/protocol/live/SessionMessages.h"
#include "platform/protocol/live/TalkMessages.h"
#include "platform/protocol/live/TreeMessages.h"
#include "platform/protocol/live/VideoMessages.h"

namespace cfl {

constexpr int32_t kLiveOperationCount = 30;

// Installs the factories of the live road's 30 rows. Returns the number of
// rows installed (30), or -1 when the registry refused them.
int32_t registerLiveOperations();

}  // namespace cfl
