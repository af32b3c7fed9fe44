#pragma once
// `WaitingLink`: the connection a request went out on, kept with the request
// in its module's waiting table (VPSDKModule), so that the connection's close
// answers exactly the requests that went on it. The owner is a number that
// names the connection's owner (a session draws one with NewLinkOwner, never
// reused, so a stale number names nobody); the connection is the number of
// the connection among the owner's, counting from 1 (each new connection one
// more). The null link (owner 0) ties a request to no connection.
#include <cstdint>

namespace VPSdk {

struct WaitingLink {
  uint64_t owner = 0;
  uint64_t connection = 0;
};

// A fresh owner number (any thread).
uint64_t NewLinkOwner();

}  // namespace VPSdk
