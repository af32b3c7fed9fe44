#pragma once
// The message classes of the interrogation-room family (case searches and
// saves, disc burners and burn records, encode plans, notes, room log-in and
// queries, sign status and case notices) and their registration with the
// operation registry. A program that receives platform messages calls
// registerCaseOperations() once at start-up, beside registerLiveOperations(),
// before it opens a connection; senders construct the request classes
// directly.
#include <cstdint>

#include "platform/protocol/case/BurnRecordMessages.h"
#include "platform/protocol/case/BurnerMessages.h"
#include "platform/protocol/case/CaseQueryMessages.h"
#include "platform/protocol/case/CaseSaveMessages.h"
#include "platform/protocol/case/EncodePlanMessages.h"
#include "platform/protocol/case/NoteMessages.h"
#include "platform/protocol/case/RoomMessages.h"
#include "platform/protocol/case/SignStatusMessages.h"

namespace cfl {

// Installs the factories of the family's rows. Returns the number of rows
// installed, or -1 when the registry refused them.
int32_t registerCaseOperations();

}  // namespace cfl
