/*
 * Builds login requests with their digest and decides, event by event, how a login proceeds, fails
 * or is repeated after a lost connection. A login runs through OnLoginMessage, OnConnected,
 * OnStepSent and OnReply; a 443 reply starts a digest step that passes through the last three
 * again and ends in kAccept when the server agrees. Connect, send and reply events are checked
 * against m_state, so one that comes out of turn yields an empty decision. Failures of the step in
 * hand meet in Fail, where m_attempt and m_reconnecting decide between answering and carrying on.
 */
#include "platform/client/cms/CMSLogin.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/client/core/VPSDKDefs.h"
#include "platform/dsl/DCrypto.h"
#include "platform/protocol/live/SessionMessages.h"

namespace VPSdk {

int32_t HeartbeatPeriodMs(uint32_t expires) {
  // An expires of 60 gives 15000 ms; 3 gives 750, which is raised to 1000. The largest expires
  // gives about 1.07e12, which is cut to INT32_MAX before the narrowing cast.
  const int64_t period = static_cast<int64_t>(expires) * 1000 / kHeartbeatDivisor;
  return static_cast<int32_t>(std::clamp<int64_t>(period, kMinHeartbeatPeriodMs, INT32_MAX));
}

namespace {

void WriteHex(const std::string& text, char* out, int32_t size) {
  if (out == nullptr || size < kDigestHexLength) return;
  // This fill also supplies the terminator after the 32 digits, so the result is a C string only
  // when size is at least 33. FillLoginRequest depends on that when it passes ha1 on as text.
  std::memset(out, 0, static_cast<size_t>(std::min(size, kDigestBufferSize)));
  const std::string hex = dsl::DMd5Hex(text);
  std::memcpy(out, hex.data(), std::min<size_t>(hex.size(), static_cast<size_t>(size)));
}

}  // namespace

void MakeDigestHA1(const char* user, const char* realm, const char* password, char* out, int32_t size) {
  std::string text;
  text.append(user ? user : "").append(":").append(realm ? realm : "").append(":").append(password ? password : "");
  WriteHex(text, out, size);
}

void MakeDigestResponse(const char* ha1, const char* nonce, char* out, int32_t size) {
  std::string text;
  text.append(ha1 ? ha1 : "").append(":").append(nonce ? nonce : "");
  WriteHex(text, out, size);
}

void FillLoginRequest(cfl::CFLCULoginRequest& request, LoginStep step, const LoginCredentials& credentials,
                      const std::string& realm, const std::string& nonce, const std::string& localAddresses) {
  std::snprintf(request.username, sizeof request.username, "%s", credentials.userName.c_str());
  request.loginType = credentials.loginType;
  const bool phone = credentials.loginType == kPhoneLoginType;
  if (phone) request.userPhone = credentials.phoneNumber;
  switch (step) {
    case LoginStep::kFirst:
      request.auth = 1;
      // The first step returns without the password, IMEI and phone type; a phone login also
      // leaves _macAddr unset until its second step.
      if (!phone) request._macAddr = localAddresses;
      return;
    case LoginStep::kPlain:
      request.auth = 0;
      std::snprintf(request.password, sizeof request.password, "%s", credentials.password.c_str());
      break;
    case LoginStep::kDigest: {
      request.auth = 1;
      request.realm = realm.empty() ? kDefaultRealm : realm;
      request.nonce = nonce;
      char ha1[kDigestBufferSize];
      char response[kDigestBufferSize];
      // The hash takes the realm from the request, after the default has been filled in, so the
      // realm signed is the one sent.
      MakeDigestHA1(credentials.userName.c_str(), request.realm.c_str(), credentials.password.c_str(), ha1,
                    sizeof ha1);
      MakeDigestResponse(ha1, nonce.c_str(), response, sizeof response);
      request.response = response;
      std::memset(ha1, 0, sizeof ha1);
      break;
    }
  }
  request._macAddr = phone ? credentials.phoneMac : localAddresses;
  request.IMEINumber = credentials.imei;
  request.PhoneType = credentials.phoneType;
}

int32_t WebPortFor(const std::string& webAddrs, const std::string& cmsAddress, int32_t current) {
  size_t start = 0;
  // For "a:8080|b", host a gives 8080 and host b gives 80. A colon with nothing after it also
  // gives 80. Hosts are compared as exact text, so a name and its numeric form do not match. An
  // empty list skips the loop and keeps the current port.
  while (start <= webAddrs.size() && !webAddrs.empty()) {
    size_t bar = webAddrs.find('|', start);
    const std::string entry = webAddrs.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
    const size_t colon = entry.find(':');
    const std::string host = entry.substr(0, colon);
    int32_t port = 80;
    if (colon != std::string::npos && colon + 1 < entry.size()) port = std::atoi(entry.c_str() + colon + 1);
    if (host == cmsAddress) return port;
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return current;
}

bool IsHardRefusal(int32_t status) { return (status >= 421 && status <= 452) || (status >= 521 && status <= 591); }

int32_t MapServerStatus(int32_t status, bool mediaOperation) {
  // Status 430 becomes 1000430. Status 5530 becomes 1005530 for a media operation but 65 for any
  // other.
  if (IsHardRefusal(status)) return kServerRefusalBase + status;
  if (mediaOperation && status >= 5521 && status <= 5999) return kServerRefusalBase + status;
  if (status >= 1007001 && status <= 1007999) return status;
  if (status >= 1002000 && status <= 1003000) return status;
  if (status == 400) return kAnswerBadRequest;
  return kAnswerOtherRefusal;
}

const char* LoginStateName(LoginState state) {
  switch (state) {
    case LoginState::kLoggedOut:
      return "logged out";
    case LoginState::kConnecting:
      return "connecting";
    case LoginState::kFirstStepSent:
      return "first step sent";
    case LoginState::kSecondStepSent:
      return "second step sent";
    case LoginState::kLoggedIn:
      return "logged in";
    case LoginState::kReconnecting:
      return "reconnecting";
  }
  return "?";
}

namespace {
LoginDecision AnswerNow(int32_t answer) { return {LoginAction::kAnswer, LoginStep::kFirst, answer}; }
}  // namespace

LoginDecision LoginMachine::OnLoginMessage(LoginStep step, bool tick) {
  // Tested before the logged-in check, so a forbidden plain login is answered with 1000424 even
  // during a session, which stays logged in.
  if (step == LoginStep::kPlain && (!m_plainAllowed || m_digestSucceeded)) {
    // The password would travel in clear: only where the settings allow it,
    // and never once this client has proved it can use the digest.
    if (m_state != LoginState::kLoggedIn) m_state = Idle();
    return AnswerNow(kServerRefusalBase + kStatusPlainWanted);
  }
  if (m_state == LoginState::kLoggedIn) return AnswerNow(VPSDK_RET_ALREADY_LOGGED_IN);
  // A reconnection tick still queued when a logout ended the loop: the user
  // logged out.
  if (tick && !m_reconnecting) return {LoginAction::kDrop};
  // A new message replaces the attempt in hand. While the state is kConnecting, OnReply ignores a
  // late reply to the replaced step.
  m_attempt = {step, tick, false};
  m_state = LoginState::kConnecting;
  return {LoginAction::kConnect, step};
}

LoginDecision LoginMachine::OnConnected(bool connected) {
  if (m_state != LoginState::kConnecting) return {};
  if (!connected) return Fail(VPSDK_RET_CONNECT_FAILED, false);
  return {LoginAction::kSend, m_attempt.step};
}

LoginDecision LoginMachine::OnStepSent(int32_t sendResult) {
  if (m_state != LoginState::kConnecting) return {};
  if (sendResult != 0) return Fail(sendResult, false);
  if (m_attempt.step == LoginStep::kFirst) {
    m_state = LoginState::kFirstStepSent;
  } else {
    m_state = LoginState::kSecondStepSent;
    // The first step leaves this flag alone, so a reconnection still knows which kind of login was
    // used last.
    m_encrypted = m_attempt.step == LoginStep::kDigest;
  }
  return {};
}

LoginDecision LoginMachine::OnReply(int32_t status, const std::string& realm, const std::string& nonce) {
  switch (m_state) {
    case LoginState::kFirstStepSent:
      return OnReplyFirstStep(status, realm, nonce);
    case LoginState::kSecondStepSent:
      if (status == kStatusChallenge) return Challenge(realm, nonce);
      return OnReplySecondStep(status);
    default:
      return {};
  }
}

LoginDecision LoginMachine::OnUnreadableReply(int32_t status) {
  const bool accepted = status >= 200 && status <= 299;
  // Refusals need only their status, so they take the normal path with empty texts. An acceptance
  // or a 443 must not, as OnReply would then log in or answer a challenge without its values.
  if (!accepted && status != kStatusChallenge) return OnReply(status, std::string(), std::string());
  if (m_state == LoginState::kFirstStepSent && accepted) return OnReplyFirstStep(status, std::string(), std::string());
  if (m_state != LoginState::kFirstStepSent && m_state != LoginState::kSecondStepSent) return {};
  return Fail(VPSDK_RET_BAD_REPLY, true);
}

LoginDecision LoginMachine::OnUnpairedReply() {
  if (m_state != LoginState::kFirstStepSent && m_state != LoginState::kSecondStepSent) return {};
  return Fail(VPSDK_RET_BAD_REPLY, true);
}

LoginDecision LoginMachine::OnReplyFirstStep(int32_t status, const std::string& realm, const std::string& nonce) {
  // A server that lets a login in without any credentials is not trusted.
  if (status >= 200 && status <= 299) return Fail(kAnswerFirstStepAccepted, true);
  // 443 and 424 both lie in the hard refusal range 421 to 452, so they must be handled before
  // Refuse. A 424 that may not be followed falls through and becomes 1000424 with a reset.
  if (status == kStatusChallenge) return Challenge(realm, nonce);
  if (status == kStatusPlainWanted && m_plainAllowed && !m_digestSucceeded) {
    return StartOwnStep(LoginStep::kPlain, false);
  }
  return Refuse(status);
}

LoginDecision LoginMachine::OnReplySecondStep(int32_t status) {
  if (status < 200 || status > 299) return Refuse(status);
  m_state = LoginState::kLoggedIn;
  if (m_attempt.step == LoginStep::kDigest) m_digestSucceeded = true;
  LoginDecision accept{LoginAction::kAccept, m_attempt.step};
  accept.notice = m_attempt.machineStarted;
  // Read before m_reconnecting is cleared below; the other order would leave the driver's
  // reconnection loop running.
  accept.endsReconnection = m_reconnecting;
  accept.callerWaits = !m_attempt.tick;
  m_reconnecting = false;
  return accept;
}

LoginDecision LoginMachine::OnConnectionLost() {
  switch (m_state) {
    case LoginState::kLoggedIn:
      // Set with the state so that Idle returns to kReconnecting, not kLoggedOut, after each
      // failed attempt.
      m_reconnecting = true;
      m_state = LoginState::kReconnecting;
      return {LoginAction::kReconnect};
    case LoginState::kFirstStepSent:
    case LoginState::kSecondStepSent:
      // The connection closed during a login: that login fails with 3.
      return Fail(VPSDK_RET_CONNECT_FAILED, false);
    // A loss during kConnecting changes nothing here; OnConnected or OnStepSent reports the
    // failure of that step.
    default:
      return {};
  }
}

LoginDecision LoginMachine::OnTickAnswered() {
  if (!m_reconnecting) return {};
  // Marked as a tick so that a later acceptance does not claim a caller is waiting.
  m_attempt = {LoginStep::kFirst, true, false};
  return StartOwnStep(RepeatedSecondStep(), false);
}

void LoginMachine::OnLogout() {
  m_state = LoginState::kLoggedOut;
  m_reconnecting = false;
}

LoginDecision LoginMachine::Challenge(const std::string& realm, const std::string& nonce) {
  // A challenge without its nonce cannot be answered: it did not read.
  if (nonce.empty()) return Fail(VPSDK_RET_BAD_REPLY, true);
  m_realm = realm;
  m_nonce = nonce;
  m_encrypted = true;
  return StartOwnStep(LoginStep::kDigest, false);
}

LoginDecision LoginMachine::Refuse(int32_t status) {
  // The code equals what MapServerStatus would give; the branch exists for the reset. Status 430
  // resets the login, while 500 answers 65 and keeps the connection.
  if (IsHardRefusal(status)) return Fail(kServerRefusalBase + status, true);
  return Fail(MapServerStatus(status, false), false);
}

LoginDecision LoginMachine::Fail(int32_t answer, bool reset) {
  // StartOwnStep changes the step from kFirst, so a second failure of the same attempt misses this
  // branch and is answered. That limits one tick to one fallback.
  if (m_attempt.tick && m_attempt.step == LoginStep::kFirst && m_reconnecting) {
    // The reconnection's first step failed: the stored kind of login at once.
    return StartOwnStep(RepeatedSecondStep(), reset);
  }
  m_state = Idle();
  LoginDecision answerIt{LoginAction::kAnswer, m_attempt.step, answer, reset};
  answerIt.notice = m_attempt.machineStarted;
  return answerIt;
}

LoginDecision LoginMachine::StartOwnStep(LoginStep step, bool reset) {
  m_attempt.step = step;
  m_attempt.machineStarted = true;
  m_state = LoginState::kConnecting;
  return {LoginAction::kConnect, step, 0, reset};
}

LoginStep LoginMachine::RepeatedSecondStep() const {
  // A client that has not yet been challenged starts with m_encrypted false, so it repeats the
  // plain login if the setting allows it. One successful digest login rules that out for the
  // machine's lifetime, even after a logout.
  return !m_encrypted && m_plainAllowed && !m_digestSucceeded ? LoginStep::kPlain : LoginStep::kDigest;
}

}  // namespace VPSdk
