/*
 * Builds signed gateway requests, sends them and hands the answer to callbacks. A body passes
 * through signedRequest(), or for an order createOrderRequest(), and the resulting bytes and
 * headers go to post(), where all sends meet. post() shares one Exchange between the transport's
 * callback and a timer, and the first of them to call end() settles it. Member, keys and gateway
 * URL are read from the session state at the time of the call, so they must be stored before.
 */
#include "wallet/core/QvoPayBaseRequest.h"

#include <memory>
#include <utility>

#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Settings.h"
#include "kit/foundation/Timer.h"
#include "kit/foundation/Url.h"
#include "kit/net/HttpSession.h"
#include "wallet/core/ExchangeHandle.h"
#include "wallet/core/QVCrypto.h"
#include "wallet/core/QvoPaySingleton.h"

namespace wallet {

namespace net = kit::net;

namespace {

const net::HttpSession& session() {
  // The gateway's status codes are not read: a reply is a reply.
  static const net::HttpSession s(net::SessionConfig{.validateStatus = false});
  return s;
}

GatewayReply parseReply(const std::string& bytes) {
  if (bytes.empty()) return std::nullopt;
  auto parsed = kit::Value::parseJson(bytes);
  if (!parsed.ok()) return std::nullopt;
  return std::move(parsed.value());
}

// One request in flight: whichever of reply and time-out comes first ends it.
struct Exchange {
  SuccessCallBack success;
  FailureCallBack failure;
  bool ended = false;
  net::RequestId id = 0;
  std::shared_ptr<kit::Timer> timer;

  void end(const net::HttpResult* result, std::optional<net::HttpError> error) {
    if (ended) return;
    // Set before a callback runs, so a later call from the timer or the transport returns at once.
    ended = true;
    if (timer) timer->invalidate();
    if (result) {
      if (result->error) error = result->error;
      else if (success) return success(parseReply(result->response.body));
    }
    // error is empty here when a good reply found no success callback, and then failure stays
    // silent too.
    if (failure && error) failure(*error);
  }
};

void post(const GatewayRequest& request, SuccessCallBack success, FailureCallBack failure) {
  auto exchange = std::make_shared<Exchange>();
  exchange->success = std::move(success);
  exchange->failure = std::move(failure);
  const std::string url = QvoPaySingleton::sharedQvoPaySingleton().requestURL;
  if (url.empty()) {
    // Not initialised: the caller still hears back, on the next turn.
    kit::RunLoop::main().post([exchange] { exchange->end(nullptr, net::HttpError{net::ErrorCode::BadUrl, "no gateway"}); });
    return;
  }
  net::HttpRequest http;
  http.method = net::Method::Post;
  http.url = url;
  http.headers = request.headers;
  http.headers.emplace_back("Content-Type", "application/json");
  http.body = request.body;
  http.timeout = request.timeout;
  http.validateStatus = false;
  exchange->id = session().send(std::move(http), [exchange](const net::HttpResult& r) { exchange->end(&r, {}); });
  // Runs beside the transport's own time-out of the same length; end() lets only the first report
  // through.
  exchange->timer = kit::Timer::scheduled(request.timeout, false, [exchange] {
    if (exchange->ended) return;
    net::HttpSession::cancel(exchange->id);
    exchange->end(nullptr, net::HttpError{net::ErrorCode::TimedOut, "the gateway did not answer in time"});
  });
}

}  // namespace

GatewayRequest QvoPayBaseRequest::signedRequest(const kit::Value& body) {
  const auto& state = QvoPaySingleton::sharedQvoPaySingleton();
  GatewayRequest r;
  // The text is fixed first, because the signature below is taken over r.body followed by the key.
  r.body = ExchangeHandle::DictionaryToString(body);
  r.headers = {{"partner", state.memberId},
               {"sign", QVMD5::md5HexDigest(r.body + state.secretKey)},
               {"version", kVersion}};
  r.timeout = kTimeout;
  return r;
}

GatewayRequest QvoPayBaseRequest::createOrderRequest() {
  const auto& state = QvoPaySingleton::sharedQvoPaySingleton();
  // Body and sign are the texts startChoosePayModeWithDataBody() put into the session state, so
  // that call has to come first.
  return {{{"partner", state.partnerToken}, {"sign", state.sign}, {"version", kVersion}},
          state.body,
          kCreateOrderTimeout};
}

void QvoPayBaseRequest::QvoPayBaseRequest_withParameters(const GatewayRequest& request, SuccessCallBack success,
                                                         FailureCallBack failure) {
  post(request, std::move(success), std::move(failure));
}

void QvoPayBaseRequest::send(const kit::Value& body, SuccessCallBack success, FailureCallBack failure) {
  post(signedRequest(body), std::move(success), std::move(failure));
}

std::string QvoPayBaseRequest::gatewayURL(const std::string& base) {
  if (base.empty()) return {};
  std::string text = base;
  if (text.find("://") == std::string::npos) text = "https://" + text;
  auto url = kit::Url::parse(text);
  if (!url.ok() || url.value().host.empty()) return {};
  const auto& u = url.value();
  if (u.scheme != "https" && u.scheme != "http") return {};
  // Rebuilt from scheme, host and port alone, so a path or query in the base is dropped: one
  // ending in ":8080/x" comes out ending in ":8080/gateway-outrpc/acquirer/interact".
  std::string out = u.scheme + "://" + u.host;
  if (u.port) out += ":" + std::to_string(*u.port);
  return out + kGatewayPath;
}

std::string QvoPayBaseRequest::gatewayURLFromSettings() {
  return gatewayURL(kit::Settings::shared().string(kGatewayBaseSetting, ""));
}

void CreateOrder_DAL::CreateOrder(SuccessCallBack success, FailureCallBack failure) {
  post(QvoPayBaseRequest::createOrderRequest(), std::move(success), std::move(failure));
}

}  // namespace wallet
