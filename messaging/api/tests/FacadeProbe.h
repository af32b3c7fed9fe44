#pragma once
// Lets a test wait until the facade's queues have run what they hold: its
// hand-overs, the connection's work (a chain of a few queued steps) and the
// callbacks queued. No operation of the facade waits for the connection
// queue, so a test that needs what it queued done asks here. Never from
// inside a callback.
#include "messaging/api/KChatSDK.h"

namespace messaging::api::testing {

struct FacadeProbe {
  static constexpr int kRounds = 3;
  static void drain(KChatSDK& sdk) {
    sdk.serverQueue_.sync([] {});
    for (int i = 0; i < kRounds; ++i) {
      sdk.connectionQueue_.sync([] {});
      sdk.callbackQueue_.sync([] {});
    }
  }
  // Whether the facade was purged (it runs no more: the host takes a new one).
  static bool purged(const KChatSDK& sdk) { return sdk.purged_; }
  // The registrations' turns taken so far, and how many of them the facade
  // still keeps (made before the run had a connection, not yet told).
  static std::pair<uint64_t, size_t> turns(KChatSDK& sdk) {
    std::pair<uint64_t, size_t> seen;
    sdk.serverQueue_.sync([&] { seen = {sdk.lastTurn_, sdk.pendingTurns_.size()}; });
    return seen;
  }
};

}  // namespace messaging::api::testing
