#pragma once
// A drawing stage for screenshot tests of the application's screens against the
// API stand-in serving the demo data (tools/api_server/demo): a data root of
// its own, a launch context, the demo user signed in, and shoot(), which
// shows a screen in a navigation stack without a bar, waits for its data and
// for every picture it shows from an address (a room drawn as its placeholder
// is a fault), leaves <build>/screenshots/<name>.png and checks content under
// the bar.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/AppContext.h"
#include "app/foundation/CustomNavigationController.h"
#include "app/foundation/DefaultsKeys.h"
#include "app/foundation/Singleton.h"
#include "app/foundation/VTTools.h"
#include "app/foundation/tests/ApiServerProcess.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Settings.h"
#include "kit/net/HttpSession.h"
#include "kit/render/CachingImageLoader.h"
#include "kit/render/tests/RenderTestSupport.h"
#include "kit/ui/ImageView.h"

namespace app::testing {

class DemoScreenshotStage : public kit::render::testing::RenderTest {
 protected:
  static constexpr std::chrono::seconds kWaitLimit{20};
  static constexpr double kScale = 2;
  static constexpr double kBarBottom = 64;
  static constexpr int kMinimumInk = 4000;
  // The demo user of tools/api_server/account/users.json, whose bookings, orders
  // and organisation the demo world keeps.
  static inline const std::string kDemoUser = "10086";

  // prefix names the temporary folders; extraSettings are merged over the API's.
  explicit DemoScreenshotStage(const std::string& prefix, kit::Value extraSettings = kit::Value::object({})) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    root = mkdtemp(pattern.data());
    kit::Paths::setDataRoot(root);
    context = std::make_unique<AppContext>(AppContext::settingsFromEnvironment());
    server = std::make_unique<ApiServerProcess>(
        prefix, std::vector<std::string>{std::string(VT_SOURCE_DIR) + "/tools/api_server/demo"});
    extraSettings.set("api", kit::Value::object({{"timeout_s", 15},
                                                 {"allowed_hosts", kit::Value::array({"127.0.0.1"})}}));
    kit::Settings::shared().loadText(extraSettings.toJson());
    Singleton::shareSingleton().requestHttpURL = server->root();
    VTTools::setSingletonObject(kit::Value(kDemoUser), keys::VTUID);
    kit::ui::testing::failOnUnknownPictures();
    // The application's own loader: pictures come from the stand-in as they do
    // for a user, so that a screenshot shows them.
    images = kit::render::CachingImageLoader::install(root / "images");
  }
  ~DemoScreenshotStage() override {
    window->setRootViewController(nullptr);
    kit::ui::ImageLoader::install(nullptr);
    images.reset();
    server.reset();
    context.reset();
    kit::Paths::setDataRoot({});
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }

  void shoot(const std::string& name, const std::shared_ptr<kit::ui::ViewController>& screen,
             const std::function<bool()>& ready) {
    SCOPED_TRACE(name);
    auto nav = std::make_shared<CustomNavigationController>(screen);
    nav->setNavigationBarHidden(true);
    window->setRootViewController(nav);
    driver.finishAnimations();
    EXPECT_TRUE(kit::RunLoop::main().runUntil(ready, kWaitLimit)) << "no data shown in time\n" << tree();
    driver.finishAnimations();
    EXPECT_TRUE(kit::RunLoop::main().runUntil([&] { return picturesStillLoading().empty(); }, kWaitLimit))
        << "pictures not shown: " << picturesStillLoading();
    driver.finishAnimations();
    QImage img = kit::render::Renderer::render(*window, kScale, Qt::black);
    img.save(QString::fromStdString(screenshotPath(name).string()));
    EXPECT_GT(ink(img, QRectF(0, kBarBottom, 375, 667 - kBarBottom), Qt::white, kScale), kMinimumInk) << tree();
    window->setRootViewController(nullptr);
    driver.finishAnimations();
  }

  // The addresses of the pictures on screen that still show their placeholder
  // (loading, or failed), one per line.
  std::string picturesStillLoading() const {
    std::string missing;
    std::function<void(const kit::ui::View&)> walk = [&](const kit::ui::View& v) {
      if (v.hidden) return;
      if (auto* picture = dynamic_cast<const kit::ui::ImageView*>(&v); picture && !picture->imageURL().empty() &&
                                                                       (!picture->image || picture->image->sourceURL != picture->imageURL()))
        missing += picture->imageURL() + "\n";
      for (const auto& child : v.subviews()) walk(*child);
    };
    walk(*window);
    return missing;
  }

  // Posts a form to the stand-in as a client would (a booking made before the
  // screen that shows it is drawn) and answers the parsed reply (null when none came).
  kit::Value post(const std::string& path, const kit::net::Fields& fields) {
    kit::net::HttpSession session;
    std::optional<kit::Value> reply;
    session.postForm(server->root() + path, fields, [&](const kit::net::HttpResult& r) {
      auto parsed = kit::Value::parseJson(r.ok() ? r.response.body : std::string());
      reply = parsed.ok() ? parsed.value() : kit::Value();
    });
    kit::RunLoop::main().runUntil([&] { return reply.has_value(); }, kWaitLimit);
    return reply.value_or(kit::Value());
  }

  std::filesystem::path root;
  std::unique_ptr<AppContext> context;  // the launch of the test; goes before the data root
  std::unique_ptr<ApiServerProcess> server;
  std::shared_ptr<kit::render::CachingImageLoader> images;
};

}  // namespace app::testing
