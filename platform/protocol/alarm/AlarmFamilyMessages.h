#pragma once
// The message classes of the alarm family (alarm queries and updates,
// reports and OSD, transfer, schemes, intelligent-video alarms and the alarm
// search, alarm hosts and customers) and their registration with the
// operation registry. A program that receives platform messages calls
// registerAlarmOperations() once at start-up, beside
// registerLiveOperations(), before it opens a connection; senders construct
// the request classes directly.
#include <cstdint>

#include "platform/protocol/alarm/AlarmHostMessages.h"
#include "platform/protocol/alarm/AlarmQueryMessages.h"
#include "platform/protocol/alarm/AlarmReportMessages.h"
#include "platform/protocol/alarm/IvsMessages.h"
#include "platform/protocol/alarm/SchemeMessages.h"
#include "platform/protocol/alarm/TransferMessages.h"

namespace cfl {

// Installs the factories of the family's rows. Returns the number of rows
// installed, or -1 when the registry refused them.
int32_t registerAlarmOperations();

}  // namespace cfl
