// URL returns of the outside applications reach the kit (or the wallet) they
// belong to; the Weibo and WeChat logins become the login notifications, the
// WeChat one through the open API on the stand-in.
#include <gtest/gtest.h>

#include "app/foundation/tests/StartupSupport.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/ui/ProgressOverlay.h"
#include "wallet/core/CommonTool.h"
#include "wallet/core/GatewayServices.h"
#include "wallet/core/QvoPaySDK.h"
#include "wallet/core/QvoPaySingleton.h"
#include "wallet/core/Settlement.h"

namespace app {
namespace {

using namespace kit::services;
using testing::kOwnScheme;
using testing::kQQHexScheme;
using testing::kQQId;
using testing::kWechatId;
using testing::kWeiboKey;

class CallbacksTest : public testing::StartupTest {
 protected:
  void SetUp() override {
    StartupTest::SetUp();
    makeDelegate();
  }
  // Hands back the delegate's own verdict. The last two arguments are empty, so a route can rest
  // only on the URL and on state the test has set.
  bool open(const std::string& url) { return delegate->openURL(&kit::ui::Application::shared(), url, "", {}); }
  // Where a URL went: the kits' logs and the wallet's record.
  std::string destination() {
    // The logs are only read here, not cleared, so a caller that opens several URLs needs fresh
    // kits before each one.
    std::vector<std::string> seen;
    if (TencentOAuth::shared().log.count("HandleOpenURL")) seen.push_back("qq");
    if (SocialShare::shared().log.count("handleOpenURL")) seen.push_back("share");
    if (WXApi::shared().log.count("handleOpenURL")) seen.push_back("wechat");
    if (WeiboSDK::shared().log.count("handleOpenURL")) seen.push_back("weibo");
    // The wallet acts on an Alipay return by asking the Alipay kit for its result.
    if (AlipaySDK::defaultService().log.count("processOrderWithPaymentResult")) seen.push_back("wallet");
    std::string out;
    // Every kit reached is named, so a URL delivered twice gives "qq+share" and fails the
    // comparison instead of passing on the first match.
    for (auto& s : seen) out += (out.empty() ? "" : "+") + s;
    return out.empty() ? "none" : out;
  }
};

// Schemes match in either letter case, as the "TENCENT", "WXD" and "WB" rows show. The Weibo
// scheme alone does not settle the route: the stored purpose sends it to the login kit or to
// sharing, and without a purpose it reaches neither.
TEST_F(CallbacksTest, ReturnUrlsAreRoutedBySchemeHostAndPurpose) {
  struct Case {
    std::string purpose;
    std::string url;
    std::string to;
    bool kitResult;  // what the kit answers; the route's result follows it
    // Listed apart from kitResult because the two can differ: a Weibo login return with no queued
    // response gives false although kitResult is true, and a URL nobody claims gives true.
    bool result;
  } cases[] = {
      {"", "tencent" + kQQId + "://qzapp/mqzone/0?generalpastboard=1", "qq", false, false},
      {"", "TENCENT" + kQQId + "://qzapp", "qq", true, true},
      {"", kQQHexScheme + "://response_from_qq?source=qq", "share", false, false},
      {"", "qq41db272a://response_from_qq", "share", true, true},
      {"", kWechatId + "://platformId=wechat", "share", false, false},
      {"", kWechatId + "://oauth?code=abc&state=vt", "wechat", false, false},
      {"", "WXD930EA5D5A258F4F://pay/?returnKey=&ret=-2", "wechat", true, true},
      {"", kWechatId + "://other?x=1", "none", true, true},
      {"gotoUnionLogin", "wb" + kWeiboKey + "://response?id=1", "weibo", true, false},  // nothing queued: not handled
      {"gotoShare", "WB" + kWeiboKey + "://response?id=1", "share", false, false},
      {"", "wb" + kWeiboKey + "://response?id=1", "none", true, true},
      {"", kOwnScheme + "://safepay/?ResultStatus=9000", "wallet", true, true},
      {"", kOwnScheme + "://platformapi/startapp", "none", true, true},  // not a payment result
      {"", "someoneelse://safepay/?ResultStatus=9000", "none", true, true},
      {"", "someoneelse://pay/?ret=0", "none", true, true},
      {"", "nothing-known", "none", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    // Log entries from the previous row would otherwise still count in destination().
    quit();  // fresh kits
    makeDelegate();
    wallet::QvoPaySDK::defaultService().logout();
    Singleton::shareSingleton().purpose = c.purpose;
    // Three kits take the row's answer. The Weibo kit is given none, as its result depends on a
    // queued response.
    TencentOAuth::shared().handleResult = c.kitResult;
    SocialShare::shared().handleResult = c.kitResult;
    WXApi::shared().handleResult = c.kitResult;
    EXPECT_EQ(open(c.url), c.result);
    EXPECT_EQ(destination(), c.to);
  }
}

TEST_F(CallbacksTest, AlipayReturnsReachTheWalletWithThePayModeAndOnlySafepayPays) {
  wallet::QvoPaySingleton::sharedQvoPaySingleton().payMode = "PayFail";
  // An order handed to Alipay: its return is that hand-off's answer.
  wallet::Settlement::handedToChannel("1", wallet::service::kAlipaySDKPay, "1.00", wallet::Settlement::kPayMode);
  // The Alipay application paid: its kit reports "9000".
  AlipaySDK::defaultService().queueResult(kit::Value::object({{"resultStatus", "9000"}}));
  // Only the first of these two returns may reach the Alipay kit. Both carry the application's own
  // scheme, so the host "safepay" is what tells a payment result from a plain start.
  open(kOwnScheme + "://safepay/?ResultStatus=9000");
  open(kOwnScheme + "://platformapi/startapp");
  EXPECT_EQ(AlipaySDK::defaultService().log.count("processOrderWithPaymentResult"), 1u);
  driver.runPending();  // the kit answers on the main loop
  // A confirmed payment: the wallet waits on its overlay before it asks the gateway.
  EXPECT_TRUE(kit::ui::ProgressOverlay::overlayFor(wallet::CommonTool::frontWindow()));
}

TEST_F(CallbacksTest, WechatPayReturnAsksTheWalletWhateverTheOutcome) {
  auto* front = wallet::CommonTool::frontWindow();
  ASSERT_TRUE(front);
  // An order handed to WeChat before each return: each is its last
  // hand-off's answer (the same answer heard again tells the wallet nothing).
  int order = 0;
  // The order number rises with each pass ("1", "2", "3"), which keeps every return the answer to
  // a hand-off of its own.
  for (const char* ret : {"0", "-1", "-2"}) {
    wallet::Settlement::handedToChannel(std::to_string(++order), wallet::service::kWeixinSDKPay, "1.00",
                                        wallet::Settlement::kPayMode);
    open(kWechatId + "://pay/?ret=" + ret);
  }
  // The main loop is not run between the returns, so each one leaves its overlay in place: three
  // outcomes, three overlays.
  EXPECT_EQ(kit::ui::ProgressOverlay::overlaysOn(front).size(), 3u);
}

TEST_F(CallbacksTest, WeiboLoginPostsTokenAndUserOnlyWhenBothAreThere) {
  std::vector<kit::Value> posted;
  auto token = kit::NotificationCenter::defaultCenter().observe(
      "SinaLoginSuccess", [&](const kit::Notification& n) { posted.push_back(n.object); });
  // Without this purpose a URL of the Weibo scheme is not taken as a login return.
  Singleton::shareSingleton().purpose = "gotoUnionLogin";
  auto auth = [](std::optional<std::string> t, std::optional<std::string> uid) {
    auto r = std::make_shared<WBAuthorizeResponse>();
    r->accessToken = t;
    r->userID = uid;
    return r;
  };
  // Each URL opened below takes one queued response. The first four are incomplete or of another
  // type, and the complete one comes last, so a single post also shows that the earlier ones did
  // not block it.
  WeiboSDK::shared().queueResponse(auth("", "u1"));
  WeiboSDK::shared().queueResponse(auth(std::nullopt, "u1"));
  WeiboSDK::shared().queueResponse(auth("tok", std::nullopt));
  WeiboSDK::shared().queueResponse(std::make_shared<WBSendMessageToWeiboResponse>());
  WeiboSDK::shared().queueResponse(auth("tok", "u1"));
  for (int i = 0; i < 5; ++i) open("wb" + kWeiboKey + "://response");
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0], kit::Value::object({{"accessToken", "tok"}, {"userID", "u1"}}));
}

class WechatLoginTest : public CallbacksTest {
 protected:
  void SetUp() override {
    CallbacksTest::SetUp();
    // The "wx/" at the end of api_base is why the journalled paths below begin with "/wx/sns/".
    setSetting("services", "wechat",
               kit::Value::object({{"app_id", kWechatId},
                                   {"app_secret", "0123456789abcdef0123456789abcdef"},
                                   {"api_base", server().root() + "wx/"}}));
    token = kit::NotificationCenter::defaultCenter().observe(
        "WechatLoginSuccess", [this](const kit::Notification& n) { posted.push_back(n.object); });
  }
  std::vector<kit::Value> posted;
  // Declared after posted and so destroyed before it, since the observer appends to that vector.
  kit::ObserverToken token;
};

TEST_F(WechatLoginTest, CodeBecomesUserInformationThroughTheOpenApi) {
  // The mark limits the later journal queries to requests made after this point.
  const size_t mark = server().mark();
  // A code with "&" and "=" travels as one query value.
  open(kWechatId + "://oauth?code=a%26b%3Dc&state=" + AppContext::current().newWechatLoginState());
  waitFor([&] { return !posted.empty(); }, "WechatLoginSuccess");
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0]["openid"].textOr(""), "OPENID-1");
  EXPECT_EQ(posted[0]["nickname"].textOr(""), "小明");
  auto tokenReq = server().requests("/wx/sns/oauth2/access_token", "", mark);
  ASSERT_EQ(tokenReq.size(), 1u);
  const auto& q = tokenReq[0]["query"];
  EXPECT_EQ(q["appid"].textOr(""), kWechatId);
  EXPECT_EQ(q["secret"].textOr(""), "0123456789abcdef0123456789abcdef");
  // The callback's "a%26b%3Dc" is decoded to "a&b=c" and must be encoded again for the request.
  // Sent raw, the "&" would end the value and the server would read only "a".
  EXPECT_EQ(q["code"].textOr(""), "a&b=c");
  EXPECT_EQ(q["grant_type"].textOr(""), "authorization_code");
  auto infoReq = server().requests("/wx/sns/userinfo", "", mark);
  ASSERT_EQ(infoReq.size(), 1u);
  // The test never supplies this token or the openid, so both must have been taken from the first
  // reply.
  EXPECT_EQ(infoReq[0]["query"]["access_token"].textOr(""), "ACCESS-1");
  EXPECT_EQ(infoReq[0]["query"]["openid"].textOr(""), "OPENID-1");
}

