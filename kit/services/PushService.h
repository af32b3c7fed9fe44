#pragma once
// PushService: stand-in for the push-notification service's client kit.
//
// The application starts it with the service's application id, key and secret
// and a delegate, hands it the system's device token, resumes it on a
// background fetch, and, when the kit reports a payload by its id, fetches the
// payload's bytes from it. This stand-in records those calls; a test delivers
// payloads with deliverPayload(), which keeps the bytes under the payload id and
// calls the delegate as the kit's own connection would. The launch installs its own;
// main thread only.
#include <map>
#include <optional>
#include <string>

#include "kit/services/CallLog.h"

namespace kit::services {

class PushServiceDelegate {
 public:
  virtual ~PushServiceDelegate() = default;
  virtual void didRegisterClient(const std::string& clientId) {}
  virtual void didOccurError(int code, const std::string& message) {}
  virtual void didSendMessage(const std::string& messageId, int result) {}
  virtual void didNotifySdkState(int state) {}
  virtual void didSetPushMode(bool isModeOff, int error) {}
  virtual void didReceivePayload(const std::string& payloadId, const std::string& taskId, const std::string& msgId,
                                 bool offLine, const std::string& appId) {}
};

class PushService {
 public:
  static PushService& shared();

  // The delegate is not owned: the application delegate, which lives for the
  // whole process, or a test's object that calls stop() before it goes.
  void startSdk(const std::string& appId, const std::string& appKey, const std::string& appSecret,
                PushServiceDelegate* delegate);
  void stop() { delegate_ = nullptr; }
  void registerDeviceToken(const std::string& token);
  void resume();
  // The bytes of a delivered payload; none for an unknown id.
  std::optional<std::string> retrivePayloadById(const std::string& payloadId);

  // A payload arriving over the kit's connection.
  void deliverPayload(const std::string& payloadId, const std::string& bytes, bool offLine = false,
                      const std::string& taskId = "task", const std::string& msgId = "msg",
                      const std::string& appId = "app");

  bool started() const { return delegate_ != nullptr; }
  std::string appId;
  std::string deviceToken;
  // The client id the kit's connection reported (empty until then); sent with logins.
  std::string clientId;
  CallLog log;
  void reset();

 private:
  PushServiceDelegate* delegate_ = nullptr;  // see startSdk
  std::map<std::string, std::string> payloads_;
};

}  // namespace kit::services
