// The login screen's outside-account logins against the API stand-in, with the
// QQ, WeChat and Weibo kits scripted: the nine signed fields of "third_login",
// the stored user and source, the closing with the tag's follow-up, and the
// failures each path shows.
#include <gtest/gtest.h>

#include "app/account/VTRegisterViewController.h"
#include "app/foundation/AppContext.h"
#include "app/foundation/Common.h"
#include "app/foundation/CustomNavigationController.h"
#include "app/foundation/DefaultsKeys.h"
#include "app/foundation/Singleton.h"
#include "app/foundation/VTBaseViewController.h"
#include "app/foundation/VTTools.h"
#include "app/foundation/tests/ApiStandIn.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/services/PushService.h"
#include "kit/services/TencentOAuth.h"
#include "kit/services/WXApi.h"
#include "kit/services/WeiboSDK.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/ProgressOverlay.h"

namespace app {
namespace {

// Runs three outside-account logins through one login screen by supplying what each kit would call
// back: a callback URL and scripted profile for QQ, posted notifications for WeChat and Weibo.
// Every successful path ends in a third_login form in the server's journal, which thirdLogins
// reads back for comparison. The kits, stored defaults and notification center are shared objects,
// so a value set on them lasts into the following steps until it is changed. Replies have to be
// scripted before the callback that triggers the request. The salt below feeds both the settings
// and the expected signature, so the two cannot drift apart.
const std::string kSalt = "test_salt_of_the_union_login";

class ThirdLoginTest : public testing::ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    // The values set here come back in the checks: the QQ app_id forms the callback scheme
    // tencent1105, the Weibo app_key is sent as source, and api_base points profile requests at
    // the local server so that they land in its journal.
    useSettings(15, testing::kTestPermitCode,
                kit::Value::object(
                    {{"app", kit::Value::object({{"union_login_salt", kSalt}})},
                     {"services", kit::Value::object({{"qq", kit::Value::object({{"app_id", "1105"}})},
                                                      {"wechat", kit::Value::object({{"app_id", "wx-test"},
                                                                                     {"app_secret", "wx-secret"}})},
                                                      {"weibo", kit::Value::object({{"app_key", "2045436"},
                                                                                    {"redirect_url", "https://x.test/cb"},
                                                                                    {"api_base", server.root()}})}})}}));
    // Sent later as device_token and cid, so both must be in place before a login starts.
    kit::UserDefaults::standard().setString(keys::DeviceToken, "0abc");
    kit::services::PushService::shared().clientId = "cid-7";
  }

  // Presents a new login screen in its own navigation stack over a plain base screen. The
  // animations are finished before it returns, so callers can tap at once and read
  // presentedViewController in a settled state.
  std::shared_ptr<VTRegisterViewController> openGate(const std::string& tag = "UserCenter") {
    show(std::make_shared<VTBaseViewController>());
    auto login = std::make_shared<VTRegisterViewController>();
    login->modalView = true;
    login->loginComeFromStr = tag;
    nav->presentViewController(std::make_shared<CustomNavigationController>(login), true);
    driver.finishAnimations();
    return login;
  }
  void answerThirdLogin(const std::string& body) { server.reply("/api_v6/user_api.php", "third_login", body); }
  // Returns only the form part of each matching request, in journal order. Callers that run
  // several logins take the last entry as the current one; the result is empty until a request has
  // arrived.
  std::vector<kit::Value> thirdLogins() {
    std::vector<kit::Value> out;
    for (const auto& v : server.journal())
      if (v["action"].textOr("") == "third_login") out.push_back(v["form"]);
    return out;
  }
  // Joins title and message of the last visible alert, as in "提示/登录失败", so one comparison covers
  // both; no alert gives an empty string. An alert counts until it is dismissed, which is why the
  // steps below dismiss theirs before going on.
  static std::string alertMessage() {
    auto alerts = kit::ui::AlertView::visibleAlerts();
    return alerts.empty() ? "" : alerts.back()->title + "/" + alerts.back()->message;
  }
  // The QQ application lets the login through and the profile comes back.
  void qqLogsIn(VTRegisterViewController& login, const std::string& token = "QQTOKEN") {
    // Set before the callback URL is handled, because the profile is asked for once the token is
    // known. The leading 0 with an empty message is the success case; the failure test uses a
    // non-zero code with a text.
    kit::services::TencentOAuth::shared().userInfoResponse = {
        0, "", kit::Value::object({{"nickname", "小Q"}, {"figureurl_qq_2", "http://q.test/a.png"}})};
    // A failed ASSERT leaves this helper only; the calling test records the failure and runs on.
    ASSERT_TRUE(driver.tap(login.QQLoginButton));
    // An empty token argument still yields a well-formed URL with "access_token=" and nothing
    // after it, which drives the missing-token case.
    kit::services::TencentOAuth::shared().HandleOpenURL("tencent1105://qzapp/mqzone/0?access_token=" + token +
                                                        "&openid=QQOPEN");
  }
};

