#include "messaging/api/KChatRoomCalls.h"

#include <chrono>

#include "kit/foundation/Clock.h"
#include "messaging/api/KChatErrors.h"
#include "messaging/api/KChatHelper.h"
#include "messaging/api/KChatServiceRequest.h"
#include "messaging/transport/CoreHelper.h"
#include "messaging/transport/KWCoreManager.h"
#include "messaging/transport/KWHttpRequest.h"

namespace messaging::api {

namespace {

using kit::Value;

constexpr const char* kAliasMissing = "alias params can not be null";
constexpr const char* kRoleArgumentsMissing = "roomid and uid params can not be null";
constexpr const char* kBadRoom = "参数错误, 群组参数错误";
constexpr const char* kFutureTimestamp = "参数错误, 时间戳不能大于当前时间";
constexpr const char* kBadCount = "参数错误, 获取数据的条数不能小于0";
constexpr size_t kMinRoomIdLength = 4;
constexpr int64_t kOwnRole = 3, kAdminRole = 4, kMemberRole = 1;
constexpr int64_t kSetUnread = 200, kReduceUnread = 300;
constexpr int64_t kUnreadCallbackId = 1;
constexpr const char* kUnreadPath = "/operation/unread/messages";

std::string api(const std::string& path) { return transport::CoreHelper::apiUrl() + path; }

std::string unreadUrl() { return transport::CoreHelper::unreadBase() + kUnreadPath; }

}  // namespace

// ---- The common request

void KChatRoomCalls::request(const std::string& method, const std::string& url, const kit::net::Fields& params,
                             ReplyMode mode, double timeout, const ResultCompletion& completion) {
  ServiceRequest::request(runningUser_, method, url, params, mode, timeout, completion);
}

void KChatRoomCalls::boolCall(const std::string& method, const std::string& path, const kit::net::Fields& params,
                              const BoolCompletion& completion) {
  ServiceRequest::boolCall(runningUser_, method, api(path), params, completion);
}

// ---- Chat rooms

void KChatRoomCalls::chatRoomCreateName(const std::string& name, int64_t categary,
                                        const ResultCompletion& completion) {
  varifyBeforeRequest(completion);
  request("POST", api("/group/create"), {{"name", name}, {"cat1", std::to_string(categary)}}, ReplyMode::Api,
          kTimeoutSeconds, [completion](const std::optional<Value>& reply, const Error& error) {
            if (error) return completion(std::nullopt, error);
            if (!reply->contains("result"))
              return completion(std::nullopt, KChatHelper::sdkServiceRequestError(ServiceRequest::kUnreadable));
            completion((*reply)["result"], std::nullopt);
          });
}

void KChatRoomCalls::chatRoomDelete(const std::string& roomId, const BoolCompletion& completion) {
  varifyBeforeRequest(completion);
  boolCall("POST", "/group/del", {{"gid", roomId}}, completion);
}

void KChatRoomCalls::chatRoomEnter(const std::string& roomId, const std::optional<std::string>& aliasid,
                                   const BoolCompletion& completion) {
  varifyBeforeRequest(completion);
  if (!aliasid || aliasid->empty()) return completion(false, KChatHelper::sdkHttpRequestError(kAliasMissing));
  boolCall("POST", "/group/chat/room/login", {{"gid", roomId}, {"thirdUid", *aliasid}}, completion);
}

void KChatRoomCalls::chatRoomExit(const std::string& roomId, const std::optional<std::string>& aliasid,
                                  const BoolCompletion& completion) {
  varifyBeforeRequest(completion);
  if (!aliasid || aliasid->empty()) return completion(false, KChatHelper::sdkHttpRequestError(kAliasMissing));
  boolCall("POST", "/group/chat/room/quit", {{"gid", roomId}, {"thirdUid", *aliasid}}, completion);
}

void KChatRoomCalls::chatRoomGetMembers(const std::string& roomId, const ResultCompletion& completion) {
  varifyBeforeRequest(completion);
  request("GET", api("/groupuser/get_chat_room_user_list"), {{"gid", roomId}}, ReplyMode::Api, kTimeoutSeconds,
          [completion](const std::optional<Value>& reply, const Error& error) {
            if (error) return completion(std::nullopt, error);
            if (!reply->contains("result")) return completion(std::nullopt, std::nullopt);
            completion((*reply)["result"], std::nullopt);
          });
}

void KChatRoomCalls::chatRoomCheckUser(const std::string& uid, const std::string& roomId,
                                       const BoolCompletion& completion) {
  varifyBeforeRequest(completion);
  boolCall("GET", "/groupuser/check_user_in_chat", {{"target_uid", uid}, {"gid", roomId}}, completion);
}

void KChatRoomCalls::chatRoomForbidUser(const Users& uids, const std::string& roomId, int32_t forbid,
                                        int64_t forbidTime, const BoolCompletion& completion) {
  varifyBeforeRequest(completion);
  boolCall("POST", "/groupuser/set_chat_gag",
           {{"uids", ServiceRequest::joined(uids)},
            {"status", forbid ? "1" : "0"},
            {"gid", roomId},
            {"gagTime", std::to_string(forbidTime > 0 ? forbidTime : kDefaultGagSeconds)}},
           completion);
}

void KChatRoomCalls::chatRoomGetListCompletion(const ResultCompletion& completion) {
  varifyBeforeRequest(completion);
  const std::string uid = ServiceRequest::userOf(runningUser_);
  request("GET", api("/group/list"), {{"uid", uid}, {"showtype", "1"}, {"cat1", "3"}, {"cat2", "0"}, {"cat3", "0"}},
          ReplyMode::Api, kTimeoutSeconds, [completion](const std::optional<Value>& reply, const Error& error) {
            if (error) return completion(std::nullopt, error);
            if (!(*reply)["result"].isObject())
              return completion(std::nullopt, KChatHelper::sdkServiceRequestError(ServiceRequest::kUnreadable));
            completion((*reply)["result"], std::nullopt);
          });
}

void KChatRoomCalls::chatRoomGetHistory(const std::optional<std::string>& roomId, int64_t timestamp, int64_t size,
                                        const ListCompletion& completion) {
  const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                          kit::Clock::wallClockNow().time_since_epoch())
                          .count();
  if (!roomId || roomId->size() < kMinRoomIdLength)
    return completion(Value::array(), KChatHelper::sdkServiceRequestError(kBadRoom));
  if (timestamp > now) return completion(Value::array(), KChatHelper::sdkServiceRequestError(kFutureTimestamp));
  if (size <= 0) return completion(Value::array(), KChatHelper::sdkServiceRequestError(kBadCount));
  const auto fields = transport::KWCoreManager::sharedInstance()->fields();
  request("POST", transport::CoreHelper::rvboxApiUrl() + "/getHistoryMessage",
          {{"type", "room"},
           {"token", fields.token.value_or("")},
           {"uId", ServiceRequest::userOf(runningUser_)},
           {"tId", *roomId},
           {"timestamp", std::to_string(timestamp)},
           {"num", std::to_string(size)}},
          ReplyMode::History, kTimeoutSeconds, [completion](const std::optional<Value>& reply, const Error& error) {
            if (error) return completion(Value::array(), error);
            const Value& list = (*reply)[ServiceRequest::kPbResponse];
            completion(list.isArray() ? list : Value::array(), std::nullopt);
          });
}

