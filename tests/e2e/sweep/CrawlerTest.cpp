// The crawler's own account of what it tapped, on screens of the test's
// making, drawn by the desktop's renderer and tapped through its input
// router: a control of a screen reached that no action tapped is named, with
// why (past the bound of controls tried on one screen), and a control an
// earlier tap took away is tapped on the screen opened anew, so that it is not
// named for nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kit/foundation/Dispatch.h"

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

// A screen whose one button opens the next screen once work on the shared
// workers is done (a text fetched in the background), which `slow` holds
// back: on a loaded machine such work may end long after a step's virtual
// bound is spent.
class Later : public ViewController {};
class SlowOpener : public ViewController {
 public:
  SlowOpener(Window* window, std::function<void()> slow) : window_(window), slow_(std::move(slow)) {}
  void viewDidLoad() override {
    view()->backgroundColor = Color::whiteColor();
    auto button = std::make_shared<Button>(Rect(kGap, 80, kSide, kSide));
    button->backgroundColor = Color::blueColor();
    button->addAction(
        [this](Control&) {
          kit::globalQueue().async([window = window_, slow = slow_] {
            slow();
            kit::mainQueue().async([window] { window->setRootViewController(std::make_shared<Later>()); });
          });
        },
        ControlEvent::TouchUpInside);
    view()->addSubview(button);
  }

 private:
  Window* window_;
  std::function<void()> slow_;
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

// A step of a way whose screen comes from work a loaded machine makes slow,
// finished only after the step's virtual bound is spent and the crawl's
// quiet wait has passed, still reaches its screen: the work was on its way.
TEST_F(CrawlerTest, AScreenSlowWorkOpensIsReachedAfterTheStepsVirtualBound) {
  CrawlLimits limits;
  limits.maxActions = 0;  // only the way below is taken
  limits.quietWait = std::chrono::milliseconds(100);
  std::atomic<long long> advancedMs{0};
  ScreenCrawler::Hooks h = hooks();
  h.advance = [this, &advancedMs](std::chrono::milliseconds d) {
    advancedMs += d.count();
    clock.advance(d);
    driver.runPending();
  };
  // Held, from the tap, until the crawl has spent the step's virtual bound,
  // then five quiet waits more (bounded: the test's own guard).
  auto slow = [&] {
    const long long tappedAt = advancedMs;
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    const long long bound = std::chrono::milliseconds(ScreenCrawler::kStepVirtual).count();
    while (advancedMs - tappedAt < bound && std::chrono::steady_clock::now() < guard)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(5 * limits.quietWait);
  };
  auto open = [&] {
    window->setRootViewController(std::make_shared<SlowOpener>(window.get(), slow));
    driver.runPending();
  };
  open();
  ScreenCrawler crawler(window.get(), h, limits);
  crawler.crawl("slow", open);
  ScreenCrawler::Sender way;
  way.root = "slow";
  way.screen = "Later";
  way.way = {{Target(TargetKind::Control, "/View#0/Button#0", ""), "Later"}};
  ASSERT_EQ(crawler.screenKind(), "SlowOpener");
  EXPECT_TRUE(crawler.reach(way)) << "the screen was given up while the work that opens it ran";
  EXPECT_EQ(crawler.screenKind(), "Later");
  EXPECT_TRUE(kit::waitForGlobalWork(std::chrono::seconds(30)));
}

}  // namespace
}  // namespace e2e::sweep
