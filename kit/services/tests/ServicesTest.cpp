// The outside kits' stand-ins: return URLs become the responses the kits give,
// scripted answers come in order, and what the application passed is recorded.
#include <gtest/gtest.h>

#include <functional>

#include "kit/foundation/Clock.h"
#include "kit/foundation/RunLoop.h"
#include "kit/services/AlipaySDK.h"
#include "kit/services/PushService.h"
#include "kit/services/SocialShare.h"
#include "kit/services/TencentOAuth.h"
#include "kit/services/WXApi.h"
#include "kit/services/WeiboSDK.h"

namespace kit::services {
namespace {

// Flattens each WeChat response to one line of text, so a test can compare kind, code and order in
// a single vector.
struct WeChatSink : WXApiDelegate {
  std::vector<std::string> seen;
  void onResp(const BaseResp& resp) override {
    // The dynamic type picks the wording: a SendAuthResp with errCode 0 and code x becomes "auth 0
    // x", and a type neither cast matches becomes "other".
    if (auto* a = dynamic_cast<const SendAuthResp*>(&resp))
      seen.push_back("auth " + std::to_string(a->errCode) + " " + a->code);
    else if (auto* p = dynamic_cast<const PayResp*>(&resp))
      seen.push_back("pay " + std::to_string(p->errCode));
    else
      seen.push_back("other");
  }
};

// The kits are shared objects that outlive a test, so the constructor resets them before each one;
// otherwise queued answers, keys and logged calls would carry over.
class ServicesTest : public ::testing::Test {
 protected:
  ServicesTest() {
    WXApi::shared().reset();
    WeiboSDK::shared().reset();
    SocialShare::shared().reset();
    PushService::shared().reset();
    AlipaySDK::defaultService().reset();
    TencentOAuth::shared().reset();
  }
  // A test may hand the push service a delegate on its own stack; that is gone by now, so the
  // service is reset once more.
  ~ServicesTest() override { PushService::shared().reset(); }
  VirtualClockScope clock;
};

TEST_F(ServicesTest, WeChatReturnUrlsBecomeResponses) {
  // In the second row the URL carries no code, hence the trailing space in "auth -2 "; the last
  // row names neither oauth nor pay and is refused.
  struct Case {
    const char* url;
    bool handled;
    const char* seen;  // nullptr: the delegate hears nothing
  } cases[] = {
      {"wxd930ea5d5a258f4f://oauth?code=0a1B2c&state=vt", true, "auth 0 0a1B2c"},
      {"wxd930ea5d5a258f4f://oauth?errCode=-2&state=vt", true, "auth -2 "},
      {"wxd930ea5d5a258f4f://pay/?returnKey=&ret=0", true, "pay 0"},
      {"wxd930ea5d5a258f4f://pay/?ret=-2", true, "pay -2"},
      {"wxd930ea5d5a258f4f://platformId=wechat", false, nullptr},
  };
  for (const auto& c : cases) {
    WeChatSink sink;
    EXPECT_EQ(WXApi::shared().handleOpenURL(c.url, &sink), c.handled) << c.url;
    if (c.seen) {
      EXPECT_EQ(sink.seen, std::vector<std::string>{c.seen}) << c.url;
    } else {
      EXPECT_TRUE(sink.seen.empty()) << c.url;
    }
  }
  // All five calls are logged, the refused one included.
  EXPECT_EQ(WXApi::shared().log.count("handleOpenURL"), std::size(cases));
}

TEST_F(ServicesTest, QueuedWeChatResponseWinsOverTheUrl) {
  auto resp = std::make_shared<PayResp>();
  resp->errCode = WXErrCodeUserCancel;
  // The queued cancel answers the first URL although that URL reports a successful login. It is
  // used up by that, so the second time the same URL is read for itself: "pay -2", then "auth 0
  // x".
  WXApi::shared().queueResponse(resp);
  WeChatSink sink;
  EXPECT_TRUE(WXApi::shared().handleOpenURL("wx1://oauth?code=x", &sink));
  EXPECT_TRUE(WXApi::shared().handleOpenURL("wx1://oauth?code=x", &sink));
  EXPECT_EQ(sink.seen, (std::vector<std::string>{"pay -2", "auth 0 x"}));
}

struct QQSink : TencentSessionDelegate {
  std::vector<std::string> seen;
  void tencentDidLogin() override { seen.push_back("login"); }
  void tencentDidNotLogin(bool cancelled) override { seen.push_back(cancelled ? "cancelled" : "failed"); }
  void tencentDidNotNetWork() override { seen.push_back("offline"); }
  void getUserInfoResponse(const APIResponse& r) override {
    seen.push_back("info " + std::to_string(r.retCode) + " " + r.jsonResponse["nickname"].textOr(""));
  }
};

TEST_F(ServicesTest, QQReturnUrlReachesTheLoginUnderWayAndTheProfileComesOnTheMainLoop) {
  QQSink sink;
  auto login = std::make_unique<TencentOAuth>("1105", &sink);
  ASSERT_TRUE(login->authorize({"get_user_info", "get_simple_userinfo"}, true));
  // The URL goes to the shared object, yet the token and open id must land in login, the object
  // whose authorize call is pending.
  TencentOAuth::shared().HandleOpenURL("tencent1105://qzapp/mqzone/0?access_token=T1&openid=O1");
  EXPECT_EQ(login->accessToken, "T1");
  EXPECT_EQ(login->openId, "O1");
  // The reply is scripted on the shared object too; getUserInfo only schedules it, so the sink
  // still holds just "login" until the run loop turns.
  TencentOAuth::shared().userInfoResponse = {0, "", kit::Value::object({{"nickname", "小明"}})};
  ASSERT_TRUE(login->getUserInfo());
  EXPECT_EQ(sink.seen, (std::vector<std::string>{"login"})) << "the profile comes later";
  RunLoop::main().runOnce();
  EXPECT_EQ(sink.seen, (std::vector<std::string>{"login", "info 0 小明"}));

  // A return without an open id is a cancelled login; a second return reaches nobody.
  ASSERT_TRUE(login->authorize({"get_user_info"}, true));
  TencentOAuth::shared().HandleOpenURL("tencent1105://qzapp/mqzone/0?error=cancel");
  // The cancel ended the pending login, so T2 and O2 find no one to take them: "cancelled" stays
  // last and the token is empty, no longer T1.
  TencentOAuth::shared().HandleOpenURL("tencent1105://qzapp/mqzone/0?access_token=T2&openid=O2");
  EXPECT_EQ(sink.seen.back(), "cancelled");
  EXPECT_EQ(login->accessToken, "");

  // A profile reply to a login object that went is dropped.
  TencentOAuth::shared().getUserInfoResult = true;
  // The switch set above decides the return value: the request is accepted although login holds no
  // token. The object then goes before the loop turns, so the count stays at three: login, info,
  // cancelled.
  ASSERT_TRUE(login->getUserInfo());
  login.reset();
  RunLoop::main().runOnce();
  EXPECT_EQ(sink.seen.size(), 3u);
  TencentOAuth::shared().getUserInfoResult = false;
  EXPECT_FALSE(TencentOAuth("1105", &sink).getUserInfo());
  EXPECT_EQ(TencentOAuth::shared().log.count("authorize"), 2u);
}

TEST_F(ServicesTest, WeiboDeliversQueuedResponsesOnly) {
  struct Sink : WeiboSDKDelegate {
    int auths = 0;
    void didReceiveWeiboResponse(const WBBaseResponse& r) override {
      if (dynamic_cast<const WBAuthorizeResponse*>(&r)) ++auths;
    }
  } sink;
  // With the queue empty the URL is refused; the same URL succeeds below once a response is
  // queued, so its text plays no part.
  EXPECT_FALSE(WeiboSDK::shared().handleOpenURL("wb1234567://response", &sink));
  auto auth = std::make_shared<WBAuthorizeResponse>();
  auth->accessToken = "tok";
  WeiboSDK::shared().queueResponse(auth);
  EXPECT_TRUE(WeiboSDK::shared().handleOpenURL("wb1234567://response", &sink));
  EXPECT_EQ(sink.auths, 1);
}

TEST_F(ServicesTest, SharesAnswerScriptedCodesOnTheMainLoopThenSuccess) {
  auto& share = SocialShare::shared();
  share.setAppKey("share-key");
  share.setQQWithAppId("1100000000", "qq-key", "http://x/");
  share.setShareTitle(ShareChannel::QQ, "标题");
  // Three posts meet two scripted codes: the first takes kCancel (5052), the second 500, and the
  // third, with the queue empty, gets 200.
  share.queueResponseCode(ShareResponse::kCancel);
  share.queueResponseCode(500);
  std::vector<int> codes;
  for (int i = 0; i < 3; ++i)
    share.postShare(ShareChannel::QQ, {"", "内容", nullptr, "http://x/"},
                    [&](const ShareResponse& r) { codes.push_back(r.responseCode); });
  EXPECT_TRUE(codes.empty());  // not before the run loop turns
  RunLoop::main().runOnce();
  EXPECT_EQ(codes, (std::vector<int>{5052, 500, 200}));
  // Stops the test on a wrong count, since posted[0] would be out of range on an empty list. The
  // post's own title was empty, so the one set for the QQ channel takes its place.
  ASSERT_EQ(share.posted.size(), 3u);
  EXPECT_EQ(share.posted[0].content.title, "标题");
}

TEST_F(ServicesTest, ShareWithoutItsKeysSaysNotConfiguredAndPostsNothing) {
  // Which keys each channel needs: the kit's own, then the channel's id and secret (Weibo: its key).
  const struct {
    const char* name;
    std::function<void(SocialShare&)> configure;
    ShareChannel channel;
    bool configured;
  } cases[] = {
      {"nothing set", [](SocialShare&) {}, ShareChannel::WechatSession, false},
      {"WeChat without the kit's key", [](SocialShare& s) { s.setWXAppId("wx1", "secret", "u"); },
       ShareChannel::WechatSession, false},
      {"WeChat without its secret",
       [](SocialShare& s) {
         // The kit's key and the WeChat id are both present, so only the empty secret can make
         // this row fail.
         s.setAppKey("k");
         s.setWXAppId("wx1", "", "u");
       },
       ShareChannel::WechatTimeline, false},
      {"WeChat", [](SocialShare& s) { s.setAppKey("k"), s.setWXAppId("wx1", "secret", "u"); },
       ShareChannel::WechatTimeline, true},
      {"QQ with WeChat's keys only", [](SocialShare& s) { s.setAppKey("k"), s.setWXAppId("wx1", "secret", "u"); },
       ShareChannel::QQ, false},
      {"QQ", [](SocialShare& s) { s.setAppKey("k"), s.setQQWithAppId("1", "key", "u"); }, ShareChannel::QQ, true},
      {"Weibo without its key", [](SocialShare& s) { s.setAppKey("k"); }, ShareChannel::Sina, false},
      {"Weibo", [](SocialShare& s) { s.setAppKey("k"), s.openNewSinaSSO("123", "s", "r"); }, ShareChannel::Sina,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto& share = SocialShare::shared();
    // Keys set by the previous row would otherwise still count and make a row without them look
    // configured.
    share.reset();
    c.configure(share);
    EXPECT_EQ(share.isConfigured(c.channel), c.configured);
    std::vector<int> codes;
    share.postShare(c.channel, {"", "内容", nullptr, "u"}, [&](const ShareResponse& r) { codes.push_back(r.responseCode); });
    // The callback refers to codes, which lives only for this iteration, so the loop must turn
    // before the row ends.
    RunLoop::main().runOnce();
    EXPECT_EQ(codes, std::vector<int>{c.configured ? ShareResponse::kSuccess : ShareResponse::kNotConfigured});
    EXPECT_EQ(share.posted.size(), c.configured ? 1u : 0u);
  }
}

TEST_F(ServicesTest, SecretsAreNotWrittenIntoTheLog) {
  SocialShare::shared().setWXAppId("wx1", "0123456789abcdef0123456789abcdef", "http://link/");
  PushService::shared().startSdk("id", "key", "secret", nullptr);
  for (const auto* log : {&SocialShare::shared().log, &PushService::shared().log})
    for (const auto& call : log->calls())
      for (const auto& arg : call.args) {
        // The WeChat secret is searched for by its first sixteen characters, so a copy cut off
        // after them is found as well. The short push values are compared whole, as "key" could
        // turn up inside a longer, unrelated argument.
        EXPECT_EQ(arg.find("0123456789abcdef"), std::string::npos);
        EXPECT_NE(arg, "key");
        EXPECT_NE(arg, "secret");
      }
}

TEST_F(ServicesTest, PushPayloadsReachTheDelegateAndCanBeFetched) {
  struct Sink : PushServiceDelegate {
    std::vector<std::string> ids;
    std::vector<bool> offline;
    void didReceivePayload(const std::string& id, const std::string&, const std::string&, bool off,
                           const std::string&) override {
      ids.push_back(id);
      offline.push_back(off);
    }
  } sink;
  auto& push = PushService::shared();
  push.deliverPayload("p0", "{}");  // before start: kept, nobody told
  push.startSdk("app", "k", "s", &sink);
  push.deliverPayload("p1", R"({"action":"video"})", true);
  // Only p1 is reported: startSdk does not replay p0 to the new delegate.
  EXPECT_EQ(sink.ids, std::vector<std::string>{"p1"});
  EXPECT_EQ(sink.offline, std::vector<bool>{true});
  EXPECT_EQ(push.retrivePayloadById("p1"), R"({"action":"video"})");
  EXPECT_EQ(push.retrivePayloadById("nope"), std::nullopt);
}

TEST_F(ServicesTest, AlipayAnswersWithScriptedResultThenThatNobodyPaid) {
  auto& pay = AlipaySDK::defaultService();
  // One result is scripted for two requests. The return URL takes it, and payOrder finds the queue
  // empty and answers 6001 by itself; the later 9000 shows that payOrder uses the queue as well.
  pay.queueResult(Value::object({{"resultStatus", "6001"}}));
  std::vector<std::string> statuses;
  auto cb = [&](const Value& r) { statuses.push_back(r["resultStatus"].textOr("")); };
  pay.processOrderWithPaymentResult("vtapp://safepay/?x=1", cb);
  pay.payOrder("order", "vtapp", cb);
  RunLoop::main().runOnce();
  pay.queueResult(Value::object({{"resultStatus", "9000"}}));
  pay.payOrder("order", "vtapp", cb);
  RunLoop::main().runOnce();
  // Nothing scripted: nobody paid in the Alipay application.
  EXPECT_EQ(statuses, (std::vector<std::string>{"6001", "6001", "9000"}));
  EXPECT_EQ(pay.log.named("processOrderWithPaymentResult")[0].args[0], "vtapp://safepay/?x=1");
}

// With the Alipay application installed the payment leaves for it: the
// callback of payOrder never runs, and Alipay's answer is its return.
TEST_F(ServicesTest, WithTheAlipayAppInstalledOnlyItsReturnAnswers) {
  auto& pay = AlipaySDK::defaultService();
  pay.appInstalled = true;
  // The result waits in the queue while payOrder runs: with appInstalled set, payOrder is logged
  // but leaves it there, and the return URL collects it.
  pay.queueResult(Value::object({{"resultStatus", "9000"}}));
  std::vector<std::string> statuses;
  auto cb = [&](const Value& r) { statuses.push_back(r["resultStatus"].textOr("")); };
  pay.payOrder("order", "vtapp", cb);
  RunLoop::main().runOnce();
  EXPECT_TRUE(statuses.empty());
  EXPECT_EQ(pay.log.count("payOrder"), 1u);
  pay.processOrderWithPaymentResult("vtapp://safepay/?x=1", cb);
  RunLoop::main().runOnce();
  EXPECT_EQ(statuses, std::vector<std::string>{"9000"});
  // If reset left appInstalled set, payOrder would stay silent for whoever uses the shared object
  // next.
  pay.reset();
  EXPECT_FALSE(pay.appInstalled);
}

}  // namespace
}  // namespace kit::services
