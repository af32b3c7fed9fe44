// The crawler's own account of what it tapped, on screens of the test's
// making, drawn by the desktop's renderer and tapped through its input
// router: a control of a screen reached that no action tapped is named, with
// why (past the bound of controls tried on one screen), and a control an
// earlier tap took away is tapped on the screen opened anew, so that it is not
// named for nothing.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kit/render/Fonts.h"
#include "kit/render/Gui.h"
#include "kit/ui/Button.h"
#include "kit/ui/Color.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/tests/UiTestSupport.h"
#include "tests/e2e/sweep/ScreenCrawler.h"

namespace e2e::sweep {
namespace {

using namespace kit::ui;

constexpr double kSide = 80, kGap = 20;

// A screen of coloured squares, each turning another colour when tapped; the
// first one (when `firstTakesTheRest`) takes the others off the screen, as a
// screen that empties itself when left (a cashier whose back reports the
// payment failed) does.
class Squares : public ViewController {
 public:
  Squares(int count, bool firstTakesTheRest) : count_(count), firstTakesTheRest_(firstTakesTheRest) {}
  void viewDidLoad() override {
    view()->backgroundColor = Color::whiteColor();
    for (int i = 0; i < count_; ++i) {
      auto square = std::make_shared<Button>(
          Rect(kGap + (i % 3) * (kSide + kGap), 80 + (i / 3) * (kSide + kGap), kSide, kSide));
      square->backgroundColor = Color::blueColor();
      square->addAction(
          [this, i](Control& c) {
            c.backgroundColor = c.backgroundColor == Color::blueColor() ? Color::redColor() : Color::blueColor();
            if (i == 0 && firstTakesTheRest_)
              for (size_t k = 1; k < squares.size(); ++k) squares[k]->removeFromSuperview();
          },
          ControlEvent::TouchUpInside);
      view()->addSubview(square);
      squares.push_back(square);
    }
  }
  std::vector<std::shared_ptr<Button>> squares;

 private:
  int count_;
  bool firstTakesTheRest_;
};

class CrawlerTest : public kit::ui::testing::UiTest {
 protected:
  void SetUp() override {
    kit::render::ensureGui();
    kit::render::installTextMeasurer();
  }
  void TearDown() override { TextMeasurer::install(nullptr); }

  ScreenCrawler::Hooks hooks() {
    ScreenCrawler::Hooks h;
    h.advance = [this](std::chrono::milliseconds d) {
      clock.advance(d);
      driver.runPending();
    };
    h.busy = [] { return false; };
    h.isTab = [](View&) { return false; };
    return h;
  }

  // Crawls a screen of squares (opened anew whenever the crawler goes back to
  // its root) and answers what it left untapped.
  std::vector<Untapped> crawlSquares(int count, bool firstTakesTheRest, CrawlLimits limits, int* actions) {
    auto open = [&] {
      window->setRootViewController(std::make_shared<Squares>(count, firstTakesTheRest));
      driver.runPending();
    };
    open();
    ScreenCrawler crawler(window.get(), hooks(), limits);
    crawler.crawl("squares", open);
    *actions = crawler.actions();
    return crawler.untapped();
  }
};

TEST_F(CrawlerTest, AControlPastTheBoundOfAScreenIsNamedUntapped) {
  CrawlLimits limits;
  limits.maxTargetsPerScreen = 3;
  int actions = 0;
  const auto untapped = crawlSquares(5, false, limits, &actions);
  EXPECT_EQ(actions, 3);
  std::vector<std::string> named;
  for (const auto& u : untapped) {
    EXPECT_EQ(u.screen, "Squares");
    EXPECT_EQ(u.why, "beyond the bound of the controls tried on one screen");
    named.push_back(u.target.locator);
  }
  EXPECT_EQ(named, (std::vector<std::string>{"/View#0/Button#3", "/View#0/Button#4"}));
}

TEST_F(CrawlerTest, AControlAnEarlierTapTookAwayIsTappedOnTheScreenOpenedAnew) {
  int actions = 0;
  const auto untapped = crawlSquares(3, true, {}, &actions);
  std::string named;
  for (const auto& u : untapped) named += u.target.locator + ": " + u.why + "\n";
  EXPECT_EQ(named, "");
  EXPECT_EQ(actions, 3) << "each square tapped once, the later two on the screen opened anew";
}

}  // namespace
}  // namespace e2e::sweep
