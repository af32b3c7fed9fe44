#pragma once
// The login of the central-management client as an explicit state machine,
// and the pure pieces around it: the digest, the `cuLogin` request of each
// step, the heartbeat period, the web port of a login reply, and the mapping
// of the server's refusal statuses to answer codes.
//
// `LoginMachine` holds only the login's state and decides, without I/O;
// the login driver (CMSLoginDriver) owns the timers and the messages and
// carries out each decision through the session. It is used by the module's
// worker thread only.
//
// Safety rules kept here: the plain login (the password in clear, asked for
// by a 424 reply) is followed only when the setting allows it, and never after
// a digest login of this machine has succeeded once; passwords, digests and
// nonces are never logged.
#include <atomic>
#include <cstdint>
#include <string>

namespace cfl {
class CFLCULoginRequest;
}

namespace VPSdk {

// Statuses of the server's login replies.
constexpr int32_t kStatusChallenge = 443;     // digest wanted: realm and nonce given
constexpr int32_t kStatusPlainWanted = 424;   // plain password wanted
constexpr int32_t kServerRefusalBase = 1000000;
constexpr const char* kDefaultRealm = "duv";
constexpr int32_t kDigestBufferSize = 256;
constexpr int32_t kDigestHexLength = 32;

// Answer codes of the module's own.
constexpr int32_t kAnswerFirstStepAccepted = -1;
constexpr int32_t kAnswerBadRequest = 70;     // status 400
constexpr int32_t kAnswerOtherRefusal = 65;

// Heartbeat: expires * 1000 / kHeartbeatDivisor ms, computed in 64 bits and
// kept within [kMinHeartbeatPeriodMs, INT32_MAX] (an `expires` of 0 would
// otherwise give a period of 0, which no timer accepts).
constexpr int64_t kHeartbeatDivisor = 4;
constexpr int32_t kMinHeartbeatPeriodMs = 1000;
int32_t HeartbeatPeriodMs(uint32_t expires);

// MD5 of "user:realm:password" as lowercase hex into a zeroed buffer of
// kDigestBufferSize bytes; a buffer shorter than 32 bytes is left untouched.
void MakeDigestHA1(const char* user, const char* realm, const char* password, char* out, int32_t size);
// MD5 of "HA1:nonce" as lowercase hex, the same way.
void MakeDigestResponse(const char* ha1, const char* nonce, char* out, int32_t size);

// What a login step sends, taken from the module's stored values.
struct LoginCredentials {
  std::string userName;
  std::string password;  // never logged
  int32_t loginType = 0;
  std::string phoneNumber;
  std::string imei;
  std::string phoneType;
  std::string phoneMac;
};

enum class LoginStep { kFirst, kPlain, kDigest };

// The login type that sends the phone fields.
constexpr int32_t kPhoneLoginType = 2;

// Fills a `cuLogin` request for a step. realm/nonce: the stored challenge
// (kDigest only; an empty realm signs and sends "duv"); localAddresses: the
// host's adapter list sent as `_macAddr` when the login type is not 2.
void FillLoginRequest(cfl::CFLCULoginRequest& request, LoginStep step, const LoginCredentials& credentials,
                      const std::string& realm, const std::string& nonce, const std::string& localAddresses);

// The web port of the CMS from a login reply's `webAddrs` ("host[:port]|..."):
// the port of the first entry whose host is cmsAddress (80 without a port),
// else `current`.
int32_t WebPortFor(const std::string& webAddrs, const std::string& cmsAddress, int32_t current);

// The answer to a reply status outside 200..299 that is no login challenge:
// 1,000,000 + status for 421..452 and 521..591; 1,000,000 + status for
// 5521..5999 when `mediaOperation`; 1007001..1007999 and 1002000..1003000
// unchanged; 70 for 400; 65 otherwise.
int32_t MapServerStatus(int32_t status, bool mediaOperation);
// True for the statuses whose `cuLogin` refusal resets the login.
bool IsHardRefusal(int32_t status);

// ---- The state machine --------------------------------------------------

enum class LoginState {
  kLoggedOut,       // no login in flight, no reconnection running
  kConnecting,      // a step connects (a connected session answers at once)
  kFirstStepSent,   // `cuLogin` without credentials, waiting for a challenge
  kSecondStepSent,  // digest or plain step sent
  kLoggedIn,
  kReconnecting,    // the connection was lost while logged in: between two attempts
};

const char* LoginStateName(LoginState state);

// What the driver does after an event.
enum class LoginAction {
  kNothing,
  kDrop,       // release the login message unanswered (a stale reconnection tick)
  kConnect,    // connect for `step` (a first step first drops the login still waiting), then OnConnected
  kSend,       // send `step` with the stored credentials, then OnStepSent
  kAccept,     // fill the body from the reply, answer 0, start the heartbeat, ask for the server lists
  kAnswer,     // answer `answer`, keep the connection unless `reset`
  kReconnect,  // the connection was lost while logged in: start the reconnection loop
};

struct LoginDecision {
  LoginAction action = LoginAction::kNothing;
  LoginStep step = LoginStep::kFirst;  // kConnect / kSend
  int32_t answer = 0;                  // kAnswer
  // Before the action: reset the login state (disconnect, clear the login's
  // trees).
  bool reset = false;
  // kAnswer / kAccept: the login went through a step this machine started, so
  // its answer reaches the callback module as a notice, whoever sent it.
  bool notice = false;
  // kAccept: this login ends the reconnection loop (stop its timer, start the
  // modules the loss stopped).
  bool endsReconnection = false;
  // kAccept: the login is a caller's, not the reconnection loop's own: its
  // caller waits for the answer.
  bool callerWaits = false;
};

// The whole login lifecycle of the central-management client: which step
// comes next, how each reply and failure is answered, and the reconnection
// loop after a lost connection. The driver reports every event (a login
// message, a connect, a send, a reply, a loss, a logout) and carries out the
// decision; a step this machine decides on is started at once by the driver
// with the same message (no message is posted back). A reconnection attempt
// whose first step fails goes on at once with the second step, as the
// repeated login of the stored kind.
class LoginMachine {
 public:
  explicit LoginMachine(bool plainAllowed = false) : m_plainAllowed(plainAllowed) {}

