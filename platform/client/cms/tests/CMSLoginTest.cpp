/*
 * Tests the client's login logic without a server or a connection. The first tests cover its pure
 * parts: digests, request fields, heartbeat period, web port and status mapping. The rest drive
 * LoginMachine from tables: each row replays a list of events on a new machine through Apply, and
 * Check compares the last decision and the resulting state. Rows share event paths that bring a
 * machine to a known state and lengthen them with Then. The order within a path matters, as a step
 * is connected, then sent, then answered.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/client/cms/CMSLogin.h"
#include "platform/protocol/live/SessionMessages.h"

namespace VPSdk {
namespace {

// One account serves the request tests and only the login type varies, so a difference in the
// phone fields can come from nothing else.
LoginCredentials Alice(int32_t loginType = 1) {
  LoginCredentials c;
  c.userName = "alice";
  c.password = "s3cret-pw";
  c.loginType = loginType;
  c.phoneNumber = "13800000000";
  c.imei = "imei-1";
  c.phoneType = "phone";
  c.phoneMac = "aa:bb";
  return c;
}

TEST(Digest, KnownValuesAndShortBuffer) {
  char ha1[kDigestBufferSize];
  char response[kDigestBufferSize];
  MakeDigestHA1("alice", "duv", "s3cret-pw", ha1, sizeof ha1);
  EXPECT_STREQ("8ee2496588b6b5c493545247d717b23d", ha1);
  // The response is computed from the HA1 text and the nonce, so the second known value also
  // depends on the first being right.
  MakeDigestResponse(ha1, "n1", response, sizeof response);
  EXPECT_STREQ("f7374d9758db98487df276c1cf47d58e", response);
  // A digest is 32 hex digits plus a terminator. A buffer that is too short is left untouched, not
  // filled with a cut digest, so the first 'x' must survive.
  char small[31];
  std::memset(small, 'x', sizeof small);
  MakeDigestHA1("alice", "duv", "s3cret-pw", small, sizeof small);
  EXPECT_EQ('x', small[0]);
}

TEST(LoginRequest, EachStepCarriesItsFields) {
  cfl::CFLCULoginRequest first;
  FillLoginRequest(first, LoginStep::kFirst, Alice(), "", "", "");
  EXPECT_EQ(1, first.auth);
  EXPECT_STREQ("alice", first.username);
  // The first step names the user but leaves the password empty; it serves to draw the server's
  // challenge.
  EXPECT_STREQ("", first.password);
  EXPECT_EQ("duv", first.realm);
  EXPECT_EQ("", first.userPhone);

  // An empty challenge realm signs and sends "duv".
  cfl::CFLCULoginRequest digest;
  FillLoginRequest(digest, LoginStep::kDigest, Alice(), "", "n1", "");
  EXPECT_EQ(1, digest.auth);
  EXPECT_EQ("duv", digest.realm);
  EXPECT_EQ("n1", digest.nonce);
  // The same value as in the digest test above, which shows that the empty realm was signed as
  // "duv" and not merely sent as such.
  EXPECT_EQ("f7374d9758db98487df276c1cf47d58e", digest.response);
  EXPECT_STREQ("", digest.password);

  cfl::CFLCULoginRequest other;
  FillLoginRequest(other, LoginStep::kDigest, Alice(), "fty", "n1", "");
  EXPECT_EQ("fty", other.realm);
  // User, password and nonce are equal in both requests, so the realm alone must change the
  // response.
  EXPECT_NE(digest.response, other.response);

  cfl::CFLCULoginRequest plain;
  FillLoginRequest(plain, LoginStep::kPlain, Alice(), "", "", "");
  // Of the three steps, this is the one that carries the password itself, and it is marked by auth
  // 0.
  EXPECT_EQ(0, plain.auth);
  EXPECT_STREQ("s3cret-pw", plain.password);
  EXPECT_EQ("imei-1", plain.IMEINumber);
}

TEST(LoginRequest, PhoneLoginSendsPhoneFieldsInEveryStep) {
  for (LoginStep step : {LoginStep::kFirst, LoginStep::kPlain, LoginStep::kDigest}) {
    // Each step fills a new request; a reused one could hide a missing field behind the value of
    // an earlier step.
    cfl::CFLCULoginRequest phone;
    FillLoginRequest(phone, step, Alice(kPhoneLoginType), "duv", "n", "10.0.0.9");
    EXPECT_EQ("13800000000", phone.userPhone);
    EXPECT_EQ(kPhoneLoginType, phone.loginType);
    if (step != LoginStep::kFirst) {
      EXPECT_EQ("aa:bb", phone._macAddr);
    }
    cfl::CFLCULoginRequest plain;
    FillLoginRequest(plain, step, Alice(1), "duv", "n", "10.0.0.9");
    EXPECT_EQ("", plain.userPhone);
    EXPECT_EQ("10.0.0.9", plain._macAddr);
  }
}

TEST(Heartbeat, PeriodIsAQuarterOfExpiresWithAFloor) {
  // The argument is in seconds and the result in milliseconds: 60 * 1000 / 4 = 15000. An expiry of
  // 0 gets the minimum period instead of a timer that fires without pause.
  EXPECT_EQ(15000, HeartbeatPeriodMs(60));
  EXPECT_EQ(30000, HeartbeatPeriodMs(120));
  EXPECT_EQ(kMinHeartbeatPeriodMs, HeartbeatPeriodMs(0));
  // 32-bit arithmetic would wrap here.
  EXPECT_EQ(INT32_MAX, HeartbeatPeriodMs(UINT32_MAX));
  // 4294967 * 1000 = 4294967000 is beyond INT32_MAX, yet its quarter, 1073741750, fits. The
  // division must therefore come before the result is limited to 32 bits, or this would give
  // INT32_MAX too.
  EXPECT_EQ(1073741750, HeartbeatPeriodMs(4294967));  // past 2^32 when multiplied in 32 bits
}

TEST(WebPort, FirstEntryOfTheCmsHost) {
  EXPECT_EQ(8080, WebPortFor("10.0.0.1:81|10.0.0.5:8080|10.0.0.5:9", "10.0.0.5", 1));
  // A host that is listed without a port, or with an empty one, means port 80. The last argument
  // is used only when the host is not in the list, as in the two final cases.
  EXPECT_EQ(80, WebPortFor("10.0.0.5", "10.0.0.5", 1));
  EXPECT_EQ(80, WebPortFor("10.0.0.5:", "10.0.0.5", 1));
  EXPECT_EQ(7, WebPortFor("", "10.0.0.5", 7));
  EXPECT_EQ(7, WebPortFor("10.0.0.6:90", "10.0.0.5", 7));
}

TEST(StatusMapping, RefusalsBecomeAnswerCodes) {
  struct Case {
    int32_t status;
    bool media;
    int32_t answer;
  };
  // Known refusals are moved up by 1000000, so 423 becomes 1000423, while 400 becomes 70 and
  // unlisted ones such as 500 become 65. Status 5521 is recognised only with the media flag set.
  // Some large codes pass unchanged, but being near one is not enough: 1003000 passes and 1003001
  // becomes 65.
  const Case cases[] = {
      {423, false, 1000423}, {424, false, 1000424}, {452, false, 1000452}, {453, false, 65},
      {531, false, 1000531}, {591, false, 1000591}, {500, false, 65},      {400, false, 70},
      {5521, true, 1005521}, {5521, false, 65},     {1007001, false, 1007001}, {1003000, false, 1003000},
      {1003001, false, 65},  {1002000, false, 1002000}, {443, false, 1000443},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    EXPECT_EQ(c.answer, MapServerStatus(c.status, c.media));
  }
}

// The events a driver reports, as steps of a table row.
enum class Ev {
  kFirstMsg,     // a login message (first step) from a caller
  kPlainMsg,     // a VPSDK_CMD_LOGIN_PLAIN message from a caller
  kTick,         // the reconnection loop's own login message
  kConnected,
  kConnectFailed,
  kSent,
  kSendFailed,   // the send answered 2
  kReply200,
  kReply443,
  kReply443NoNonce,  // a challenge without its nonce
  kUnread200,        // an acceptance whose body did not read
  kUnread443,        // a challenge whose body did not read
  kUnread423,        // a refusal whose body did not read
  kUnpaired,         // a reply of another operation under the step's sequence
  kReply424,
  kReply400,
  kReply423,
  kReply426,
  kReply500,
  kLost,         // the session's close notice
  kLogout,
  // The loop's own login message came back to it with an answer.
  kTickAnswered,
};

// Turns a table event into the machine call it stands for and hands back the decision. kFirstMsg
// and kTick make the same call; only the flag tells the machine that the reconnection loop is
// asking and not a caller.
LoginDecision Apply(LoginMachine& m, Ev ev) {
  switch (ev) {
    case Ev::kFirstMsg:
      return m.OnLoginMessage(LoginStep::kFirst, false);
    case Ev::kPlainMsg:
      return m.OnLoginMessage(LoginStep::kPlain, false);
    case Ev::kTick:
      return m.OnLoginMessage(LoginStep::kFirst, true);
    case Ev::kConnected:
      return m.OnConnected(true);
    case Ev::kConnectFailed:
      return m.OnConnected(false);
    case Ev::kSent:
      return m.OnStepSent(0);
    case Ev::kSendFailed:
      return m.OnStepSent(2);
    case Ev::kReply200:
      return m.OnReply(200, "", "");
    case Ev::kReply443:
      // This challenge has a nonce but no realm and the next one a realm but no nonce. The tables
      // accept the first and refuse the second, so the nonce is what a challenge cannot do
      // without.
      return m.OnReply(443, "", "n1");
    case Ev::kReply443NoNonce:
      return m.OnReply(443, "duv", "");
    case Ev::kUnread200:
      return m.OnUnreadableReply(200);
    case Ev::kUnread443:
      return m.OnUnreadableReply(443);
    case Ev::kUnread423:
      return m.OnUnreadableReply(423);
    case Ev::kUnpaired:
      return m.OnUnpairedReply();
    case Ev::kReply424:
      return m.OnReply(424, "", "");
    case Ev::kReply400:
      return m.OnReply(400, "", "");
    case Ev::kReply423:
      return m.OnReply(423, "", "");
    case Ev::kReply426:
      return m.OnReply(426, "", "");
    case Ev::kReply500:
      return m.OnReply(500, "", "");
    case Ev::kLost:
      return m.OnConnectionLost();
    case Ev::kLogout:
      // A logout yields no decision of its own, so an empty one is returned; rows that end in a
      // logout expect kNothing for that reason.
      m.OnLogout();
      return {};
    case Ev::kTickAnswered:
      return m.OnTickAnswered();
  }
  // Every enumerator returns inside the switch. With no default label there, a compiler can warn
  // when a new event is added without a case.
  return {};
}

// Event paths that bring a machine to a state.
const std::vector<Ev> kToFirstStepSent = {Ev::kFirstMsg, Ev::kConnected, Ev::kSent};
// Each step has its own connect. The challenge makes the machine ask for a connection again, so
// kConnected and kSent appear twice.
const std::vector<Ev> kToSecondStepSent = {Ev::kFirstMsg, Ev::kConnected, Ev::kSent, Ev::kReply443,
                                           Ev::kConnected, Ev::kSent};
const std::vector<Ev> kToLoggedIn = {Ev::kFirstMsg, Ev::kConnected, Ev::kSent, Ev::kReply443,
                                     Ev::kConnected, Ev::kSent, Ev::kReply200};

// The path is taken by value, so lengthening it leaves the shared constants as they were.
std::vector<Ev> Then(std::vector<Ev> path, std::initializer_list<Ev> more) {
  path.insert(path.end(), more);
  return path;
}

// One scenario: the events to replay and what must hold after the last one. Fields that do not
// apply to the expected action are fillers, see Check.
struct Row {
  const char* what;
  bool plainAllowed;
  std::vector<Ev> events;
  // The decision of the last event and the machine afterwards.
  LoginAction action;
  LoginStep step;
  int32_t answer;
  bool reset;
  bool notice;
  LoginState state;
  bool reconnecting;
};

// Replays a row on a new machine, so rows cannot affect one another. Only the last decision is
// compared; a wrong one midway is noticed only if it changes the end, which is why the roads are
// also tested prefix by prefix.
void Check(const Row& row) {
  SCOPED_TRACE(row.what);
  LoginMachine m(row.plainAllowed);
  LoginDecision d;
  for (Ev ev : row.events) d = Apply(m, ev);
  EXPECT_EQ(row.action, d.action);
  // The step means something only when connecting or sending, and the answer only when answering.
  // In other rows those columns hold a filler that is not compared, such as kD in the accepted
  // rows.
  if (row.action == LoginAction::kConnect || row.action == LoginAction::kSend) {
    EXPECT_EQ(row.step, d.step);
  }
  if (row.action == LoginAction::kAnswer) {
    EXPECT_EQ(row.answer, d.answer);
  }
  EXPECT_EQ(row.reset, d.reset);
  EXPECT_EQ(row.notice, d.notice);
  // The std::string makes this a comparison of text and not of pointers, and a mismatch prints the
  // state names instead of numbers.
  EXPECT_EQ(LoginStateName(row.state), std::string(LoginStateName(m.state())));
  EXPECT_EQ(row.reconnecting, m.reconnecting());
}

constexpr LoginStep kF = LoginStep::kFirst;
constexpr LoginStep kP = LoginStep::kPlain;
constexpr LoginStep kD = LoginStep::kDigest;

TEST(LoginMachine, DigestRoadStepByStep) {
  using A = LoginAction;
  using S = LoginState;
  // Each row goes one event further than the one before, up to the sent digest step and its
  // acceptance, so the first failing row shows where the road breaks.
  const Row rows[] = {
      {"a login connects first", false, {Ev::kFirstMsg}, A::kConnect, kF, 0, false, false, S::kConnecting, false},
      {"connected: the first step goes out", false, {Ev::kFirstMsg, Ev::kConnected}, A::kSend, kF, 0, false, false,
       S::kConnecting, false},
      {"sent", false, kToFirstStepSent, A::kNothing, kF, 0, false, false, S::kFirstStepSent, false},
      {"a challenge: the digest step at once", false, Then(kToFirstStepSent, {Ev::kReply443}), A::kConnect, kD, 0,
       false, false, S::kConnecting, false},
      {"digest sent", false, kToSecondStepSent, A::kNothing, kF, 0, false, false, S::kSecondStepSent, false},
      {"accepted: answered as a notice", false, kToLoggedIn, A::kAccept, kD, 0, false, true, S::kLoggedIn, false},
  };
  for (const Row& row : rows) Check(row);

  // A Row has no columns for these values, so the road is replayed once more to read them. The
  // nonce of the challenge is still held after the login.
  LoginMachine m;
  for (Ev ev : kToLoggedIn) Apply(m, ev);
  EXPECT_TRUE(m.encrypted());
  EXPECT_TRUE(m.digestSucceeded());
  EXPECT_EQ("n1", m.nonce());
}

// Server refusals are answered with their mapped codes, 423 as 1000423 and 500 as 65. A failed
// connect or a closed session answers 3, a failed send passes on its own 2, and a login while
// logged in answers 4 and leaves that login alone. Replies that cannot be used as an answer to the
// step give 51.
TEST(LoginMachine, FailuresAreAnsweredByTheirStep) {
  using A = LoginAction;
  using S = LoginState;
  // In this table, a failure answered while the second step is in flight also sets the notice
  // flag; one at the first step does not. Reset goes with refusals such as 423, 424 and 426 and
  // with unusable replies, while 400, 500 and lost connections leave it false. A repeated 443 is
  // no failure: it starts the digest step again.
  const Row rows[] = {
      // A server that accepts a login without credentials is refused.
      {"first step 200", false, Then(kToFirstStepSent, {Ev::kReply200}), A::kAnswer, kF, -1, true, false,
       S::kLoggedOut, false},
      {"first step 423", false, Then(kToFirstStepSent, {Ev::kReply423}), A::kAnswer, kF, 1000423, true, false,
       S::kLoggedOut, false},
      {"first step 500 keeps the connection", false, Then(kToFirstStepSent, {Ev::kReply500}), A::kAnswer, kF, 65,
       false, false, S::kLoggedOut, false},
      {"424 without the setting", false, Then(kToFirstStepSent, {Ev::kReply424}), A::kAnswer, kF, 1000424, true,
       false, S::kLoggedOut, false},
      {"second step 424", false, Then(kToSecondStepSent, {Ev::kReply424}), A::kAnswer, kF, 1000424, true, true,
       S::kLoggedOut, false},
      {"second step 426", false, Then(kToSecondStepSent, {Ev::kReply426}), A::kAnswer, kF, 1000426, true, true,
       S::kLoggedOut, false},
      {"second step 400", false, Then(kToSecondStepSent, {Ev::kReply400}), A::kAnswer, kF, 70, false, true,
       S::kLoggedOut, false},
      {"second step 443 again", false, Then(kToSecondStepSent, {Ev::kReply443}), A::kConnect, kD, 0, false, false,
       S::kConnecting, false},
      {"second step 500", false, Then(kToSecondStepSent, {Ev::kReply500}), A::kAnswer, kF, 65, false, true,
       S::kLoggedOut, false},
      {"connect fails", false, {Ev::kFirstMsg, Ev::kConnectFailed}, A::kAnswer, kF, 3, false, false, S::kLoggedOut,
       false},
      {"send fails", false, {Ev::kFirstMsg, Ev::kConnected, Ev::kSendFailed}, A::kAnswer, kF, 2, false, false,
       S::kLoggedOut, false},
      {"closed during the first step", false, Then(kToFirstStepSent, {Ev::kLost}), A::kAnswer, kF, 3, false, false,
       S::kLoggedOut, false},
      {"closed during the digest step", false, Then(kToSecondStepSent, {Ev::kLost}), A::kAnswer, kF, 3, false, true,
       S::kLoggedOut, false},
      {"already logged in", false, Then(kToLoggedIn, {Ev::kFirstMsg}), A::kAnswer, kF, 4, false, false,
       S::kLoggedIn, false},
      {"a reply without a step in flight", false, {Ev::kReply200}, A::kNothing, kF, 0, false, false, S::kLoggedOut,
       false},
      // A reply whose body did not read: a login whose values were not read
      // fails at once and is not held; a refusal stays its status's.
      {"second step's acceptance unread", false, Then(kToSecondStepSent, {Ev::kUnread200}), A::kAnswer, kF, 51, true,
       true, S::kLoggedOut, false},
      {"first step's challenge unread", false, Then(kToFirstStepSent, {Ev::kUnread443}), A::kAnswer, kF, 51, true,
       false, S::kLoggedOut, false},
      {"a challenge without its nonce", false, Then(kToFirstStepSent, {Ev::kReply443NoNonce}), A::kAnswer, kF, 51,
       true, false, S::kLoggedOut, false},
      {"first step 200 unread is still let in without credentials", false,
       Then(kToFirstStepSent, {Ev::kUnread200}), A::kAnswer, kF, -1, true, false, S::kLoggedOut, false},
      {"second step 423 unread is its refusal", false, Then(kToSecondStepSent, {Ev::kUnread423}), A::kAnswer, kF,
       1000423, true, true, S::kLoggedOut, false},
      {"an unread reply without a step in flight", false, {Ev::kUnread200}, A::kNothing, kF, 0, false, false,
       S::kLoggedOut, false},
      // Another operation's reply under a step's sequence is no answer to
      // it: not an acceptance of the first step, not a challenge.
      {"first step answered by another operation", false, Then(kToFirstStepSent, {Ev::kUnpaired}), A::kAnswer, kF,
       51, true, false, S::kLoggedOut, false},
      {"digest step answered by another operation", false, Then(kToSecondStepSent, {Ev::kUnpaired}), A::kAnswer,
       kF, 51, true, true, S::kLoggedOut, false},
      {"another operation's reply without a step in flight", false, Then(kToLoggedIn, {Ev::kUnpaired}),
       A::kNothing, kF, 0, false, false, S::kLoggedIn, false},
  };
  for (const Row& row : rows) Check(row);
}

TEST(LoginMachine, PlainLoginOnlyWhenAllowedAndNeverAfterADigest) {
  using A = LoginAction;
  using S = LoginState;
  // Here 424 takes the place of the 443 challenge. With the setting on it leads to the plain step,
  // which connects and sends like any other.
  const std::vector<Ev> plainRoad = Then(kToFirstStepSent, {Ev::kReply424, Ev::kConnected, Ev::kSent});
  // The setting alone is not enough. A machine that once succeeded with a digest keeps that fact
  // through a logout, so a later 424 is refused with 1000424 and the password is not sent in the
  // clear. Without the setting, a plain message is refused before a connection is asked for.
  const Row rows[] = {
      {"424 with the setting: the plain step", true, Then(kToFirstStepSent, {Ev::kReply424}), A::kConnect, kP, 0,
       false, false, S::kConnecting, false},
      {"plain accepted", true, Then(plainRoad, {Ev::kReply200}), A::kAccept, kP, 0, false, true, S::kLoggedIn, false},
      {"a plain message without the setting", false, {Ev::kPlainMsg}, A::kAnswer, kP, 1000424, false, false,
       S::kLoggedOut, false},
      {"after a digest login, never again", true, Then(Then(kToLoggedIn, {Ev::kLogout}), {Ev::kFirstMsg, Ev::kConnected,
                                                                                           Ev::kSent, Ev::kReply424}),
       A::kAnswer, kF, 1000424, true, false, S::kLoggedOut, false},
  };
  for (const Row& row : rows) Check(row);

  LoginMachine plain(true);
  for (Ev ev : Then(plainRoad, {Ev::kReply200})) Apply(plain, ev);
  EXPECT_FALSE(plain.encrypted());
  // Since no digest has succeeded, the plain step stays open to this machine; the reconnection
  // test below relies on that.
  EXPECT_FALSE(plain.digestSucceeded());
}

TEST(LoginMachine, ReconnectionRepeatsTheStoredLoginUntilOneSucceeds) {
  using A = LoginAction;
  using S = LoginState;
  // Common start of the reconnection rows: a full login whose session then closes, which leaves
  // the machine in kReconnecting.
  const std::vector<Ev> lost = Then(kToLoggedIn, {Ev::kLost});
  // A tick tries up to two steps. If its first step fails, the digest step follows at once; if
  // that fails too, the machine answers with a notice and returns to kReconnecting for the next
  // tick. The reconnecting flag stays true meanwhile, even in kConnecting. It is cleared by an
  // accepted login or a logout, and a tick that arrives after the logout is dropped, so it cannot
  // log the user in again.
  const Row rows[] = {
      {"lost while logged in", false, lost, A::kReconnect, kF, 0, false, false, S::kReconnecting, true},
      {"a tick connects", false, Then(lost, {Ev::kTick}), A::kConnect, kF, 0, false, false, S::kConnecting, true},
      {"its connect fails: the digest step at once", false, Then(lost, {Ev::kTick, Ev::kConnectFailed}), A::kConnect,
       kD, 0, false, false, S::kConnecting, true},
      {"that fails too: a notice, then the next tick", false,
       Then(lost, {Ev::kTick, Ev::kConnectFailed, Ev::kConnectFailed}), A::kAnswer, kF, 3, false, true,
       S::kReconnecting, true},
      {"a hard refusal of the first step resets first", false,
       Then(lost, {Ev::kTick, Ev::kConnected, Ev::kSent, Ev::kReply423}), A::kConnect, kD, 0, true, false,
       S::kConnecting, true},
      {"a refusal of the first step keeps the connection", false,
       Then(lost, {Ev::kTick, Ev::kConnected, Ev::kSent, Ev::kReply500}), A::kConnect, kD, 0, false, false,
       S::kConnecting, true},
      {"closed during the tick's first step", false, Then(lost, {Ev::kTick, Ev::kConnected, Ev::kSent, Ev::kLost}),
       A::kConnect, kD, 0, false, false, S::kConnecting, true},
      {"the challenge road ends the loop", false,
       Then(lost, {Ev::kTick, Ev::kConnected, Ev::kSent, Ev::kReply443, Ev::kConnected, Ev::kSent, Ev::kReply200}),
       A::kAccept, kD, 0, false, true, S::kLoggedIn, false},
      {"a caller's failed login leaves the loop running", false,
       Then(lost, {Ev::kFirstMsg, Ev::kConnectFailed}), A::kAnswer, kF, 3, false, false, S::kReconnecting, true},
      {"a tick's answer that came back", false, Then(lost, {Ev::kTickAnswered}), A::kConnect, kD, 0, false, false,
       S::kConnecting, true},
      {"logout ends the loop", false, Then(lost, {Ev::kLogout}), A::kNothing, kF, 0, false, false, S::kLoggedOut,
       false},
      {"a tick after the logout is dropped", false, Then(lost, {Ev::kLogout, Ev::kTick}), A::kDrop, kF, 0, false,
       false, S::kLoggedOut, false},
      {"an answered tick after the logout does nothing", false, Then(lost, {Ev::kLogout, Ev::kTickAnswered}),
       A::kNothing, kF, 0, false, false, S::kLoggedOut, false},
      {"a second close changes nothing", false, Then(lost, {Ev::kLost}), A::kNothing, kF, 0, false, false,
       S::kReconnecting, true},
  };
  for (const Row& row : rows) Check(row);

  // Whose login ends the loop: the loop's own tick, or a caller who waits for
  // its answer.
  const struct {
    const char* what;
    std::vector<Ev> events;
    bool callerWaits;
  } accepts[] = {
      {"the loop's own", Then(lost, {Ev::kTick, Ev::kConnected, Ev::kSent, Ev::kReply443, Ev::kConnected, Ev::kSent,
                                     Ev::kReply200}),
       false},
      {"after the loop's first step failed", Then(lost, {Ev::kTick, Ev::kConnectFailed, Ev::kConnected, Ev::kSent,
                                                         Ev::kReply200}),
       false},
      {"a caller's during the loop", Then(lost, {Ev::kFirstMsg, Ev::kConnected, Ev::kSent, Ev::kReply443,
                                                 Ev::kConnected, Ev::kSent, Ev::kReply200}),
       true},
      {"a caller's without a loop", kToLoggedIn, true},
  };
  for (const auto& c : accepts) {
    SCOPED_TRACE(c.what);
    LoginMachine m;
    LoginDecision d;
    for (Ev ev : c.events) d = Apply(m, ev);
    // The two flags below belong to an acceptance, so any other action ends the test here instead
    // of comparing them.
    ASSERT_EQ(LoginAction::kAccept, d.action);
    EXPECT_EQ(c.callerWaits, d.callerWaits);
    // The length stands for "started from a lost session": kToLoggedIn has 7 events and lost has
    // 8, so every path built on lost is longer. A new case that is long without a loss would break
    // this rule.
    EXPECT_EQ(c.events.size() > kToLoggedIn.size(), d.endsReconnection);
  }

  // A client that logged in with the plain password repeats the plain step.
  LoginMachine plain(true);
  for (Ev ev : Then(kToFirstStepSent, {Ev::kReply424, Ev::kConnected, Ev::kSent, Ev::kReply200, Ev::kLost, Ev::kTick,
                                       Ev::kConnectFailed})) {
    const LoginDecision d = Apply(plain, ev);
    // The path has a single kConnectFailed, its last event, so the check runs once. A digest
    // client would go on with kDigest at this point.
    if (ev == Ev::kConnectFailed) {
      EXPECT_EQ(LoginAction::kConnect, d.action);
      EXPECT_EQ(LoginStep::kPlain, d.step);
    }
  }
}

}  // namespace
}  // namespace VPSdk
