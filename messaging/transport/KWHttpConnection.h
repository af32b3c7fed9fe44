#pragma once
// KWHttpConnection: the messaging client's one connection to its gateway (a
// plain TCP socket carrying framed packets; nothing on it is HTTP). It walks
// the gateway host list until a socket connects, signs in with a handshake,
// keeps the gateway's credential (`mauth`), cuts received bytes into frames
// and turns every packet into one call on the session, asks for the unread
// counts after a reconnection, and reports the loss of the socket. A frame
// header out of step (a reply over the frame cap among them) is reported as
// such a loss, so nothing waits on the stream for ever, before a new socket
// signs in again. Every handshake it sends (a sign-in's, a reconnection's) is
// timed by the session's sign-in timer; one that expires takes the socket of
// the unanswered handshake with it, so a sign-in or reconnection ends once.
//
// Owned by the facade; the session, the SIP relay and the connection queue
// are owned by the facade too and outlive it. Every socket event and every
// change of the connection's fields runs on the connection queue: the public
// calls hop onto it. The heartbeat writes from the main run loop every 240 s.
// No credential is ever logged.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/foundation/Timer.h"
#include "kit/foundation/Value.h"
#include "messaging/transport/AsyncSocket.h"
#include "messaging/transport/KWSessionEvents.h"
#include "messaging/wire/Frame.h"
#include "messaging/wire/PacketMakers.h"

namespace messaging::transport {

// Socket tags of the connection's own writes.
inline constexpr int64_t KWWriteTagPacket = 100;
inline constexpr int64_t KWWriteTagUnread = 0;
// The sign-in timer's tag in the session's timer table.
inline constexpr int64_t kSignInTimerTag = -1;
inline constexpr std::chrono::seconds kConnectTimeout{5};
inline constexpr std::chrono::seconds kHeartbeatPeriod{240};
// A heartbeat reply's text longer than this is a new gateway credential.
inline constexpr size_t kMinHeartbeatTokenLength = 10;
// The loss the session hears when a frame header puts the stream out of step.
inline constexpr const char* kStreamOutOfStep = "frame header out of step";

// Writes the heartbeat frame every 240 s while running; started by every
// accepted handshake, stopped when the socket closes for good.
class KWHeartBeatTimer {
 public:
  using Write = std::function<void(const std::string& frame)>;
  explicit KWHeartBeatTimer(Write write);
  ~KWHeartBeatTimer();
  void start() { isRunning_ = true; }
  void stop() { isRunning_ = false; }
  bool isRunning() const { return isRunning_; }
  void clean();

 private:
  std::atomic<bool> isRunning_{false};
  wire::KWHeartbeatMessage beatMessage_;  // made once, rewritten unchanged
  Write write_;
  std::shared_ptr<kit::Timer> beatTimer_;
};

class KWHttpConnection final : public AsyncSocketDelegate {
 public:
  // enterGroups: the facade's opened blocked groups (may be empty).
  KWHttpConnection(KWSessionEvents& session, SerialQueue& connectionQueue, KWSipRelay* sip = nullptr,
                   std::function<std::vector<std::string>()> enterGroups = {});
  ~KWHttpConnection() override;

  void startWithUsername(const std::string& username, const std::string& password, bool onBackGround,
                         double timeout);
  void startWithToken(const std::string& accessToken, const std::optional<std::string>& refreshToken,
                      bool onBackGround, double timeout);
  void retryConnection();
  // The sign-in timer expired (connection queue): the socket of the
  // unanswered handshake is dropped without a close event, and with `retry`
  // a new one signs in again at once.
  void signInTimedOut(bool retry);
  void stop();
  void resetPassword(const std::string& password);
  // Writes a frame made by the session; nothing for empty bytes.
  void sendData(std::string data, double timeoutSeconds, int64_t tag);

  std::optional<std::string> mauth() const;
  void setMauth(std::optional<std::string> mauth);

  // The process-wide position in the host list of the next connect attempt.
  static int hostIndex();

  // AsyncSocketDelegate: the socket's reports, on the connection queue only.
  // Received bytes go through socketDidRead whoever reads them (the socket,
  // or a fuzz target feeding the dispatch).
  void socketDidConnect(const std::string& host, uint16_t port) override;
  void socketDidRead(std::string_view data) override;
  void socketDidWrite(int64_t tag) override;
  void socketWriteDidTimeOut(int64_t tag) override;
  void socketDidDisconnect(const std::string& error) override;

 private:
  // A bad frame header: the loss is reported, then a new socket signs in.
  void streamOutOfStep();
  void beginSignIn(bool onBackGround, double timeout);
  void startWithServer();
  bool startWithHost(const std::string& host, uint16_t port);
  void connectOrClose(const std::string& host, uint16_t port);
  void makeSocket();
  void writeOwn(const std::string& frame, int64_t tag);
  // Every frame goes out here, counted as chat traffic.
  void writeFrame(std::string frame, std::chrono::milliseconds timeout, int64_t tag);
  wire::HandshakeHeaders handshakeHeaders() const;
  std::string basicAuthorization() const;

  // Dispatch (connection queue)
  void finishBody(std::string_view body);
  bool dispatchCode(int32_t code);
  void dispatchReply(const wire::KWDormaPacket& packet);
  void dispatchPush(const wire::KWDormaPacket& packet);
  void handshakeReply(const wire::KWDormaPacket& packet);
  void getServiceConfig(const kit::Value& reply);
  void getUnreadMessage();
  void processUnreadCallbackWithContent(std::string_view content);
  void sipReply(const wire::KWDormaPacket& packet);

  class Frames;
  KWSessionEvents& session_;          // owned by the facade; outlives the connection
  SerialQueue& connectionQueue_;      // owned by the facade; outlives the connection
  KWSipRelay* sip_;                   // owned by the facade, or none
  std::function<std::vector<std::string>()> enterGroups_;
  std::unique_ptr<AsyncSocket> asyncSocket_;
  std::unique_ptr<Frames> frames_;
  KWHeartBeatTimer heartBeatTimer_;

  // Connection queue only:
  wire::FrameReader reader_;
  bool isFirstConnect_ = true;
  bool isConnected_ = false;
  bool isSignedIn_ = false;  // the gateway accepted the handshake on this socket
  bool isLogin_ = false;
  bool isSocketRetry_ = false;
  bool awaitingSignIn_ = false;  // a sign-in started and no handshake has ended it yet
  bool signInInForeground_ = false;  // the last sign-in started was not a background one
  uint64_t socketGeneration_ = 0;    // counts the sockets made: a queued walk step knows its own
  std::string userName_, userPassword_;
  std::optional<std::string> accessToken_, refreshToken_;
  double loginTimeout_ = 0;
  mutable std::mutex mauthMutex_;
  std::optional<std::string> mauth_;  // "MAuth <gateway token>"
};

}  // namespace messaging::transport
