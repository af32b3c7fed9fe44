#pragma once
// KWHttpConnection: the messaging client's one connection to its gateway (a
// plain TCP socket carrying framed packets; nothing on it is HTTP). It walks
// the gateway host list until a socket connects, signs in with a handshake,
// keeps the gateway's credential (`mauth`), cuts received bytes into frames
// and turns every packet into one call on the session, asks for the unread
// counts after a reconnection, and reports the loss of the socket.
//
// Whether and how it signs in is decided by its sign-in machine
// (KWSignInMachine), the one owner of a host's sign-in request, its timer and
// its one outcome; this class reports every event to the machine and carries
// out the steps it answers. A frame header out of step (a reply over the
// frame cap among them) is reported as a loss, so nothing waits on the stream
// for ever, before a new socket signs in again.
//
// Owned by the facade; the session, the SIP relay and the connection queue
// are owned by the facade too and outlive it. Every socket event and every
// change of the connection's fields runs on the connection queue: the public
// calls hop onto it. The heartbeat writes from the main run loop every 240 s.
// No credential is ever logged.
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/foundation/Timer.h"
#include "kit/foundation/Value.h"
#include "messaging/transport/AsyncSocket.h"
#include "messaging/transport/KWSessionEvents.h"
#include "messaging/transport/KWSignInMachine.h"
#include "messaging/transport/Timeouts.h"
#include "messaging/wire/Frame.h"
#include "messaging/wire/PacketMakers.h"

namespace messaging::transport {

// Socket tags of the connection's own writes.
inline constexpr int64_t KWWriteTagPacket = 100;
inline constexpr int64_t KWWriteTagUnread = 0;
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

  // A host's sign-in; nothing for an empty text (the facade refuses those).
  void startWithUsername(const std::string& username, const std::string& password, bool onBackGround,
                         double timeout);
  void startWithToken(const std::string& accessToken, const std::optional<std::string>& refreshToken,
                      bool onBackGround, double timeout);
  // A registration's place among the host's sign-ins, logouts and closes,
  // taken when the host registers (any thread; `turn` is the caller's id):
  // the requests made after it wait until its sign-in fills it, or its
  // failure, which is then answered in that place.
  void takeTurn(uint64_t turn);
  void fillTurn(uint64_t turn, const std::string& accessToken, const std::optional<std::string>& refreshToken,
                bool onBackGround, double timeout);
  // `tell` tells the failure (on the callback queue, in the turn's place).
  void failTurn(uint64_t turn, const KChatError& error, std::function<void(const KChatError&)> tell);
  // The facade's reconnection: at once, to the primary host, in its turn
  // among the host's requests (connection queue only).
  void retryConnection();
  // Ends everything: the sign-in machine stops and the socket goes. stop()
  // queues it; stopOnQueue() is the same on the connection queue itself.
  void stop();
  void stopOnQueue();
  // From now on the connection acts on nothing (any thread): no socket event,
  // queued step or timer, and no heartbeat; the facade's release, ahead of
  // the stop that follows on the queue.
  void halt();
  void resetPassword(const std::string& password);
  // Writes a frame made by the session; nothing for empty bytes.
  void sendData(std::string data, double timeoutSeconds, int64_t tag);

  // The session's reports (connection queue only).
  // Its scheduled reconnection came due.
  void reconnectionDue();
  // The network went, or came back; answers whether the connection acted on
  // it: a signed-in session lost (and told), or a reconnection started.
  bool networkChanged(bool reachable);
  // The host's logout (`logout`; else close), sent in its turn; its time-out
  // came with no answer.
  void hostLeave(bool logout, double timeout);
  void leaveTimedOut();

  // The sign-in's state (connection queue only).
  KWSignInState signInState() const { return machine_.state(); }
  // A socket is on its way to a signed-in session: a connect or a handshake
  // under way (connection queue only).
  bool connecting() const {
    const KWSignInState state = machine_.state();
    return state == KWSignInState::Walking || state == KWSignInState::Reconnecting ||
           state == KWSignInState::Handshaking;
  }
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
  // Runs `work` on the connection queue while this connection lives.
  void onQueue(std::function<void()> work);
  // Carries out the machine's steps, in order.
  void run(const KWSignInSteps& steps);
  void carryOut(const KWSignInStep& step);
  void signIn(KWSignInRequest request);
  // A bad frame header: the loss is reported, then a new socket signs in.
  void streamOutOfStep();
  void startWithServer();
  bool startWithHost(const std::string& host, uint16_t port);
  void connectOrClose(const std::string& host, uint16_t port);
  // The current socket connects to the host once the steps under way are done.
  void connectSoon(const std::string& host, uint16_t port);
  void makeSocket();
  void armTimer(double seconds);
  void stopTimer();
  void sendHandshake(KWHandshakeCredential credential);
  void signedIn();
  void disconnected();
  void writeOwn(const std::string& frame, int64_t tag);
  // Every frame goes out here, counted as chat traffic.
  void writeFrame(std::string frame, std::chrono::milliseconds timeout, int64_t tag);
  wire::HandshakeHeaders handshakeHeaders() const;
  // "KBasic ..." of a user and password.
  static std::string basicAuthorization(const KWCredentials& credentials);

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

  // Cleared on the connection queue by the destructor: queued work checks it.
  std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);

  // Connection queue only:
  wire::FrameReader reader_;
  KWSignInMachine machine_;
  // How each failed registration's failure is told, until its turn comes (connection queue only).
  std::map<uint64_t, std::function<void(const KChatError&)>> turnTellers_;
  bool isFirstConnect_ = true;    // no handshake accepted since this connection was made
  uint64_t socketGeneration_ = 0;  // counts the sockets made: a queued walk step knows its own
  uint64_t readingGeneration_ = 0;  // the socket whose bytes are being cut into frames
  uint64_t timerGeneration_ = 0;   // counts the attempt timers armed: a late expiry knows it is stale
  kit::TimerId attemptTimer_ = 0;
  std::string acceptedUid_;  // the user of the handshake answer being taken, for the SignedIn step
  mutable std::mutex mauthMutex_;
  std::optional<std::string> mauth_;  // "MAuth <gateway token>"
};

}  // namespace messaging::transport