// Runs the three sources one after another in the same fixture. In these replies the id stands
// beside code and msg, not inside a data object as in the phone login.
TEST_F(ThirdLoginTest, EachSourceSendsTheNineSignedFieldsAndStoresTheTopLevelId) {
  // The id comes as a number for sources 1 and 3 and as a string for source 2; all must be stored
  // as the same kind of text, so 2002 becomes "2002".
  struct Case {
    std::string source, reply, thirdId, nickname, avatar, storedId;
  } cases[] = {
      {"1", R"({"code":"1","msg":"登录成功","id":2002})", "QQOPEN", "小Q", "http://q.test/a.png", "2002"},
      {"2", R"({"code":"1","msg":"登录成功","id":"2003"})", "WXOPEN", "小微", "http://w.test/h.png", "2003"},
      {"3", R"({"code":"1","msg":"登录成功","id":2004})", "5678901234", "小博", "http://s.test/l.png", "2004"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("source " + c.source);
    // Removes the user stored by the previous round. Otherwise isLoggedIn would already be true
    // and the wait below would end before this round's reply.
    VTTools::setSingletonObject(std::nullopt, keys::VTUID);
    auto login = openGate();
    if (c.source == "1") {
      answerThirdLogin(c.reply);
      qqLogsIn(*login);
    } else if (c.source == "2") {
      answerThirdLogin(c.reply);
      // The notification already carries the openid, nickname and picture, so this round starts
      // where the WeChat profile is complete and needs no reply other than third_login.
      kit::NotificationCenter::defaultCenter().post(
          "WechatLoginSuccess",
          kit::Value::object({{"openid", "WXOPEN"}, {"nickname", "小微"}, {"headimgurl", "http://w.test/h.png"}}));
    } else {
      // Weibo needs two answers, first the profile and then third_login, so both rules go in
      // together. The profile id 5678901234 is a number too large for 32 bits and must still be
      // sent as exactly those digits in third_id.
      server.control(kit::Value::object(
          {{"rules",
            kit::Value::array(
                {kit::Value::object({{"path", "/2/users/show.json"}, {"mode", "status"}, {"status", 200},
                                     {"body", R"({"id":5678901234,"name":"小博","avatar_large":"http://s.test/l.png"})"}}),
                 kit::Value::object({{"path", "/api_v6/user_api.php"}, {"action", "third_login"}, {"mode", "status"},
                                     {"status", 200}, {"body", c.reply}})})}}));
      kit::NotificationCenter::defaultCenter().post(
          "SinaLoginSuccess", kit::Value::object({{"accessToken", "WBTOKEN"}, {"userID", "5678901234"}}));
    }
    waitFor([&] { return VTTools::isLoggedIn(); });
    auto sent = thirdLogins();
    // Stops here on an empty list, since back() on an empty vector is undefined.
    ASSERT_FALSE(sent.empty());
    const kit::Value& f = sent.back();
    // The time of sending cannot be known in advance, so it is taken from the request and used to
    // recompute the signature.
    const std::string ts = f["timestamp"].textOr("");
    // Comparing the whole form makes an extra or missing field fail as well as a wrong value. The
    // sign is the MD5 of third_id, timestamp and salt joined by "|", for QQ "QQOPEN|" + ts +
    // "|test_salt_of_the_union_login".
    EXPECT_EQ(f.toJson(), kit::Value::object({{"action", "third_login"},
                                              {"third_source", c.source},
                                              {"third_id", c.thirdId},
                                              {"timestamp", ts},
                                              {"nickname", c.nickname},
                                              {"avatar", c.avatar},
                                              {"sign", Common::md5HexDigest(c.thirdId + "|" + ts + "|" + kSalt)},
                                              {"device_token", "0abc"},
                                              {"cid", "cid-7"}})
                              .toJson());
    EXPECT_EQ(VTTools::uid(), c.storedId);
    // The source digit is stored next to the user, so "1", "2" or "3" tells later which outside
    // account was used.
    EXPECT_EQ(kit::UserDefaults::standard().string(VTRegisterViewController::kDeBindingStatusKey).value_or(""),
              c.source);
    // Only animations are finished and no clock is advanced, so a delayed closing like that of the
    // phone login would fail here.
    driver.finishAnimations();
    EXPECT_EQ(nav->presentedViewController(), nullptr) << "the screen closes at once";
  }
  // Counted after all three rounds: a single profile request shows that neither QQ nor WeChat asks
  // Weibo for anything.
  std::vector<kit::Value> weibo;
  for (const auto& v : server.journal())
    if (v["path"].textOr("") == "/2/users/show.json") weibo.push_back(v);
  ASSERT_EQ(weibo.size(), 1u);
  EXPECT_EQ(weibo[0]["query"]["uid"].textOr(""), "5678901234");
  EXPECT_EQ(weibo[0]["query"]["access_token"].textOr(""), "WBTOKEN");
  EXPECT_EQ(weibo[0]["query"]["source"].textOr(""), "2045436");
}

// Uses one screen for every failure, so each step also shows that the previous failure left the
// screen usable.
TEST_F(ThirdLoginTest, TheOutsideLoginsStopWhereTheirKitsOrTheServerFail) {
  auto login = openGate();
  // QQ: no token, a refused profile request, an error reply.
  qqLogsIn(*login, "");
  EXPECT_EQ(alertMessage(), "提示/登录失败，获取token失败");
  kit::ui::AlertView::dismissAllWithoutReport();
  // Makes the kit refuse to start the profile request, so the scripted profile plays no part. It
  // is set back to true further down, before the error reply is tried.
  kit::services::TencentOAuth::shared().getUserInfoResult = false;
  qqLogsIn(*login);
  EXPECT_EQ(alertMessage(), "提示/获取用户信息失败");
  // The open id is kept from the callback URL even though the profile request is refused
  // afterwards.
  EXPECT_EQ(login->openID, "QQOPEN");
  kit::ui::AlertView::dismissAllWithoutReport();
  kit::services::TencentOAuth::shared().getUserInfoResult = true;
  // The steps of qqLogsIn are written out below because the helper would overwrite this error
  // reply with a successful profile.
  kit::services::TencentOAuth::shared().userInfoResponse = {100030, "用户未授权", kit::Value()};
  ASSERT_TRUE(driver.tap(login->QQLoginButton));
  kit::services::TencentOAuth::shared().HandleOpenURL("tencent1105://qzapp/mqzone/0?access_token=T&openid=QQOPEN");
  // The error reply needs a turn of the main loop before its alert is read; the two alerts above
  // are read without one.
  kit::RunLoop::main().runOnce();
  EXPECT_EQ(alertMessage(), "操作失败/用户未授权");
  kit::ui::AlertView::dismissAllWithoutReport();

  // Weibo: the profile request fails, then a reply that is not an object.
  server.rule(kit::Value::object({{"path", "/2/users/show.json"}, {"mode", "status"}, {"status", 500}}));
  kit::NotificationCenter::defaultCenter().post("SinaLoginSuccess",
                                                kit::Value::object({{"accessToken", "T"}, {"userID", "9"}}));
  waitFor([&] { return !kit::ui::AlertView::visibleAlerts().empty(); });
  EXPECT_EQ(alertMessage(), "提示/获取微博用户信息失败");
  // The progress overlay may still be fading when the alert appears, so either no overlay or one
  // with alpha below 1 counts as finished.
  EXPECT_TRUE(kit::ui::ProgressOverlay::overlaysOn(login->view().get()).empty() ||
              kit::ui::ProgressOverlay::overlaysOn(login->view().get()).back()->alpha < 1);
  kit::ui::AlertView::dismissAllWithoutReport();
  // Valid JSON of the wrong shape: an array gets the general login failure, while the status 500
  // above gets the message about the profile.
  server.reply("/2/users/show.json", "", "[1,2]");
  kit::NotificationCenter::defaultCenter().post("SinaLoginSuccess",
                                                kit::Value::object({{"accessToken", "T"}, {"userID", "9"}}));
  waitFor([&] { return !kit::ui::AlertView::visibleAlerts().empty(); });
  EXPECT_EQ(alertMessage(), "提示/登录失败");
  kit::ui::AlertView::dismissAllWithoutReport();

  // The server refuses the outside login: nothing stored, the screen stays.
  answerThirdLogin(R"({"code":"0","msg":"签名错误"})");
  kit::NotificationCenter::defaultCenter().post(
      "WechatLoginSuccess", kit::Value::object({{"openid", "WX"}, {"nickname", "n"}, {"headimgurl", ""}}));
  waitFor([&] { return !thirdLogins().empty(); });
  // The refusal is shown in an overlay rather than an alert. The overlay may not exist on the
  // first polls, so it is tested for null before its text is read.
  waitFor([&] { return kit::ui::ProgressOverlay::overlayFor(login->view().get()) != nullptr &&
                       kit::ui::ProgressOverlay::overlayFor(login->view().get())->labelText ==
                           VTRegisterViewController::kThirdLoginFailed; });
  EXPECT_FALSE(VTTools::isLoggedIn());
  EXPECT_NE(nav->presentedViewController(), nullptr);
}

// Covers the state sent with each WeChat request, then the layout and the guard when the WeChat
// application is not installed.
TEST_F(ThirdLoginTest, WechatLoginSendsAFreshRandomStateAndWithoutTheAppItsIconIsAbsent) {
  auto login = openGate();
  ASSERT_NE(login->WechatLoginButton, nullptr);
  ASSERT_TRUE(driver.tap(login->WechatLoginButton));
  // The second tap comes with the first request unanswered, so its state replaces the pending one.
  ASSERT_TRUE(driver.tap(login->WechatLoginButton));
  auto sent = kit::services::WXApi::shared().log.named("sendReq.auth");
  ASSERT_EQ(sent.size(), 2u);
  ASSERT_GE(sent[0].args.size(), 2u);
  EXPECT_EQ(sent[0].args[0], "snsapi_userinfo");
  EXPECT_EQ(sent[0].args[1].size(), 32u);
  EXPECT_NE(sent[0].args[1], sent[1].args[1]) << "a state per request";
  // The order of these three checks matters: a stale state must be refused without using up the
  // pending one, which is then accepted once and is gone afterwards.
  EXPECT_FALSE(AppContext::current().takeWechatLoginState(sent[0].args[1])) << "only the latest is taken";
  EXPECT_TRUE(AppContext::current().takeWechatLoginState(sent[1].args[1]));
  EXPECT_FALSE(AppContext::current().takeWechatLoginState(sent[1].args[1])) << "once";

  // Changed before a second screen is opened, because the icons are decided for the new screen.
  kit::services::WXApi::shared().installed = false;
  auto without = openGate();
  EXPECT_EQ(without->WechatLoginButton, nullptr);
  const double W = kit::ui::Screen::main().width();
  // Two icons are centered at a quarter and three quarters of the width, for example at 80 and 240
  // on a screen 320 wide.
  EXPECT_DOUBLE_EQ(without->QQLoginButton->frame().midX(), W / 4);
  EXPECT_DOUBLE_EQ(without->SinaLoginButton->frame().midX(), W * 3 / 4);
  // With no button to tap, the action is called directly. It must check for the application
  // itself, so the request count stays at the two sent by the first screen.
  without->WechatLoginButtonClick(nullptr);
  kit::RunLoop::main().runOnce();
  auto hud = kit::ui::ProgressOverlay::overlayFor(without->view().get());
  ASSERT_NE(hud, nullptr);
  EXPECT_EQ(hud->labelText, VTRegisterViewController::kNoWechat);
  EXPECT_EQ(kit::services::WXApi::shared().log.count("sendReq.auth"), 2u);
  // The kit object is shared, so the flag is put back for whatever uses it next.
  kit::services::WXApi::shared().installed = true;
}

}  // namespace
}  // namespace app
