#pragma once
// The message classes of the sessions family (server logins and registration,
// server information and domains, rights and grants, user accounts,
// notifications, JSON transports, server management, time, right queries)
// and their registration with the operation registry. A program that
// receives platform messages calls registerSessionsOperations() once at
// start-up, beside registerLiveOperations(), before it opens a connection;
// senders construct the request classes directly.
#include <cstdint>

#include "platform/protocol/sessions/GrantMessages.h"
#include "platform/protocol/sessions/JsonTransportMessages.h"
#include "platform/protocol/sessions/NotificationMessages.h"
#include "platform/protocol/sessions/RightQueryMessages.h"
#include "platform/protocol/sessions/ServerInfoMessages.h"
#include "platform/protocol/sessions/ServerLoginMessages.h"
#include "platform/protocol/sessions/ServerManagementMessages.h"
#include "platform/protocol/sessions/TimeMessages.h"
#include "platform/protocol/sessions/UserMessages.h"

namespace cfl {

// Installs the factories of the family's rows. Returns the number of rows
// installed, or -1 when the registry refused them.
int32_t registerSessionsOperations();

}  // namespace cfl
