#pragma once
// KChatRoomCalls: the calls that go straight to the messaging servers' HTTP
// interfaces and answer through a completion instead of the delegate: the
// chat-room calls, the general asynchronous request and the server's unread
// numbers. Each checks its arguments and the signed-in user, sends through
// the HTTP side channel and judges the reply by its mode (API reply:
// "apistatus" 1; plain reply: "code" the text "200"; history: protocol-buffer
// records).
//
// Parameters go as name/value pairs, each value percent-encoded by the side
// channel, so no argument can add or change a field. Owned by the facade;
// any thread may call; answers arrive on the main run loop, argument and
// precondition failures on the caller's thread.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "kit/foundation/Value.h"
#include "kit/net/Http.h"
#include "messaging/api/KChatSDKDelegate.h"
#include "messaging/api/KChatServiceRequest.h"

namespace messaging::api {

class KChatRoomCalls {
 public:
  static constexpr double kTimeoutSeconds = ServiceRequest::kTimeoutSeconds;
  static constexpr int64_t kDefaultGagSeconds = 15;
  using RunningUser = ServiceRequest::RunningUser;
  using ResultCompletion = ServiceRequest::ResultCompletion;
  using BoolCompletion = ServiceRequest::BoolCompletion;
  using ListCompletion = std::function<void(const kit::Value& list, const Error& error)>;

  explicit KChatRoomCalls(RunningUser runningUser) : runningUser_(std::move(runningUser)) {}

  void chatRoomCreateName(const std::string& name, int64_t categary, const ResultCompletion& completion);
  void chatRoomDelete(const std::string& roomId, const BoolCompletion& completion);
  void chatRoomEnter(const std::string& roomId, const std::optional<std::string>& aliasid,
                     const BoolCompletion& completion);
  void chatRoomExit(const std::string& roomId, const std::optional<std::string>& aliasid,
                    const BoolCompletion& completion);
  void chatRoomGetMembers(const std::string& roomId, const ResultCompletion& completion);
  void chatRoomCheckUser(const std::string& uid, const std::string& roomId, const BoolCompletion& completion);
  void chatRoomForbidUser(const Users& uids, const std::string& roomId, int32_t forbid, int64_t forbidTime,
                          const BoolCompletion& completion);
  void chatRoomGetListCompletion(const ResultCompletion& completion);
  void chatRoomGetHistory(const std::optional<std::string>& roomId, int64_t timestamp, int64_t size,
                          const ListCompletion& completion);
  void chatRoomSetRole(const std::optional<std::string>& roomId, const std::optional<std::string>& uid,
                       int64_t roleType, const BoolCompletion& completion);

  // The check every chat-room call but the history makes first, with its
  // completion: the servers ask for none, so it answers nothing and sends
  // nothing, and the call goes on.
  template <typename Completion>
  void varifyBeforeRequest(const Completion& completion) const {
    (void)completion;
  }

  // The general request; `isAPI` picks the reply mode. A time-out of 0 is 10 s.
  void kchatAsyncRequest(const std::string& method, const std::string& url, const kit::net::Fields& params,
                         int64_t callbackId, bool isAPI, double timeout, const ResultCompletion& completion);
  // The short form: the reply is judged as an API reply.
  void kchatAsyncRequest(const std::string& method, const std::string& url, const kit::net::Fields& params,
                         int64_t callbackId, double timeout, const ResultCompletion& completion) {
    kchatAsyncRequest(method, url, params, callbackId, true, timeout, completion);
  }

  // The server's unread numbers of the signed-in user.
  void kchatSetMsgUnreadNumber(int64_t number, const BoolCompletion& completion);
  void kchatReduceMsgUnreadNumber(int64_t number, const BoolCompletion& completion);

 private:
  using ReplyMode = ServiceRequest::ReplyMode;
  void request(const std::string& method, const std::string& url, const kit::net::Fields& params, ReplyMode mode,
               double timeout, const ResultCompletion& completion);
  void unreadNumber(int64_t type, int64_t number, const BoolCompletion& completion);
  void boolCall(const std::string& method, const std::string& path, const kit::net::Fields& params,
                const BoolCompletion& completion);

  RunningUser runningUser_;
};

}  // namespace messaging::api
