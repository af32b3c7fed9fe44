#pragma once

// The rule every reply decoder keeps for refusals: a reply whose status lies
// outside 2xx carries what its receiver needs in the status alone, and its
// body is usually empty or some other text than a success carries. A decoder
// that reads its body by hand returns refusedOr() when the body does not
// read: a refusal is then taken whole with its fields as they were, so the
// waiting request learns the server's answer instead of its time-out, and a
// success whose body does not read stays malformed.

#include <cstdint>

#include "platform/protocol/framework/CFL_Message.h"

namespace cfl {

inline bool isRefusal(const CFLMessageResponse& reply) { return reply.statusCode < 200 || reply.statusCode > 299; }

// What a decoder returns when the body did not read: `read` (the bytes the
// head consumed) for a refusal, its own `failure` code for anything else.
inline int32_t refusedOr(const CFLMessageResponse& reply, int32_t read, int32_t failure) {
  return isRefusal(reply) ? read : failure;
}

}  // namespace cfl
