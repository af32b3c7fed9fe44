// The root tab bar: its own bar, the four buttons, switching tabs and the bar's
// visibility as screens come and go.
#include <gtest/gtest.h>

#include "app/foundation/CustomNavigationController.h"
#include "app/foundation/MainViewController.h"
#include "app/foundation/VTBaseViewController.h"
#include "app/foundation/tests/AppTestSupport.h"

namespace app {
namespace {

using kit::ui::Rect;

// A pushed screen: hides the tab bar when it appears.
class PushedScreen : public VTBaseViewController {
 public:
  // Hides the bar after the base class has done its own work. Nothing here shows it again; that is
  // left to the screen that appears once this one is popped.
  void viewWillAppear(bool animated) override {
    VTBaseViewController::viewWillAppear(animated);
    MainViewController::setTabbarHidden(this, true);
  }
};

// Most tests start from showMain(), which puts the controller in the window so that taps and
// appearance changes take effect. The layout test loads the view by itself, as it needs just the
// frames.
class TabBarTest : public testing::AppTest {
 protected:
  std::shared_ptr<MainViewController> showMain() {
    auto main = std::make_shared<MainViewController>();
    window->setRootViewController(main);
    // Lets the first appearance settle, so that tests start from a steady state.
    driver.finishAnimations();
    return main;
  }
  // Gives the tags of every selected button. Comparing with {2} therefore proves two things at
  // once: button 2 is selected and no other is.
  std::vector<int> selectedButtons(const MainViewController& main) {
    std::vector<int> tags;
    for (auto& b : main.tabBarButtonArray)
      if (b->selected()) tags.push_back(b->tag);
    return tags;
  }
  // Needs an index below the number of tabs. The result is null if that tab is no navigation
  // controller, and callers use it unchecked.
  kit::ui::NavigationController* stack(MainViewController& main, size_t i) {
    return dynamic_cast<kit::ui::NavigationController*>(main.viewControllers()[i].get());
  }
};

// Each slot is a quarter of the width, with a 70 point button in its middle. At 320 a slot is 80,
// leaving 5 on either side, so x is 5, 85, 165, 245. At 375 a slot is 93.75 and the margin 11.875,
// so the second button starts at 93.75 + 11.875 = 105.625. Vertically, (49 - 44) / 2 gives 2.5.
TEST_F(TabBarTest, ButtonsAreCentredInFourSlots) {
  struct Case {
    kit::ui::Size screen;
    double xs[4];
  } cases[] = {
      {{320, 568}, {5, 85, 165, 245}},
      {{375, 667}, {11.875, 105.625, 199.375, 293.125}},
  };
  for (const auto& c : cases) {
    // The size is set before the controller is made and its view loaded, since the expected frames
    // depend on it. Each case gets a new controller for that reason.
    kit::ui::Screen::main().setSize(c.screen);
    auto main = std::make_shared<MainViewController>();
    main->loadViewIfNeeded();
    EXPECT_EQ(main->tabbarView->frame(), Rect(0, c.screen.height - 49, c.screen.width, 49));
    EXPECT_TRUE(main->tabBar()->hidden);
    ASSERT_EQ(main->tabBarButtonArray.size(), 4u);
    for (int i = 0; i < 4; ++i) {
      auto& b = main->tabBarButtonArray[i];
      EXPECT_EQ(b->frame(), Rect(c.xs[i], 2.5, 70, 44)) << c.screen.width << " tab " << i;
      EXPECT_EQ(b->tag, i);
      EXPECT_EQ(b->imageForState(kit::ui::ControlState::Normal)->name(), MainViewController::kTabImages[i]);
      EXPECT_EQ(b->imageForState(kit::ui::ControlState::Selected)->name(), MainViewController::kTabSelectedImages[i]);
    }
  }
}

TEST_F(TabBarTest, FourStacksStartOnHomeWithItsButtonSelected) {
  auto main = showMain();
  ASSERT_EQ(main->viewControllers().size(), 4u);
  ASSERT_EQ(main->MainViewControllers.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    auto* nav = dynamic_cast<CustomNavigationController*>(main->viewControllers()[i].get());
    ASSERT_TRUE(nav);
    // Compares pointers: the root of each stack must be the very object kept in
    // MainViewControllers, not another screen of the same class.
    EXPECT_EQ(nav->viewControllers().front(), main->MainViewControllers[i]);
  }
  EXPECT_EQ(main->selectedIndex(), 0u);
  EXPECT_EQ(selectedButtons(*main), std::vector<int>{0});
  EXPECT_FALSE(main->tabbarView->hidden);
}

TEST_F(TabBarTest, TappingATabShowsItAndOnlyItsButtonIsGreen) {
  auto main = showMain();
  ASSERT_TRUE(driver.tap(main->tabBarButtonArray[2])) << tree();
  EXPECT_EQ(main->selectedIndex(), 2u);
  EXPECT_EQ(selectedButtons(*main), std::vector<int>{2});
  EXPECT_EQ(main->MainViewControllers[2]->appearance(), kit::ui::ViewController::Appearance::Appeared);
}

TEST_F(TabBarTest, TappingTheSelectedTabLeavesItsStackAlone) {
  auto main = showMain();
  auto pushed = std::make_shared<VTBaseViewController>();
  stack(*main, 0)->pushViewController(pushed, false);
  driver.finishAnimations();
  ASSERT_TRUE(driver.tap(main->tabBarButtonArray[0])) << tree();
  // Two means the root and the pushed screen are both still there. A tap that popped to the root
  // would leave one.
  EXPECT_EQ(stack(*main, 0)->viewControllers().size(), 2u);
  EXPECT_EQ(stack(*main, 0)->topViewController(), pushed.get());
}

TEST_F(TabBarTest, SelectingFromCodeMovesTheGreenButton) {
  auto main = showMain();
  main->selectedTabByIndex(3);
  EXPECT_EQ(main->selectedIndex(), 3u);
  EXPECT_EQ(selectedButtons(*main), std::vector<int>{3});
  main->selectedTabByIndex(9);  // out of range: nothing changes
  EXPECT_EQ(main->selectedIndex(), 3u);
  EXPECT_EQ(selectedButtons(*main), std::vector<int>{3});
}

TEST_F(TabBarTest, PushedScreensHideTheBarAndTheRootShowsItAgain) {
  auto main = showMain();
  auto pushed = std::make_shared<PushedScreen>();
  // Both fields are set before the push, ahead of the screen appearing, because the test goes on
  // to tap its backButton.
  pushed->leftButtonStatus = 2;
  pushed->leftCustomButtonImage = "arrow_back";
  stack(*main, 0)->pushViewController(pushed, true);
  driver.finishAnimations();
  EXPECT_TRUE(main->tabbarView->hidden);

  // From here the stack holds the screen without help from the test. If a callback or a reference
  // cycle kept it alive after the pop, expired() below would be false.
  std::weak_ptr<PushedScreen> gone = pushed;
  pushed.reset();
  // The pointer from lock() is a temporary that ends with this statement, so it does not keep the
  // screen alive past the tap.
  ASSERT_TRUE(driver.tap(gone.lock()->backButton)) << tree();
  driver.finishAnimations();
  EXPECT_FALSE(main->tabbarView->hidden);
  EXPECT_TRUE(gone.expired());
}

}  // namespace
}  // namespace app
