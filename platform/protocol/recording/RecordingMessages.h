#pragma once
// The message classes of the recording family that have landed, and their
// registration with the operation registry. A program that receives platform
// messages calls registerRecordingOperations() once at start-up, beside
// registerLiveOperations(), before it opens a connection; senders construct
// the request classes directly.
#include <cstdint>

#include "platform/protocol/recording/IscsiMessages.h"
#include "platform/protocol/recording/MatrixMessages.h"
#include "platform/protocol/recording/PicInPicMessages.h"
#include "platform/protocol/recording/PictureMessages.h"
#include "platform/protocol/recording/PlaybackTalkMessages.h"
#include "platform/protocol/recording/PointMessages.h"
#include "platform/protocol/recording/PtzConfigMessages.h"
#include "platform/protocol/recording/PtzExtraMessages.h"
#include "platform/protocol/recording/RecordControlMessages.h"
#include "platform/protocol/recording/RecordLockMessages.h"
#include "platform/protocol/recording/RecordQueryMessages.h"
#include "platform/protocol/recording/RecordStatusMessages.h"
#include "platform/protocol/recording/ShareVideoMessages.h"
#include "platform/protocol/recording/StorageServerMessages.h"
#include "platform/protocol/recording/StreamMessages.h"
#include "platform/protocol/recording/TalkRecordMessages.h"
#include "platform/protocol/recording/TagMessages.h"
#include "platform/protocol/recording/TvWallTaskMessages.h"

namespace cfl {

// Installs the factories of the family's rows. Returns the number of rows
// installed, or -1 when the registry refused them.
int32_t registerRecordingOperations();

}  // namespace cfl
