// The personal information page and the screens it opens, against the API
// stand-in: logout (what it removes, and that a refusal removes nothing), the
// avatar save (the sized address, a short picture id refused), the
// visibility switch going back on a failure, the field editor's fresh request
// per save, phone binding's layout and requests, and outside-account binding's
// reply codes.
#include <gtest/gtest.h>

#include "app/account/VTBindingViewController.h"
#include "app/account/VTMyselfViewController.h"
#include "app/account/VTPersonGetNewNumViewController.h"
#include "app/account/VTPersonResetViewController.h"
#include "app/account/tests/AccountTestSupport.h"
#include "app/foundation/DefaultsKeys.h"
#include "app/foundation/VTBaseViewController.h"
#include "app/foundation/VTTools.h"
#include "kit/device/ImagePicker.h"
#include "kit/device/PhotoAlbum.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/services/TencentOAuth.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"

namespace app {
namespace {

using namespace std::chrono_literals;

// Profile reply shared by the tests whose point lies elsewhere. The non-empty mobile, the
// blacklist count of 2 and show_teacher "1" give a page with its rows filled and its switch on.
// org_black_count stands beside data, not inside it. A test that needs an empty or zero value
// scripts its own reply instead.
const std::string kProfile =
    R"({"code":"1","msg":"","org_black_count":"2","data":{"nickname":"小明","mobile":"13800000000","email":"",
        "org_id":"5","show_teacher":"1","third_qq":"","third_wechat":"","avatar":""}})";

class ProfileScreensTest : public testing::AccountTest {
 protected:
  void SetUp() override {
    AccountTest::SetUp();
    // With this uid stored the user counts as logged in, and it is the uid the tests expect back
    // in the requests, 10086.
    VTTools::setSingletonObject(kit::Value("10086"), keys::VTUID);
  }
  // The page pushed over a root screen, once its profile has arrived.
  std::shared_ptr<VTMyselfViewController> openMyself() {
    // The plain screen underneath gives the page something to go back to, so a stack of one means
    // the page has left.
    show(std::make_shared<VTBaseViewController>());
    auto page = std::make_shared<VTMyselfViewController>();
    nav->pushViewController(page, false);
    driver.finishAnimations();
    // The table stays null until the profile reply is handled, so it serves as the sign that
    // loading is over. A test that depends on certain profile values must script getInfo before
    // calling this.
    waitFor([&] { return page->tableView != nullptr; });
    return page;
  }
};

TEST_F(ProfileScreensTest, ConfirmedLogoutRemovesTheUserTheWalletKeysAndTheProfileValues) {
  replies({{"user_api.php", "getInfo", kProfile}, {"user_api.php", "logout", R"({"code":"1","msg":"ok"})"}});
  // These values are planted so that finding them gone later proves a removal. The mail key is
  // built from the uid, so it must be made with the uid that logs out.
  for (const auto& key : {keys::ORG_AUTH, keys::AVATAR, keys::NICKNAME, keys::userMail("10086")})
    VTTools::setSingletonObject(kit::Value("x"), key);
  auto page = openMyself();
  waitForRequests("getWorkingKey");  // the wallet set-up the page starts has stored its keys
  // The request above is seen before its reply is stored. Without this second wait the logout
  // could run first, and the check that SecretKey is gone would prove nothing.
  waitFor([&] { return VTTools::oobjectForkey(keys::SecretKey).has_value(); });
  // The tap goes through the driver as a user's would, so the table is first scrolled, without
  // animation, to bring the button within reach.
  page->tableView->scrollToRowAtIndexPath({3, 4}, kit::ui::TableViewScrollPosition::Bottom, false);
  driver.finishAnimations();
  ASSERT_NE(page->logoutButton, nullptr);
  ASSERT_TRUE(driver.tap(page->logoutButton)) << tree();
  ASSERT_TRUE(driver.tapAlertButton("确定"));
  // The stored user goes only once the server has accepted the logout, so this wait covers the
  // whole round trip after the confirmation.
  waitFor([&] { return !VTTools::isLoggedIn(); });
  EXPECT_EQ(sent("logout").at(0)["uid"].textOr(""), "10086");
  for (const auto& key : {keys::VTUID, keys::ORG_AUTH, keys::AVATAR, keys::NICKNAME, keys::userMail("10086"),
                          keys::SecretKey, keys::Partner, keys::MemberId, keys::SecretKeyForDES, keys::currentTime})
    EXPECT_FALSE(VTTools::oobjectForkey(key).has_value()) << key;
  waitFor([&] { return shows(*page->view(), VTMyselfViewController::kLoggedOutTip); });
  // The page goes back on a delay measured by the test clock, which is moved by hand. The tip is
  // awaited first, as the delay has to be running before time is advanced.
  clock.advance(500ms);
  driver.finishAnimations();
  EXPECT_EQ(nav->viewControllers().size(), 1u) << "back at the root";
}

