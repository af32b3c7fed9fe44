// The account screens a newcomer meets first, judged on the drawn frames: the
// outside-account binding without the WeChat app shows no WeChat row. The
// binding screen is left as a screenshot in <build>/screenshots.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/account/VTBindingViewController.h"
#include "app/foundation/AppContext.h"
#include "app/foundation/CustomNavigationController.h"
#include "kit/foundation/Paths.h"
#include "kit/render/InputRouter.h"
#include "kit/render/tests/RenderTestSupport.h"
#include "kit/services/WXApi.h"
#include "kit/ui/ProgressOverlay.h"

namespace app {
namespace {

using namespace kit::ui;
namespace fs = std::filesystem;

constexpr double kScale = 2;

class FrontDoorScreensTest : public kit::render::testing::RenderTest {
 protected:
  FrontDoorScreensTest() {
    kit::ui::testing::failOnUnknownPictures();
    std::string pattern = (fs::temp_directory_path() / "vt-front-door-XXXXXX").string();
    root = mkdtemp(pattern.data());
    kit::Paths::setDataRoot(root);
    context = std::make_unique<AppContext>(AppContext::settingsFromEnvironment());
    kit::services::WXApi::shared().reset();
  }
  ~FrontDoorScreensTest() override {
    window->setRootViewController(nullptr);
    kit::services::WXApi::shared().reset();
    context.reset();
    kit::Paths::setDataRoot({});
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  void open(const std::shared_ptr<ViewController>& screen) {
    auto nav = std::make_shared<CustomNavigationController>(screen);
    nav->setNavigationBarHidden(true);
    window->setRootViewController(nav);
    driver.finishAnimations();
    window->layoutIfNeeded();
  }
  QImage frame(const std::string& shot = {}) {
    window->layoutIfNeeded();
    QImage image = kit::render::Renderer::render(*window, kScale, Qt::black);
    if (!shot.empty()) image.save(QString::fromStdString(screenshotPath(shot).string()));
    return image;
  }
  static QRectF onWindow(View& v) { return q(v.convertRectTo(v.bounds(), nullptr)); }
  static int area(const QRectF& r) { return static_cast<int>(r.width() * r.height() * kScale * kScale); }

  fs::path root;
  std::unique_ptr<AppContext> context;  // the launch of the test; goes before the data root
};

// Without the WeChat app (the desktop's default) the binding screen has two
// rows: where the third would be, the page's grey shows, with no band, name or
// state drawn, and a tap there reaches nothing. With the app, the row is drawn.
TEST_F(FrontDoorScreensTest, TheBindingScreenShowsNoWechatRowWithoutTheApp) {
  const auto pageGrey = [](QColor c) { return same(c, 245, 245, 245, 2); };
  for (const bool installed : {false, true}) {
    SCOPED_TRACE(installed ? "WeChat installed" : "no WeChat");
    kit::services::WXApi::shared().installed = installed;
    auto binding = std::make_shared<VTBindingViewController>();
    binding->third_qqStr = binding->third_weiboStr = binding->third_wechatStr = "";
    open(binding);
    const QImage image = frame(installed ? "account_binding_with_wechat" : "account_binding");
    // The third row's place: the width of the screen, where the second row's band ends plus a gap.
    const QRectF second = onWindow(*binding->Button2);
    const QRectF third(0, second.bottom() + 1, second.width(), second.height());
    const int grey = countWhere(image, third, kScale, pageGrey);
    if (installed) {
      EXPECT_LT(grey, area(third) / 10) << "the WeChat row's band is drawn";
      EXPECT_GT(ink(image, onWindow(*binding->label3), Qt::white, kScale), 100) << "its state is drawn";
    } else {
      EXPECT_GT(grey, area(third) * 99 / 100) << "something of the WeChat row is drawn\n" << tree();
      EXPECT_EQ(driver.findByText("微信"), nullptr) << tree();
      // A tap where the row would be: no notice, no request, nothing changes.
      const QImage before = frame();
      kit::render::InputRouter router(window.get());
      router.pointerDown({third.center().x(), third.center().y()});
      router.pointerUp({third.center().x(), third.center().y()});
      driver.runPending();
      EXPECT_TRUE(ProgressOverlay::overlaysOn(binding->view().get()).empty());
      EXPECT_EQ(frame(), before);
    }
    window->setRootViewController(nullptr);
    driver.finishAnimations();
  }
}

}  // namespace
}  // namespace app
