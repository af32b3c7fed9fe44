#pragma once
// What an answer to an alarm subscription or its cancellation says the
// alarm server did: the one reading of those results, which the handle's
// subscription state and the screens that tell the user share.
#include <cstdint>

namespace VPSdk {

enum class AlarmOutcome {
  kAccepted,  // answered 0: the server holds what was sent
  kRefused,   // the server answered a refusal: it holds what it held
  kNotSent,   // the request reached no alarm server (none logged in, the client away)
  kUnknown,   // no answer (the wait ran out, the connection closed first), or one not known
};
AlarmOutcome OutcomeOf(int32_t result);

}  // namespace VPSdk
