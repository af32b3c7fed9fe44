/*
 * Turns group, blacklist, history and push calls into form fields, sends them through
 * ServiceRequest::request and cuts the judged reply down to the part the caller wants. Group and
 * blacklist calls go to serviceApi addresses and are judged as Api, push calls go to pushUrl
 * addresses and are judged as Plain, and history has its own address and mode. The one piece of
 * state is runningUser_, asked anew at call time for the user id and again inside the request. A
 * judged reply comes with either a value or an error, so the callbacks must test the error before
 * they dereference the reply.
 */
#include "messaging/api/KChatServiceCalls.h"

#include <chrono>

#include "kit/foundation/Clock.h"
#include "messaging/transport/CoreHelper.h"
#include "messaging/transport/KWCoreManager.h"
#include "messaging/wire/WireLog.h"

namespace messaging::api {

namespace {

using kit::Value;
using ServiceRequest::ReplyMode;
using ServiceRequest::serviceError;

constexpr const char* kBadUser = "参数错误, userId参数错误";
constexpr const char* kBadGroup = "参数错误, 群组参数错误";
constexpr const char* kServiceFutureTimestamp = "参数错误, 时间戳不能大于当前时间";
constexpr const char* kServiceBadCount = "参数错误, 获取数据的条数不能小于0";
constexpr const char* kBadHours = "参数错误, 开始时间,结束时间 必须 => 0 且 <= 24";
constexpr const char* kBlockingUnsupported = "group blocking is not offered by the service";
constexpr const char* kGroupProps = R"({"related_object_type":"opensdk"})";
// Sent in place of a missing token or device token, and listed in place of a member id that has no
// text, so the field or list position is kept rather than left out.
constexpr const char* kNullText = "(null)";
constexpr const char* kBlacklistCount = "10";
// Counted in bytes, since it is compared with std::string::size(): "abc" is refused and "abcd"
// goes through. The blacklist edits and the history calls apply it.
constexpr size_t kMinIdLength = 4;

std::string serviceApi(const std::string& path) { return transport::CoreHelper::apiUrl() + path; }

std::string pushUrl(const std::string& path) { return transport::CoreHelper::pushBase() + path; }

// A name or description is sent only when it says something.
bool present(const std::optional<std::string>& v) { return v && !v->empty() && *v != "NULL"; }

// A text that is absent, empty or exactly "NULL" adds no field at all, so the server gets no empty
// value for it. With name "team" and description "NULL", only name=team is appended.
void appendOptional(kit::net::Fields& fields, const std::optional<std::string>& name,
                    const std::optional<std::string>& description) {
  if (present(name)) fields.emplace_back("name", *name);
  // The description travels under the key "intra", not under its own name.
  if (present(description)) fields.emplace_back("intra", *description);
}

// Whole seconds since the epoch, with the fraction cut off. This fixes the unit of the timestamps
// that historyRefusal compares with it.
int64_t nowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(kit::Clock::wallClockNow().time_since_epoch()).count();
}

// The history checks, in the order the caller learns of them.
std::optional<std::string> historyRefusal(int64_t timestamp, int64_t size) {
  // A timestamp equal to the current second passes. The unit must be seconds: a value in
  // milliseconds such as 1700000000000 lies far beyond the present second count and is refused
  // here.
  if (timestamp > nowSeconds()) return kServiceFutureTimestamp;
  // Zero is refused along with negative numbers, so 1 is the smallest count that reaches the
  // server. When the timestamp is bad too, the caller hears only of the timestamp.
  if (size <= 0) return kServiceBadCount;
  return std::nullopt;
}

// Accepts two hours from 0 to 24, both ends included, or -1 for both. So (22, 24) and (-1, -1)
// pass, while (-1, 8) and (0, 25) fail: a window cannot be half given.
bool validHours(int32_t start, int32_t end) {
  const auto inDay = [](int32_t h) {
    return h >= KChatServiceCalls::kFirstHour && h <= KChatServiceCalls::kLastHour;
  };
  return (inDay(start) && inDay(end)) ||
         (start == KChatServiceCalls::kNoQuietHour && end == KChatServiceCalls::kNoQuietHour);
}

// Turns an API reply into the list under `key` of its "result", or the parse error.
void listUnder(const std::optional<Value>& reply, const Error& error, const char* key,
               const std::function<void(const std::optional<Value>&, const Error&)>& done) {
  // Must come first, because reply holds no value when there is an error and the next step
  // dereferences it.
  if (error) return done(std::nullopt, error);
  const Value& list = (*reply)["result"][key];
  // An empty array is a good answer and is passed on; a missing key or a value of another kind
  // becomes the parse error. done runs before listUnder returns on each path, which getGroupUsers
  // relies on.
  if (!list.isArray()) return done(std::nullopt, serviceError(ServiceRequest::kUnreadable));
  done(list, std::nullopt);
}

}  // namespace