TEST_F(ProfileScreensTest, ARefusedLogoutRemovesNothing) {
  // The refusal's code is the number 0, while the other replies in these tests carry strings. Its
  // message "no" does not reach the user: the alert below has the page's own text.
  replies({{"user_api.php", "getInfo", kProfile}, {"user_api.php", "logout", R"({"code":0,"msg":"no"})"}});
  VTTools::setSingletonObject(kit::Value("secret"), keys::SecretKey);
  VTTools::setSingletonObject(kit::Value("2"), keys::ORG_AUTH);
  auto page = openMyself();
  // Called directly, this skips the confirmation alert. Otherwise the wait for a visible alert
  // would be met by the question itself, before any reply.
  page->logoutWithUId("10086");
  waitFor([&] { return !kit::ui::AlertView::visibleAlerts().empty(); });
  EXPECT_EQ(kit::ui::AlertView::visibleAlerts().back()->message, "退出登录失败");
  EXPECT_EQ(VTTools::uid(), "10086");
  EXPECT_TRUE(VTTools::oobjectForkey(keys::SecretKey).has_value());
  EXPECT_TRUE(VTTools::oobjectForkey(keys::ORG_AUTH).has_value());
}

TEST_F(ProfileScreensTest, TheRowsFollowTheProfile) {
  // Only third_weibo has a value. The empty mobile and the two zeros each drive one of the checks
  // below: no phone, no blacklist, and the teacher data limited to the user's own organisation.
  replies({{"user_api.php", "getInfo",
            R"({"code":"1","org_black_count":"0","data":{"nickname":"n","mobile":"","email":"","org_id":"0",
                "show_teacher":"0","third_qq":"","third_wechat":"","third_weibo":"wb"}})"}});
  auto page = openMyself();
  EXPECT_FALSE(page->isPhone);
  EXPECT_EQ(page->isShow, "0");
  // The two hidden rows differ: the password row keeps a height of 0.1 while the blacklist row is
  // exactly 0. Both are still rows of the table, so the index paths of the rows after them do not
  // move.
  EXPECT_EQ(page->tableView->rectForRowAtIndexPath({2, 0}).height(), 0.1) << "no login password without a phone";
  EXPECT_EQ(page->tableView->rectForRowAtIndexPath({1, 0}).height(), 0) << "no blacklist row for 0";
  EXPECT_TRUE(shows(*page->tableView, "未绑定"));
  EXPECT_TRUE(shows(*page->tableView, "仅我所在机构的成员可查看我的老师资料"));
  // Weibo alone is bound: the phone screen learns the account is an outside one.
  ASSERT_TRUE(driver.tapRow(page->tableView.get(), {3, 0}));
  driver.finishAnimations();
  auto phone = top<VTPersonGetNewNumViewController>(*nav);
  ASSERT_NE(phone, nullptr);
  EXPECT_TRUE(phone->isThirdLogin);
}

