#pragma once
// QvoPayBaseRequest: the wallet's one way to the payment gateway.
//
// Every exchange is one POST of a JSON body to the gateway URL of the session
// state. signedRequest() serialises a body once (pretty-printed JSON), signs
// exactly those bytes (MD5 of the text followed by the signing key) and builds
// the headers partner (the member id), sign and version "v1.1"; the transport
// sends the same bytes, so what is signed is what arrives. The order creation
// is the exception: the host's body and signature go out untouched, with the
// partner token, in 15 s instead of 30.
//
// Every request ends in exactly one callback on the main run loop: success
// with the reply dictionary, or with nothing when the body was empty or not
// JSON; failure with the transport's error, or a time-out when no reply came
// within the time-out on the installed clock (a late reply is then dropped).
// The HTTP status is not examined. Nothing of a body, a signature or a key is
// ever logged. Main thread only.
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "kit/foundation/Value.h"
#include "kit/net/Http.h"

namespace wallet {

// The gateway's answer: a dictionary, or nothing for an empty or non-JSON body.
using GatewayReply = std::optional<kit::Value>;
using SuccessCallBack = std::function<void(const GatewayReply& reply)>;
using FailureCallBack = std::function<void(const kit::net::HttpError& error)>;

// One request as it goes on the wire.
struct GatewayRequest {
  kit::net::Headers headers;  // partner, sign, version
  std::string body;           // the exact bytes that were signed
  std::chrono::milliseconds timeout{0};
};

class QvoPayBaseRequest {
 public:
  static constexpr std::chrono::seconds kTimeout{30};
  static constexpr std::chrono::seconds kCreateOrderTimeout{15};
  static inline const std::string kVersion = "v1.1";
  // The gateway's fixed path, after the setting's scheme, host and port.
  static inline const std::string kGatewayPath = "/gateway-outrpc/acquirer/interact";
  // Setting: "scheme://host:port" of the gateway. Without a scheme it is
  // reached over https; plain http only when the setting spells it out.
  static inline const std::string kGatewayBaseSetting = "wallet.gateway_base";

  // The body as sent and its headers, signed with the session's key.
  static GatewayRequest signedRequest(const kit::Value& body);
  // The order creation: the host's body text and signature from the session
  // state, unchanged, with the partner token.
  static GatewayRequest createOrderRequest();

  // Sends a prepared request (the documented transport entry).
  static void QvoPayBaseRequest_withParameters(const GatewayRequest& request, SuccessCallBack success,
                                               FailureCallBack failure);
  // Signs and sends a body.
  static void send(const kit::Value& body, SuccessCallBack success, FailureCallBack failure);

  // The gateway URL of the setting; empty when it is not configured or names
  // a scheme other than http or https.
  static std::string gatewayURLFromSettings();
  // The URL of a base ("https://host:port"); empty when unusable.
  static std::string gatewayURL(const std::string& base);
};

// The order creation, with its own headers, body and time-out.
struct CreateOrder_DAL {
  static void CreateOrder(SuccessCallBack success, FailureCallBack failure);
};

}  // namespace wallet
