#pragma once
// The one request behind the facade's HTTP service calls (groups, blacklist,
// history, push subscriptions, chat rooms, unread numbers): refuses at once
// while no user is signed in, sends through the side channel and judges the
// reply by its mode, so every call sees the same failures worded the same.
//
// Stateless; any thread may call. Answers arrive on the main run loop, the
// not-signed-in refusal on the caller's thread; an answer that comes after
// the facade's run was released is dropped.
#include <functional>
#include <optional>
#include <string>

#include "kit/foundation/Value.h"
#include "kit/net/Http.h"
#include "messaging/api/KChatSDKDelegate.h"

namespace messaging::api::ServiceRequest {

inline constexpr double kTimeoutSeconds = 10;
inline constexpr const char* kNotInitialised = "sdk尚未初始化, 请先初始化sdk";
inline constexpr const char* kUnreadable = "请求失败, 解析服务器数据失败";
// The key under which a history reply's records are handed on.
inline constexpr const char* kPbResponse = "PBResponse";

// Api: success is "apistatus" reading as 1, failures carry "result"'s error
// code and texts. Plain: success is "code" the text "200", failures "msg".
// History: the protocol-buffer records of a SyncResp, no status examined; a
// body that is no SyncResp fails as unreadable.
enum class ReplyMode { Api, Plain, History };

// Who asks while the facade is running: the signed-in user, and the way the
// answer reaches the host (through the gate of the facade's run at the time
// of asking: once that run is released, the answer is dropped).
struct Caller {
  std::string user;
  std::function<void(const std::function<void()>& tell)> pass;
};
// The caller while the facade is running; none otherwise.
using RunningUser = std::function<std::optional<Caller>()>;
// The signed-in user's id, or the empty text.
std::string userOf(const RunningUser& runningUser);
using ResultCompletion = std::function<void(const std::optional<kit::Value>& result, const Error& error)>;
using BoolCompletion = std::function<void(bool success, const Error& error)>;

// A service error (21) with the text as its description.
transport::KChatError serviceError(const std::string& text);

// Judges a reply body by its mode: one completion, with the reply (for
// History: {"PBResponse": the records, or null}) or the service error.
void judge(ReplyMode mode, const std::optional<std::string>& body, const ResultCompletion& completion);

// The request through the side channel's callbacks variant, with the caller's callback id.
void request(const RunningUser& runningUser, const std::string& method, const std::string& url,
             const kit::net::Fields& params, ReplyMode mode, double timeout, const ResultCompletion& completion,
             int64_t callbackId = 0);

// An API call whose result is whether the reply holds "result".
void boolCall(const RunningUser& runningUser, const std::string& method, const std::string& url,
              const kit::net::Fields& params, const BoolCompletion& completion);

// "a,b,c".
std::string joined(const Users& users);

}  // namespace messaging::api::ServiceRequest
