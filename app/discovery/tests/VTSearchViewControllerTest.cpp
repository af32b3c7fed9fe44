// The search screen: the history rule (at most 8, newest first, no duplicates),
// hot keywords from the API stand-in, and the three ways to start a search.
#include <gtest/gtest.h>

#include "app/discovery/VTSearchResultViewController.h"
#include "app/discovery/VTSearchViewController.h"
#include "app/discovery/tests/VTCourseMainViewControllerTestSupport.h"
#include "kit/ui/Keyboard.h"

namespace app {
namespace {

class VTSearchViewControllerTest : public testing::DiscoveryScreenTest {
 protected:
  std::shared_ptr<VTSearchViewController> openSearch() {
    show(std::make_shared<VTBaseViewController>());
    auto search = std::make_shared<VTSearchViewController>();
    search->type = "all";
    push(search);
    waitFor([&] { return search->bgScrollView != nullptr; });
    return search;
  }
  static std::vector<std::string> history() {
    return VTSearchViewController::getSearchHistoryData().value_or(std::vector<std::string>{});
  }
};

TEST_F(VTSearchViewControllerTest, HistoryKeepsEightNewestFirstWithoutDuplicates) {
  EXPECT_FALSE(VTSearchViewController::getSearchHistoryData().has_value());
  for (int i = 1; i <= 9; ++i) VTSearchViewController::saveSearchHistoryDataWithText("k" + std::to_string(i));
  EXPECT_EQ(history(), (std::vector<std::string>{"k9", "k8", "k7", "k6", "k5", "k4", "k3", "k2"}));

  // A text already held changes nothing, its place included; case counts.
  VTSearchViewController::saveSearchHistoryDataWithText("k5");
  VTSearchViewController::saveSearchHistoryDataWithText(" k5 ");
  EXPECT_EQ(history().front(), " k5 ") << "blanks are kept as typed";
  EXPECT_EQ(history()[5], "k5");
  restart();
  EXPECT_EQ(history().size(), 8u) << "the history is on disk";

  VTSearchViewController::deleteSearchHistoryData();
  EXPECT_FALSE(VTSearchViewController::getSearchHistoryData().has_value());
}

TEST_F(VTSearchViewControllerTest, HotKeywordsFillRowsOfThreeAndEachWayStartsASearch) {
  auto search = openSearch();
  EXPECT_EQ(search->hotSearchArray.size(), 7u);
  std::shared_ptr<kit::ui::Button> hot;
  for (auto& v : search->hotSearchView->subviews())
    if (auto b = std::dynamic_pointer_cast<kit::ui::Button>(v); b && b->currentTitle() == "书法") hot = b;
  ASSERT_TRUE(hot) << tree();
  EXPECT_DOUBLE_EQ(hot->frame().y(), 16 + 10 + 36 * 2) << "the seventh word starts the third row";
  EXPECT_DOUBLE_EQ(hot->frame().x(), 0);
  EXPECT_DOUBLE_EQ(search->hotSearchView->frame().maxY(), 18 + 16 + 10 + 36 * 2 + 30);

  // A blank text starts nothing.
  auto field = search->searchBox->searchTextField;
  driver.type(field.get(), "   ");
  driver.pressReturn(field.get());
  driver.finishAnimations();
  EXPECT_EQ(nav->topViewController(), search.get());
  EXPECT_TRUE(history().empty());

  // A hot keyword: recorded, then the results screen with the keyword and type.
  driver.tap(hot);
  driver.finishAnimations();
  auto results = dynamic_cast<VTSearchResultViewController*>(nav->topViewController());
  ASSERT_TRUE(results) << tree();
  EXPECT_EQ(results->keyword, "书法");
  EXPECT_EQ(results->type, "all");
  nav->popViewControllerAnimated(false);
  driver.finishAnimations();

  // The history row of that search starts the same search again.
  ASSERT_TRUE(driver.tapText("书法"));  // the hot keyword comes first in the tree
  nav->popViewControllerAnimated(false);
  driver.finishAnimations();
  EXPECT_EQ(history(), (std::vector<std::string>{"书法"}));
  ASSERT_TRUE(driver.tapText("清除历史")) << tree();
  EXPECT_TRUE(history().empty());
  EXPECT_FALSE(driver.findByText("搜索历史")) << tree();
  EXPECT_DOUBLE_EQ(search->bgWhiteView->frame().height(), search->hotSearchView->frame().maxY() + 20);
}

// The screen is opened to type: the field has the focus once the screen is
// there, so that typed keys go straight into it and return searches.
TEST_F(VTSearchViewControllerTest, TheFieldHasTheFocusWhenTheScreenOpensAndTypingSearchesAtOnce) {
  show(std::make_shared<VTBaseViewController>());
  auto search = std::make_shared<VTSearchViewController>();
  search->type = "all";
  nav->pushViewController(search, true);
  auto& box = *search->searchBox;
  EXPECT_TRUE(box.forkButton->hidden) << "hidden while the screen opens";
  EXPECT_FALSE(box.searchTextField->isFirstResponder()) << "the field takes the focus once the screen is there";
  driver.finishAnimations();
  ASSERT_TRUE(box.searchTextField->isFirstResponder()) << tree();
  EXPECT_TRUE(kit::ui::Keyboard::isVisible());
  EXPECT_TRUE(box.forkButton->hidden) << "nothing to clear yet";

  // Keys go to the first responder, as the desktop's router sends them.
  auto* focused = dynamic_cast<kit::ui::TextField*>(window->firstResponder());
  ASSERT_EQ(focused, box.searchTextField.get());
  focused->insertText("钢琴");
  focused->pressReturn();
  driver.finishAnimations();
  auto results = dynamic_cast<VTSearchResultViewController*>(nav->topViewController());
  ASSERT_TRUE(results) << tree();
  EXPECT_EQ(results->keyword, "钢琴");

  // Back from the results: the history is in view, the keyboard down.
  nav->popViewControllerAnimated(false);
  driver.finishAnimations();
  EXPECT_FALSE(box.searchTextField->isFirstResponder());
  EXPECT_FALSE(kit::ui::Keyboard::isVisible());

  // A hot keyword tapped while the field has the focus: the keyboard goes
  // with the search and does not cover the results.
  ASSERT_TRUE(waitFor([&] { return search->hotSearchView != nullptr; }));
  ASSERT_TRUE(box.searchTextField->becomeFirstResponder());
  ASSERT_TRUE(kit::ui::Keyboard::isVisible());
  std::shared_ptr<kit::ui::Button> hot;
  for (auto& v : search->hotSearchView->subviews())
    if (auto b = std::dynamic_pointer_cast<kit::ui::Button>(v); b && b->currentTitle() == "书法") hot = b;
  ASSERT_TRUE(hot && driver.tap(hot)) << tree();
  driver.finishAnimations();
  ASSERT_TRUE(dynamic_cast<VTSearchResultViewController*>(nav->topViewController())) << tree();
  EXPECT_FALSE(kit::ui::Keyboard::isVisible()) << tree();
}

TEST_F(VTSearchViewControllerTest, TheClearButtonShowsWhileThereIsText) {
  auto search = openSearch();
  auto& box = *search->searchBox;
  driver.type(box.searchTextField.get(), "钢");
  EXPECT_FALSE(box.forkButton->hidden);
  driver.clearText(box.searchTextField.get());
  EXPECT_TRUE(box.forkButton->hidden);
  driver.type(box.searchTextField.get(), "琴");
  driver.tap(box.forkButton);
  EXPECT_EQ(box.searchTextField->text(), "");
  EXPECT_TRUE(box.forkButton->hidden);
}

TEST_F(VTSearchViewControllerTest, WithoutHotKeywordsTheHistoryStartsAtTheTop) {
  VTSearchViewController::saveSearchHistoryDataWithText("旧的");
  ASSERT_TRUE(api.script("/api_v6/classroom_api.php", "search_keyword", {R"({"code":"1","data":[]})"}));
  auto search = openSearch();
  EXPECT_EQ(search->hotSearchView, nullptr);
  ASSERT_TRUE(search->historySearchView);
  EXPECT_DOUBLE_EQ(search->historySearchView->frame().y(), 18);
  EXPECT_DOUBLE_EQ(search->bgWhiteView->frame().height(), search->historySearchView->frame().maxY());
}

}  // namespace
}  // namespace app