TEST_F(ProfileScreensTest, AnUploadedAvatarIsSavedAtItsSizedAddressAndAShortIdIsRefused) {
  // The stub replaces picture encoding with fixed bytes, as only the upload's reply matters here.
  // The encoder is a static setting that outlives the test, hence the reset to null at the end.
  AFServer::setJpegEncoder([](const kit::ui::Image&, double) -> std::optional<std::string> { return "jpeg"; });
  replies({{"user_api.php", "getInfo", kProfile},
           {"user_api.php", "modifyUPic", R"({"code":"1","msg":"头像修改成功"})"}});
  // Order matters for the two upload rules. The first has times 1, so it answers one upload with
  // "abc.jpg" and is spent; later uploads fall to the second and get "a.j".
  server.control(kit::Value::object({{"rules", kit::Value::array({
      kit::Value::object({{"path", "/FileWriterInner.php"}, {"mode", "status"}, {"status", 200}, {"times", 1},
                          {"body", R"({"flag":1,"result":{"pic_id":"abc.jpg"}})"}}),
      kit::Value::object({{"path", "/FileWriterInner.php"}, {"mode", "status"}, {"status", 200},
                          {"body", R"({"flag":"1","result":{"pic_id":"a.j"}})"}}),
      kit::Value::object({{"path", "/api_v6/user_api.php"}, {"action", "getInfo"}, {"mode", "status"},
                          {"status", 200}, {"body", kProfile}}),
      kit::Value::object({{"path", "/api_v6/user_api.php"}, {"action", "modifyUPic"}, {"mode", "status"},
                          {"status", 200}, {"body", R"({"code":"1","msg":"头像修改成功"})"}})})}}));
  auto page = openMyself();
  // The page uploads whatever headImage holds, so it is set before postPictureData. Setting it
  // directly avoids going through the picker.
  page->headImage = kit::ui::Image::withSize({300, 300});
  page->postPictureData();
  waitForRequests("modifyUPic");
  // The size goes between the name and the extension: "abc.jpg" becomes "abc_300X300_0_0_0.jpg",
  // under the server's pic/ folder.
  EXPECT_EQ(sent("modifyUPic").at(0)["purl"].textOr(""), server.root() + "pic/abc_300X300_0_0_0.jpg");
  waitFor([&] { return shows(*page->view(), "头像修改成功"); });

  // This upload succeeds as a request but returns the three-character id "a.j". The failure tip is
  // awaited before counting, so the count of one, left from the first upload, is read after the
  // second reply was dealt with.
  page->postPictureData();
  waitFor([&] { return shows(*page->view(), VTMyselfViewController::kUploadFailedTip); });
  EXPECT_EQ(sent("modifyUPic").size(), 1u) << "a short id is not saved";
  AFServer::setJpegEncoder(nullptr);
}

TEST_F(ProfileScreensTest, TheVisibilitySwitchGoesBackWhenTheChangeFails) {
  replies({{"user_api.php", "getInfo", kProfile}});
  auto page = openMyself();
  ASSERT_NE(page->mySwitch, nullptr);
  EXPECT_TRUE(page->mySwitch->isOn());
  // The rule is set after the page has loaded and concerns modifyInfo alone. Mode "drop" gives no
  // usable reply, so this is the network failure path and not a refusal by the server.
  server.control(kit::Value::object({{"rules", kit::Value::array({kit::Value::object(
                                                   {{"path", "/api_v6/user_api.php"}, {"action", "modifyInfo"},
                                                    {"mode", "drop"}})})}}));
  // isShow starts at "1" from the profile and turns to "0" at once, before the request ends. That
  // value has to be read before waitFor lets the failure arrive and put "1" back.
  page->isShowMyTeacherMsg();
  EXPECT_EQ(page->isShow, "0");
  waitFor([&] { return page->isShow == "1"; });
  EXPECT_TRUE(page->mySwitch->isOn());
  EXPECT_TRUE(shows(*page->view(), "请检查网络连接"));
}

// A teacher-name save sends the opener's fields and the name only: a later
// save of another kind never carries a field left over from this one.
TEST_F(ProfileScreensTest, EachTeacherSaveIsAFreshRequest) {
  replies({{"user_api.php", "edit_teacher_info", R"({"code":"1","msg":"保存成功"})"}});
  // Both screens start from this same set of fields. If the first save wrote its name into
  // something they share, the second form would carry real_name, which the last check rules out.
  const kit::net::Fields opener{{"action", "edit_teacher_info"}, {"uid", "10086"}, {"teacher_uid", "77"}};
  auto name = std::make_shared<VTPersonResetViewController>();
  // The kind is set before the screen is pushed because it decides which input exists: nameField
  // for a name, introductionTextView for an introduction.
  name->typeNum = VTPersonResetViewController::kTeacherName;
  name->shareDic = opener;
  pushed(name);
  ASSERT_TRUE(driver.type(name->nameField.get(), "王老师"));
  name->rightCustomButtonClick(name->rightCustomButton.get());
  waitForRequests("edit_teacher_info");

  auto intro = std::make_shared<VTPersonResetViewController>();
  intro->typeNum = VTPersonResetViewController::kTeacherIntro;
  intro->shareDic = opener;
  pushed(intro);
  ASSERT_TRUE(driver.type(intro->introductionTextView.get(), "简介"));
  intro->rightCustomButtonClick(intro->rightCustomButton.get());
  // The 2 is a total for the test, so it includes the name save. forms[0] is then the name and
  // forms[1] the introduction.
  waitForRequests("edit_teacher_info", 2);
  const auto forms = sent("edit_teacher_info");
  EXPECT_EQ(forms[0]["real_name"].textOr(""), "王老师");
  EXPECT_EQ(forms[1]["info"].textOr(""), "简介");
  EXPECT_FALSE(forms[1].contains("real_name")) << forms[1].toJson();
}

