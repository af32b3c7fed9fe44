#pragma once
// KWCoreManager: the messaging client's one record of configuration and
// credentials (client id and secret, device id, versions, language, endpoint
// set, the tokens from the token service and the gateway, the payload key and
// the service parameters of the sign-in reply). Lives in memory only.
//
// One shared instance at a time (sharedInstance / purgeSharedInstance); a new
// instance draws a fresh payload key. Fields are read and written from the
// host's thread and the client's queues, so they sit behind a lock: read a
// copy with fields(), change them with update(). The credentials held here
// are never logged.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "kit/foundation/Value.h"
#include "messaging/transport/KChatError.h"

namespace messaging::transport {

struct KWCoreFields {
  static constexpr uint32_t kDefaultPiecesize = 51200;
  static constexpr int64_t kDefaultMissTimeout = 25;
  static constexpr const char* kDefaultLanguage = "CN";
  static constexpr const char* kSdkVersion = "3.9.0";
  static constexpr const char* kDefaultChannel = "dorma";
  static constexpr int64_t kTestPlatform = 2;

  std::optional<std::string> clientVersion;
  std::string clientLanguage = kDefaultLanguage;
  std::string sdkVersion = kSdkVersion;
  std::string udid;
  std::string channel = kDefaultChannel;
  std::optional<std::string> clientId;
  std::optional<std::string> secret;
  std::optional<std::string> token;  // "MAuth <gateway token>"
  std::optional<std::string> accessToken;
  std::optional<std::string> refreshToken;
  std::optional<std::string> userId;
  std::optional<kit::Value> userInfo;
  std::string encryptKey;
  int64_t platform = 1;
  std::optional<std::string> netState;
  uint32_t piecesize = kDefaultPiecesize;
  int64_t missTimeout = kDefaultMissTimeout;
  int64_t serverTime = 0;

  // 0 restores the default slice size.
  void setPiecesize(uint32_t value) { piecesize = value ? value : kDefaultPiecesize; }
  // None restores "CN".
  void setClientLanguage(std::optional<std::string> value) { clientLanguage = value ? *value : kDefaultLanguage; }
  bool isTestPlatform() const { return platform == kTestPlatform; }
  // The fields as text for a log line: secret, tokens and the payload key
  // appear only as whether they are set.
  std::string redacted() const;
};

class KWCoreManager {
 public:
  static std::shared_ptr<KWCoreManager> sharedInstance();
  static void purgeSharedInstance();

  // The device identifier a new instance starts with (the device-id service).
  static void setDeviceIdentifier(std::string udid);
  static std::string currentDeviceIdentifier();

  // Trades client id, secret and device id for tokens and a user id (POST
  // "/app/token" on the API base, 20 s). Blocks; exactly one callback runs, on
  // the calling thread. On failure nothing of the configuration changes.
  using TokenFinish = std::function<void(const std::string& accessToken, const std::string& refreshToken,
                                         const std::string& uid)>;
  void requestTokenWithUDID(const std::optional<std::string>& udid, const std::optional<std::string>& clientId,
                            const std::optional<std::string>& secret, const TokenFinish& finishBlock,
                            const std::function<void(const KChatError&)>& errorBlock);
  // The registration error (41) with the message as its text.
  static KChatError errorMessage(const std::string& message);

  // What a token reply gives: both tokens and the user id as "%@" renders it
  // ("(null)" when absent); none unless the body is a JSON object whose
  // "result" object holds both tokens.
  struct TokenReply {
    std::string accessToken, refreshToken, uid;
  };
  static std::optional<TokenReply> readTokenReply(std::string_view body);

  KWCoreFields fields() const;
  void update(const std::function<void(KWCoreFields&)>& change);

 private:
  KWCoreManager();
  mutable std::mutex mutex_;
  KWCoreFields fields_;
};

}  // namespace messaging::transport
