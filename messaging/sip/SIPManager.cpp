/*
 * Carries SIP text between a local engine, reached over UDP, and the gateway's connection. Text
 * from the engine is wrapped as JSON with base64 content and sent out as a frame; a gateway packet
 * is unwrapped and sent to the engine's media port, unless it is an invite that came too late. The
 * last known peer and the connection pointer are shared state under one mutex. The connection and
 * the media port are set from outside before traffic can flow both ways.
 */
#include "messaging/sip/SIPManager.h"

#include "kit/crypto/Crypto.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Settings.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/foundation/Value.h"
#include "messaging/sip/SipText.h"
#include "messaging/transport/KWCoreManager.h"
#include "messaging/transport/KWHttpConnection.h"
#include "messaging/transport/PeerNumbers.h"
#include "messaging/wire/PacketMakers.h"

namespace messaging::sip {

namespace {

using kit::Value;

constexpr const char* kInviteFlag = "1";
constexpr const char* kNotInviteFlag = "0";
constexpr const char* kMissing = "(null)";

std::mutex sharedMutex;
std::shared_ptr<SIPManager> sharedManager;

std::string ownUserId() { return transport::KWCoreManager::sharedInstance()->fields().userId.value_or(""); }

}  // namespace

SipSettings SipSettings::fromSettings() {
  auto& s = kit::Settings::shared();
  SipSettings out;
  out.firstPort = static_cast<int32_t>(s.integer("messaging.sip.first_port", kDefaultFirstPort));
  out.sipDomain = s.string("messaging.sip.domain", "");
  out.conferenceHost = s.string("messaging.sip.conference_host", "");
  return out;
}

std::shared_ptr<SIPManager> SIPManager::sharedInstance() {
  std::lock_guard lock(sharedMutex);
  if (!sharedManager) sharedManager = std::make_shared<SIPManager>(SipSettings::fromSettings());
  return sharedManager;
}

// Drops only the reference held here; a caller that still has the pointer keeps that manager
// alive. The next sharedInstance call builds a new one and reads the settings again.
void SIPManager::purgeSharedInstance() {
  std::lock_guard lock(sharedMutex);
  sharedManager.reset();
}

SIPManager::SIPManager(SipSettings settings) : settings_(std::move(settings)), udpServer_(settings_.firstPort) {
  udpServer_.setDelegate(this);
  // A failed bind does not stop construction: isBindPort_ stays false and kchatPort_ is left
  // alone. On success the port is read back from the server instead of being taken from the
  // settings.
  isBindPort_ = udpServer_.startListen();
  if (isBindPort_) kchatPort_ = udpServer_.listenPort();
}

SIPManager::~SIPManager() {
  udpServer_.setDelegate(nullptr);
  udpServer_.stopListen();
}

void SIPManager::setHttpconnection(transport::KWHttpConnection* connection) {
  std::lock_guard lock(mutex_);
  httpconnection_ = connection;
}

void SIPManager::setMediaPort(int32_t port) {
  mediaPort_ = port;
  // From now on only the engine's own port may speak to us.
  udpServer_.setPeerPort(port);
}

std::optional<std::string> SIPManager::sendSipToUid() const {
  std::lock_guard lock(mutex_);
  return sendSipToUid_;
}

// ---- From the engine to the gateway

std::string SIPManager::packetContent(const std::string& text) {
  const auto summary = summarize(text, settings_.sipDomain, settings_.conferenceHost);
  std::optional<std::string> peer;
  {
    std::lock_guard lock(mutex_);
    // The previous peer is passed in as well as the new summary. Text that cannot be summarized
    // leaves the stored peer as it was, so it is addressed to the last one known, or to "(null)"
    // if there is none yet.
    if (summary) sendSipToUid_ = peerOf(*summary, ownUserId(), sendSipToUid_);
    peer = sendSipToUid_;
  }
  const bool invite = summary && summary->invite;
  const bool conference = summary && summary->conference;
  Value to = Value(peer.value_or(kMissing));
  // "to" changes its shape here: a plain string for a call between two users, an object with the
  // peer's id and the stored room key for a conference.
  if (conference) {
    const auto key = kit::UserDefaults::standard().object(kRoomCreateKey);
    to = Value::object({{"id", peer.value_or(kMissing)}, {"key", key ? key->textOr(kMissing) : kMissing}});
  }
  return Value::object({{"from", ownUserId()},
                        {"to", to},
                        {"isInvite", invite ? kInviteFlag : kNotInviteFlag},
                        {"isconference", conference ? 1 : 0},
                        {"content", kit::crypto::base64Encode(text)}})
      .toJson();
}

void SIPManager::receiveData(const std::string& text, const std::string&) {
  const std::string content = packetContent(text);
  const std::string frame = wire::KWSIPMessage(content, wire::KWCallbackId::SIP).messageData();
  // packetContent takes this mutex itself, so it has finished before the lock. Holding the lock
  // through the send keeps setHttpconnection from swapping the raw pointer in the middle of it.
  // Without a connection the frame is dropped.
  std::lock_guard lock(mutex_);
  if (httpconnection_) httpconnection_->sendData(frame, kSendTimeoutSeconds, 0);
}

// ---- From the gateway to the engine

bool SIPManager::isExpired(const std::string& isInvite, const std::string& fromUid, int64_t time) {
  if (isInvite != kInviteFlag) return false;
  const auto fields = transport::KWCoreManager::sharedInstance()->fields();
  // Both the server time and the miss time-out are the gateway's numbers: compared exactly.
  if (!transport::PeerNumbers::differenceAtLeast(fields.serverTime, time, fields.missTimeout)) return false;
  kit::NotificationCenter::defaultCenter().post(
      kMissCallNotification, Value(),
      Value::object({{"fromUid", fromUid}, {"time", std::to_string(time)}}));
  return true;
}

void SIPManager::recvSIPMessage(std::string_view content, uint32_t seconds,
                                const std::optional<std::string>& stampedFrom) {
  // The size is checked before any parsing. Base64 turns three bytes into four, so the factor of 4
  // leaves ample room for the JSON around the text.
  if (content.empty() || content.size() > 4 * kMaxSipBytes) return;
  auto parsed = Value::parseJson(std::string(content));
  if (!parsed.ok() || !parsed.value().isObject() || !parsed.value().contains("from")) return;
  const Value& packet = parsed.value();
  // A sender stamped by the caller wins over the packet's own "from", though the packet must still
  // carry that member to get this far.
  const std::string from = stampedFrom.value_or(packet["from"].textOr(kMissing));
  const auto decoded = kit::crypto::base64Decode(packet["content"].textOr(""));
  const std::string text = decoded ? kit::crypto::textOf(*decoded) : "";
  // Checked before the send, so an expired invite gives a missed-call notification and does not
  // ring the engine.
  if (isExpired(packet["isInvite"].textOr(""), from, static_cast<int64_t>(seconds))) return;
  udpServer_.send(text, mediaPort_, kEngineTag);
}

}  // namespace messaging::sip
