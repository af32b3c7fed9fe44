#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "platform/client/cms/CMSLogin.h"
#include "platform/protocol/live/SessionMessages.h"

namespace VPSdk {
namespace {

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
  MakeDigestResponse(ha1, "n1", response, sizeof response);
  EXPECT_STREQ("f7374d9758db98487df276c1cf47d58e", response);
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
  EXPECT_STREQ("", first.password);
  EXPECT_EQ("duv", first.realm);
  EXPECT_EQ("", first.userPhone);

  // An empty challenge realm signs and sends "duv".
  cfl::CFLCULoginRequest digest;
  FillLoginRequest(digest, LoginStep::kDigest, Alice(), "", "n1", "");
  EXPECT_EQ(1, digest.auth);
  EXPECT_EQ("duv", digest.realm);
  EXPECT_EQ("n1", digest.nonce);
  EXPECT_EQ("f7374d9758db98487df276c1cf47d58e", digest.response);
  EXPECT_STREQ("", digest.password);

  cfl::CFLCULoginRequest other;
  FillLoginRequest(other, LoginStep::kDigest, Alice(), "fty", "n1", "");
  EXPECT_EQ("fty", other.realm);
  EXPECT_NE(digest.response, other.response);

  cfl::CFLCULoginRequest plain;
  FillLoginRequest(plain, LoginStep::kPlain, Alice(), "", "", "");
  EXPECT_EQ(0, plain.auth);
  EXPECT_STREQ("s3cret-pw", plain.password);
  EXPECT_EQ("imei-1", plain.IMEINumber);
}

TEST(LoginRequest, PhoneLoginSendsPhoneFieldsInEveryStep) {
  for (LoginStep step : {LoginStep::kFirst, LoginStep::kPlain, LoginStep::kDigest}) {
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
  EXPECT_EQ(15000, HeartbeatPeriodMs(60));
  EXPECT_EQ(30000, HeartbeatPeriodMs(120));
  EXPECT_EQ(kMinHeartbeatPeriodMs, HeartbeatPeriodMs(0));
  // 32-bit arithmetic would wrap here.
  EXPECT_EQ(INT32_MAX, HeartbeatPeriodMs(UINT32_MAX));
  EXPECT_EQ(1073741750, HeartbeatPeriodMs(4294967));  // past 2^32 when multiplied in 32 bits
}

TEST(WebPort, FirstEntryOfTheCmsHost) {
  EXPECT_EQ(8080, WebPortFor("10.0.0.1:81|10.0.0.5:8080|10.0.0.5:9", "10.0.0.5", 1));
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

TEST(LoginMachine, DigestRoadAndItsFailures) {
  LoginMachine m;
  m.FirstStepSent();
  LoginDecision d = m.OnReply(443, "", "n1");
  EXPECT_EQ(LoginAction::kSendDigest, d.action);
  EXPECT_TRUE(m.encrypted());
  EXPECT_EQ("n1", m.nonce());
  m.SecondStepSent(LoginStep::kDigest);
  EXPECT_EQ(LoginState::kSecondStepSent, m.state());
  d = m.OnReply(200, "", "");
  EXPECT_EQ(LoginAction::kAccept, d.action);
  EXPECT_EQ(LoginState::kLoggedIn, m.state());
  EXPECT_TRUE(m.digestSucceeded());

  struct Case {
    bool secondStep;
    int32_t status;
    LoginAction action;
    int32_t answer;
  };
  const Case cases[] = {
      {false, 200, LoginAction::kResetAndAnswer, -1},      // a login without credentials is refused
      {false, 423, LoginAction::kResetAndAnswer, 1000423},
      {false, 500, LoginAction::kAnswer, 65},
      {false, 424, LoginAction::kResetAndAnswer, 1000424},  // plain not allowed by default
      {true, 424, LoginAction::kResetAndAnswer, 1000424},
      {true, 426, LoginAction::kResetAndAnswer, 1000426},
      {true, 443, LoginAction::kSendDigest, 0},
      {true, 400, LoginAction::kAnswer, 70},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    LoginMachine machine;
    machine.FirstStepSent();
    if (c.secondStep) machine.SecondStepSent(LoginStep::kDigest);
    const LoginDecision decision = machine.OnReply(c.status, "duv", "n");
    EXPECT_EQ(c.action, decision.action);
    EXPECT_EQ(c.answer, decision.answer);
    if (decision.action == LoginAction::kAnswer || decision.action == LoginAction::kResetAndAnswer) {
      EXPECT_EQ(LoginState::kLoggedOut, machine.state());
    }
  }
}

TEST(LoginMachine, PlainLoginOnlyWhenAllowedAndNeverAfterADigest) {
  LoginMachine allowed(true);
  allowed.FirstStepSent();
  EXPECT_EQ(LoginAction::kSendPlain, allowed.OnReply(424, "", "").action);
  allowed.SecondStepSent(LoginStep::kPlain);
  EXPECT_FALSE(allowed.encrypted());
  EXPECT_EQ(LoginAction::kAccept, allowed.OnReply(200, "", "").action);
  EXPECT_FALSE(allowed.digestSucceeded());

  LoginMachine once(true);
  once.FirstStepSent();
  once.OnReply(443, "duv", "n");
  once.SecondStepSent(LoginStep::kDigest);
  once.OnReply(200, "", "");
  once.Reset();
  once.FirstStepSent();
  const LoginDecision d = once.OnReply(424, "", "");
  EXPECT_EQ(LoginAction::kResetAndAnswer, d.action);
  EXPECT_EQ(1000424, d.answer);
}

}  // namespace
}  // namespace VPSdk