TEST_F(ProfileScreensTest, ThePasswordChecksComeInTheirOrder) {
  auto screen = std::make_shared<VTPersonResetViewController>();
  screen->typeNum = VTPersonResetViewController::kPassword;
  pushed(screen);
  // Rows are chosen so that one could fail two checks and shows which comes first. "abcde" three
  // times is both too short, at 5 characters, and unchanged, yet the format tip appears. "abcdef"
  // three times passes the length check and only then is told to differ. The empty current
  // password is reported although the new pair matches.
  struct Case {
    const char *now, *next, *again, *tip;
  } cases[] = {{"", "abcdef", "abcdef", "请将选项填写完整"},
               {"old123", "abcdef", "abcdeg", "新密码两次输入不一致"},
               {"abcde", "abcde", "abcde", "密码格式不正确，长度应该为6-18位"},
               {"abcdef", "abcdef", "abcdef", "请修改为不一样的密码"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tip);
    // One screen serves all the cases, so the fields are emptied each time. The four tips differ,
    // so a tip still showing from an earlier case cannot satisfy the next check.
    for (auto* f : {screen->nowPassTextField.get(), screen->nPassTextField.get(), screen->sureNewPassTextField.get()})
      driver.clearText(f);
    if (*c.now) {
      ASSERT_TRUE(driver.type(screen->nowPassTextField.get(), c.now));
    }
    ASSERT_TRUE(driver.type(screen->nPassTextField.get(), c.next));
    ASSERT_TRUE(driver.type(screen->sureNewPassTextField.get(), c.again));
    screen->resetPassWordBtnClick();
    EXPECT_TRUE(shows(*screen->view(), c.tip));
  }
  EXPECT_TRUE(sent("modifyPass").empty());
}

TEST_F(ProfileScreensTest, AnIntroductionStopsAtFiveHundredUnits) {
  auto screen = std::make_shared<VTPersonResetViewController>();
  screen->typeNum = VTPersonResetViewController::kOrgIntro;
  // The opener's text counts towards the limit from the start: 498 is shown before anything is
  // typed. Five more letters would make 503, so only two fit. The text is plain ASCII, so size()
  // in bytes equals the number of units.
  screen->teacherIntroductionStr = std::string(498, 'a');
  pushed(screen);
  EXPECT_EQ(screen->numTipsLabel->text(), "498/500");
  ASSERT_TRUE(driver.type(screen->introductionTextView.get(), "bcdef"));
  EXPECT_EQ(screen->introductionTextView->text().size(), 500u);
  EXPECT_EQ(screen->numTipsLabel->text(), "500/500");
}

// The counter of each kind that counts stands 5 points below the input, 68
// wide and 80 points from the screen's right edge: its right-aligned text
// ends where the input ends (12 points in), on every screen width.
TEST_F(ProfileScreensTest, TheCounterEndsWhereTheInputEnds) {
  using R = VTPersonResetViewController;
  for (const double width : {320.0, 375.0, 414.0}) {
    // The size is set before the screen is made, and a new screen is made for each kind, so every
    // frame is laid out for the width under test. At 320 the counter runs from 240 to 308, which
    // is 12 short of the edge.
    kit::ui::Screen::main().setSize({width, 667});
    for (const int kind : {R::kTeacherIntro, R::kNewTag, R::kOrgIntro}) {
      SCOPED_TRACE("kind " + std::to_string(kind) + ", width " + std::to_string(width));
      auto screen = std::make_shared<R>();
      screen->typeNum = kind;
      pushed(screen);
      ASSERT_NE(screen->numTipsLabel, nullptr);
      // A new tag is typed in a single-line field and the introductions in a text view. Both are
      // taken as plain views, since only the frame is compared.
      kit::ui::View* input = kind == R::kNewTag ? static_cast<kit::ui::View*>(screen->addLabelTextField.get())
                                                : static_cast<kit::ui::View*>(screen->introductionTextView.get());
      ASSERT_NE(input, nullptr);
      const auto counter = screen->numTipsLabel->frame();
      EXPECT_DOUBLE_EQ(counter.minX(), width - 80);
      EXPECT_DOUBLE_EQ(counter.maxX(), input->frame().maxX());
      EXPECT_DOUBLE_EQ(counter.minY(), input->frame().maxY() + 5);
      EXPECT_EQ(screen->numTipsLabel->textAlignment, kit::ui::TextAlignment::Right);
    }
  }
}

