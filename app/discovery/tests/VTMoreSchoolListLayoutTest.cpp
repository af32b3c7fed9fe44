// The all-stores top bar: the district menu shows one title, the district
// label, with its arrow after it, before and after a district is chosen; a
// tap on the label opens the district list.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/discovery/NeighbourScreens.h"
#include "app/discovery/VTMoreSchoolListVC.h"
#include "app/discovery/tests/VTHomeViewControllerTestSupport.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ProgressOverlay.h"

namespace app::hometesting {
namespace {

using namespace kit::ui;

// A text drawn on the screen: the label and the part of its text inside the window.
struct ShownText {
  const Label* label;
  std::string text;
  Rect onScreen;
};

Rect intersection(const Rect& a, const Rect& b) {
  const double x = std::max(a.x(), b.x()), y = std::max(a.y(), b.y());
  const double w = std::min(a.maxX(), b.maxX()) - x, h = std::min(a.maxY(), b.maxY()) - y;
  return w > 0 && h > 0 ? Rect(x, y, w, h) : Rect();
}

bool empty(const Rect& r) { return r.width() <= 0 || r.height() <= 0; }

class AllStoresBarTest : public HomeScreenTest {
 protected:
  std::shared_ptr<VTMoreSchoolListVC> showList() {
    show(std::make_shared<NeighbourStandInViewController>("root", kit::Value::object({})));
    auto list = std::make_shared<VTMoreSchoolListVC>();
    nav->pushViewController(list, false);
    driver.finishAnimations();
    waitFor([&] { return list->menu != nullptr && ProgressOverlay::overlayFor(list->view().get()) == nullptr; });
    return list;
  }

  // Every non-empty text of the menu that falls inside the window.
  std::vector<ShownText> textsOnScreen(View& menu) {
    std::vector<ShownText> out;
    const Rect screen = window->bounds();
    std::function<void(View&)> walk = [&](View& v) {
      if (auto* label = dynamic_cast<Label*>(&v); label && label->isVisibleInTree() && !label->text().empty()) {
        const Rect r = intersection(label->convertRectTo(label->textRect(), window.get()), screen);
        if (!empty(r)) out.push_back({label, label->text(), r});
      }
      for (auto& sub : v.subviews()) walk(*sub);
    };
    walk(menu);
    return out;
  }

  void expectOnlyTheLabel(VTMoreSchoolListVC& list, const std::string& text) {
    const auto shown = textsOnScreen(*list.menu);
    ASSERT_EQ(shown.size(), 1u) << [&] {
      std::string s;
      for (auto& t : shown) s += t.text + " ";
      return s;
    }() << "\n" << tree();
    EXPECT_EQ(shown[0].label, list.menuTitleLabel.get());
    EXPECT_EQ(shown[0].text, text);
    // The arrow sits after the label's text, inside the screen.
    const Rect arrow = list.arrowImageView->convertRectTo(list.arrowImageView->bounds(), window.get());
    EXPECT_GE(arrow.x(), shown[0].onScreen.maxX());
    EXPECT_LE(arrow.maxX(), window->bounds().width());
    EXPECT_TRUE(list.arrowImageView->isVisibleInTree());
  }
};

TEST_F(AllStoresBarTest, TheDistrictMenuShowsOneTitleWithItsArrow) {
  auto list = showList();
  ASSERT_TRUE(list->menu) << tree();
  const Rect menu = list->menu->frame();
  EXPECT_EQ(menu.x(), window->bounds().width() - 100);
  EXPECT_EQ(menu.y(), 19.5);
  EXPECT_EQ(menu.height(), 44);
  EXPECT_EQ(list->menuTitleLabel->frame(), Rect(0, 12, 70, 20));
  expectOnlyTheLabel(*list, "全部区域");

  // Choosing a district rebuilds the menu's titles; still one text shows.
  list->menu->delegate->didSelectRowAtIndexPath(list->menu.get(), MenuIndexPath::left(0, 1));
  waitFor([&] { return ProgressOverlay::overlayFor(list->view().get()) == nullptr; });
  list->menu->reloadData();
  expectOnlyTheLabel(*list, "徐汇区");
}

TEST_F(AllStoresBarTest, ATapOnTheDistrictLabelOpensTheList) {
  auto list = showList();
  ASSERT_TRUE(list->menu) << tree();
  // A finger on the label's middle, as a user would tap the bar.
  const Label& label = *list->menuTitleLabel;
  window->layoutIfNeeded();
  window->sendTap(label.convertPointTo(label.bounds().center(), nullptr), 1);
  driver.runPending();
  driver.finishAnimations();
  EXPECT_TRUE(list->menu->isOpen());
  ASSERT_TRUE(list->menu->leftTable());
  // The list spans the screen's width under the bar.
  const Rect table = list->menu->leftTable()->convertRectTo(list->menu->leftTable()->bounds(), window.get());
  EXPECT_EQ(table.x(), 0);
  EXPECT_EQ(table.width(), window->bounds().width());
}

// The arrow (a downward picture) points up while the list is open and down
// again once it closes, with or without a choice; the open list highlights the
// district chosen last.
TEST_F(AllStoresBarTest, TheArrowFollowsTheListAndTheChosenDistrictIsHighlighted) {
  auto list = showList();
  ASSERT_TRUE(list->menu) << tree();
  auto pointsUp = [&] { return list->arrowImageView->transform().d < 0; };
  auto highlighted = [&](long row) {
    auto& menu = *list->menu;
    auto cell = menu.cellForRowAtIndexPath(menu.leftTable().get(), kit::ui::IndexPath::indexPathForRow(row, 0));
    return menu.highlightedLeftRow() == row && cell && cell->textLabel()->textColor == menu.indicatorColor;
  };
  const struct {
    const char* name;
    std::optional<long> choice;  // a row tapped, or the label tapped again
    long highlightedNext;
  } steps[] = {{"closed by the label", std::nullopt, 0}, {"a district chosen", 1, 1}, {"closed again", std::nullopt, 1}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    EXPECT_FALSE(pointsUp());
    list->menu->tapColumn(0);
    driver.finishAnimations();
    ASSERT_TRUE(list->menu->isOpen());
    EXPECT_TRUE(pointsUp());
    if (step.choice)
      list->menu->selectRow(MenuIndexPath::left(0, *step.choice));
    else
      list->menu->tapColumn(0);
    driver.finishAnimations();
    waitFor([&] { return ProgressOverlay::overlayFor(list->view().get()) == nullptr; });
    EXPECT_FALSE(list->menu->isOpen());
    EXPECT_FALSE(pointsUp());
    list->menu->tapColumn(0);
    driver.finishAnimations();
    EXPECT_TRUE(highlighted(step.highlightedNext));
    list->menu->tapColumn(0);
    driver.finishAnimations();
  }
}

}  // namespace
}  // namespace app::hometesting
