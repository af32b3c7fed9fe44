#pragma once
// KWSignInMachine: the gateway connection's sign-in as one explicit state
// machine. It decides, and does no I/O: the connection (KWHttpConnection)
// reports every event (a host's sign-in, logout or reconnection, a socket
// connected or closed, the walk over the host list ended, the gateway's answer
// to a handshake, the attempt's timer, the session's reconnection tick) and
// carries out the steps the machine answers, in order. So every transition is
// a row of a table (tests/SignInMachineTest.cpp).
//
// It is the one owner of a host's sign-in request: which request waits, its
// timer, and its one outcome (an Answer step, given exactly once per request).
// Requests (sign-ins, logouts, closes) are served one at a time in the order
// the host made them: one made while a sign-in waits, or while a logout or
// close has not ended (by its answer or its time-out, whatever became of its
// socket), waits behind it; a logout made while the same one is under way and
// nothing waits behind it joins it.
// A sign-in with the credentials the gateway took for the session signed in
// now is answered at once; any other (a password reset's among them) goes out
// on a new socket with the credentials it was given.
// A reconnection (the session's schedule, the network's return, the facade's
// reconnect) signs in with the gateway's credential, held from the last
// accepted handshake until a logout or a sign-in with other credentials (else
// with the credentials last given), and answers nobody: its failures are
// losses of the connection, which the session reports and retries.
//
// Used by the connection on its queue only.
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "messaging/transport/KChatError.h"

namespace messaging::transport {

// The credentials of one sign-in: a user name and password, or an access
// token with its refresh token. Secrets: never logged.
struct KWCredentials {
  enum class Form { User, Token };
  Form form = Form::User;
  std::string name;                         // user name, or access token
  std::string password;                     // user form only
  std::optional<std::string> refreshToken;  // token form only
  bool operator==(const KWCredentials&) const = default;
};

// A host's sign-in: its credentials, whether it runs in the background (its
// losses are retried on the session's schedule) and its time-out in seconds.
struct KWSignInRequest {
  KWCredentials credentials;
  bool background = false;
  double timeout = 0;
};

// What the host asked for, served in turn: a sign-in, or the end of the
// session signed in (a logout, or a close) with its time-out in seconds; or a
// registration's turn, taken when the host registered and filled once its
// token request has answered: by its sign-in, or by its failure, which is
// then answered in that turn.
struct KWHostRequest {
  enum class Kind { SignIn, Logout, Close, Turn };
  Kind kind = Kind::SignIn;
  KWSignInRequest signIn;  // SignIn, and a Turn filled by its sign-in
  double timeout = 0;      // Logout, Close
  uint64_t turn = 0;       // Turn: its id
  bool filled = false;     // Turn: its sign-in or failure is known
  std::optional<KChatError> failure;  // Turn: filled by a failure
};

enum class KWSignInState {
  Idle,          // no socket in use; a background request may wait for the next tick
  Walking,       // a request's socket walks the host list: a connect in flight
  Reconnecting,  // a socket connects the primary host, for a reconnection or a request
  Handshaking,   // the handshake is written, its answer awaited
  SignedIn,      // the gateway took the handshake on this socket
  Leaving,       // signed in, a logout or close sent and not yet ended
  Stopped,       // the session was cleaned up: nothing more happens
};
const char* KWSignInStateName(KWSignInState state);

// The credential a handshake carries: the waiting request's, those of the
// last accepted sign-in, or the gateway's own.
enum class KWHandshakeCredential { Request, Kept, Gateway };

enum class KWSignInAction {
  CancelReconnect,          // the session's scheduled reconnection is dropped
  SetRetry,                 // the session's retry flag becomes `flag`
  ArmTimer,                 // the attempt's timer runs `seconds`, replacing any
  StopTimer,
  Walk,                     // a new socket walks the host list from its start
  NextHost,                 // the walk tries its next host (walkOver() when none is left)
  ConnectPrimary,           // a new socket connects the primary host
  Handshake,                // the handshake goes out with `credential`
  DropSocket,               // the socket goes without a close event
  Idle,                     // state 1, not connected; nothing is pending on a socket that never signed in
  Lost,                     // the session hears the loss (`error`): state 1, not connected, pending work fails;
                            // with `flag` it then retries on its schedule, or goes off-line
  SignedIn,                 // connected; with `flag` this answers the waiting request: signed in
  Answer,                   // the waiting request ends with `error`
  Report,                   // the host hears `error` as a sign-in outcome with no request waiting
  AnswerTurn,               // the registration of `turn` ends with `error`, told as that registration tells it
  SendLeave,                // the logout (`flag`; else the close) goes out now, timed by `seconds`
  JoinLeave,                // another logout (`flag`; else close) waits for the one under way
  EndLeave,                 // a logout (`flag`; else close) that cannot go out ends with `error`
  Left,                     // a logout or close was answered: not connected, the socket closes next
  LeaveAnswered,            // the gateway ended the session a logout (`flag`; else close) went out on:
                            // answered as by its reply, not connected, and the socket closes
  ForgetGatewayCredential,  // a logout: the gateway's credential serves no later handshake
};

struct KWSignInStep {
  KWSignInAction action = KWSignInAction::StopTimer;
  bool flag = false;
  double seconds = 0;
  KWHandshakeCredential credential = KWHandshakeCredential::Request;
  std::optional<KChatError> error;
  uint64_t turn = 0;  // AnswerTurn: the registration's turn
  bool operator==(const KWSignInStep&) const = default;