TEST_F(ProfileScreensTest, ASmallScreenPlacesTheConfirmButtonAsATallerOneAndBindingSendsThePassword) {
  kit::ui::Screen::main().setSize({320, 480});
  replies({{"user_api.php", "third_bind_mobile", R"({"code":"0","msg":"x"})"}});
  auto screen = std::make_shared<VTPersonGetNewNumViewController>();
  pushed(screen);
  EXPECT_NEAR(screen->sureButton->frame().minY(), 304.4, 0.05);
  EXPECT_EQ(screen->headTitle->text(), "绑定手机号码");
  // Eleven digits and two blanks make thirteen characters. The number is not accepted as it
  // stands, so use stays false and asking for a code brings the bad-number tip.
  ASSERT_TRUE(driver.type(screen->phoneFiled.get(), "138 0000 0000"));
  EXPECT_FALSE(screen->use) << "blanks are not removed here";
  screen->getYanZenBtnClick();
  EXPECT_TRUE(shows(*screen->view(), VTPersonGetNewNumViewController::kBadPhoneTip));
  driver.clearText(screen->phoneFiled.get());
  ASSERT_TRUE(driver.type(screen->phoneFiled.get(), "13800000000"));
  ASSERT_TRUE(driver.type(screen->codeFiled.get(), "1234"));
  ASSERT_TRUE(driver.type(screen->passTextField.get(), "secret1"));
  // The confirm button accepts touches by the time phone, code and password are all filled in with
  // acceptable values.
  EXPECT_TRUE(screen->sureButton->userInteractionEnabled);
  screen->sureBtnClick();
  // Code "0" is told as a wrong verification code, not with the server's own "x". Once the tip
  // shows, the form has certainly been sent, so at(0) below has an entry to read.
  waitFor([&] { return shows(*screen->view(), VTPersonGetNewNumViewController::kWrongCodeTip); });
  EXPECT_EQ(sent("third_bind_mobile").at(0)["password"].textOr(""), "secret1");
}

TEST_F(ProfileScreensTest, BindingRepliesTellTheirCase) {
  // Two refusals have a tip of their own, while "9" stands for any other code and gets the general
  // one. Only "1" may change the label.
  struct Case {
    const char* code;
    const char* tip;
    bool linked;
  } cases[] = {{"11112", "该账号已绑定", false}, {"11113", "该第三方账号已被绑定过", false}, {"9", "绑定失败", false},
               {"1", "绑定成功", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    replies({{"user_api.php", "user_bind_third", std::string(R"({"code":")") + c.code + R"(","msg":""})"}});
    auto screen = std::make_shared<VTBindingViewController>();
    // An empty string means not linked, so label1, the QQ one, starts unlinked and can show the
    // change. A fresh screen per case keeps the previous tip and label out of the next.
    screen->third_qqStr = "";
    screen->third_weiboStr = "";
    screen->third_wechatStr = std::nullopt;  // absent counts as linked
    pushed(screen);
    EXPECT_EQ(screen->label3->text(), VTBindingViewController::kLinkedText);
    EXPECT_NE(screen->label1->text(), VTBindingViewController::kLinkedText);
    screen->AFServerRegister("1", "QQ-1");
    waitFor([&] { return shows(*screen->view(), c.tip); });
    // Comparing the two truth values checks both directions: a refusal must leave the label as it
    // was, and a success must change it.
    EXPECT_EQ(screen->label1->text() == VTBindingViewController::kLinkedText, c.linked);
  }
}

// QQ linking as the login screen authorises: a token sends the open id with
// source "1"; no token shows the alert with its ASCII comma and sends nothing.
TEST_F(ProfileScreensTest, QQLinkingSendsTheOpenIdOrTellsOfAMissingToken) {
  // The app id set here, 1105, reappears in the scheme of the return addresses below,
  // "tencent1105".
  useSettings(15, testing::kTestPermitCode,
              kit::Value::object({{"services", kit::Value::object({{"qq", kit::Value::object({{"app_id", "1105"}})}})}}));
  replies({{"user_api.php", "user_bind_third", R"({"code":"1","msg":""})"}});
  auto screen = std::make_shared<VTBindingViewController>();
  screen->third_qqStr = screen->third_weiboStr = screen->third_wechatStr = "";
  pushed(screen);
  ASSERT_TRUE(driver.tap(screen->Button1));
  // The call plays the part of QQ returning to the application. The open id is present and only
  // the token is empty, so it is the missing token that stops the link.
  kit::services::TencentOAuth::shared().HandleOpenURL("tencent1105://qzapp/mqzone/0?access_token=&openid=QQOPEN");
  ASSERT_FALSE(kit::ui::AlertView::visibleAlerts().empty());
  EXPECT_EQ(kit::ui::AlertView::visibleAlerts().back()->message, "登录失败,获取token失败");
  ASSERT_TRUE(driver.tapAlertButton("确定"));
  EXPECT_TRUE(sent("user_bind_third").empty());

  ASSERT_TRUE(driver.tap(screen->Button1));
  kit::services::TencentOAuth::shared().HandleOpenURL("tencent1105://qzapp/mqzone/0?access_token=T&openid=QQOPEN");
  waitForRequests("user_bind_third");
  // The whole form is compared, so an extra field, such as the token, would fail the test as
  // surely as a missing one.
  EXPECT_EQ(sent("user_bind_third").at(0).toJson(),
            kit::Value::object({{"action", "user_bind_third"}, {"uid", "10086"}, {"third_source", "1"},
                                {"third_id", "QQOPEN"}})
                .toJson());
  // The delay before leaving begins with the successful reply. Moving the clock before the label
  // has changed would use up the time too early, and the screen would stay.
  waitFor([&] { return screen->label1->text() == VTBindingViewController::kLinkedText; });
  clock.advance(VTBindingViewController::kLeaveDelay);
  driver.finishAnimations();
  EXPECT_EQ(nav->viewControllers().size(), 1u) << "the screen went back 3 s after the link";
}

}  // namespace
}  // namespace app

