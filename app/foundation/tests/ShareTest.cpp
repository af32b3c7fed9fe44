// The share panel, the share flow against the stand-in API server and the
// social-sharing kit's stand-in, the Weibo editor's character limit, and the
// selection sheet.
#include <gtest/gtest.h>

#include "app/foundation/CustomNavigationController.h"
#include "app/foundation/VTShareFlow.h"
#include "app/foundation/VTShareView.h"
#include "app/foundation/VTSinaShareEditViewController.h"
#include "app/foundation/tests/ApiStandIn.h"
#include "kit/device/MessageComposer.h"
#include "kit/services/SocialShare.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/ProgressOverlay.h"

namespace app {
namespace {

using kit::services::ShareChannel;
using kit::services::SocialShare;
using namespace kit::ui;

// A detail screen with a share button.
class SharingScreen : public VTBaseViewController {
 public:
  // The screen owns the flow, and the flow gets a bare pointer back to the screen, so the two do
  // not keep each other alive.
  std::shared_ptr<VTShareFlow> flow;
};

// The stage puts one screen with its flow in a navigation controller on the window. Tests go
// through it in a fixed way: choose() taps a channel, waitFor() lets the server's reply arrive,
// and hudText(), panelOpen() and the kit's posted list tell what came of it. The sharing kit and
// the message composer are shared by the whole process, so what a test leaves in them would reach
// the next one.
class ShareTest : public testing::ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    // The channels' ids and secrets, as a deployment's settings give them.
    useSettings(15, testing::kTestPermitCode,
                kit::Value::object({{"services", kit::Value::object(
                                                      {{"wechat", kit::Value::object({{"app_id", "wx-test"},
                                                                                      {"app_secret", "wx-secret"}})},
                                                       {"qq", kit::Value::object({{"app_id", "1100000000"},
                                                                                  {"app_key", "qq-key"}})}})}}));
    // The reset has to come before configureKit(), or it would take the key away again.
    SocialShare::shared().reset();
    configureKit();
    screen = std::make_shared<SharingScreen>();
    // The name holds a space and an ampersand on purpose: put into a query unencoded, the value
    // would end at the "&" and the "1" would be lost.
    screen->flow = std::make_shared<VTShareFlow>(screen.get(), "1", [] {
      return kit::net::Fields{{"sid", "7"}, {"name", "朝阳 琴房&1"}};
    });
    nav = std::make_shared<CustomNavigationController>(screen);
    window->setRootViewController(nav);
    driver.finishAnimations();
  }
  void TearDown() override {
    kit::device::ComposeService::shared().reset();
    SocialShare::shared().reset();
    ApiTest::TearDown();
  }
  // The sharing kit's own key, which the launch gives it (a reset takes it away).
  static void configureKit() { SocialShare::shared().setAppKey("share-key"); }
  VTShareFlow& flow() { return *screen->flow; }
  // Opens the panel and taps the channel's button.
  void choose(long index) {
    // The index doubles as the button's tag. The panel's opening animation is finished first, so
    // that the tap meets the button at its final place.
    flow().openPanel();
    driver.finishAnimations();
    driver.tap(driver.findByTag(static_cast<int>(index), flow().shareView.get()));
  }
  // The text the last text overlay on the screen shows.
  std::string hudText() {
    // Work queued by a reply or a tap may still have to put the overlay up, so it is run before
    // looking. Overlays without a text are passed over, and with none left the result is empty,
    // which lets a waitFor() on a text simply go on polling.
    driver.runPending();
    for (auto& o : ProgressOverlay::overlaysOn(screen->view().get()))
      if (o->isShowing() && !o->labelText.empty()) return o->labelText;
    return {};
  }
  // The flow may still hold a panel that has been closed, so having a superview decides, not the
  // pointer alone.
  bool panelOpen() { return flow().shareView && flow().shareView->superview() != nullptr; }
  // Copies the matching entries of the server's journal, oldest first. The list grows over a test,
  // so callers compare it with a running total.
  std::vector<kit::Value> shareRequests() {
    std::vector<kit::Value> out;
    for (auto& e : server.journal())
      if (e["action"].textOr("") == "getShare") out.push_back(e);
    return out;
  }

  std::shared_ptr<SharingScreen> screen;
};