// ---- Shared shapes

void KChatServiceCalls::boolCall(const std::string& method, const std::string& path, const kit::net::Fields& params,
                                 const BoolCompletion& completion) {
  // Success here needs more than an accepted status: the reply must also contain "result". An
  // accepted reply without it answers false with no error, so callers have to look at both
  // arguments.
  ServiceRequest::boolCall(runningUser_, method, serviceApi(path), params, completion);
}

void KChatServiceCalls::objectCall(const std::string& method, const std::string& path,
                                   const kit::net::Fields& params, const ResultCompletion& completion) {
  ServiceRequest::request(runningUser_, method, serviceApi(path), params, ReplyMode::Api, ServiceRequest::kTimeoutSeconds,
                          [completion](const std::optional<Value>& reply, const Error& error) {
                            if (error) return completion(std::nullopt, error);
                            const Value& result = (*reply)["result"];
                            // Substituting an empty object means a caller that gets no error can
                            // count on an object, even when "result" is absent or is, say, a list.
                            completion(result.isObject() ? result : Value::object({}), std::nullopt);
                          });
}

// ---- Groups

void KChatServiceCalls::createGroupWithCompletionHandler(const TextCompletion& completion) {
  ServiceRequest::request(runningUser_, "POST", serviceApi("/group/create"), {{"props", kGroupProps}}, ReplyMode::Api,
                          ServiceRequest::kTimeoutSeconds,
                          [completion](const std::optional<Value>& reply, const Error& error) {
                            if (error) return completion(std::nullopt, error);
                            // Only the new group's id is handed on. If it cannot be read as text
                            // the caller gets the parse error, although the server has already
                            // accepted the request.
                            auto gid = (*reply)["result"]["gid"].text();
                            if (!gid) return completion(std::nullopt, serviceError(ServiceRequest::kUnreadable));
                            completion(gid, std::nullopt);
                          });
}

void KChatServiceCalls::groupCreateName(const std::optional<std::string>& name,
                                        const std::optional<std::string>& description, int64_t categary,
                                        const ResultCompletion& completion) {
  // props and cat1 are sent on each call, name and intra only when present. For name "team", no
  // description and categary 0 the fields are props, name=team and cat1=0.
  kit::net::Fields fields{{"props", kGroupProps}};
  appendOptional(fields, name, description);
  fields.emplace_back("cat1", std::to_string(categary));
  ServiceRequest::request(runningUser_, "POST", serviceApi("/group/create"), fields, ReplyMode::Api,
                          ServiceRequest::kTimeoutSeconds,
                          [completion](const std::optional<Value>& reply, const Error& error) {
                            if (error) return completion(std::nullopt, error);
                            // Only the presence of "result" is checked, not its kind, so it
                            // reaches the caller as the server sent it; objectCall, by contrast,
                            // replaces anything that is not an object.
                            if (!reply->contains("result"))
                              return completion(std::nullopt, serviceError(ServiceRequest::kUnreadable));
                            completion((*reply)["result"], std::nullopt);
                          });
}

void KChatServiceCalls::deleteGroup(const std::string& gid, const BoolCompletion& completion) {
  // The configuration holds the secret, the tokens and the payload key: only its redacted form is logged.
  wire::log(wire::LogLevel::Info,
            "------------ [coreManager] " + transport::KWCoreManager::sharedInstance()->fields().redacted());
  // Sends the same request as groupDelete; the two differ only in the log entry written before it.
  boolCall("POST", "/group/del", {{"gid", gid}}, completion);
}

void KChatServiceCalls::group_addUser(const std::string& gid, const Users& users, const BoolCompletion& completion) {
  // The ids travel as one comma-separated field, so two users make uids=1001,1002 in a single
  // request.
  boolCall("POST", "/groupuser/add", {{"gid", gid}, {"uids", ServiceRequest::joined(users)}}, completion);
}

void KChatServiceCalls::group_delUser(const std::string& gid, const Users& users, const BoolCompletion& completion) {
  boolCall("POST", "/groupuser/del_batch", {{"gid", gid}, {"uids", ServiceRequest::joined(users)}}, completion);
}

void KChatServiceCalls::exitGroup(const std::string& gid, const BoolCompletion& completion) {
  // Leaving removes the signed-in user, through a different path and key (uid) than the batch
  // removal of others. With nobody signed in userId() gives the empty text, and the request itself
  // then refuses while that still holds.
  boolCall("POST", "/groupuser/del", {{"gid", gid}, {"uid", userId()}}, completion);
}