namespace app {
namespace {

// The picture sheet's 拍照 answers the first tap after the album picker was
// cancelled: the page the picker covered stays as it was beneath it, so its
// going away starts no reload whose busy overlay would take that tap (the
// reload is held here, as a slow network holds it).
TEST_F(ProfileScreensTest, TakingAPhotoAnswersTheFirstTapAfterTheAlbumWasCancelled) {
  replies({{"user_api.php", "getInfo", kProfile}});
  auto& album = kit::device::PhotoAlbum::shared();
  // The shared album is given a picture file for its camera and a folder for its library, so
  // neither needs a device. It is reset at the end because other tests use the same object.
  album.setCameraPicture(std::filesystem::path(VT_SOURCE_DIR) / "kit/device/tests/fixtures/camera/shot.jpg");
  album.picturesFolder = std::filesystem::path(VT_SOURCE_DIR) / "kit/device/tests/fixtures/pictures";
  auto page = openMyself();
  // The hold is set only after the page has loaded, or openMyself would wait for a reply that
  // never comes. From here on, a reload would stay unanswered and keep its overlay up.
  server.control(kit::Value::object({{"rules", kit::Value::array({kit::Value::object(
                                                   {{"path", "/api_v6/user_api.php"}, {"action", "getInfo"},
                                                    {"mode", "status"}, {"status", 200}, {"body", kProfile},
                                                    {"hold", true}})})}}));
  ASSERT_TRUE(driver.tapRow(page->tableView.get(), {0, 0})) << tree();
  driver.finishAnimations();
  ASSERT_TRUE(driver.tapText("从手机相册中选择")) << tree();
  driver.finishAnimations();
  auto* picker = dynamic_cast<kit::device::ImagePickerController*>(page->presentedViewController());
  ASSERT_TRUE(picker) << tree();
  EXPECT_EQ(picker->sourceType, kit::device::ImagePickerSourceType::PhotoLibrary);
  ASSERT_TRUE(driver.tap(picker->cancelButton)) << tree();
  driver.finishAnimations();
  // The picker has to be gone while the sheet is still there: the next tap looks for the sheet's
  // own button without opening the sheet again.
  ASSERT_FALSE(page->presentedViewController());
  EXPECT_TRUE(driver.tapText("拍照")) << "the sheet's button takes the tap\n" << tree();
  driver.finishAnimations();
  // Album and camera use the same controller class, so the cast alone would not tell them apart;
  // sourceType does.
  auto* camera = dynamic_cast<kit::device::ImagePickerController*>(page->presentedViewController());
  ASSERT_TRUE(camera) << tree();
  EXPECT_EQ(camera->sourceType, kit::device::ImagePickerSourceType::Camera);
  // Any profile answer still held is let go before the test ends.
  server.control(kit::Value::object({{"release", true}}));
  album.reset();
}

}  // namespace
}  // namespace app
