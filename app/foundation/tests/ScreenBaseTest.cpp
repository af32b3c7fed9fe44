// The screen base: its bar, the network check with the no-network placeholder,
// the placeholders' layout and the server-failure form.
#include <gtest/gtest.h>

#include "app/foundation/Common.h"
#include "app/foundation/CustomNavigationController.h"
#include "app/foundation/DefaultsKeys.h"
#include "app/foundation/PlaceholderLayout.h"
#include "app/foundation/VTBaseViewController.h"
#include "app/foundation/VTErrorView.h"
#include "app/foundation/VTTools.h"
#include "app/foundation/tests/AppTestSupport.h"
#include "kit/ui/ProgressOverlay.h"

namespace app {
namespace {

using kit::ui::ProgressOverlay;
using kit::ui::Rect;

// Overrides the two hooks the base calls and only counts the calls, so a test can tell whether a
// tap got through. Since the refresh override does nothing else, it never takes the placeholder
// away.
class CountingScreen : public VTBaseViewController {
 public:
  void refreshNoWiFiView() override { ++refreshes; }
  void rightCustomButtonClick(kit::ui::Button*) override { ++rightTaps; }
  int refreshes = 0;
  int rightTaps = 0;
};

class ScreenBaseTest : public testing::AppTest {
 protected:
  // Shows the screen as the root of a navigation stack in the window.
  using AppTest::show;
  // The using line above is needed because declaring this overload would otherwise hide the base
  // class's show, which takes a screen and is called here.
  std::shared_ptr<CountingScreen> show() { return show(std::make_shared<CountingScreen>()); }
  // Writes the state that NoConnection and the refresh button read, so tests go offline and online
  // without touching a real network. It must be set before the check runs.
  void setNetwork(const std::string& state) { VTTools::setSingletonObject(kit::Value(state), keys::isNetwork); }
};

TEST_F(ScreenBaseTest, TitleLeavesRoomForTheWiderBarButton) {
  // The title keeps the same margin on both sides, set by the wider button, and so stays centred.
  // With a 44 pt picture on the left and 30 pt text on the right the margin is 44 and the width
  // 375 - 88 = 287.
  struct Case {
    long left;
    long right;
    double titleX;
  } cases[] = {
      {2, 0, 44},  // a picture back button: x = 44, width W - 88
      {0, 0, 0},   // no buttons: the whole width
      {1, 0, 30},  // "返回" is 30 pt wide in the system font at 15
      {0, 1, 30},
      {2, 1, 44},
  };
  for (const auto& c : cases) {
    auto screen = std::make_shared<CountingScreen>();
    // Statuses, titles and the image name are set before loadViewIfNeeded, which builds the bar
    // from them. The names are filled in for every case, so only the status decides which button
    // counts.
    screen->leftButtonStatus = c.left;
    screen->leftCustomButtonTitle = "返回";
    screen->leftCustomButtonImage = "arrow_back";
    screen->rightButtonStatus = c.right;
    screen->rightCustomButtonTitle = "保存";
    screen->setTitleStr("我的订单");
    screen->loadViewIfNeeded();
    EXPECT_EQ(screen->titleLabel->frame(), Rect(c.titleX, 20, 375 - 2 * c.titleX, 44)) << c.left << "/" << c.right;
    EXPECT_EQ(screen->titleLabel->text(), "我的订单");
    EXPECT_EQ(screen->naviView->frame(), Rect(0, 0, 375, 64));
  }
}

TEST_F(ScreenBaseTest, BarButtonsSitWhereTheirKindSays) {
  auto text = std::make_shared<CountingScreen>();
  text->leftButtonStatus = 1;
  text->leftCustomButtonTitle = "返回";
  text->rightButtonStatus = 1;
  text->rightCustomButtonTitle = "保存";
  text->loadViewIfNeeded();
  // A text button is as wide as its measured title and starts 12 pt in. On the right the gap is 10
  // pt, which puts a 30 pt title at x = 375 - 30 - 10 = 335.
  EXPECT_EQ(text->backButton->frame(), Rect(12, 20, Common::getLabelWidthWith("返回", 15), 44));
  EXPECT_EQ(text->rightCustomButton->frame(), Rect(375 - 30 - 10, 20, 30, 44));
  EXPECT_EQ(text->rightCustomButton->currentTitle(), "保存");

  auto pictures = std::make_shared<CountingScreen>();
  pictures->leftButtonStatus = 2;
  pictures->leftCustomButtonImage = "arrow_back";
  pictures->rightButtonStatus = 2;
  pictures->rightCustomButtonImage = "share_btn_icon";
  pictures->loadViewIfNeeded();
  // Picture buttons are 44 pt squares flush with the screen's edges, so the right one starts at
  // 331. The picture is the button's background image, not its title.
  EXPECT_EQ(pictures->backButton->frame(), Rect(0, 20, 44, 44));
  EXPECT_EQ(pictures->rightCustomButton->frame(), Rect(375 - 44, 20, 44, 44));
  ASSERT_TRUE(pictures->rightCustomButton->currentBackgroundImage());
  EXPECT_EQ(pictures->rightCustomButton->currentBackgroundImage()->name(), "share_btn_icon");

  auto none = std::make_shared<CountingScreen>();
  none->loadViewIfNeeded();
  EXPECT_FALSE(none->backButton);
  ASSERT_TRUE(none->rightCustomButton);  // made, but not in the bar
  EXPECT_EQ(none->rightCustomButton->superview(), nullptr);
  // The line takes the last point of the 64 pt bar, y from 63 to 64, so it covers none of the
  // content below.
  EXPECT_EQ(none->lineImage()->frame(), Rect(0, 63, 375, 1));
}

TEST_F(ScreenBaseTest, RightButtonReachesTheScreensOverride) {
  auto screen = std::make_shared<CountingScreen>();
  screen->rightButtonStatus = 1;
  screen->rightCustomButtonTitle = "保存";
  // The tap goes through the window, so the screen has to be shown first; loading its view alone
  // would not be enough.
  show(screen);
  ASSERT_TRUE(driver.tap(screen->rightCustomButton)) << tree();
  EXPECT_EQ(screen->rightTaps, 1);
}

TEST_F(ScreenBaseTest, SeparatorLineHidesAndShowsAtOnce) {
  auto screen = show();
  screen->setIsHideNaviSeparateLine(true);
  EXPECT_TRUE(screen->lineImage()->hidden);
  screen->setIsHideNaviSeparateLine(false);
  EXPECT_FALSE(screen->lineImage()->hidden);
  // A bar built again takes the same line.
  auto line = screen->lineImage();
  // Rebuilding makes the bar anew but must move the existing line into it. Code that holds the
  // line, or has hidden it, then keeps acting on the one on screen.
  screen->initCustomNaviView();
  EXPECT_EQ(screen->lineImage(), line);
  EXPECT_EQ(line->superview(), screen->naviView.get());
}

TEST_F(ScreenBaseTest, OfflineCheckShowsOnePlaceholderHoweverOftenItRuns) {
  auto screen = show();
  // The line is hidden and a busy overlay put up beforehand, so the checks below can show that
  // going offline brings the line back and takes the overlay down.
  screen->setIsHideNaviSeparateLine(true);
  auto busy = ProgressOverlay::showOn(screen->view().get(), false);
  setNetwork("NotReachable");
  int fails = 0, connects = 0;
  screen->NoConnection([&] { ++connects; }, [&] { ++fails; });
  auto first = screen->noWiFiView;
  // The second check must call its failure block again, giving two in all, yet reuse the
  // placeholder. Comparing the pointer and counting the views in the tree together rule out a
  // second one stacked on the first.
  screen->NoConnection([&] { ++connects; }, [&] { ++fails; });

  EXPECT_EQ(fails, 2);
  EXPECT_EQ(connects, 0);
  ASSERT_TRUE(first);
  EXPECT_EQ(screen->noWiFiView, first);
  EXPECT_EQ(driver.findAll<VTNoWiFiView>().size(), 1u) << tree();
  // The placeholder starts below the bar, with a height of 667 - 64 = 603, so the back button
  // stays in reach while offline.
  EXPECT_EQ(first->frame(), Rect(0, 64, 375, 667 - 64));
  EXPECT_FALSE(screen->lineImage()->hidden);
  EXPECT_FALSE(busy->isShowing());
  EXPECT_TRUE(driver.findByText("哎呦，当前网络无法连接"));
}

TEST_F(ScreenBaseTest, BackOnlineTheCheckRemovesThePlaceholderAndRunsConnected) {
  auto screen = show();
  setNetwork("NotReachable");
  screen->NoConnection(nullptr, nullptr);  // empty blocks only show the placeholder
  ASSERT_TRUE(screen->noWiFiView);
  // Held weakly, since a shared pointer here would keep the placeholder alive. Once expired, it
  // shows that both the view tree and the screen's own member have let go.
  std::weak_ptr<VTNoWiFiView> placeholder = screen->noWiFiView;

  setNetwork("ReachableViaWiFi");
  int connects = 0;
  screen->NoConnection([&] { ++connects; }, nullptr);
  EXPECT_EQ(connects, 1);
  EXPECT_FALSE(screen->noWiFiView);
  EXPECT_TRUE(placeholder.expired());

  kit::UserDefaults::standard().remove(keys::isNetwork);  // no value counts as online
  screen->NoConnection([&] { ++connects; }, nullptr);
  EXPECT_EQ(connects, 2);
}

TEST_F(ScreenBaseTest, RefreshWhileOfflineOnlyShowsABusyOverlayForASecond) {
  auto screen = show();
  setNetwork("NotReachable");
  screen->NoConnection(nullptr, nullptr);
  ASSERT_TRUE(driver.tapText("刷新")) << tree();
  // While offline the tap is not passed on to the screen. The overlay sits on the placeholder
  // itself, not on the screen's view.
  EXPECT_EQ(screen->refreshes, 0);
  EXPECT_TRUE(ProgressOverlay::overlayFor(screen->noWiFiView.get()));
  // Steps past the one second of display and the fade-out, with 0.01 s to spare so that the
  // overlay's removal has run.
  driver.advance(1.0 + ProgressOverlay::kFadeDuration + 0.01);
  EXPECT_FALSE(ProgressOverlay::overlayFor(screen->noWiFiView.get()));
  EXPECT_TRUE(screen->noWiFiView);

  // The new state alone does not remove the placeholder, which is why its button can still be
  // tapped. The tap reads the state afresh and this time reaches refreshNoWiFiView.
  setNetwork("ReachableViaWWAN");
  ASSERT_TRUE(driver.tapText("刷新"));
  EXPECT_EQ(screen->refreshes, 1);
}

// Guards against ownership cycles: a screen with two bar buttons and a placeholder that refers
// back to it has to be freed once it leaves the stack.
TEST_F(ScreenBaseTest, PoppedScreenIsDestroyed) {
  auto root = show();
  std::weak_ptr<CountingScreen> gone;
  {
    // The inner block ends this shared pointer, leaving only the weak one in the test. Any owner
    // that remains after the pop is then the app's own doing.
    auto pushed = std::make_shared<CountingScreen>();
    pushed->leftButtonStatus = 2;
    pushed->leftCustomButtonImage = "arrow_back";
    pushed->rightButtonStatus = 1;
    pushed->rightCustomButtonTitle = "保存";
    nav->pushViewController(pushed, true);
    driver.finishAnimations();
    setNetwork("NotReachable");
    pushed->NoConnection(nullptr, nullptr);  // the placeholder points back at the screen
    gone = pushed;
  }
  ASSERT_TRUE(driver.tap(gone.lock()->backButton)) << tree();
  // The pop is animated, so its animation has to finish before the checks on the top screen and on
  // the popped one's lifetime.
  driver.finishAnimations();
  EXPECT_EQ(nav->topViewController(), root.get());
  EXPECT_TRUE(gone.expired());
}

TEST_F(ScreenBaseTest, PlaceholderLayoutFollowsTheScreen) {
  auto l = PlaceholderLayout::forScreenSize({375, 667});
  // Sizes scale from a 750 x 1334 design. At 375 x 667 the picture is 130 pt square at x = 122.5,
  // y = 100; the first line starts at 230 + 25 = 255, the second at 275, and the button at 295 +
  // 40 = 335 with a height of 40.
  const double pw = 375.0 / 750 * 260;
  EXPECT_EQ(l.picture, Rect((375 - pw) / 2, 667.0 / 1334 * 200, pw, 667.0 / 1334 * 260));
  EXPECT_EQ(l.firstLine, Rect(0, l.picture.maxY() + 25, 375, 20));
  EXPECT_EQ(l.secondLine, Rect(0, l.firstLine.maxY(), 375, 20));
  EXPECT_EQ(l.button, Rect(64, l.secondLine.maxY() + 667.0 / 1334 * 80, 375 - 128, 667.0 / 1334 * 80));

  // A 480 pt screen takes sizes and gaps from 568 but the picture's top from 480.
  auto s = PlaceholderLayout::forScreenSize({320, 480});
  // The two heights give different results, so a mix-up shows: the top is about 72 pt from 480 but
  // would be about 85 from 568.
  EXPECT_DOUBLE_EQ(s.picture.y(), 480.0 / 1334 * 200);
  EXPECT_DOUBLE_EQ(s.picture.height(), 568.0 / 1334 * 260);
  EXPECT_DOUBLE_EQ(s.button.height(), 568.0 / 1334 * 80);
  EXPECT_DOUBLE_EQ(s.button.y(), s.secondLine.maxY() + 568.0 / 1334 * 80);
}

// Plays the view that holds the error view and is its delegate. It keeps the pointers it is
// handed, so the test can check both how often it was told and by which view.
class ErrorOwner : public kit::ui::View, public VTErrorViewDelegate {
 public:
  void didRefreshErrorView(VTErrorView* v) override { refreshed.push_back(v); }
  std::vector<VTErrorView*> refreshed;
};

TEST_F(ScreenBaseTest, ErrorViewFormsAndItsRefresh) {
  auto owner = std::make_shared<ErrorOwner>();
  owner->setFrame(window->bounds());
  window->addSubview(owner);
  auto error = std::make_shared<VTErrorView>(Rect(0, 64, 375, 603));
  // The delegate is given as a raw pointer, so the owner has to outlive the error view's use of
  // it; here the test holds both until it ends.
  error->delegate = owner.get();
  owner->addSubview(error);
  window->layoutIfNeeded();

  // The order of the rows matters: type 7 follows type 1 and is expected to keep the
  // server-failure form, while errorType() still reports 7. After type 0 it would keep the
  // no-network form instead.
  struct Form {
    long type;
    const char* picture;
    const char* first;
    const char* second;
  } forms[] = {
      {0, "no_signal", "哎呦，当前网络无法连接", "试着刷新看看哦"},
      {1, "server_broken", "很抱歉，服务器故障", "请刷新界面或稍后再试"},
      {7, "server_broken", "很抱歉，服务器故障", "请刷新界面或稍后再试"},  // stored, nothing changes
  };
  // Read before any type is set: a new error view already shows the no-network text.
  EXPECT_EQ(error->firstContent->text(), "哎呦，当前网络无法连接");
  for (const auto& f : forms) {
    error->setErrorType(f.type);
    EXPECT_EQ(error->errorType(), f.type);
    EXPECT_EQ(error->imageView->image->name(), f.picture);
    EXPECT_EQ(error->firstContent->text(), f.first);
    EXPECT_EQ(error->secondContent->text(), f.second);
  }
  // The button sits where the layout for the whole screen puts it, although the error view is only
  // 603 pt high.
  EXPECT_EQ(error->refreshButton->frame(), PlaceholderLayout::forScreen().button);
  EXPECT_EQ(error->imageView->contentMode, kit::ui::ContentMode::ScaleAspectFit);

  setNetwork("NotReachable");  // the error view reports without looking at the network
  ASSERT_TRUE(driver.tapText("刷新")) << tree();
  ASSERT_EQ(owner->refreshed.size(), 1u);
  EXPECT_EQ(owner->refreshed[0], error.get());
}

}  // namespace
}  // namespace app
