// The search results: the page address with the position as single-precision
// numbers and the keyword as a query value, and the link protocol of the page.
#include <gtest/gtest.h>

#include "app/discovery/NeighbourScreens.h"
#include "app/discovery/VTCourseDetailViewController.h"
#include "app/discovery/VTSearchResultViewController.h"
#include "app/discovery/VTSearchViewController.h"
#include "app/discovery/VTTeacherDetailViewController.h"
#include "app/discovery/tests/VTCourseMainViewControllerTestSupport.h"
#include "app/foundation/MainViewController.h"
#include "kit/ui/NavigationController.h"

namespace app {
namespace {

// The page is loaded as the screen opens, so position, keyword and type must be in place before
// the push. The tests then read the loads the web view recorded, or feed it links and look at what
// is on top of the stack.
class VTSearchResultViewControllerTest : public testing::DiscoveryScreenTest {
 protected:
  std::shared_ptr<VTSearchResultViewController> openResults(const std::string& keyword) {
    show(std::make_shared<VTBaseViewController>());
    auto results = std::make_shared<VTSearchResultViewController>();
    results->keyword = keyword;
    results->type = "all";
    return push(results);
  }
  std::string base() const { return api.root() + "h5_v6/"; }
};

// Back from the results lands on the search page without the tab bar; the
// results' home button lands on the tab's root with it.
TEST_F(VTSearchResultViewControllerTest, OnlyTheTabsRootShowsTheTabBarAgain) {
  auto main = std::make_shared<MainViewController>();  // its stacks hold stand-in roots
  window->setRootViewController(main);
  driver.finishAnimations();
  // A plain pointer is enough, as the tab controller owns the stack and lives to the end of the
  // test.
  auto* stack = dynamic_cast<kit::ui::NavigationController*>(main->viewControllers()[0].get());
  ASSERT_NE(stack, nullptr);
  for (bool toRoot : {false, true}) {
    SCOPED_TRACE(toRoot ? "home button" : "back");
    stack->pushViewController(std::make_shared<VTSearchViewController>(), false);
    auto results = std::make_shared<VTSearchResultViewController>();
    results->keyword = "钢琴";
    stack->pushViewController(results, false);
    driver.finishAnimations();
    EXPECT_TRUE(main->tabbarView->hidden);
    ASSERT_TRUE(driver.tap(toRoot ? results->rightCustomButton : results->backButton)) << tree();
    driver.finishAnimations();
    // Root, search and results make three. Back leaves two of them with the bar still hidden, the
    // home button leaves the root alone and the bar returns.
    EXPECT_EQ(stack->viewControllers().size(), toRoot ? 1u : 2u);
    EXPECT_EQ(main->tabbarView->hidden, !toRoot) << tree();
    // The back round ends on the search page; going down to the root lets the next round start
    // from the same stack.
    stack->popToRootViewControllerAnimated(false);
    driver.finishAnimations();
  }
}

TEST_F(VTSearchResultViewControllerTest, ThePageCarriesKeywordTypeAndPosition) {
  // The position passes through single precision and is written with six decimals: 31.2 becomes
  // 31.200001, while 121.5 is exact in binary and stays 121.500000. In the last keyword &, = and #
  // become %26, %3D and %23; unescaped they would end the keyword and add parameters or a fragment
  // of their own.
  struct Case {
    const char* latitude;
    const char* longitude;
    std::string keyword;
    std::string query;
  } cases[] = {
      {"31.2", "121.5", "abc", "keyword=abc&type=all&lat=31.200001&lng=121.500000&newpic=1"},
      {nullptr, nullptr, "钢琴", "keyword=%E9%92%A2%E7%90%B4&type=all&lat=0.000000&lng=0.000000&newpic=1"},
      // Characters of a query stay inside the keyword.
      {nullptr, nullptr, "a&classroom=classroom#tid=1", "keyword=a%26classroom%3Dclassroom%23tid%3D1&type=all&lat=0.000000&lng=0.000000&newpic=1"},
  };
  for (const auto& c : cases) {
    // The first case leaves its position in the shared store, so a case without one has to remove
    // it. Both numbers then go out as 0.000000.
    if (c.latitude) {
      setPosition(c.latitude, c.longitude);
    } else {
      VTTools::setSingletonObject(std::nullopt, keys::latitude);
      VTTools::setSingletonObject(std::nullopt, keys::longitude);
    }
    auto results = openResults(c.keyword);
    ASSERT_TRUE(results->webView) << tree();
    // One opening makes one load.
    ASSERT_EQ(results->webView->loads().size(), 1u);
    EXPECT_EQ(results->webView->loads()[0].url, base() + "search.html?" + c.query);
    EXPECT_EQ(results->webView->loads()[0].cachePolicy, kit::ui::URLRequestCachePolicy::ReloadIgnoringLocalCacheData);
    // The results page is on the app's own host, so its load meets the same link rules; the
    // keyword that imitates a venue link must not set them off.
    EXPECT_EQ(nav->topViewController(), results.get()) << "loading the page opens nothing";
  }
}

TEST_F(VTSearchResultViewControllerTest, LinksOfOurHostOpenScreens) {
  auto results = openResults("abc");
  auto& web = *results->webView;

  // The web view is let go on with the link (true) even though a native screen opens too. In the
  // fragment, tid names a teacher and cid a course.
  EXPECT_TRUE(web.simulateLinkLoad(base() + "x.html#tid=15"));
  driver.finishAnimations();
  auto teacher = dynamic_cast<VTTeacherDetailViewController*>(nav->topViewController());
  ASSERT_TRUE(teacher);
  EXPECT_EQ(teacher->teacherId, "15");
  nav->popViewControllerAnimated(false);
  driver.finishAnimations();

  // The web view is read from the screen again after the return, so the steps from here on do not
  // rely on the reference taken at the start.
  ASSERT_TRUE(results->webView);
  EXPECT_TRUE(results->webView->simulateLinkLoad(base() + "x.html#cid=8"));
  driver.finishAnimations();
  auto course = dynamic_cast<VTCourseDetailViewController*>(nav->topViewController());
  ASSERT_TRUE(course);
  EXPECT_EQ(course->courseId, "8");
  nav->popViewControllerAnimated(false);
  driver.finishAnimations();

  // A venue link that also asks to hang out: the venue is pushed, then the stack goes back to its root.
  EXPECT_TRUE(results->webView->simulateLinkLoad(
      base() + "x.html?classroom=classroom&sid=7&title=%E7%90%B4%E6%88%BF&address=a&tags=t"));
  driver.finishAnimations();
  auto venue = dynamic_cast<NeighbourStandInViewController*>(nav->topViewController());
  ASSERT_TRUE(venue) << tree();
  EXPECT_EQ(venue->className, "VTClassRoomViewController");
  // The whole set of properties is compared, their spelling included, and the title has been
  // decoded from its percent form to 琴房.
  EXPECT_EQ(venue->properties.toJson(),
            testing::json(R"({"ComeFromStr":"SearchView","SchoolId":"7","ScholName":"琴房","Address":"a","Tags":"t"})"));
  nav->popViewControllerAnimated(false);
  driver.finishAnimations();

  EXPECT_TRUE(results->webView->simulateLinkLoad(
      base() + "x.html?classroom=classroom&sid=7&title=%E7%90%B4%E6%88%BF&address=a&tags=t&action=hangout"));
  driver.finishAnimations();
  // Only the root is left, so the results screen went as well as the venue; the test's own pointer
  // still keeps the results alive.
  EXPECT_EQ(nav->viewControllers().size(), 1u);
}

TEST_F(VTSearchResultViewControllerTest, LinksOfOtherHostsLoadButOpenNothing) {
  auto results = openResults("abc");
  // The link carries both a venue query and a teacher fragment, each of which opens a screen on
  // the app's own host. The host alone makes the difference: the load is allowed, but the results
  // stay on top.
  EXPECT_TRUE(results->webView->simulateLinkLoad("http://example.invalid/x.html?classroom=classroom&sid=7#tid=15"));
  driver.finishAnimations();
  EXPECT_EQ(nav->topViewController(), results.get());
}

TEST_F(VTSearchResultViewControllerTest, ASearchHereIsRecordedAndReloadsThePage) {
  auto results = openResults("abc");
  auto field = results->searchBox->searchTextField;
  EXPECT_EQ(field->text(), "abc");
  driver.clearText(field.get());
  driver.type(field.get(), "钢琴");
  driver.pressReturn(field.get());
  EXPECT_EQ(results->keyword, "钢琴");
  // The history is newest first, so the text just searched is at its front.
  EXPECT_EQ(VTSearchViewController::getSearchHistoryData()->front(), "钢琴");
  ASSERT_TRUE(results->webView);
  // The last load is the one to look at, because the opening has already recorded one for "abc".
  EXPECT_NE(results->webView->loads().back().url.find("keyword=%E9%92%A2%E7%90%B4"), std::string::npos);

  // The no-network refresh loads the box's text, empty included.
  driver.clearText(field.get());
  results->refreshNoWiFiView();
  // The parameter stays in the address with nothing after it; the refresh does not fall back on
  // the last keyword, 钢琴.
  EXPECT_NE(results->webView->loads().back().url.find("search.html?keyword=&type=all"), std::string::npos);
}

}  // namespace
}  // namespace app
