// The two requests made over the side channel before signing in: the access
// token of a registration and the gateway host list.
#include "kit/foundation/Value.h"
#include "messaging/transport/CoreHelper.h"
#include "messaging/transport/KWCoreManager.h"
#include "messaging/transport/KWHttpRequest.h"

namespace messaging::transport {

namespace {
constexpr double kTokenTimeoutSeconds = 20;
constexpr const char* kTokenPath = "/app/token";
}  // namespace

// Each failure of the token request carries the same domain, code and name, so a caller can tell
// them apart only by the message text.
KChatError KWCoreManager::errorMessage(const std::string& message) {
  return {kKChatErrorDomain, KChatErrorRegister, "RegisterError", message};
}

// Works on the caller's thread and calls exactly one of the two blocks, once, before it returns;
// that is why the blocks can be taken by reference. Both must be set, as calling an empty
// std::function throws.
void KWCoreManager::requestTokenWithUDID(const std::optional<std::string>& udid,
                                         const std::optional<std::string>& clientId,
                                         const std::optional<std::string>& secret, const TokenFinish& finishBlock,
                                         const std::function<void(const KChatError&)>& errorBlock) {
  // Only an absent value is refused here; an empty string is sent as it is.
  if (!udid || !clientId || !secret) {
    errorBlock(errorMessage("udid or clientId is nil !"));
    return;
  }
  // Each value is percent-encoded: a secret holding "&" or "=" arrives as set.
  const kit::net::Fields form{{"client_id", *clientId},
                              {"client_secret", *secret},
                              {"udid", *udid},
                              {"grant_type", "udid"},
                              {"redirect_url", "urn:ietf:wg:oauth:2.0:oob"}};
  const auto reply = KWHttpRequest::sendRequestWithMethodUri("POST", kTokenPath, form, {}, kTokenTimeoutSeconds);
  // A reply with a body goes on to readTokenReply() whatever else it reports; reply.error is used
  // only when there is no body.
  if (!reply.body) {
    errorBlock(errorMessage(reply.error));
    return;
  }
  const auto tokens = readTokenReply(*reply.body);
  if (!tokens) {
    errorBlock(errorMessage("Request Auth fail, please check your UDID and clientId"));
    return;
  }
  // Stored in a single update once the reply has been read, so a failed request leaves the earlier
  // tokens in place, and before finishBlock, which may then read the fields. The uid is only
  // handed on, not stored.
  update([&](KWCoreFields& f) {
    f.accessToken = tokens->accessToken;
    f.refreshToken = tokens->refreshToken;
    f.udid = *udid;
    f.secret = *secret;
    f.clientId = *clientId;
  });
  finishBlock(tokens->accessToken, tokens->refreshToken, tokens->uid);
}

std::optional<KWCoreManager::TokenReply> KWCoreManager::readTokenReply(std::string_view body) {
  const auto json = kit::Value::parseJson(body);
  const kit::Value* result = json.ok() && json.value().isObject() ? json.value().find("result") : nullptr;
  if (!result || !result->isObject() || !result->contains("access_token") || !result->contains("refresh_token"))
    return std::nullopt;
  // A missing uid does not fail the reply, unlike a missing token: it becomes the text "(null)".
  return TokenReply{(*result)["access_token"].textOr(""), (*result)["refresh_token"].textOr(""),
                    result->contains("uid") ? (*result)["uid"].description() : "(null)"};
}

void HostsManager::requestHosts() {
  const std::shared_ptr<HttpRequestDelegate> self = sharedInstance();
  KWHttpRequest::sendAsyncRequestWithMethod_delegate("GET", CoreHelper::socketHostsUrl(), {}, std::nullopt, {},
                                                     kHostListCallbackId, kHostListTimeoutSeconds, self);
}

}  // namespace messaging::transport