TEST_F(ShareTest, PanelClosesOnCancelAndOnATapOutsideItsButtons) {
  flow().openPanel();
  driver.finishAnimations();
  EXPECT_EQ(flow().shareView->contentView->frame().height(), VTShareView::kPanelHeight);
  // The window is 667 points high, so the open panel rests on its bottom edge.
  EXPECT_EQ(flow().shareView->contentView->frame().y(), 667 - VTShareView::kPanelHeight);
  driver.tapText("取消");
  driver.finishAnimations();
  EXPECT_FALSE(panelOpen());

  flow().openPanel();
  driver.finishAnimations();
  // The tap goes to the panel view itself rather than to one of its buttons.
  driver.tap(flow().shareView);
  driver.finishAnimations();
  EXPECT_FALSE(panelOpen());
  EXPECT_TRUE(SocialShare::shared().posted.empty());
}

// The form is chosen by videoPas: without a password the tap arrives as btnClick, with "8812" as
// btnClick_AtIndex_Switch. The recorder claims to answer both calls, so the choice cannot come
// from what the delegate supports.
TEST_F(ShareTest, SpecialFormsAndWhichDelegateCallTheyMake) {
  struct Recorder : VTShareViewDelegate {
    bool respondsToBtnClickAtIndex() const override { return true; }
    bool respondsToBtnClickAtIndexSwitch() const override { return true; }
    void btnClick(VTShareView*, long i) override { plain.push_back(i); }
    void btnClick_AtIndex_Switch(VTShareView*, long i, Switch* s) override {
      withSwitch.push_back(i);
      on = s->isOn();
    }
    std::vector<long> plain, withSwitch;
    bool on = false;
  } recorder;
  for (const std::string password : {"", "8812"}) {
    auto panel = std::make_shared<VTShareView>(Rect(0, 0, 375, 667));
    panel->delegate = &recorder;  // outlives the panel in this test
    panel->videoPas = password;
    screen->view()->addSubview(panel);
    panel->initSpecialShareView();
    panel->setView();
    driver.finishAnimations();
    EXPECT_FALSE(driver.findByTag(VTShareView::kSina, panel.get())) << "no Weibo in the special form";
    const auto qq = driver.findByTag(VTShareView::kQQ, panel.get());
    ASSERT_TRUE(qq);
    // With a password the QQ button moves down by 60.8, from 13 to 73.8, and the panel grows from
    // 145 to 205 points.
    EXPECT_EQ(qq->frame().y(), password.empty() ? 13 : 60.8 + 13) << password;
    EXPECT_EQ(panel->contentView->frame().height(), password.empty() ? 145 : 205) << password;
    driver.tap(qq);
    panel->removeFromSuperview();
  }
  // One entry in each list after two taps shows that a form makes its own call and not the other's
  // as well.
  EXPECT_EQ(recorder.plain, std::vector<long>{VTShareView::kQQ});
  EXPECT_EQ(recorder.withSwitch, std::vector<long>{VTShareView::kQQ});
  // Nothing in the test touches the switch, so this is its state when the panel is made.
  EXPECT_TRUE(recorder.on);
}

TEST_F(ShareTest, ChannelsAskForTheirWayWithTheScreensFields) {
  // Each index asks the server for its `way`; a refusal keeps the panel open.
  server.reply("/api_v6/common_api.php", "getShare", R"({"code":"0","msg":"暂不可分享"})");
  // The pairs are tapped in this order, so request i of the journal belongs to pair i in the
  // checks below.
  const std::pair<long, std::string> ways[] = {{VTShareView::kWechat, "2"}, {VTShareView::kCircle, "3"},
                                               {VTShareView::kQQ, "4"},     {VTShareView::kSina, "5"},
                                               {VTShareView::kSms, "1"}};
  size_t asked = 0;
  for (const auto& [index, way] : ways) {
    choose(index);
    ++asked;
    // The journal keeps the earlier rounds' requests, hence the comparison with the running count
    // and not with 1.
    waitFor([&] { return shareRequests().size() == asked; });
    // The refusals share one text. This wait means something only because the previous round's
    // message has been cleared by then.
    waitFor([&] { return hudText() == "暂不可分享"; });
    driver.advance(1.5);  // the message goes before the next tap
    driver.finishAnimations();
  }
  const auto requests = shareRequests();
  // Stops the test on a wrong count, since ways[i] below would otherwise be read past its end.
  ASSERT_EQ(requests.size(), std::size(ways));
  for (size_t i = 0; i < requests.size(); ++i) {
    EXPECT_EQ(requests[i]["method"].textOr(""), "GET");
    EXPECT_EQ(requests[i]["path"].textOr(""), "/api_v6/common_api.php");
    EXPECT_EQ(requests[i]["query"]["way"].textOr(""), ways[i].second) << "index " << ways[i].first;
    // The "1" is the type SetUp gave the flow's constructor.
    EXPECT_EQ(requests[i]["query"]["type"].textOr(""), "1");
    EXPECT_EQ(requests[i]["query"]["name"].textOr(""), "朝阳 琴房&1");
  }
  EXPECT_TRUE(SocialShare::shared().posted.empty());
}

