// Linking a WeChat or Weibo account from the binding screen as the user does
// it: the row's tap leaves for the outside application, its return comes back
// through the application delegate, the open API names the account, and the
// stand-in's accounts link it to the user or tell why not.
#include <gtest/gtest.h>

#include "app/account/VTBindingViewController.h"
#include "app/account/tests/AccountWorld.h"
#include "kit/services/WXApi.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/NavigationController.h"

namespace app {
namespace {

class AccountLinkingTest : public testing::AccountWorldTest {
 protected:
  // The binding screen of a user with no outside account, over a root screen.
  std::shared_ptr<VTBindingViewController> openBinding(const std::string& uid) {
    logIn(uid);
    auto screen = std::make_shared<VTBindingViewController>();
    screen->third_qqStr = screen->third_weiboStr = screen->third_wechatStr = "";
    return pushed(screen);
  }
  static std::string imageOf(const kit::ui::ImageView& view) { return view.image ? view.image->name() : ""; }
};

TEST_F(AccountLinkingTest, AWechatAccountReturnedByWechatIsLinkedAndTheScreenGoesBack) {
  auto screen = openBinding("20001");
  ASSERT_TRUE(driver.tap(screen->Button3)) << tree();
  const auto asked = kit::services::WXApi::shared().log.named("sendReq.auth");
  ASSERT_EQ(asked.size(), 1u);
  ASSERT_EQ(asked[0].args.size(), 2u);
  EXPECT_EQ(asked[0].args[0], "snsapi_userinfo");

  openURL(testing::kWorldWechatId + "://oauth?code=WX-CODE-7&state=" + asked[0].args[1]);
  waitUntil([&] {
    return screen->label3->text() == VTBindingViewController::kLinkedText &&
           testing::showsText(*screen->view(), "绑定成功");
  });
  EXPECT_EQ(sent("user_bind_third").at(0).toJson(),
            kit::Value::object(
                {{"action", "user_bind_third"}, {"uid", "20001"}, {"third_source", "2"}, {"third_id", "WX-OPEN-20001"}})
                .toJson());
  EXPECT_EQ(imageOf(*screen->imageView3), "selected_wechat_icon");
  EXPECT_FALSE(screen->Button3->userInteractionEnabled);
  EXPECT_NE(screen->label1->text(), VTBindingViewController::kLinkedText);

  clock.advance(VTBindingViewController::kLeaveDelay);
  driver.finishAnimations();
  EXPECT_EQ(nav->viewControllers().size(), 1u) << "the screen went back 3 s after the link";
}

// The Weibo profile the open API gives for the returned token decides: an
// account linked to someone else is refused by the server, a profile that is
// not an object ends in an alert before anything is sent, a free account is
// linked, and after that the server refuses a second Weibo account.
TEST_F(AccountLinkingTest, AWeiboAccountIsLinkedOnlyWhenItsProfileNamesAFreeAccount) {
  struct Case {
    const char* token;
    const char* tip;      // the server's answer as the screen tells it
    const char* alert;    // or the alert when nothing is sent
    const char* thirdId;  // what is sent
    bool linked;
  } cases[] = {
      {"WB-TOKEN-2", "该第三方账号已被绑定过", "", "5678900002", false},
      {"WB-TOKEN-3", "", "绑定失败", "", false},
      {"WB-TOKEN-1", "绑定成功", "", "5678900001", true},
      {"WB-TOKEN-1", "该账号已绑定", "", "5678900001", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.token);
    auto screen = openBinding("20001");
    const size_t before = sent("user_bind_third").size();
    ASSERT_TRUE(driver.tap(screen->Button2)) << tree();
    EXPECT_EQ(Singleton::shareSingleton().purpose, "gotoUnionLogin");
    weiboReturns(c.token, "uid-of-" + std::string(c.token));
    if (*c.alert) {
      waitUntil([&] { return !kit::ui::AlertView::visibleAlerts().empty(); });
      EXPECT_EQ(driver.alertTitle(), "提示");
      EXPECT_EQ(driver.alertMessage(), c.alert);
      ASSERT_TRUE(driver.tapAlertButton("确定"));
      EXPECT_EQ(sent("user_bind_third").size(), before);
    } else {
      waitUntil([&] { return testing::showsText(*screen->view(), c.tip); });
      const auto request = sent("user_bind_third").at(before);
      EXPECT_EQ(request["third_source"].textOr(""), "3");
      EXPECT_EQ(request["third_id"].textOr(""), c.thirdId);
    }
    EXPECT_EQ(screen->label2->text() == VTBindingViewController::kLinkedText, c.linked);
    EXPECT_EQ(imageOf(*screen->imageView2) == "selected_sina_icon", c.linked);
  }
}

}  // namespace
}  // namespace app