void KChatServiceCalls::getGroupUsers(const std::string& gid, const TextsCompletion& completion) {
  ServiceRequest::request(
      runningUser_, "GET", serviceApi("/groupuser/list"), {{"gid", gid}}, ReplyMode::Api, ServiceRequest::kTimeoutSeconds,
      [completion](const std::optional<Value>& reply, const Error& error) {
        // Capturing by reference is sound only because listUnder calls this lambda before it
        // returns; the outer lambda, which runs later, has to hold its own copy of completion.
        listUnder(reply, error, "roles", [&](const std::optional<Value>& roles, const Error& failure) {
          if (failure) return completion(std::nullopt, failure);
          std::vector<std::string> ids;
          // A role whose id has no text still gets an entry, so the list is as long as "roles" and
          // keeps its order.
          for (size_t i = 0; i < roles->size(); ++i) ids.push_back((*roles)[i]["id"].text().value_or(kNullText));
          completion(ids, std::nullopt);
        });
      });
}

void KChatServiceCalls::getUserGroupsWithCompletionHandler(const ResultCompletion& completion) {
  ServiceRequest::request(
      runningUser_, "GET", serviceApi("/group/list"),
      {{"uid", userId()}, {"showtype", "1"}, {"cat1", "0,1,2"}, {"cat2", "0,1"}, {"cat3", "0"}}, ReplyMode::Api,
      ServiceRequest::kTimeoutSeconds, [completion](const std::optional<Value>& reply, const Error& error) {
        listUnder(reply, error, "groups", completion);
      });
}

void KChatServiceCalls::groupGetMember(const std::string& gid, const ResultCompletion& completion) {
  ServiceRequest::request(runningUser_, "GET", serviceApi("/groupuser/list"), {{"gid", gid}}, ReplyMode::Api,
                          ServiceRequest::kTimeoutSeconds,
                          [completion](const std::optional<Value>& reply, const Error& error) {
                            // The same request as in getGroupUsers, but the role entries are
                            // passed on whole instead of being reduced to their ids.
                            listUnder(reply, error, "roles", completion);
                          });
}

void KChatServiceCalls::groupDelete(const std::string& gid, const BoolCompletion& completion) {
  boolCall("POST", "/group/del", {{"gid", gid}}, completion);
}

void KChatServiceCalls::groupGetInfo(const std::string& gid, const ResultCompletion& completion) {
  objectCall("GET", "/group/show", {{"gid", gid}}, completion);
}

void KChatServiceCalls::groupUpdate(const std::string& gid, const std::optional<std::string>& name,
                                    const std::optional<std::string>& description, int64_t categary,
                                    const ResultCompletion& completion) {
  kit::net::Fields fields{{"gid", gid}, {"cat1", std::to_string(categary)}};
  appendOptional(fields, name, description);
  // gid and cat1 are sent on each update, while a name or description that is not present is left
  // out of the request. The caller gets the object that objectCall takes from the reply.
  objectCall("POST", "/group/update", fields, completion);
}

void KChatServiceCalls::groupApplyJoinin(const std::string& gid, const std::optional<std::string>&,
                                         const BoolCompletion& completion) {
  boolCall("POST", "/groupapply/add", {{"gid", gid}}, completion);
}

void KChatServiceCalls::blockGroup(const std::string&, const BoolCompletion& completion) {
  // Answers on the caller's thread before returning, without a request and without looking at the
  // group id.
  completion(false, serviceError(kBlockingUnsupported));
}

void KChatServiceCalls::unBlockGroup(const std::string&, const BoolCompletion& completion) {
  completion(false, serviceError(kBlockingUnsupported));
}

// ---- Blacklist

void KChatServiceCalls::blacklistAddUser(const std::string& uid, const BoolCompletion& completion) {
  // Refused before any request is made, so the completion runs on the caller's thread, before this
  // call returns.
  if (uid.size() < kMinIdLength) return completion(false, serviceError(kBadUser));
  boolCall("POST", "/graph/blacklist/add", {{"uid", uid}}, completion);
}

void KChatServiceCalls::blacklistDelUser(const std::string& uid, const BoolCompletion& completion) {
  if (uid.size() < kMinIdLength) return completion(false, serviceError(kBadUser));
  boolCall("POST", "/graph/blacklist/delete", {{"uid", uid}}, completion);
}

void KChatServiceCalls::blacklistWithCompletionHandler(const ResultCompletion& completion) {
  ServiceRequest::request(runningUser_, "GET", serviceApi("/graph/blacklist"), {{"count", kBlacklistCount}}, ReplyMode::Api,
                          ServiceRequest::kTimeoutSeconds,
                          [completion](const std::optional<Value>& reply, const Error& error) {
                            if (error) return completion(std::nullopt, error);
                            const Value& users = (*reply)["result"]["users"];
                            // A reply without users gives neither a value nor an error, so a
                            // caller must not take an empty result for a failure.
                            completion(users.isNull() ? std::nullopt : std::optional<Value>(users), std::nullopt);
                          });
}