  LoginState state() const { return m_state; }
  bool plainAllowed() const { return m_plainAllowed; }
  void setPlainAllowed(bool allowed) { m_plainAllowed = allowed; }
  bool digestSucceeded() const { return m_digestSucceeded; }
  // The challenge of the last 443 reply (realm may be empty).
  const std::string& realm() const { return m_realm; }
  const std::string& nonce() const { return m_nonce; }
  // The last attempt was (or is) the digest login; survives a logout so a
  // reconnection repeats the kind of login that worked.
  bool encrypted() const { return m_encrypted; }
  bool loggedIn() const { return m_state == LoginState::kLoggedIn; }
  // The reconnection loop runs (between attempts and during them).
  bool reconnecting() const { return m_reconnecting; }

  // A login message of `step` reached the module. tick: the message is the
  // reconnection loop's own (posted by the module to itself).
  LoginDecision OnLoginMessage(LoginStep step, bool tick);
  // The connect of the step in hand.
  LoginDecision OnConnected(bool connected);
  // The send of the step in hand: 0 or the send's code.
  LoginDecision OnStepSent(int32_t sendResult);
  // The reply to the step in flight: status, and for a 443 its challenge.
  LoginDecision OnReply(int32_t status, const std::string& realm, const std::string& nonce);
  // A reply to the step in flight whose body does not read. A refusal is
  // still told by its status, and a first step let in without credentials
  // still fails as that; an acceptance or a challenge whose values did not
  // read fails the login with 51 and resets it: a session whose values were
  // not read is not held, and a challenge not read cannot be answered.
  LoginDecision OnUnreadableReply(int32_t status);
  // A reply of another operation under the sequence of the step in flight:
  // no answer to the step, whatever its status. The login fails with 51 and
  // resets: nothing is held, nor refused, on the word of a reply that is not
  // the login's.
  LoginDecision OnUnpairedReply();
  // The connection closed (the session's close notice).
  LoginDecision OnConnectionLost();
  // The answer of a reconnection tick came back to the module (a first step
  // the driver did not carry on itself).
  LoginDecision OnTickAnswered();
  // Logout: logged out, the reconnection loop ends.
  void OnLogout();

 private:
  // The attempt in hand: its step, whether it is the loop's own, whether this
  // machine started its step.
  struct Attempt {
    LoginStep step = LoginStep::kFirst;
    bool tick = false;
    bool machineStarted = false;
  };

  LoginDecision OnReplyFirstStep(int32_t status, const std::string& realm, const std::string& nonce);
  LoginDecision OnReplySecondStep(int32_t status);
  LoginDecision Challenge(const std::string& realm, const std::string& nonce);
  LoginDecision Refuse(int32_t status);
  // The attempt failed with `answer`: answered, or for the loop's first step
  // carried on with the second step at once.
  LoginDecision Fail(int32_t answer, bool reset);
  // The step this machine starts itself.
  LoginDecision StartOwnStep(LoginStep step, bool reset);
  // The second step a reconnection repeats: the digest unless this client
  // may and did use the plain login.
  LoginStep RepeatedSecondStep() const;
  LoginState Idle() const { return m_reconnecting ? LoginState::kReconnecting : LoginState::kLoggedOut; }

  // Written only by the module's worker; read by the module's owner on its
  // own thread too (the state it reports), so it is atomic.
  std::atomic<LoginState> m_state{LoginState::kLoggedOut};
  Attempt m_attempt;
  bool m_plainAllowed;
  bool m_digestSucceeded = false;
  bool m_encrypted = false;
  bool m_reconnecting = false;
  std::string m_realm;
  std::string m_nonce;  // never logged
};

}  // namespace VPSdk