// A code of 1 shares whether the server sends it as text or as a number. The kit's answer then
// picks the message: 200 is success, 5052 a cancel, and another code such as 7 a failure.
TEST_F(ShareTest, WechatShareWithTheRepliedTextsAndResultTexts) {
  struct Case {
    // Spliced into the reply as it stands, so the quotes inside the raw strings decide the JSON
    // type.
    const char* code;  // as it appears in the reply: a JSON text or number
    int kitCode;
    const char* shown;
    bool configured = true;  // the sharing kit has its key
  };
  // The last case queues 200 as well, which would read as a success if the post were made, so its
  // different text shows that the missing key stopped it.
  const Case cases[] = {{R"("1")", 200, "分享成功"},
                        {"1", 5052, "分享取消"},
                        {R"("1")", 7, "分享失败"},
                        {R"("1")", 200, "分享未配置", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    // Emptying the kit for each case makes posted.at(0) this case's own post, and leaves the key
    // out where configured is false.
    SocialShare::shared().reset();
    if (c.configured) configureKit();
    SocialShare::shared().queueResponseCode(c.kitCode);
    server.reply("/api_v6/common_api.php", "getShare",
                 std::string(R"({"code":)") + c.code +
                     R"(,"data":{"title":"标题","content":"内容","url":"http://s/7","picurl":"http://p/7.jpg"}})");
    choose(VTShareView::kCircle);
    // The post waits for the picture, and the loader holds the request until the test answers it.
    // Completing it is possible only once it is pending.
    waitFor([&] { return !loader().pending().empty(); });
    loader().complete("http://p/7.jpg", {80, 80});
    waitFor([&] { return hudText() == c.shown; });
    EXPECT_EQ(hudText(), c.shown) << c.code << " " << c.kitCode;
    driver.finishAnimations();
    EXPECT_FALSE(panelOpen());
    if (!c.configured) {
      EXPECT_TRUE(SocialShare::shared().posted.empty()) << "nothing leaves without the kit's key";
      // There is no post to look at, and at(0) on the empty list would throw.
      continue;
    }
    const auto& posted = SocialShare::shared().posted.at(0);
    EXPECT_EQ(posted.channel, ShareChannel::WechatTimeline);
    EXPECT_EQ(posted.content.text, "内容");
    EXPECT_EQ(posted.content.url, "http://s/7");
    ASSERT_TRUE(posted.content.image);
    EXPECT_EQ(posted.content.image->size().width, 80);
    // The link also goes into the kit's own WeChat setting, besides the post's content.
    EXPECT_EQ(SocialShare::shared().wechatUrl, "http://s/7");
    // The id comes from the settings made in SetUp. The test never hands it to the kit itself, so
    // the share flow must have passed it on.
    EXPECT_EQ(SocialShare::shared().wechatAppId, "wx-test");
  }
}

TEST_F(ShareTest, RefusalShowsTheMessageAndKeepsThePanel) {
  // Here the refusing code is a number that is neither 0 nor 1, and the reply's msg is still what
  // the user reads.
  server.reply("/api_v6/common_api.php", "getShare", R"({"code":1001,"msg":"分享内容不存在"})");
  choose(VTShareView::kQQ);
  waitFor([&] { return hudText() == "分享内容不存在"; });
  EXPECT_TRUE(panelOpen());
  EXPECT_TRUE(SocialShare::shared().posted.empty());
}

TEST_F(ShareTest, ShareTextWithoutPictureSharesThePlaceholder) {
  server.reply("/api_v6/common_api.php", "getShare", R"({"code":"1","data":{"title":"t","content":"c","url":"u"}})");
  choose(VTShareView::kWechat);
  waitFor([&] { return !loader().pending().empty(); });
  // The reply names no picture, so the address is taken from the pending request instead of being
  // written out. Failing the load must not stop the share: it goes on with the placeholder.
  loader().fail(loader().pending().front().url);
  waitFor([&] { return !SocialShare::shared().posted.empty(); });
  const auto& posted = SocialShare::shared().posted.at(0);
  ASSERT_TRUE(posted.content.image);
  EXPECT_EQ(posted.content.image->name(), "placeHolder_1v1");
}

// The same tap is made twice, first on a device that cannot send texts and then on one that can.
// The alert leaves the panel open for the second try, while a sent message closes both composer
// and panel.
TEST_F(ShareTest, SmsOpensTheComposerOrSaysTheDeviceCannot) {
  auto& device = kit::device::ComposeService::shared();
  device.canSendText = false;
  choose(VTShareView::kSms);
  waitFor([&] { return AlertView::visibleAlerts().size() == 1; });
  EXPECT_EQ(driver.alertMessage(), "该设备不支持短信功能");
  driver.tapAlertButton("确定");
  EXPECT_TRUE(panelOpen());

  device.canSendText = true;
  choose(VTShareView::kSms);
  waitFor([&] { return screen->presentedViewController() != nullptr; });
  driver.finishAnimations();
  auto* composer = dynamic_cast<kit::device::MessageComposeViewController*>(screen->presentedViewController());
  ASSERT_TRUE(composer);
  EXPECT_NE(composer->body.find("朝阳琴房"), std::string::npos);
  // Plays the user's "send"; the flow reacts to the result by showing its text and dismissing the
  // composer.
  composer->finishWithResult(kit::device::MessageComposeResult::Sent);
  EXPECT_EQ(hudText(), "分享成功");
  driver.finishAnimations();
  EXPECT_FALSE(screen->presentedViewController());
  EXPECT_FALSE(panelOpen());
  ASSERT_EQ(device.outbox.size(), 1u);
}

TEST_F(ShareTest, WeiboOpensTheEditorWithTheTexts) {
  choose(VTShareView::kSina);
  // The purpose is set by the tap itself, before the editor is up. It lives in the process-wide
  // singleton, so the test clears it at its end.
  EXPECT_EQ(Singleton::shareSingleton().purpose, "gotoShare");
  driver.advance(1.0);
  driver.finishAnimations();
  auto* editor = dynamic_cast<VTSinaShareEditViewController*>(nav->topViewController());
  ASSERT_TRUE(editor);
  EXPECT_NE(editor->shareContent.find("朝阳琴房"), std::string::npos);
  // Compares pointers: the editor uses the flow's own image view, not a copy of it.
  EXPECT_EQ(editor->shareImageView, flow().shareImageView);
  EXPECT_EQ(editor->shareContentTextView->text(), editor->shareContent);
  Singleton::shareSingleton().purpose.clear();
}

// ---- The Weibo editor

class SinaEditorTest : public testing::AppTest {
 protected:
  // Text and picture are set before the window takes the controller, so they are there when its
  // view is built and the text view is filled.
  std::shared_ptr<VTSinaShareEditViewController> open(const std::string& text) {
    auto editor = std::make_shared<VTSinaShareEditViewController>();
    editor->shareContent = text;
    editor->shareImageView = std::make_shared<ImageView>();
    nav = std::make_shared<CustomNavigationController>(editor);
    window->setRootViewController(nav);
    driver.finishAnimations();
    return editor;
  }
};

// The limit is 135 units. A prefilled text of 140 is kept, and the counter stops at 0 instead of
// showing -5. An insertion is refused. A deletion to 139 is let through and then cut to 135, and
// the next one gives 134, so 1 is left.
TEST_F(SinaEditorTest, LongPrefilledTextCanBeShortenedButNotLengthened) {
  auto editor = open(std::string(140, 'a'));
  auto& view = *editor->shareContentTextView;
  EXPECT_EQ(editor->wordNumLabel->text(), "还可输入0个字");
  view.becomeFirstResponder();
  view.setSelectedRange({140, 0});
  EXPECT_FALSE(view.insertText("b"));
  EXPECT_EQ(kit::ui::utf16Length(view.text()), 140u);
  view.deleteBackward();  // shortening is let through, and the text is cut to the limit
  EXPECT_EQ(kit::ui::utf16Length(view.text()), 135u);
  EXPECT_EQ(editor->wordNumLabel->text(), "还可输入0个字");
  view.deleteBackward();
  EXPECT_EQ(editor->wordNumLabel->text(), "还可输入1个字");
}

TEST_F(SinaEditorTest, LimitCountsUtf16UnitsAndLineBreakEndsEditing) {
  auto editor = open("钢琴课");
  auto& view = *editor->shareContentTextView;
  // Three characters are three UTF-16 units, so 135 - 3 = 132 remain; counting their nine UTF-8
  // bytes would give 126.
  EXPECT_EQ(editor->wordNumLabel->text(), "还可输入132个字");
  view.becomeFirstResponder();
  view.setSelectedRange({3, 0});
  // The line break is not inserted but ends editing, so the view must become first responder again
  // before the next input.
  EXPECT_FALSE(view.insertText("\n"));
  EXPECT_FALSE(view.isFirstResponder());
  view.becomeFirstResponder();
  // 3 + 133 = 136 is one over the limit, and the whole paste is turned down rather than cut to
  // fit.
  EXPECT_FALSE(view.insertText(std::string(133, 'x')));  // a paste past the limit
  EXPECT_EQ(view.text(), "钢琴课");
  EXPECT_TRUE(view.insertText("🎹"));  // two UTF-16 units
  EXPECT_EQ(editor->wordNumLabel->text(), "还可输入130个字");
}

// The editor is pushed onto a root screen here, unlike in open(), because a success pops it and
// there must be a screen to return to.
TEST_F(SinaEditorTest, PostGoesToWeiboAndPopsAfterSuccess) {
  auto root = std::make_shared<SharingScreen>();
  nav = std::make_shared<CustomNavigationController>(root);
  window->setRootViewController(nav);
  auto editor = std::make_shared<VTSinaShareEditViewController>();
  editor->shareContent = "分享一下";
  editor->shareImageView = std::make_shared<ImageView>();
  editor->shareImageView->image = Image::withSize({10, 10}, "pic");
  nav->pushViewController(editor, false);
  driver.finishAnimations();
  SocialShare::shared().reset();
  // A Weibo post needs two keys, the kit's own and Weibo's from openNewSinaSSO(), and both must be
  // set after the reset.
  SocialShare::shared().setAppKey("share-key");
  SocialShare::shared().openNewSinaSSO("1234567", "weibo-secret", "http://redirect/");
  driver.tap(editor->shareButton);
  driver.runPending();
  ASSERT_EQ(SocialShare::shared().posted.size(), 1u);
  EXPECT_EQ(SocialShare::shared().posted[0].channel, ShareChannel::Sina);
  EXPECT_EQ(SocialShare::shared().posted[0].content.text, "分享一下");
  EXPECT_EQ(SocialShare::shared().posted[0].content.image->name(), "pic");
  driver.advance(1.0);
  driver.finishAnimations();
  EXPECT_EQ(nav->topViewController(), root.get());
  SocialShare::shared().reset();
}

TEST_F(SinaEditorTest, PostWithoutTheWeiboKeySaysSoAndStays) {
  auto root = std::make_shared<SharingScreen>();
  nav = std::make_shared<CustomNavigationController>(root);
  window->setRootViewController(nav);
  auto editor = std::make_shared<VTSinaShareEditViewController>();
  editor->shareContent = "分享一下";
  editor->shareImageView = std::make_shared<ImageView>();
  nav->pushViewController(editor, false);
  driver.finishAnimations();
  SocialShare::shared().reset();
  SocialShare::shared().setAppKey("share-key");  // the kit's key, but none for Weibo
  driver.tap(editor->shareButton);
  driver.runPending();
  EXPECT_TRUE(SocialShare::shared().posted.empty());
  bool said = false;
  // Looks through all overlays on the editor, as the message need not be the first one.
  for (auto& o : ProgressOverlay::overlaysOn(editor->view().get())) said = said || o->labelText == "分享未配置";
  EXPECT_TRUE(said) << tree();
  // Waits as long as the success test does before its pop, so that staying is not just a matter of
  // looking too early.
  driver.advance(1.0);
  driver.finishAnimations();
  EXPECT_EQ(nav->topViewController(), editor.get()) << "the editor stays for another try";
}

TEST_F(SinaEditorTest, SelectionSheetHeightFollowsItsOptions) {
  auto sheet = std::make_shared<VTSelectView>(Rect(0, 0, 375, 667));
  sheet->btnHight = 56;
  sheet->lineHight = 2;
  sheet->btnArr = {"拍照", "从手机相册中选择"};
  sheet->alertArr = {"", ""};
  window->addSubview(sheet);
  sheet->setView();
  sheet->initWithBtnArr();
  driver.finishAnimations();
  // 174 is 3 x (56 + 2), one row with its line more than the two options take. The sheet's content
  // then starts at 667 - 174 = 493.
  EXPECT_EQ(sheet->getHight(), 174);
  EXPECT_EQ(sheet->contentView->frame().y(), 667 - 174);
  // Options are tagged upwards from kFirstOption, so + 1 is the second one.
  EXPECT_TRUE(driver.findByTag(VTSelectView::kFirstOption + 1, sheet.get()));
}

}  // namespace
}  // namespace app
