#include "messaging/transport/KWSignInMachine.h"

namespace messaging::transport {

namespace {
using Action = KWSignInAction;

KWSignInStep act(Action action) { return KWSignInStep::make(action); }
KWSignInStep flagged(Action action, bool flag) { return KWSignInStep::make(action, flag); }
KWSignInStep withError(Action action, const std::optional<KChatError>& error, bool flag = false) {
  return KWSignInStep::make(action, flag, 0, KWHandshakeCredential::Request, error);
}
KWSignInStep armTimer(double seconds) { return KWSignInStep::make(Action::ArmTimer, false, seconds); }
KWSignInStep handshake(KWHandshakeCredential credential) {
  return KWSignInStep::make(Action::Handshake, false, 0, credential);
}
// The loss the session hears when the connection itself ends a signed-in
// socket (another sign-in, a reconnection, the network gone).
KChatError localClose(const char* why) { return {kSocketErrorDomain, 0, "", why}; }
}  // namespace

const char* KWSignInStateName(KWSignInState state) {
  switch (state) {
    case KWSignInState::Idle: return "idle";
    case KWSignInState::Walking: return "walking the hosts";
    case KWSignInState::Reconnecting: return "reconnecting";
    case KWSignInState::Handshaking: return "handshaking";
    case KWSignInState::SignedIn: return "signed in";
    case KWSignInState::Leaving: return "leaving";
    case KWSignInState::Stopped: return "stopped";
  }
  return "?";
}

std::optional<KWCredentials> KWSignInMachine::credentials(KWHandshakeCredential credential) const {
  switch (credential) {
    case KWHandshakeCredential::Request:
      if (active_) return active_->credentials;
      return std::nullopt;
    case KWHandshakeCredential::Kept:
      return kept_;
    case KWHandshakeCredential::Gateway:
      return std::nullopt;
  }
  return std::nullopt;
}

bool KWSignInMachine::busy() const { return active_.has_value() || leavePending_; }

// ---- The host

KWSignInSteps KWSignInMachine::signIn(KWSignInRequest request) {
  if (state_ == KWSignInState::Stopped) return {};
  KWHostRequest signingIn;
  signingIn.signIn = std::move(request);
  queue_.push_back(std::move(signingIn));
  KWSignInSteps steps;
  serveQueue(steps);
  return steps;
}

void KWSignInMachine::serveQueue(KWSignInSteps& steps) {
  while (!busy() && !queue_.empty() && state_ != KWSignInState::Stopped) {
    // A registration's turn not filled yet holds up everything after it.
    if (queue_.front().kind == KWHostRequest::Kind::Turn && !queue_.front().filled) return;
    KWHostRequest next = std::move(queue_.front());
    queue_.pop_front();
    switch (next.kind) {
      case KWHostRequest::Kind::Turn:
        if (next.failure) {
          // The registration failed before it could sign in: told in its
          // turn, to whom the registration tells (not the session's host).
          steps.push_back(withError(Action::AnswerTurn, next.failure));
          steps.back().turn = next.turn;
          break;
        }
        [[fallthrough]];
      case KWHostRequest::Kind::SignIn:
        start(std::move(next.signIn), steps);
        break;
      case KWHostRequest::Kind::Logout:
      case KWHostRequest::Kind::Close:
        startLeave(next.kind == KWHostRequest::Kind::Logout, next.timeout, steps);
        break;
    }
  }
}

KWSignInSteps KWSignInMachine::takeTurn(uint64_t turn) {
  KWSignInSteps steps;
  if (state_ == KWSignInState::Stopped) return steps;
  KWHostRequest held;
  held.kind = KWHostRequest::Kind::Turn;
  held.turn = turn;
  queue_.push_back(std::move(held));
  return steps;
}

KWSignInSteps KWSignInMachine::fill(uint64_t turn, KWSignInRequest request) {
  return fillTurn(turn, std::move(request), std::nullopt);
}

KWSignInSteps KWSignInMachine::fail(uint64_t turn, const KChatError& error) {
  return fillTurn(turn, std::nullopt, error);
}

KWSignInSteps KWSignInMachine::fillTurn(uint64_t turn, std::optional<KWSignInRequest> request,
                                        std::optional<KChatError> failure) {
  KWSignInSteps steps;
  for (KWHostRequest& r : queue_) {
    if (r.kind != KWHostRequest::Kind::Turn || r.turn != turn || r.filled) continue;
    r.filled = true;
    if (request) r.signIn = std::move(*request);
    r.failure = std::move(failure);
    serveQueue(steps);
    break;
  }
  return steps;
}

void KWSignInMachine::start(KWSignInRequest request, KWSignInSteps& steps) {
  if (state_ == KWSignInState::SignedIn && signedInAs_ == request.credentials) {
    // Nothing to send: the gateway took these very credentials on this socket.
    wanted_ = true;
    active_ = std::move(request);
    steps.push_back(flagged(Action::SetRetry, active_->background));
    answer(std::nullopt, steps);
    return;
  }
  // Another user, or other credentials: the session on this socket ends (what
  // waits on it fails), or a reconnection under way gives way, and the new
  // ones go out on a socket of their own.
  abandonSocket(localClose("signed in anew"), steps);
  if (issuedFor_ != request.credentials && hasGatewayCredential_) {
    // The gateway's credential is the session of other credentials: it signs
    // in no later reconnection, which must not sign that session in again.
    forgetGatewayCredential(steps);
  }
  // The credentials the connection was last given: its reconnections and a
  // repeated handshake send them while it holds no gateway credential.
  kept_ = request.credentials;
  wanted_ = request.background;
  reconnectionTimeout_ = request.timeout;
  active_ = std::move(request);
  state_ = KWSignInState::Walking;
  steps.push_back(act(Action::CancelReconnect));
  steps.push_back(flagged(Action::SetRetry, active_->background));
  steps.push_back(armTimer(active_->timeout));
  steps.push_back(act(Action::Walk));
}

void KWSignInMachine::abandonSocket(const KChatError& error, KWSignInSteps& steps) {
  switch (state_) {
    case KWSignInState::SignedIn:
    case KWSignInState::Leaving:
      steps.push_back(act(Action::DropSocket));
      steps.push_back(withError(Action::Lost, error, false));
      signedInAs_.reset();
      break;
    case KWSignInState::Walking:
    case KWSignInState::Reconnecting:
    case KWSignInState::Handshaking:
      // A request's timer runs on; a reconnection's handshake timer goes.
      if (!active_) steps.push_back(act(Action::StopTimer));
      steps.push_back(act(Action::DropSocket));
      break;
    default:
      break;
  }
}

void KWSignInMachine::answer(const std::optional<KChatError>& error, KWSignInSteps& steps) {
  if (!active_) return;
  active_.reset();
  steps.push_back(withError(Action::Answer, error));
}

KWSignInSteps KWSignInMachine::leave(bool logout, double timeout) {
  KWSignInSteps steps;
  if (state_ == KWSignInState::Stopped) return steps;
  if (leavePending_ && leavingByLogout_ == logout && queue_.empty() && !active_) {
    // The same end is under way and nothing waits behind it: one answer serves both.
    steps.push_back(flagged(Action::JoinLeave, logout));
    return steps;
  }
  KWHostRequest leaving;
  leaving.kind = logout ? KWHostRequest::Kind::Logout : KWHostRequest::Kind::Close;
  leaving.timeout = timeout;
  queue_.push_back(std::move(leaving));
  serveQueue(steps);
  return steps;
}

void KWSignInMachine::startLeave(bool logout, double timeout, KWSignInSteps& steps) {
  // The host wants out: nothing reconnects the session, and after a logout
  // the gateway's credential signs in nothing more.
  wanted_ = false;
  steps.push_back(act(Action::CancelReconnect));
  if (logout && hasGatewayCredential_) forgetGatewayCredential(steps);
  if (state_ != KWSignInState::SignedIn) {
    // Nothing is signed in by its turn (the sign-in before it failed, or the
    // connection went): there is nothing to send it on. A reconnection under
    // way (the facade's, or one after the stream went out of step) gives way:
    // it would sign the session in again after the host left it.
    if (state_ != KWSignInState::Idle) {
      abandonSocket(localClose("left"), steps);
      state_ = KWSignInState::Idle;
      steps.push_back(act(Action::Idle));
    }
    steps.push_back(withError(Action::EndLeave, ConnectionHelper::connectDisconnectedError(), logout));
    return;
  }
  state_ = KWSignInState::Leaving;
  leavePending_ = true;
  leavingByLogout_ = logout;
  steps.push_back(KWSignInStep::make(Action::SendLeave, logout, timeout));
}

KWSignInSteps KWSignInMachine::left(bool logout) {
  // A close answered after its time-out, while the logout sent after it waits
  // (or the other way round), is not that leave's answer: the requests behind
  // the leave under way wait for its own outcome, else they would be answered
  // before it.
  if (state_ != KWSignInState::Leaving || logout != leavingByLogout_) return {};
  // Answered: what waited for the leave goes on once the socket has closed.
  leavePending_ = false;
  return {act(Action::Left)};
}

KWSignInSteps KWSignInMachine::leaveTimedOut() {
  KWSignInSteps steps;
  if (!leavePending_) return steps;
  leavePending_ = false;
  // The gateway never answered: a socket still up is still signed in. The
  // requests that waited for the leave's outcome are served now.
  if (state_ == KWSignInState::Leaving) state_ = KWSignInState::SignedIn;
  serveQueue(steps);
  return steps;
}

KWSignInSteps KWSignInMachine::reconnect() {
  KWSignInSteps steps;
  if (state_ == KWSignInState::Stopped) return steps;
  wanted_ = true;
  abandonSocket(localClose("reconnecting"), steps);
  state_ = KWSignInState::Reconnecting;
  steps.push_back(act(Action::CancelReconnect));
  steps.push_back(act(Action::ConnectPrimary));
  serveQueue(steps);
  return steps;
}

void KWSignInMachine::resetPassword(const std::string& password) {
  if (kept_ && kept_->form == KWCredentials::Form::User) kept_->password = password;
}

KWSignInSteps KWSignInMachine::stop() {
  state_ = KWSignInState::Stopped;
  active_.reset();
  queue_.clear();
  leavePending_ = false;
  return {act(Action::StopTimer), act(Action::CancelReconnect)};
}

// ---- The session

KWSignInSteps KWSignInMachine::reconnectionDue() {
  KWSignInSteps steps;
  if (state_ != KWSignInState::Idle || !wanted_) return steps;
  state_ = KWSignInState::Reconnecting;
  steps.push_back(act(Action::ConnectPrimary));
  return steps;
}

KWSignInSteps KWSignInMachine::networkLost() {
  KWSignInSteps steps;
  if (state_ != KWSignInState::SignedIn && state_ != KWSignInState::Leaving) return steps;
  // Nothing can travel now: the session is told, and it waits for the
  // network to come back (no reconnection is scheduled).
  abandonSocket(localClose("network lost"), steps);
  state_ = KWSignInState::Idle;
  serveQueue(steps);
  return steps;
}

KWSignInSteps KWSignInMachine::networkReturned() {
  // Only a connection the host wants comes back: never one it logged out or
  // closed, and a request under way goes on as it is.
  if (!wanted_ || active_ || state_ == KWSignInState::Stopped) return {};
  return reconnect();
}

// ---- The socket

KWSignInSteps KWSignInMachine::connected() {
  KWSignInSteps steps;
  if (state_ == KWSignInState::Walking) {
    state_ = KWSignInState::Handshaking;
    steps.push_back(sendHandshake(KWHandshakeCredential::Request));
  } else if (state_ == KWSignInState::Reconnecting) {
    state_ = KWSignInState::Handshaking;
    if (active_) {
      steps.push_back(sendHandshake(KWHandshakeCredential::Request));
    } else {
      steps.push_back(
          sendHandshake(hasGatewayCredential_ ? KWHandshakeCredential::Gateway : KWHandshakeCredential::Kept));
      steps.push_back(armTimer(reconnectionTimeout_));
    }
  }
  return steps;
}

KWSignInSteps KWSignInMachine::closed(const KChatError& error) {
  KWSignInSteps steps;
  switch (state_) {
    case KWSignInState::Walking:
      steps.push_back(act(Action::NextHost));
      break;
    case KWSignInState::Reconnecting:
    case KWSignInState::Handshaking:
    case KWSignInState::SignedIn:
    case KWSignInState::Leaving:
      socketGone(error, steps);
      break;
    default:
      break;
  }
  serveQueue(steps);
  return steps;
}

void KWSignInMachine::socketGone(const KChatError& error, KWSignInSteps& steps) {
  const KWSignInState was = state_;
  state_ = KWSignInState::Idle;
  if (was == KWSignInState::SignedIn || was == KWSignInState::Leaving) {
    signedInAs_.reset();
    steps.push_back(withError(Action::Lost, error, true));
    return;
  }
  if (!active_) {
    // A reconnection that did not get through: retried on the schedule.
    steps.push_back(act(Action::StopTimer));
    steps.push_back(withError(Action::Lost, error, true));
    return;
  }
  if (active_->background) {
    // Retried on the schedule; the request waits, its timer running.
    steps.push_back(withError(Action::Lost, error, true));
    return;
  }
  wanted_ = false;
  steps.push_back(act(Action::StopTimer));
  steps.push_back(withError(Action::Lost, error, true));
  answer(ConnectionHelper::connectDisconnectedError(), steps);
}

KWSignInSteps KWSignInMachine::walkOver() {
  KWSignInSteps steps;
  if (state_ != KWSignInState::Walking) return steps;
  state_ = KWSignInState::Idle;
  if (active_ && active_->background) {
    // No host answered: retried on the schedule while the request waits.
    steps.push_back(flagged(Action::SetRetry, true));
    steps.push_back(act(Action::CancelReconnect));
    steps.push_back(withError(Action::Lost, ConnectionHelper::connectAuthError(), true));
    return steps;
  }
  wanted_ = false;
  steps.push_back(act(Action::StopTimer));
  steps.push_back(flagged(Action::SetRetry, false));
  steps.push_back(act(Action::Idle));
  answer(ConnectionHelper::connectDisconnectedError(), steps);
  serveQueue(steps);
  return steps;
}

KWSignInSteps KWSignInMachine::outOfStep(const KChatError& error) {
  KWSignInSteps steps;
  switch (state_) {
    case KWSignInState::SignedIn:
      // What waited on the stream is told; a new socket signs in again at once.
      abandonSocket(error, steps);
      state_ = KWSignInState::Reconnecting;
      steps.push_back(act(Action::ConnectPrimary));
      break;
    case KWSignInState::Leaving:
      steps.push_back(act(Action::DropSocket));
      socketGone(error, steps);
      break;
    case KWSignInState::Handshaking:
      abandonSocket(error, steps);
      state_ = KWSignInState::Reconnecting;
      steps.push_back(act(Action::ConnectPrimary));
      break;
    default:
      break;
  }
  serveQueue(steps);
  return steps;
}

// ---- The gateway

KWSignInSteps KWSignInMachine::accepted() {
  KWSignInSteps steps;
  if (state_ == KWSignInState::SignedIn || state_ == KWSignInState::Leaving) {
    // A handshake asked for again and taken: the session goes on as it is,
    // signed in by what that handshake carried.
    signedInAsHandshake();
    return steps;
  }
  if (state_ != KWSignInState::Handshaking) return steps;
  state_ = KWSignInState::SignedIn;
  signedInAsHandshake();
  wanted_ = true;
  steps.push_back(act(Action::StopTimer));
  steps.push_back(act(Action::SignedIn));
  answer(std::nullopt, steps);
  serveQueue(steps);
  return steps;
}

void KWSignInMachine::signedInAsHandshake() {
  // The gateway took exactly what the handshake carried: the credentials
  // sent, or for its own credential those it was issued for. A password
  // reset since changed neither, where the session was once taken to be
  // signed in with the reset one and a sign-in with it was answered at once.
  signedInAs_ = handshakeAs_ ? handshakeAs_ : issuedFor_;
  issuedFor_ = signedInAs_;
  hasGatewayCredential_ = true;
}

KWSignInStep KWSignInMachine::sendHandshake(KWHandshakeCredential credential) {
  handshakeAs_ = credential == KWHandshakeCredential::Gateway ? std::nullopt : credentials(credential);
  return handshake(credential);
}

void KWSignInMachine::forgetGatewayCredential(KWSignInSteps& steps) {
  hasGatewayCredential_ = false;
  issuedFor_.reset();
  steps.push_back(act(Action::ForgetGatewayCredential));
}

KWSignInSteps KWSignInMachine::refused(const KChatError& error) {
  KWSignInSteps steps;
  if (state_ == KWSignInState::SignedIn || state_ == KWSignInState::Leaving) {
    if (!busy() && queue_.empty()) {
      // A result code on a packet of the signed-in session, with no request waiting.
      steps.push_back(withError(Action::Report, error));
      return steps;
    }
    if (state_ == KWSignInState::Leaving && leavePending_ && queue_.empty()) {
      // On the very session the logout or close under way is ending, with
      // nothing waiting behind it: the code is told as it comes, and the
      // gateway has ended that session, which is all the leave asked for.
      // It is answered now, where it once waited out its time-out on a
      // socket already dropped and was told as failed.
      steps.push_back(withError(Action::Report, error));
      leavePending_ = false;
      steps.push_back(flagged(Action::LeaveAnswered, leavingByLogout_));
      return steps;
    }
    // A request waits behind the leave under way (or the session is no
    // longer the one the leave went out on): the code is about this session,
    // no outcome of a request, where it was once told as a sign-in's and the
    // sign-in then heard its own too. It ends the session as a loss; the
    // requests go on in their turn.
    steps.push_back(act(Action::DropSocket));
    socketGone(error, steps);
    serveQueue(steps);
    return steps;
  }
  if (state_ != KWSignInState::Handshaking) return steps;
  state_ = KWSignInState::Idle;
  steps.push_back(act(Action::StopTimer));
  steps.push_back(act(Action::DropSocket));
  if (!active_) {
    // A refused reconnection is a loss: idle, then retried on the schedule.
    steps.push_back(withError(Action::Lost, error, true));
    return steps;
  }
  // The refusal is the request's outcome; nothing retries credentials the
  // gateway refused.
  wanted_ = false;
  steps.push_back(flagged(Action::SetRetry, false));
  steps.push_back(act(Action::Idle));
  answer(error, steps);
  serveQueue(steps);
  return steps;
}

KWSignInSteps KWSignInMachine::handshakeAgain() {
  switch (state_) {
    case KWSignInState::Handshaking:
      return {sendHandshake(active_ ? KWHandshakeCredential::Request : KWHandshakeCredential::Kept)};
    case KWSignInState::SignedIn:
    case KWSignInState::Leaving:
      return {sendHandshake(KWHandshakeCredential::Kept)};
    default:
      return {};
  }
}

KWSignInSteps KWSignInMachine::timedOut() {
  KWSignInSteps steps;
  if (active_ && state_ != KWSignInState::SignedIn && state_ != KWSignInState::Leaving &&
      state_ != KWSignInState::Stopped) {
    const bool background = active_->background;
    state_ = KWSignInState::Idle;
    steps.push_back(act(Action::DropSocket));
    steps.push_back(act(Action::Idle));
    answer(ConnectionHelper::timeoutError(), steps);
    if (!background) wanted_ = false;
    if (background && queue_.empty()) {
      // The connection is retried at once, as a reconnection.
      state_ = KWSignInState::Reconnecting;
      steps.push_back(act(Action::CancelReconnect));
      steps.push_back(act(Action::ConnectPrimary));
    }
    serveQueue(steps);
    return steps;
  }
  if (state_ == KWSignInState::Handshaking) {
    // A reconnection's handshake the gateway holds: a loss, retried on the schedule.
    state_ = KWSignInState::Idle;
    steps.push_back(act(Action::DropSocket));
    steps.push_back(withError(Action::Lost, ConnectionHelper::timeoutError(), true));
    serveQueue(steps);
  }
  return steps;
}

}  // namespace messaging::transport
