#pragma once
// KWSyncDelivery: hands the server's changes of one sync reply to the
// delegate, by the folder and the record's kind: subscription and public
// folders, chat rooms, messages and voice, contact addresses, system notices,
// files, group operations, member lists, SIP records (to the SIP relay) and
// conference invitations. It only routes; the caller says how a callback is
// run. Stateless; called on the connection queue.
#include <functional>
#include <memory>
#include <string>

#include "messaging/api/KChatSDKDelegate.h"
#include "messaging/api/KWAnalytics.h"
#include "messaging/transport/KWSessionEvents.h"
#include "messaging/wire/Message.h"

namespace messaging::session::KWSyncDelivery {

// The record kinds that decide the route (the first byte of a record's type).
inline constexpr uint8_t kMessageKinds[] = {1, 2, 10, 11, 17};
inline constexpr uint8_t kFileKinds[] = {3, 4, 5, 18};
inline constexpr uint8_t kGroupOperationKind = 7;
inline constexpr uint8_t kMemberListKind = 9;
inline constexpr uint8_t kSipKind = 19;
inline constexpr uint8_t kConferenceKind = 20;

// The conference command a kind-20 record must carry to be an invitation.
inline constexpr const char* kConferenceInvite = "3";
inline constexpr int64_t kConferenceInviteType = 3;

struct Target {
  api::KChatSDKDelegate* delegate = nullptr;  // none: nothing is delivered
  api::KChatSDK* sdk = nullptr;
  transport::KWSipRelay* sip = nullptr;  // none: SIP records are dropped
  api::LogvexCalls* logvex = nullptr;
  std::string contactFolder;
  // Runs a delivery on the callback queue and waits for it.
  std::function<void(const std::function<void()>&)> onCallbackQueue;
};

// Delivers every server change of `response` in order.
void deliverServerChanges(const wire::SyncResp& response, const Target& target);

}  // namespace messaging::session::KWSyncDelivery
