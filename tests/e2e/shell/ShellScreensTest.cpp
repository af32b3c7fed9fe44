// The application's shell as drawn: the screen base's bar, the no-network and
// server-failure placeholders and the root tab bar, checked at known pixels;
// each screen also leaves a screenshot in <build>/screenshots for review.
#include <gtest/gtest.h>

#include "app/foundation/AppContext.h"
#include "app/foundation/BECheckBox.h"
#include "app/foundation/DefaultsKeys.h"
#include "app/foundation/GuidePages.h"
#include "app/foundation/MainViewController.h"
#include "app/foundation/VTBaseViewController.h"
#include "app/foundation/VTErrorView.h"
#include "app/foundation/VTNoWiFiView.h"
#include "app/foundation/WJInfiniteScrollView.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/render/tests/RenderTestSupport.h"

namespace app {
namespace {

using namespace kit::ui;
using kit::render::Pictures;
using kit::render::Renderer;

// Probes are given in points, and the render and the probe helpers all take this one factor. At 2,
// a point covers two pixel rows, so y = 63.6 falls on row 127 while y = 63 falls on row 126.
constexpr double kScale = 2;

class Titled : public app::VTBaseViewController {
 public:
  Titled() {
    setTitleStr("我的订单");
    leftButtonStatus = 2;
    leftCustomButtonImage = "arrow_back";
  }
};

// Gives each test its own data root with an application context built on it, and takes them down
// in the reverse order: screens, context, directory.
class ShellScreensTest : public kit::render::testing::RenderTest {
 protected:
  ShellScreensTest() {
    // mkdtemp writes the unique name over the six X's in place, so the pattern has to be a
    // writable string that ends in them.
    std::string pattern = (std::filesystem::temp_directory_path() / "vt-render-XXXXXX").string();
    root = mkdtemp(pattern.data());
    // Set before the context is built, so that whatever the context looks up under the data root
    // is found in this test's directory.
    kit::Paths::setDataRoot(root);
    context = std::make_unique<AppContext>(AppContext::settingsFromEnvironment());
  }
  ~ShellScreensTest() override {
    // The window belongs to the base fixture and outlives this body. Dropping its root first keeps
    // it from holding a screen whose context is gone.
    window->setRootViewController(nullptr);
    context.reset();
    kit::Paths::setDataRoot({});
    // With an error code, remove_all reports a failed removal instead of throwing; an exception
    // leaving a destructor would end the whole test program.
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  // Animations are run to their end first, so the probes see a resting frame. The ground is black,
  // so a spot no view paints can't pass for white. The picture is saved before any check on it,
  // and so is there when one fails.
  QImage shoot(const std::string& name) {
    driver.finishAnimations();
    QImage img = Renderer::render(*window, kScale, Qt::black);
    img.save(QString::fromStdString(screenshotPath(name).string()));
    return img;
  }
  std::filesystem::path root;
  std::unique_ptr<AppContext> context;  // the launch of the test; goes before the data root
};

TEST_F(ShellScreensTest, NoNetworkScreenShowsBarPlaceholderAndGreenButton) {
  // Stored before the screen exists, so the screen finds the network unreachable from its first
  // step.
  kit::UserDefaults::standard().setString(app::keys::isNetwork, app::keys::kNotReachable);
  auto screen = std::make_shared<Titled>();
  window->setRootViewController(screen);
  screen->NoConnection(nullptr, nullptr);
  ASSERT_TRUE(screen->noWiFiView) << tree();
  QImage img = shoot("no_network");

  // The title in grey 0.2, the separator at y = 63, the bar white.
  Rect title = screen->titleLabel->convertRectTo(screen->titleLabel->textRect(), nullptr);
  EXPECT_GT(count(img, q(title), 51, 51, 51, kScale), 10) << "title colour";
  // Four probes pin the separator: grey at 63 and 63.6, white at 62.4 above it and at 64.5 below.
  EXPECT_EQ(rgb(at(img, 200, 63, kScale)), "(221,221,221)");
  EXPECT_EQ(rgb(at(img, 200, 63.6, kScale)), "(221,221,221)");
  EXPECT_EQ(rgb(at(img, 200, 62.4, kScale)), "(255,255,255)");
  EXPECT_EQ(rgb(at(img, 200, 64.5, kScale)), "(255,255,255)") << "the placeholder is white";
  // The back arrow is drawn in the bar's left corner.
  EXPECT_GT(count(img, QRectF(0, 20, 44, 44), 51, 51, 51, kScale), 5);

  // The green "刷新" button with its white title.
  auto button = screen->noWiFiView->refreshButton;
  Rect b = button->convertRectTo(button->bounds(), nullptr);
  // One button height in from the left edge is clear of a rounded corner, whose radius can be at
  // most half the height.
  EXPECT_EQ(rgb(at(img, b.x() + b.height(), b.midY(), kScale)), "(30,180,130)");
  EXPECT_GT(count(img, q(b), 255, 255, 255, kScale), 10) << "white title on the button";
  // The texts in grey (143, 143, 143) and the picture above them.
  auto first = screen->noWiFiView->firstContent;
  EXPECT_GT(count(img, q(first->convertRectTo(first->bounds(), nullptr)), 143, 143, 143, kScale), 10);
  auto pic = screen->noWiFiView->imageView;
  EXPECT_GT(ink(img, q(pic->convertRectTo(pic->bounds(), nullptr)), Qt::white, kScale), 100);
}

TEST_F(ShellScreensTest, ServerFailureFormShowsItsOwnPicture) {
  auto screen = std::make_shared<Titled>();
  window->setRootViewController(screen);
  // Starts under the 64-point bar and reaches the window's bottom: 64 + 603 = 667.
  auto error = make<app::VTErrorView>(Rect(0, 64, 375, 603));
  screen->view()->addSubview(error);
  error->layoutIfNeeded();
  QImage offline = shoot("error_view_no_network");
  error->setErrorType(1);
  error->setNeedsLayout();
  QImage broken = shoot("error_view_server_failure");
  auto pic = error->imageView;
  ASSERT_TRUE(pic);
  QRectF area = q(pic->convertRectTo(pic->bounds(), nullptr));
  EXPECT_GT(ink(broken, area, Qt::white, kScale), 100);
  int differing = 0;
  // QImage::pixel counts in image pixels, so the area in points is scaled before the two shots are
  // compared.
  QRect px = QRectF(area.x() * kScale, area.y() * kScale, area.width() * kScale, area.height() * kScale).toRect();
  for (int y = px.top(); y < px.bottom(); ++y)
    for (int x = px.left(); x < px.right(); ++x) differing += offline.pixel(x, y) != broken.pixel(x, y);
  EXPECT_GT(differing, 100) << "a different picture for the server failure";
}

TEST_F(ShellScreensTest, TabBarShowsLineAndOnlyTheSelectedTabGreen) {
  auto main = std::make_shared<app::MainViewController>();
  window->setRootViewController(main);
  driver.finishAnimations();
  QImage home = shoot("tab_home");
  // The bar is 49 points high, so it starts at 618; the line is probed at 618.5 and the white
  // below it at 619.5.
  const double barTop = 667 - 49;
  EXPECT_EQ(rgb(at(home, 187, barTop + 0.5, kScale)), "(200,200,200)") << "the line across the top";
  EXPECT_EQ(rgb(at(home, 187, barTop + 1.5, kScale)), "(255,255,255)");
  // Counts the selection green inside one tab's button, using the button's place at the time of
  // the call.
  auto greenIn = [&](const QImage& img, size_t tab) {
    auto& b = main->tabBarButtonArray[tab];
    return count(img, q(b->convertRectTo(b->bounds(), nullptr)), 30, 180, 130, kScale);
  };
  EXPECT_GT(greenIn(home, 0), 20);
  for (size_t i = 1; i < 4; ++i) EXPECT_EQ(greenIn(home, i), 0) << "tab " << i;

  // All four tabs are counted again after each switch, so a tab that stays green once left, such
  // as tab 1 after the move to tab 2, fails here.
  for (long tab : {1L, 2L, 3L}) {
    main->selectedTabByIndex(tab);
    driver.finishAnimations();
    QImage img = shoot("tab_" + std::to_string(tab));
    for (size_t i = 0; i < 4; ++i) {
      if (static_cast<long>(i) == tab)
        EXPECT_GT(greenIn(img, i), 20) << "tab " << i;
      else
        EXPECT_EQ(greenIn(img, i), 0) << "tab " << i;
    }
    // The tab root's own bar with its title and separator above.
    EXPECT_EQ(rgb(at(img, 200, 63, kScale)), "(221,221,221)");
  }
}

// Names come from the classes' own constants where they have them, so a renamed picture is checked
// without touching this list.
TEST_F(ShellScreensTest, EveryPictureTheShellNamesHasAnAsset) {
  std::vector<std::string> names = {"arrow_back", "arrow_circle_back", "no_signal", "server_broken",
                                    "share_btn_icon", "icon_administrators_list",
                                    app::BECheckBox::kUncheckedImage, app::BECheckBox::kCheckedImage,
                                    app::WJInfiniteScrollView::kPlaceholderImage};
  for (size_t i = 0; i < app::MainViewController::kTabCount; ++i) {
    names.push_back(app::MainViewController::kTabImages[i]);
    names.push_back(app::MainViewController::kTabSelectedImages[i]);
  }
  // The picture name depends on the screen height as well as the page, so each page is asked for
  // at both heights.
  for (int i = 0; i < app::VTCustomView::kPageCount; ++i)
    for (double h : {667.0, 480.0}) names.push_back(app::VTCustomView::pageImageName(i, h));
  for (const auto& name : names) {
    // Stops at the first missing name, as the size is dereferenced next.
    auto size = Pictures::shared().assetSize(name);
    ASSERT_TRUE(size) << name;
    EXPECT_GT(size->width, 0) << name;
  }
  EXPECT_EQ(Pictures::shared().assetSize("lead0"), (Size{375, 667})) << "a full-screen guide picture";
}

TEST_F(ShellScreensTest, GuidePagesShowTheirPicturesAndTheLastButton) {
  auto root = std::make_shared<ViewController>();
  window->setRootViewController(root);
  auto guide = make<app::VTCustomView>(window->bounds());
  guide->initWithLeadView();
  window->addSubview(guide);
  QImage first = shoot("guide_page_0");
  EXPECT_EQ(rgb(at(first, 187.5, 200, kScale)), "(30,180,130)") << "the first picture's map pin";
  // Three page widths, 1125 points, bring the page with index 3 into view without a swipe.
  guide->setContentOffset({375 * 3, 0});
  QImage last = shoot("guide_page_3");
  ASSERT_TRUE(guide->experienceButton);
  Rect b = guide->experienceButton->convertRectTo(guide->experienceButton->bounds(), nullptr);
  EXPECT_GT(count(last, q(b), 30, 180, 130, kScale), 20) << "the green title and border of 立即体验";
}

}  // namespace
}  // namespace app
