// The order screens as drawn with the API stand-in's demo orders: the list of
// all orders, the unpaid filter, and the detail of the unpaid order. Each is
// drawn once its data has arrived, must show content under its bar, and is left
// as a screenshot in <build>/screenshots for review.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/foundation/AppContext.h"
#include "app/foundation/CustomNavigationController.h"
#include "app/foundation/DefaultsKeys.h"
#include "app/foundation/Singleton.h"
#include "app/foundation/VTTools.h"
#include "app/foundation/tests/ApiServerProcess.h"
#include "app/orders/VTPersonMyOrderViewController.h"
#include "app/orders/VTPersonPayOrderViewController.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Settings.h"
#include "kit/render/tests/RenderTestSupport.h"
#include "kit/ui/NavigationController.h"

namespace app {
namespace {

using namespace kit::ui;

constexpr std::chrono::seconds kWaitLimit{20};
constexpr double kScale = 2;
constexpr double kBarBottom = 64;
constexpr int kMinimumInk = 4000;

class OrderShotsTest : public kit::render::testing::RenderTest {
 protected:
  OrderShotsTest() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vt-order-shots-XXXXXX").string();
    root = mkdtemp(pattern.data());
    kit::Paths::setDataRoot(root);
    context = std::make_unique<AppContext>(AppContext::settingsFromEnvironment());
    server = std::make_unique<testing::ApiServerProcess>(
        "vt-order-shots", std::vector<std::string>{std::string(VT_SOURCE_DIR) + "/tools/api_server/demo"});
    kit::Value s = kit::Value::object(
        {{"api", kit::Value::object({{"timeout_s", 15}, {"allowed_hosts", kit::Value::array({"127.0.0.1"})}})},
         {"app", kit::Value::object({{"service_hotline", "4001234567"}})}});
    kit::Settings::shared().loadText(s.toJson());
    Singleton::shareSingleton().requestHttpURL = server->root();
    VTTools::setSingletonObject(kit::Value("88"), keys::VTUID);
  }
  ~OrderShotsTest() override {
    window->setRootViewController(nullptr);
    server.reset();
    context.reset();
    kit::Paths::setDataRoot({});
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }

  void shoot(const std::string& name, const std::shared_ptr<ViewController>& screen,
             const std::function<bool()>& ready) {
    SCOPED_TRACE(name);
    auto nav = std::make_shared<CustomNavigationController>(screen);
    nav->setNavigationBarHidden(true);
    window->setRootViewController(nav);
    driver.finishAnimations();
    EXPECT_TRUE(kit::RunLoop::main().runUntil(ready, kWaitLimit)) << "no data shown in time\n" << tree();
    driver.finishAnimations();
    QImage img = kit::render::Renderer::render(*window, kScale, Qt::black);
    img.save(QString::fromStdString(screenshotPath(name).string()));
    EXPECT_GT(ink(img, QRectF(0, kBarBottom, 375, 667 - kBarBottom), Qt::white, kScale), kMinimumInk) << tree();
    window->setRootViewController(nullptr);
    driver.finishAnimations();
  }

  std::filesystem::path root;
  std::unique_ptr<AppContext> context;  // the launch of the test; goes before the data root
  std::unique_ptr<testing::ApiServerProcess> server;
};

TEST_F(OrderShotsTest, ListsAndUnpaidDetailDrawTheDemoOrders) {
  for (const char* state : {"0", "-1"}) {
    auto list = std::make_shared<VTPersonMyOrderViewController>();
    list->stateStr = state;
    shoot(std::string("orders_list_") + (state[0] == '-' ? "unpaid" : "all"), list,
          [&] { return !list->dataArr.empty(); });
  }
  for (const char* oid : {"7101", "7102"}) {
    auto detail = std::make_shared<VTPersonPayOrderViewController>();
    detail->oid = oid;
    shoot(std::string("orders_unpaid_detail_") + oid, detail, [&] { return detail->allDataModel.has_value(); });
  }
}

}  // namespace
}  // namespace app
