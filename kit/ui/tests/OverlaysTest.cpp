// Progress overlays, alerts and action sheets.
#include "kit/ui/ProgressOverlay.h"
#include "kit/ui/TextField.h"
#include "kit/ui/tests/UiTestSupport.h"

namespace kit::ui::testing {
namespace {

using Overlays = UiTest;

// Takes progress overlays, alerts and action sheets from showing to dismissal and checks what is
// on screen, who is told and what is still alive. Time moves only when a test advances the
// driver's clock, so a delayed hide and the fade after it can be stopped between steps. Overlays
// belong to the view they are shown on, while a visible alert is kept alive without an owner in
// the test. Alerts and sheets report button indexes to a delegate that may be gone by then.
TEST_F(Overlays, TextOverlayHidesItselfAfterItsDelayOnTheClock) {
  auto screenView = make<View>(Screen::main().bounds());
  window->addSubview(screenView);
  auto o = ProgressOverlay::showOn(screenView.get(), true);
  o->mode = ProgressOverlayMode::Text;
  o->labelText = "请输入手机号";
  o->removeFromSuperViewOnHide = true;
  o->hide(true, 1.0);
  EXPECT_NE(driver.findByText("请输入手机号"), nullptr);
  driver.advance(0.99);
  EXPECT_TRUE(o->isShowing());
  driver.advance(0.01);
  // The two advances add up to the 1.0 s delay. The overlay stops counting as showing when the
  // delay ends and the fade starts, not when the fade is over.
  EXPECT_FALSE(o->isShowing());
  EXPECT_EQ(o->superview(), screenView.get()) << "still fading";
  // The fade is timed from the end of the delay, so the overlay leaves its parent only after this
  // further step.
  driver.advance(ProgressOverlay::kFadeDuration);
  EXPECT_EQ(o->superview(), nullptr);
  EXPECT_EQ(driver.findByText("请输入手机号"), nullptr);
}

// A notice is read, not answered: a tap during a text-only overlay reaches
// the button under it, also under its bezel in the middle; a busy overlay
// takes the tap while its work runs.
TEST_F(Overlays, ATapDuringATextNoticeReachesTheButtonUnderItAndABusyOverlayTakesIt) {
  auto screenView = make<View>(Screen::main().bounds());
  window->addSubview(screenView);
  auto button = make<Button>(Rect(0, 0, 120, 44));
  button->setCenter(screenView->bounds().center());  // under the bezel
  int taps = 0;
  button->addAction([&](Control&) { ++taps; }, ControlEvent::TouchUpInside);
  screenView->addSubview(button);
  // Worked out in window coordinates. The tap is then sent to this point rather than to the
  // button, so whatever lies on top there gets it.
  const Point at = button->convertPointTo(button->bounds().center(), nullptr);
  const struct {
    ProgressOverlayMode mode;
    int taps;
  } cases[] = {{ProgressOverlayMode::Text, 1}, {ProgressOverlayMode::Indeterminate, 0},
               {ProgressOverlayMode::Determinate, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    taps = 0;
    auto o = ProgressOverlay::showOn(screenView.get(), false);
    // The mode is set after showing, so the choice between letting touches through and taking them
    // has to follow the current mode.
    o->mode = c.mode;
    o->labelText = "支付宝支付未配置，请选择其他支付方式";
    o->removeFromSuperViewOnHide = true;
    o->hide(true, 1.5);
    driver.advance(0.5);
    ASSERT_TRUE(o->isShowing());
    window->sendTap(at);
    EXPECT_EQ(taps, c.taps) << tree();
    EXPECT_TRUE(o->isShowing()) << "the tap does not end the notice: it keeps its time";
    // 0.5 + 1.0 reaches the 1.5 s delay. Had the tap restarted or ended the delay, one of the
    // checks on either side would fail.
    driver.advance(1.0);
    EXPECT_FALSE(o->isShowing());
    // Lets the fade finish so that this overlay is removed before the next case puts its own on
    // the same view.
    driver.finishAnimations();
  }
}

TEST_F(Overlays, HideAllRemovesEveryShowingOverlayOfAView) {
  auto v = make<View>(Screen::main().bounds());
  window->addSubview(v);
  ProgressOverlay::showOn(v.get(), false);
  ProgressOverlay::showOn(v.get(), false);
  auto kept = ProgressOverlay::showOn(v.get(), false);
  // Without removal on hide the overlay stays a subview but no longer counts as showing, so the
  // list below holds two of the three.
  kept->hide(false);  // hidden but kept (not removed on hide)
  EXPECT_EQ(ProgressOverlay::overlaysOn(v.get()).size(), 2u);
  // Hiding all removes the overlays it hides, although none of them was set to be removed on hide.
  // The overlay hidden earlier is not showing and is left where it is.
  EXPECT_EQ(ProgressOverlay::hideAllOn(v.get(), false), 2u);
  EXPECT_EQ(ProgressOverlay::overlayFor(v.get()), nullptr);
  EXPECT_EQ(v->subviews().size(), 1u) << "only the one hidden without removal stays";
  EXPECT_EQ(ProgressOverlay::hideAllOn(v.get(), true), 0u);
}

TEST_F(Overlays, ShowingAgainCancelsAPendingHide) {
  auto o = ProgressOverlay::showOnKeyWindow(false);
  ASSERT_NE(o, nullptr);
  bool hiddenOnce = false;
  o->completionBlock = [&] { hiddenOnce = true; };
  o->hide(true, 0.5);
  o->show(false);
  // Runs well past the 0.5 s of the cancelled hide. A timer still alive would hide the overlay and
  // set the flag.
  driver.advance(2);
  EXPECT_TRUE(o->isShowing());
  EXPECT_FALSE(hiddenOnce);
  o->mode = ProgressOverlayMode::Determinate;
  o->progress = 0.5;
  // Without animation the hide completes inside the call: the block has run before the next line,
  // with no step of the clock.
  o->hide(false);
  EXPECT_TRUE(hiddenOnce);
}

TEST_F(Overlays, OverlayFreedWithItsViewBeforeItsTimerFires) {
  std::weak_ptr<ProgressOverlay> weak;
  {
    auto v = make<View>();
    // The returned pointer is kept only weakly, which leaves the view as the owner. The view is in
    // no window, so the end of the block destroys both while the timer is still pending.
    weak = ProgressOverlay::showOn(v.get(), false);
    weak.lock()->hide(true, 1.0);
  }
  EXPECT_TRUE(weak.expired()) << "the hide timer does not keep the overlay";
  driver.advance(2);  // and firing later finds nothing to touch
}

// One delegate for alerts and sheets, with a shared log that shows the order of calls. The two
// bases have methods of the same name, and overriding one hides the other's overload, which the
// using-declaration brings back. That sheet version is not overridden, so a dismissed sheet adds
// nothing to the log.
class AlertAnswers : public Responder, public AlertViewDelegate, public ActionSheetDelegate {
 public:
  std::vector<std::string> log;
  void clickedButtonAtIndex(AlertView* a, long i) override {
    log.push_back("alert " + std::to_string(a->tag) + " clicked " + std::to_string(i));
  }
  void didDismissWithButtonIndex(AlertView* a, long i) override { log.push_back("alert dismissed " + std::to_string(i)); }
  using ActionSheetDelegate::didDismissWithButtonIndex;
  void clickedButtonAtIndex(ActionSheet*, long i) override { log.push_back("sheet clicked " + std::to_string(i)); }
};

TEST_F(Overlays, AlertButtonIndexesStartWithCancel) {
  auto answers = std::make_shared<AlertAnswers>();
  auto alert = make<AlertView>("提示", "确定要退出吗？", answers.get(), "取消", std::vector<std::string>{"确定"});
  alert->tag = 100;
  EXPECT_EQ(alert->cancelButtonIndex(), 0);
  EXPECT_EQ(alert->firstOtherButtonIndex(), 1);
  alert->show();
  EXPECT_EQ(driver.alertTitle(), "提示");
  EXPECT_NE(driver.findByText("确定要退出吗？"), nullptr) << tree();
  EXPECT_TRUE(driver.tapText("确定"));
  // The click is reported before the dismissal, both with the same index. The tag tells the
  // delegate which alert is speaking.
  EXPECT_EQ(answers->log, (std::vector<std::string>{"alert 100 clicked 1", "alert dismissed 1"}));
  EXPECT_TRUE(AlertView::visibleAlerts().empty());
  EXPECT_EQ(driver.findByText("确定要退出吗？"), nullptr);

  // An empty cancel title means no cancel button: its index is -1 and the other buttons start at 0
  // instead of 1.
  auto noCancel = make<AlertView>("提示", "", answers.get(), "", std::vector<std::string>{"确定"});
  EXPECT_EQ(noCancel->cancelButtonIndex(), -1);
  EXPECT_EQ(noCancel->firstOtherButtonIndex(), 0);
}

TEST_F(Overlays, ShownAlertLivesWithoutAnOwnerAndSkipsAGoneDelegate) {
  auto answers = std::make_shared<AlertAnswers>();
  // The pointer to the alert is dropped at the end of this statement, so only its being visible
  // keeps it alive.
  make<AlertView>("提示", "网络错误", answers.get(), "确定")->show();
  // The alert was given a raw pointer to this delegate. The tap below must still dismiss the alert
  // with nobody left to tell.
  answers.reset();
  ASSERT_EQ(AlertView::visibleAlerts().size(), 1u);
  EXPECT_TRUE(driver.tapAlertButton("确定"));
  EXPECT_TRUE(AlertView::visibleAlerts().empty());
}

TEST_F(Overlays, AlertInputStylesGiveTextFields) {
  auto alert = make<AlertView>("密码", "", nullptr, "取消", std::vector<std::string>{"确定"});
  EXPECT_EQ(alert->textFieldAtIndex(0), nullptr);
  // The style is set after the alert is made, and the field is there at the next request. The
  // plain style gives null for index 0, as this one does for index 1.
  alert->alertViewStyle = AlertViewStyle::SecureTextInput;
  auto field = alert->textFieldAtIndex(0);
  ASSERT_NE(field, nullptr);
  EXPECT_TRUE(field->secureTextEntry);
  EXPECT_EQ(alert->textFieldAtIndex(1), nullptr);
}

TEST_F(Overlays, ActionSheetOrdersDestructiveOthersThenCancel) {
  auto answers = std::make_shared<AlertAnswers>();
  auto sheet = make<ActionSheet>("", answers.get(), "取消", "删除", std::vector<std::string>{"使用苹果地图导航"});
  // A button added later goes after the cancel button, so the order is destructive 0, other 1,
  // cancel 2, added 3. Cancel is therefore not sure to be last, and code should compare with
  // cancelButtonIndex().
  long amap = sheet->addButtonWithTitle("使用高德地图导航");
  EXPECT_EQ(sheet->destructiveButtonIndex(), 0);
  EXPECT_EQ(sheet->cancelButtonIndex(), 2);
  EXPECT_EQ(amap, 3);
  auto plain = make<ActionSheet>("", answers.get(), "取消", "", std::vector<std::string>{"拍照", "从相册选择"});
  // With no destructive title the other buttons move up to 0 and 1, and cancel follows at 2.
  EXPECT_EQ(plain->cancelButtonIndex(), 2);
  plain->showInView(window.get());
  EXPECT_TRUE(driver.tapText("从相册选择")) << tree();
  EXPECT_EQ(answers->log, (std::vector<std::string>{"sheet clicked 1"}));
  EXPECT_TRUE(ActionSheet::visibleSheets().empty());
}

}  // namespace
}  // namespace kit::ui::testing