TEST_F(WechatLoginTest, RefusalsAndErrorRepliesPostNothing) {
  struct Case {
    std::string name;
    std::string url;
    kit::Value rule;         // null: the stand-in answers normally
    // How far the login gets: stopped at the callback, after the token request, or after the user
    // information request.
    bool tokenAsked, infoAsked;
  } cases[] = {
      {"user refused", kWechatId + "://oauth?errCode=-4&state=", {}, false, false},
      {"state of no login under way", kWechatId + "://oauth?code=x&state=vt", {}, false, false},
      {"token error", kWechatId + "://oauth?code=bad&state=",
       testing::StartupServer::answer("/wx/sns/oauth2/access_token", "", R"({"errcode":40029,"errmsg":"invalid code"})"),
       true, false},
      {"token without openid", kWechatId + "://oauth?code=x&state=",
       testing::StartupServer::answer("/wx/sns/oauth2/access_token", "", R"({"access_token":"A"})"), true, false},
      {"user information error", kWechatId + "://oauth?code=x&state=",
       testing::StartupServer::answer("/wx/sns/userinfo", "", R"({"errcode":40003,"errmsg":"invalid openid"})"), true,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server().clearRules();
    if (!c.rule.isNull()) server().rules({c.rule});
    const size_t mark = server().mark();
    // A login is under way in every row, so the row with "state=vt" is refused for a state that
    // does not match, not for want of one.
    const std::string state = AppContext::current().newWechatLoginState();
    // A URL ending in "=" gets the fresh state appended; one that brings its own state is opened
    // as it stands.
    open(c.url.back() == '=' ? c.url + state : c.url);
    const char* last = c.infoAsked ? "/wx/sns/userinfo" : c.tokenAsked ? "/wx/sns/oauth2/access_token" : nullptr;
    // Waits for the last request the row expects. The settling that follows gives an unwanted
    // further request or notification time to appear before the counts are checked.
    if (last) waitFor([&] { return !server().requests(last, "", mark).empty(); }, last);
    settleReplies();
    EXPECT_EQ(server().requests("/wx/sns/oauth2/access_token", "", mark).size(), c.tokenAsked ? 1u : 0u);
    EXPECT_EQ(server().requests("/wx/sns/userinfo", "", mark).size(), c.infoAsked ? 1u : 0u);
    // posted is not emptied between rows, so a notification from an earlier row would show here
    // too.
    EXPECT_TRUE(posted.empty());
  }
}

TEST_F(WechatLoginTest, WithoutAConfiguredSecretNothingLeavesTheClient) {
  setSetting("services", "wechat", kit::Value::object({{"app_id", kWechatId}, {"app_secret", ""}}));
  const size_t mark = server().mark();
  // The state is a valid one, so the return is not turned away for its state before the secret
  // matters.
  open(kWechatId + "://oauth?code=abc&state=" + AppContext::current().newWechatLoginState());
  settleReplies();
  EXPECT_EQ(server().journal().size(), mark + 1);  // the probe only
  EXPECT_TRUE(posted.empty());
}

}  // namespace
}  // namespace app
