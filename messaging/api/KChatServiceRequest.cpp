/*
 * Sends one HTTP request for the signed-in user and reduces its outcome to either a reply value or
 * a service error. request asks for the caller, hands the work to KWHttpRequest and, when the
 * answer comes, goes through the caller's pass to judge, which reads the body by its mode.
 * boolCall is a thin layer over request for replies where only the presence of "result" counts.
 */
#include "messaging/api/KChatServiceRequest.h"

#include "messaging/api/KChatErrors.h"
#include "messaging/api/KChatHelper.h"
#include "messaging/transport/KWHttpRequest.h"
#include "messaging/transport/Timeouts.h"
#include "messaging/wire/Message.h"

namespace messaging::api::ServiceRequest {

namespace {

using kit::Value;

constexpr const char* kPlainSuccess = "200";
constexpr int64_t kApiSuccess = 1;

// "(null)" stands for an absent value in the server's error text.
std::string orNull(const Value& v) { return v.text().value_or("(null)"); }

transport::KChatError requestFailed(const std::string& description) {
  return serviceError("请求服务器失败, 错误: " + description);
}

// Builds the text from the three fields of "result", with "(null)" for one that is missing:
// error_code "7" and error "no" without error_zh_CN give "请求服务器失败, 错误7: no (null)".
transport::KChatError apiFailed(const Value& reply) {
  const Value& result = reply["result"];
  return serviceError("请求服务器失败, 错误" + orNull(result["error_code"]) + ": " + orNull(result["error"]) + " " +
                      orNull(result["error_zh_CN"]));
}

}  // namespace

transport::KChatError serviceError(const std::string& text) { return KChatHelper::sdkServiceRequestError(text); }

void judge(ReplyMode mode, const std::optional<std::string>& body, const ResultCompletion& completion) {
  if (mode == ReplyMode::History) {
    // Only a SyncResp is history; anything else (an error page, a cut reply)
    // must not read as a history with nothing in it.
    if (!wire::parse<wire::SyncResp>(body.value_or("")).ok())
      return completion(std::nullopt, serviceError(kUnreadable));
    // A null under the key means the body was a SyncResp but decoding yielded no list, which
    // callers can tell apart from the unreadable error above.
    auto list = KChatHelper::PBdecode(body.value_or(""));
    return completion(Value::object({{kPbResponse, list ? *list : Value()}}), std::nullopt);
  }
  auto parsed = Value::parseJson(body.value_or(""));
  // A body that is not JSON becomes a null value, fails the isObject() tests below and so ends as
  // an ordinary failure of its mode.
  const Value reply = parsed.ok() ? parsed.value() : Value();
  if (mode == ReplyMode::Api) {
    // A missing status reads as 0, which is not 1, and therefore counts as a failure.
    if (reply.isObject() && reply["apistatus"].intOr(0) == kApiSuccess) return completion(reply, std::nullopt);
    return completion(std::nullopt, apiFailed(reply));
  }
  // The code has to be text: "200" succeeds, the number 200 does not.
  if (reply.isObject() && reply["code"].isString() && reply["code"].string() == kPlainSuccess)
    return completion(reply, std::nullopt);
  completion(std::nullopt, requestFailed(orNull(reply["msg"])));
}

std::string userOf(const RunningUser& runningUser) {
  const auto caller = runningUser();
  return caller ? caller->user : "";
}

void request(const RunningUser& runningUser, const std::string& method, const std::string& url,
             const kit::net::Fields& params, ReplyMode mode, double timeout, const ResultCompletion& completion,
             int64_t callbackId) {
  const auto caller = runningUser();
  // Without a caller there is no pass to go through, so the refusal is told directly and nothing
  // is sent.
  if (!caller) return completion(std::nullopt, serviceError(kNotInitialised));
  transport::KWHttpRequest::sendAsyncRequestWithMethod_completionHandler(
      method, url, params, std::nullopt, {}, Value(), callbackId, transport::timeoutOr(timeout, kTimeoutSeconds),
      [mode, completion, pass = caller->pass](const std::optional<kit::net::HttpResponse>&, const std::string& body,
                                              const std::optional<transport::KChatError>& error) {
        // The lambda borrows error and body by reference, so pass must run it before returning or
        // not at all. pass was copied when the request was made, which ties the answer to that run
        // and not to a later one.
        pass([&] {
          if (error) return completion(std::nullopt, requestFailed(error->description));
          judge(mode, body, completion);
        });
      },
      nullptr);
}

void boolCall(const RunningUser& runningUser, const std::string& method, const std::string& url,
              const kit::net::Fields& params, const BoolCompletion& completion) {
  request(runningUser, method, url, params, ReplyMode::Api, kTimeoutSeconds,
          [completion](const std::optional<Value>& reply, const Error& error) {
            if (error) return completion(false, error);
            // An accepted reply such as {"apistatus":1} gives false with no error; adding "result"
            // to it gives true.
            completion(reply && reply->contains("result"), std::nullopt);
          });
}

std::string joined(const Users& users) {
  std::string out;
  // The comma goes in front of an id once there is text before it, so "a" and "b" give "a,b" with
  // none at the end; an empty list gives the empty text.
  for (const auto& u : users) out += (out.empty() ? "" : ",") + u;
  return out;
}

}  // namespace messaging::api::ServiceRequest
