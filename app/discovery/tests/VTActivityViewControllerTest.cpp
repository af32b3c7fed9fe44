// The activity and advertisement pages: which addresses load (and with the
// user's id), the register link, reloading on return, and the offline cover.
#include <gtest/gtest.h>

#include "app/discovery/NeighbourScreens.h"
#include "app/discovery/VTActivityViewController.h"
#include "app/discovery/tests/VTHomeViewControllerTestSupport.h"
#include "kit/ui/NavigationController.h"

namespace app::hometesting {
namespace {

using namespace kit::ui;

class WebPagesTest : public HomeScreenTest {
 protected:
  // Pushes the page over a root screen, so it can be left by going back, and returns it with its
  // own type so tests can reach its members.
  template <class Screen>
  std::shared_ptr<Screen> pushOnRoot(std::shared_ptr<Screen> screen) {
    show(std::make_shared<NeighbourStandInViewController>("root", kit::Value::object({})));
    nav->pushViewController(screen, false);
    driver.finishAnimations();
    return screen;
  }
  // Lists the addresses in the order they were loaded, so an empty list means the page refused to
  // load.
  static std::vector<std::string> urls(const WebView& web) {
    std::vector<std::string> out;
    for (const auto& r : web.loads()) out.push_back(r.url);
    return out;
  }
};

TEST_F(WebPagesTest, ActivityPagesLoadOnlyAllowedHostsAndTheUidOnlyGoesToOurOwn) {
  const std::string own = api.root() + "h5_v6/act.html?id=3";
  const struct {
    std::string url;
    bool loggedIn;
    // The id is joined with & because the address already has a query. The other host gets no load
    // at all, even with a user logged in.
    std::vector<std::string> loads;
  } cases[] = {
      {own, false, {own}},
      {own, true, {own + "&uid=42"}},
      {"http://evil.example/act.html?id=3", true, {}},
  };
  for (const auto& c : cases) {
    // Set before the page exists, since its first load already carries the id; the empty optional
    // clears the id for the logged-out case.
    VTTools::setSingletonObject(c.loggedIn ? std::optional<kit::Value>(kit::Value("42")) : std::nullopt, keys::VTUID);
    auto page = std::make_shared<VTActivityViewController>();
    page->theUrl = c.url;
    page->banTitleStr = "活动";
    pushOnRoot(page);
    EXPECT_EQ(urls(*page->webView()), c.loads) << c.url;
    // Checked for the refused address too: the title must show even when nothing loads.
    EXPECT_EQ(page->activityLabel->text(), "活动");
  }
}

TEST_F(WebPagesTest, TheRegisterLinkOpensTheLoginAndTheReturnReloadsThePage) {
  auto page = std::make_shared<VTActivityViewController>();
  page->theUrl = api.root() + "h5_v6/act.html?id=3";
  bool marked = false;
  page->getNewMark = [&] { marked = true; };
  pushOnRoot(page);
  EXPECT_TRUE(page->webView()->simulateLinkLoad(api.root() + "h5_v6/act.html?register=register"));
  driver.finishAnimations();
  // The login is presented over the page rather than pushed, so it is dismissed here and the page
  // remains on the stack.
  ASSERT_TRUE(page->presentedViewController());
  page->dismissViewControllerAnimated(false);
  driver.finishAnimations();
  // Covering the page with another screen and popping that makes the page appear again, which is
  // what triggers the reload.
  auto other = std::make_shared<NeighbourStandInViewController>("other", kit::Value::object({}));
  nav->pushViewController(other, false);
  nav->popViewControllerAnimated(false);
  driver.finishAnimations();
  EXPECT_EQ(page->webView()->loads().size(), 1u);  // a new web view, loaded once
  // The reload uses the page's own address, not the register link that was followed last.
  EXPECT_EQ(page->webView()->loads()[0].url, page->theUrl);
  page->goBack();
  driver.finishAnimations();
  // Going back runs the callback and also pops the page, leaving only the root.
  EXPECT_TRUE(marked);
  EXPECT_EQ(nav->viewControllers().size(), 1u);
}

TEST_F(WebPagesTest, AnOfflineAdvertisementIsCoveredUntilRefresh) {
  // The network state must be stored before the push, because the page decides on its cover as it
  // comes up.
  VTTools::setSingletonObject(kit::Value(keys::kNotReachable), keys::isNetwork);
  auto ads = std::make_shared<VTAdsWebViewController>();
  ads->urlStr = api.root() + "ad.html";
  ads->titleStr = "广告";
  pushOnRoot(ads);
  ASSERT_TRUE(ads->noWiFiView);
  // The cover starts below the 64 high bar and fills the remaining 603 points, so the bar stays in
  // reach.
  EXPECT_EQ(ads->noWiFiView->frame(), Rect(0, 64, 375, 667 - 64));
  // The state changes before the tap, since the refresh checks it again and builds the page only
  // with a network.
  VTTools::setSingletonObject(kit::Value(keys::kReachableViaWiFi), keys::isNetwork);
  ASSERT_TRUE(driver.tapText("刷新")) << tree();
  driver.finishAnimations();
  EXPECT_FALSE(ads->noWiFiView);
  ASSERT_EQ(ads->webView()->loads().size(), 1u);  // the page built anew
  EXPECT_EQ(ads->webView()->loads()[0].url, api.root() + "ad.html");
  // Bypassing the local cache makes the refresh fetch the advertisement from its server.
  EXPECT_EQ(ads->webView()->loads()[0].cachePolicy, URLRequestCachePolicy::ReloadIgnoringLocalCacheData);
  EXPECT_TRUE(driver.findByText("广告"));
}

}  // namespace
}  // namespace app::hometesting
