#pragma once
// SIPManager: relays the SIP text of the host's media engine through the
// messaging gateway. Text from the engine (UDPServer) becomes a SIP packet
// for the peer named in it; SIP packets from the gateway (pushes and synced
// records) go back to the engine's port, except invitations older than the
// miss time-out, which become a "kNotificationMissCallFromUser" notice.
//
// The packet's JSON is built by a JSON writer. A missed call names the
// sender the gateway stamped on the record when there is one, never only the
// sender the text claims. One shared instance (the facade's); tests make
// their own. Engine text is handled on the main run loop; gateway text on
// the caller's thread. The connection is not owned: the facade sets it and
// clears it before the connection goes.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "messaging/sip/UDPServer.h"
#include "messaging/transport/KWSessionEvents.h"

namespace messaging::transport {
class KWHttpConnection;
}

namespace messaging::sip {

struct SipSettings {
  static constexpr int32_t kDefaultFirstPort = 9090;
  int32_t firstPort = kDefaultFirstPort;
  std::string sipDomain;       // the domain of invitations ("INVITE sip:<n>@<domain>")
  std::string conferenceHost;  // the host conference addresses name
  // The settings "messaging.sip.first_port", "messaging.sip.domain", "messaging.sip.conference_host".
  static SipSettings fromSettings();
};

class SIPManager final : public UDPServerDelegate, public transport::KWSipRelay {
 public:
  static constexpr const char* kMissCallNotification = "kNotificationMissCallFromUser";
  static constexpr const char* kRoomCreateKey = "kchatRoomCreateKey";
  static constexpr double kSendTimeoutSeconds = 20;
  static constexpr int64_t kEngineTag = 1;

  static std::shared_ptr<SIPManager> sharedInstance();
  static void purgeSharedInstance();

  // Binds the engine's port at once.
  explicit SIPManager(SipSettings settings);
  ~SIPManager() override;

  void setHttpconnection(transport::KWHttpConnection* connection);
  void setMediaPort(int32_t port);
  int32_t mediaPort() const { return mediaPort_; }
  bool isBindPort() const { return isBindPort_; }
  int64_t kchatPort() const { return kchatPort_; }
  std::optional<std::string> sendSipToUid() const;

  // UDPServerDelegate: text from the engine.
  void receiveData(const std::string& text, const std::string& fromAddress) override;

  // KWSipRelay: text from the gateway.
  void recvSIPMessageCallback(std::string_view) override {}
  void recvSIPMessage(std::string_view content, uint32_t seconds,
                      const std::optional<std::string>& stampedFrom) override;

  // Whether an invitation flagged `isInvite` at `time` is too old; posts the notice when it is.
  bool isExpired(const std::string& isInvite, const std::string& fromUid, int64_t time);
  // The JSON content of the packet for `text` (peer and flags as found in it).
  std::string packetContent(const std::string& text);

 private:
  SipSettings settings_;
  UDPServer udpServer_;
  bool isBindPort_ = false;
  int64_t kchatPort_ = 0;
  std::atomic<int32_t> mediaPort_{0};
  mutable std::mutex mutex_;  // sendSipToUid_, httpconnection_
  std::optional<std::string> sendSipToUid_;
  transport::KWHttpConnection* httpconnection_ = nullptr;  // see the class comment
};

}  // namespace messaging::sip
