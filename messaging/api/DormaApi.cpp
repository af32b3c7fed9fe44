/*
 * Turns typed account calls into HTTP requests to the login service. A call names its path and
 * fields, send encodes the fields, and sendRequestWithMethod places the result in the query or the
 * body, adds the headers and waits for the reply.
 */
#include "messaging/api/DormaApi.h"

#include "kit/net/Http.h"
#include "messaging/transport/CoreHelper.h"
#include "messaging/transport/KWHttpRequest.h"

namespace messaging::api::DormaApi {

namespace {
// One encoding serves both methods, as a query and a form body share the same format: the phone
// "+15" becomes phone=%2B15 in either place.
std::optional<std::string> send(const std::string& method, const std::string& uri, const kit::net::Fields& fields) {
  return sendRequestWithMethod(method, uri, kit::net::formEncode(fields));
}
}  // namespace

std::optional<std::string> getAuthCode(const std::string& phone) {
  return send("GET", "/register/auth_code", {{"phone", phone}});
}

std::optional<std::string> registerByPhone(const std::string& phone, const std::string& password,
                                           const std::string& authCode) {
  return send("POST", "/register/by_phone",
              {{"phone", phone}, {"encrypted_password", password}, {"auth_code", authCode}});
}

std::optional<std::string> resetPasswordNotify(const std::string& phone) {
  return send("POST", "/account/reset_password/notify", {{"phone", phone}});
}

std::optional<std::string> resetPasswordUpdate(const std::string& phone, const std::string& password,
                                               const std::string& signature) {
  return send("POST", "/account/reset_password/update",
              {{"phone", phone}, {"password", password}, {"auth_code", signature}});
}

std::optional<std::string> sendRequestWithMethod(const std::string& method, const std::string& uri,
                                                 const std::string& body) {
  kit::net::HttpRequest request;
  const std::string base = transport::CoreHelper::loginUrl() + uri;
  // The match is exact, so "get" in lower case falls through to the last branch and no request is
  // made.
  if (method == "GET") {
    request.method = kit::net::Method::Get;
    // The question mark is added even when the body is empty.
    request.url = base + "?" + body;
  } else if (method == "POST") {
    request.method = kit::net::Method::Post;
    request.url = base;
    request.body = body;
    request.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
  } else {
    return std::nullopt;
  }
  // Keeps an error status from counting as a failed request, so the service's own error text
  // reaches the caller.
  request.validateStatus = false;
  request.headers.emplace_back("X-KVersion", transport::CoreHelper::headerXKversion());
  // Without a client id the header is left out rather than sent empty.
  if (auto clientId = transport::CoreHelper::headerXClientID()) request.headers.emplace_back("X-Client-ID", *clientId);
  return transport::KWHttpRequest::sendPrepared(std::move(request), kTimeoutSeconds).body;
}

}  // namespace messaging::api::DormaApi
