#pragma once
// KChatError: the error value of the messaging client: a domain, a code and a
// description (the localised text, or the built-in fallback). The codes the
// transport raises are named here; the public error table builds on them.
#include <string>

namespace messaging::transport {

inline constexpr const char* kKChatErrorDomain = "KChatErrorDomain";
// Errors the socket itself reports carry this domain and its text.
inline constexpr const char* kSocketErrorDomain = "AsyncSocketErrorDomain";

enum KChatErrorCode : int {
  KChatErrorHandshakeRefused = 14,  // "handshakeCode" 600
  KChatErrorHandshakeDenied = 15,   // "handshakeCode" 601
  KChatErrorAuth = 16,
  KChatErrorHttpRequest = 21,
  KChatErrorDisconnected = 31,
  KChatErrorTimeout = 32,
  KChatErrorWriteTimeout = 34,
  KChatErrorCannotConnect = 35,
  KChatErrorRegister = 41,
};

struct KChatError {
  std::string domain = kKChatErrorDomain;
  int code = 0;
  std::string key;          // localisation key, empty when none
  std::string description;  // localised text or its fallback
  bool operator==(const KChatError&) const = default;
};

namespace ConnectionHelper {
inline KChatError connectDisconnectedError() {
  return {kKChatErrorDomain, KChatErrorDisconnected, "KChatDisconnectError", "network disconnected"};
}
inline KChatError connectAuthError() {
  return {kKChatErrorDomain, KChatErrorCannotConnect, "KChatAuthError", "Socket can't connect to servers"};
}
// A sign-in whose answer did not come in its time.
inline KChatError timeoutError() { return {kKChatErrorDomain, KChatErrorTimeout, "KChatTimeoutError", "operation timeout"}; }
}  // namespace ConnectionHelper

}  // namespace messaging::transport