// ---- History

void KChatServiceCalls::history(kit::net::Fields params, const ResultCompletion& completion) {
  ServiceRequest::request(runningUser_, "POST", transport::CoreHelper::rvboxApiUrl() + "/getHistoryMessage", params,
                          ReplyMode::History, ServiceRequest::kTimeoutSeconds,
                          [completion](const std::optional<Value>& reply, const Error& error) {
                            if (error) return completion(std::nullopt, error);
                            // judge puts the records under this key, or null when decoding gave
                            // none; the null is turned into no value on the next step, again
                            // without an error.
                            const Value& list = (*reply)[ServiceRequest::kPbResponse];
                            completion(list.isNull() ? std::nullopt : std::optional<Value>(list), std::nullopt);
                          });
}

void KChatServiceCalls::getHistoryByUser(const std::string& uid, int64_t timestamp, int64_t size,
                                         const ResultCompletion& completion) {
  if (uid.size() < kMinIdLength) return completion(std::nullopt, serviceError(kBadUser));
  // Checked after the id, so a call with both a short id and a bad timestamp reports the id.
  // Nothing is sent until both checks have passed.
  if (auto refusal = historyRefusal(timestamp, size)) return completion(std::nullopt, serviceError(*refusal));
  const auto token = transport::KWCoreManager::sharedInstance()->fields().token;
  history({{"token", token.value_or(kNullText)},
           {"uId", userId()},
           {"tId", uid},
           {"timestamp", std::to_string(timestamp)},
           {"num", std::to_string(size)},
           {"type", "simple"}},
          completion);
}

void KChatServiceCalls::getHistoryByGroup(const std::string& gid, int64_t timestamp, int64_t size,
                                          const ResultCompletion& completion) {
  if (gid.size() < kMinIdLength) return completion(std::nullopt, serviceError(kBadGroup));
  if (auto refusal = historyRefusal(timestamp, size)) return completion(std::nullopt, serviceError(*refusal));
  const auto token = transport::KWCoreManager::sharedInstance()->fields().token;
  // Differs from the user history in type=group, with tId carrying the group id instead of a user
  // id. The records come back through the same history() path.
  history({{"type", "group"},
           {"token", token.value_or(kNullText)},
           {"uId", userId()},
           {"tId", gid},
           {"timestamp", std::to_string(timestamp)},
           {"num", std::to_string(size)}},
          completion);
}

// ---- Push subscriptions

void KChatServiceCalls::deviceRegisterPush(const std::optional<std::string>& deviceToken,
                                           const BoolCompletion& completion) {
  // Passes 0 and 24, the widest window validHours accepts, so start_time=0 and end_time=24 are
  // sent. To leave the hours out, the longer form has to be called with -1 for both.
  deviceRegisterPush(deviceToken, kFirstHour, kLastHour, completion);
}

void KChatServiceCalls::deviceRegisterPush(const std::optional<std::string>& deviceToken, int32_t pushStartTime,
                                           int32_t endTime, const BoolCompletion& completion) {
  if (!validHours(pushStartTime, endTime)) return completion(false, serviceError(kBadHours));
  kit::net::Fields fields{{"data_type", std::to_string(kPushDataType)},
                          {"user_id", userId()},
                          {"device_token", deviceToken.value_or(kNullText)}};
  // Testing the start alone is enough, because validHours has let -1 through only when both hours
  // are -1. Loosening that check would let a -1 end hour be sent.
  if (pushStartTime != kNoQuietHour) {
    fields.emplace_back("start_time", std::to_string(pushStartTime));
    fields.emplace_back("end_time", std::to_string(endTime));
  }
  ServiceRequest::request(runningUser_, "POST", pushUrl("/push/ios/subscribe/create"), fields, ReplyMode::Plain,
                          ServiceRequest::kTimeoutSeconds,
                          [completion](const std::optional<Value>&, const Error& error) { completion(!error, error); });
}

void KChatServiceCalls::deviceInfoWithCompletionHandler(const ResultCompletion& completion) {
  ServiceRequest::request(runningUser_, "POST", pushUrl("/push/ios/subscribe/show"), {{"user_id", userId()}},
                          ReplyMode::Plain, ServiceRequest::kTimeoutSeconds,
                          [completion](const std::optional<Value>& reply, const Error& error) {
                            if (error) return completion(std::nullopt, error);
                            // Passed on as it stands, with no check of its kind.
                            completion((*reply)["msg"], std::nullopt);
                          });
}

}  // namespace messaging::api
