// The booking screens as drawn with the API stand-in's demo data: the form of
// a demo room type and the order confirmation of its cart entry. Each is drawn
// once its data has arrived, must show content under its bar, and is left as a
// screenshot in <build>/screenshots for review.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/booking/VTOrderConfirmationViewController.h"
#include "app/booking/VTReserveViewController.h"
#include "app/booking/VTDateChooseViewController.h"
#include "app/booking/VTPayResultController.h"
#include "app/booking/VTTimeChooseViewController.h"
#include "app/booking/VTWeekChooseViewController.h"
#include "app/foundation/AppContext.h"
#include "app/foundation/CustomNavigationController.h"
#include "app/foundation/DefaultsKeys.h"
#include "app/foundation/Singleton.h"
#include "app/foundation/VTTools.h"
#include "app/foundation/tests/ApiServerProcess.h"
#include "kit/foundation/Clock.h"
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

class BookingScreenshotTest : public kit::render::testing::RenderTest {
 protected:
  BookingScreenshotTest() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vt-booking-shots-XXXXXX").string();
    root = mkdtemp(pattern.data());
    kit::Paths::setDataRoot(root);
    context = std::make_unique<AppContext>(AppContext::settingsFromEnvironment());
    server = std::make_unique<testing::ApiServerProcess>(
        "vt-booking-shots", std::vector<std::string>{std::string(VT_SOURCE_DIR) + "/tools/api_server/demo"});
    kit::Value s = kit::Value::object(
        {{"api", kit::Value::object({{"timeout_s", 15}, {"allowed_hosts", kit::Value::array({"127.0.0.1"})}})}});
    kit::Settings::shared().loadText(s.toJson());
    Singleton::shareSingleton().requestHttpURL = server->root();
    VTTools::setSingletonObject(kit::Value("88"), keys::VTUID);
  }
  ~BookingScreenshotTest() override {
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

TEST_F(BookingScreenshotTest, FormAndConfirmationDrawTheirDemoData) {
  auto form = std::make_shared<VTReserveViewController>();
  form->schoolDetail = std::make_shared<VTSchoolDetail>();
  form->schoolDetail->sid = "7";
  form->schoolDetail->name = "演示店";
  form->schoolDetail->start_time = "0830";
  form->schoolDetail->end_time = "2200";
  form->schoolDetail->instruction = "请提前十分钟到店，离开时请关好门窗。";
  form->classDetail = std::make_shared<VTClassDetail>();
  form->classDetail->class_id = "12";
  shoot("booking_form", form, [&] { return form->maxRoomNumber.has_value(); });

  auto confirmation = std::make_shared<VTOrderConfirmationViewController>();
  confirmation->order2Id = "9001";
  shoot("booking_confirmation", confirmation, [&] { return !confirmation->orderDataArray.empty(); });
}

TEST_F(BookingScreenshotTest, ChoosersDrawTheirChoices) {
  const auto zone = kit::TimeZone::device();
  const auto now = kit::Clock::wallClockNow();
  auto dates = std::make_shared<VTDateChooseViewController>();
  dates->startDate = CalendarCommon::addDays(now, 2, zone);
  dates->endDate = CalendarCommon::addDays(now, 9, zone);
  shoot("booking_range_calendar", dates, [&] { return dates->calendar != nullptr; });

  auto paid = std::make_shared<VTPayResultController>();
  paid->payResult = "success";
  paid->comesFrom = "OrderConfirmation";
  shoot("booking_pay_result", paid, [] { return true; });

  auto week = std::make_shared<VTWeekChooseViewController>();
  week->canChooseArr = {"2", "3", "4"};
  shoot("booking_week_chooser", week, [&] { return week->everyDayBtn != nullptr; });

  auto time = std::make_shared<VTTimeChooseViewController>();
  time->roomStartTime = "0830";
  time->roomEndTime = "2200";
  time->chooseStartHour = "9";
  time->chooseStartMinute = "30";
  shoot("booking_time_chooser", time, [&] {
    if (!time->tableView) return false;
    if (!time->sheet) time->openSheet(0);
    return true;
  });
}

}  // namespace
}  // namespace app