  static KWSignInStep make(KWSignInAction action, bool flag = false, double seconds = 0,
                           KWHandshakeCredential credential = KWHandshakeCredential::Request,
                           std::optional<KChatError> error = std::nullopt) {
    return {action, flag, seconds, credential, std::move(error)};
  }
};
using KWSignInSteps = std::vector<KWSignInStep>;

class KWSignInMachine {
 public:
  KWSignInState state() const { return state_; }
  // The sign-in whose attempt runs (or waits for a tick), if any.
  const std::optional<KWSignInRequest>& active() const { return active_; }
  size_t queued() const { return queue_.size(); }
  bool hasGatewayCredential() const { return hasGatewayCredential_; }
  // The credentials a handshake of `credential` sends; none for the gateway's
  // own (the connection holds it) or when nothing is kept.
  std::optional<KWCredentials> credentials(KWHandshakeCredential credential) const;

  // The host
  KWSignInSteps signIn(KWSignInRequest request);
  // A registration takes its turn (`turn`: an id of the caller's), which
  // holds up the requests made after it until fill() or fail() is given.
  KWSignInSteps takeTurn(uint64_t turn);
  KWSignInSteps fill(uint64_t turn, KWSignInRequest request);
  KWSignInSteps fail(uint64_t turn, const KChatError& error);
  // A logout (or a close): it goes out on the signed-in socket in its turn,
  // or joins the same one under way when nothing waits behind that.
  KWSignInSteps leave(bool logout, double timeout);
  // The answer of a logout (`logout`; else a close) came: the connection
  // closes the socket next. It ends the leave under way only when it is that
  // leave's: a close answered after its time-out is not the logout sent after it.
  KWSignInSteps left(bool logout);
  // Its time-out came first: a socket still up is still signed in.
  KWSignInSteps leaveTimedOut();
  // The facade's reconnection: the connection is wanted again, at once.
  KWSignInSteps reconnect();
  void resetPassword(const std::string& password);
  KWSignInSteps stop();

  // The session
  KWSignInSteps reconnectionDue();
  KWSignInSteps networkLost();
  KWSignInSteps networkReturned();

  // The socket
  KWSignInSteps connected();
  KWSignInSteps closed(const KChatError& error);
  KWSignInSteps walkOver();
  // A frame header out of step: nothing more can be read on this socket.
  KWSignInSteps outOfStep(const KChatError& error);

  // The gateway
  KWSignInSteps accepted();
  // The handshake refused (a "handshakeCode", or 401, 902 or 903), or one of
  // those codes on any other packet. On a packet of the signed-in session it
  // is reported as it comes when no host request waits, and also when only
  // the logout or close ending that very session waits, which it answers;
  // while a request waits behind that, it ends the session as a loss, never
  // that request's outcome.
  KWSignInSteps refused(const KChatError& error);
  // Code 901: the handshake again.
  KWSignInSteps handshakeAgain();
  // The attempt's timer.
  KWSignInSteps timedOut();

 private:
  // Starts the sign-in in hand now (nothing else is under way).
  void start(KWSignInRequest request, KWSignInSteps& steps);
  // Sends the logout or close in hand now, or ends it when nothing is signed in.
  void startLeave(bool logout, double timeout, KWSignInSteps& steps);
  // Ends the waiting request with `error` (none: signed in).
  void answer(const std::optional<KChatError>& error, KWSignInSteps& steps);
  // The handshake of `credential` goes out; what it carries is kept until the
  // gateway answers.
  KWSignInStep sendHandshake(KWHandshakeCredential credential);
  // The gateway took the handshake in flight: the session is signed in by it.
  void signedInAsHandshake();
  void forgetGatewayCredential(KWSignInSteps& steps);
  // Serves the requests that waited, while nothing is under way and the
  // first is no turn still unfilled.
  void serveQueue(KWSignInSteps& steps);
  KWSignInSteps fillTurn(uint64_t turn, std::optional<KWSignInRequest> request, std::optional<KChatError> failure);
  // The socket in use went: the request loses it, or the session does.
  void socketGone(const KChatError& error, KWSignInSteps& steps);
  // The connection drops the socket in use itself: a signed-in session on it
  // is lost (told with `error`, not retried), an attempt under way gives way.
  void abandonSocket(const KChatError& error, KWSignInSteps& steps);
  bool busy() const;

  KWSignInState state_ = KWSignInState::Idle;
  std::optional<KWSignInRequest> active_;
  std::deque<KWHostRequest> queue_;
  std::optional<KWCredentials> signedInAs_;  // what the gateway took for the session on the socket (SignedIn, Leaving)
  std::optional<KWCredentials> kept_;        // the credentials last given, as a password reset left them
  // What the handshake in flight carries; none for the gateway's credential.
  std::optional<KWCredentials> handshakeAs_;
  // The credentials the gateway took when it issued the credential held.
  std::optional<KWCredentials> issuedFor_;
  bool hasGatewayCredential_ = false;
  // A logout or close went out and has not ended (by its answer or its
  // time-out): requests wait for it, also once its socket is lost.
  bool leavePending_ = false;
  bool leavingByLogout_ = false;  // the leave under way is a logout (else a close)
  // The host wants the connection kept up: a sign-in succeeded (or a
  // background one waits) and no logout or close came since.
  bool wanted_ = false;
  double reconnectionTimeout_ = 0;  // the last request's time-out, for reconnections' handshakes
};

}  // namespace messaging::transport