void KChatRoomCalls::chatRoomSetRole(const std::optional<std::string>& roomId, const std::optional<std::string>& uid,
                                     int64_t roleType, const BoolCompletion& completion) {
  varifyBeforeRequest(completion);
  if (!roomId || roomId->empty() || !uid || uid->empty())
    return completion(false, KChatHelper::sdkHttpRequestError(kRoleArgumentsMissing));
  const int64_t role = roleType == kOwnRole || roleType == kAdminRole ? roleType : kMemberRole;
  boolCall("POST", "/groupuser/set_chat_user_role",
           {{"target_uid", *uid}, {"role", std::to_string(role)}, {"roomid", *roomId}}, completion);
}

// ---- General request and unread numbers

void KChatRoomCalls::kchatAsyncRequest(const std::string& method, const std::string& url,
                                       const kit::net::Fields& params, int64_t callbackId, bool isAPI, double timeout,
                                       const ResultCompletion& completion) {
  ServiceRequest::request(runningUser_, method, url, params, isAPI ? ReplyMode::Api : ReplyMode::Plain, timeout,
                          completion, callbackId);
}

void KChatRoomCalls::unreadNumber(int64_t type, int64_t number, const BoolCompletion& completion) {
  if (number < 0) return completion(false, KChatErrors::make(KChatErrors::kNegativeNumber));
  const std::string uid = ServiceRequest::userOf(runningUser_);
  kchatAsyncRequest("POST", unreadUrl(),
                    {{"uid", uid}, {"type", std::to_string(type)}, {"num", std::to_string(number)}},
                    kUnreadCallbackId, false, kTimeoutSeconds,
                    [completion](const std::optional<Value>&, const Error& error) { completion(!error, error); });
}

void KChatRoomCalls::kchatSetMsgUnreadNumber(int64_t number, const BoolCompletion& completion) {
  unreadNumber(kSetUnread, number, completion);
}

void KChatRoomCalls::kchatReduceMsgUnreadNumber(int64_t number, const BoolCompletion& completion) {
  unreadNumber(kReduceUnread, number, completion);
}

}  // namespace messaging::api
