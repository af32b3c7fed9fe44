#pragma once
// The login of the central-management client as an explicit state machine,
// and the pure pieces around it: the digest, the `cuLogin` request of each
// step, the heartbeat period, the web port of a login reply, and the mapping
// of the server's refusal statuses to answer codes.
//
// `LoginMachine` holds only the login's state and decides; the module
// (CMSClientMdl) owns the connection and the messages and carries out each
// decision. It is used by the module's worker thread only.
//
// Safety rules kept here: the plain login (the password in clear, asked for
// by a 424 reply) is followed only when the setting allows it, and never after
// a digest login of this machine has succeeded once; passwords, digests and
// nonces are never logged.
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
  kLoggedOut,       // no login in flight
  kFirstStepSent,   // `cuLogin` without credentials, waiting for a challenge
  kSecondStepSent,  // digest or plain step sent
  kLoggedIn,
};

const char* LoginStateName(LoginState state);

// What the module does after an event.
enum class LoginAction {
  kNothing,
  kSendDigest,       // post the message again as VPSDK_CMD_LOGIN_ENCRYPTED
  kSendPlain,        // post the message again as VPSDK_CMD_LOGIN_PLAIN
  kAccept,           // fill the body from the reply, answer 0, start the heartbeat
  kAnswer,           // answer `answer`, keep the connection
  kResetAndAnswer,   // reset the login state, answer `answer`
};

struct LoginDecision {
  LoginAction action = LoginAction::kNothing;
  int32_t answer = 0;
};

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

  // Steps sent.
  void FirstStepSent();
  void SecondStepSent(LoginStep step);
  // The reply to the step in flight: status, and for a 443 its challenge.
  LoginDecision OnReply(int32_t status, const std::string& realm, const std::string& nonce);
  // Logout, connection loss, failed connect: back to logged out.
  void Reset();

 private:
  LoginDecision OnReplyFirstStep(int32_t status, const std::string& realm, const std::string& nonce);
  LoginDecision OnReplySecondStep(int32_t status, const std::string& realm, const std::string& nonce);
  LoginDecision Challenge(const std::string& realm, const std::string& nonce);
  LoginDecision Refuse(int32_t status);

  LoginState m_state = LoginState::kLoggedOut;
  LoginStep m_secondStep = LoginStep::kDigest;
  bool m_plainAllowed;
  bool m_digestSucceeded = false;
  bool m_encrypted = false;
  std::string m_realm;
  std::string m_nonce;  // never logged
};

}  // namespace VPSdk
