// The booking pages that lead into the order area, in the launched application
// against the demo stand-in with its orders: the failed payment's "查看订单"
// before and after the order was closed on the unpaid-order page, the order
// confirmation's deposit and classroom-fee pages, the arrangement list's
// order-detail button, and the arrangement of a meeting room and of a room
// saved without its usage or student type.
#include <gtest/gtest.h>

#include "app/booking/VTLayoutListViewController.h"
#include "app/booking/VTLayoutRoomViewController.h"
#include "app/booking/VTLayoutTypeViewController.h"
#include "app/booking/VTOrderConfirmationTableViewCell.h"
#include "app/booking/VTOrderConfirmationViewController.h"
#include "app/booking/VTPayResultController.h"
#include "app/discovery/VTHomeViewController.h"
#include "app/orders/VTCancelDetialViewController.h"
#include "app/orders/VTDepositViewController.h"
#include "app/orders/VTPersonDetailViewController.h"
#include "app/orders/VTPersonPayOrderViewController.h"
#include "kit/render/HtmlPageLoader.h"
#include "kit/ui/AlertView.h"
#include "tests/e2e/app/DemoWorldStage.h"

namespace e2e {
namespace {

constexpr size_t kHomeTab = 0;
const std::string kOrderApi = "/api_v6/order_api.php";
const std::string kUnpaidOrder = "7101";  // the demo's unpaid order with two bookings
const std::string kMeetingOrder = "7105";    // its booking 9106 is of the meeting room 会议室
const std::string kMeetingBooking = "9106";
const std::string kPaidPianoBooking = "9104";  // of order 7103, paid
const std::string kScheduleApi = "/api_v6/schedule_api.php";

class BookingPagesTest : public AppEndToEndTest {
 protected:
  void SetUp() override {
    AppEndToEndTest::SetUp();
    api = std::make_unique<ApiStandIn>(false, std::string(VT_SOURCE_DIR) + "/tools/api_server/demo");
    useSettings(*api, nullptr, api->root());
    guideSeenAtAnEarlierLaunch();
    app::VTTools::setSingletonObject(kit::Value("10086"), app::keys::VTUID);
    ASSERT_NO_FATAL_FAILURE(launchToTabs());
    // The home tab's store list (and its progress overlay) has come and gone.
    auto home = topOf<app::VTHomeViewController>(kHomeTab);
    ASSERT_TRUE(home) << tree();
    ASSERT_TRUE(waitFor([&] { return home->result.has_value() && !home->isRequestingStoreList(); }, "the store list"));
  }
  void TearDown() override {
    kit::ui::WebPageLoader::install(nullptr);
    AppEndToEndTest::TearDown();
  }
  // The screen pushed on the home tab, as the screen before it opens it.
  template <class Screen>
  std::shared_ptr<Screen> open(std::shared_ptr<Screen> screen) {
    stack(kHomeTab)->pushViewController(screen, true);
    driver.finishAnimations();
    return screen;
  }
  template <class Screen>
  std::shared_ptr<Screen> shown(const char* what) {
    std::shared_ptr<Screen> screen;
    waitFor([&] { return (screen = topOf<Screen>(kHomeTab)) != nullptr; }, what);
    return screen;
  }
  // The arrangement of a booking, opened as the order screens open it, with its devices loaded.
  std::shared_ptr<app::VTLayoutRoomViewController> arrange(const std::string& order2Id) {
    auto screen = std::make_shared<app::VTLayoutRoomViewController>();
    screen->order2_id = order2Id;
    open(screen);
    waitFor([&] { return !screen->classDataArr.empty() && !screen->usageGroups.empty(); }, "the choices and devices");
    return screen;
  }
  // The first usage of the chooser's first group, chosen by a tap; the chooser closes itself.
  void chooseFirstUsage(app::VTLayoutRoomViewController& screen) {
    const size_t asked = api->requests(kScheduleApi, "edit_device_list_new").size();
    ASSERT_TRUE(driver.tapRow(screen.tableView.get(), kit::ui::IndexPath::indexPathForRow(0, 0))) << tree();
    auto chooser = shown<app::VTLayoutTypeViewController>("the usage chooser");
    ASSERT_TRUE(chooser);
    ASSERT_TRUE(driver.tapRow(chooser->mainTableView.get(), kit::ui::IndexPath::indexPathForRow(0, 0))) << tree();
    clock.advance(app::VTLayoutTypeViewController::kCloseDelay);
    driver.finishAnimations();
    ASSERT_TRUE(waitFor([&] { return api->requests(kScheduleApi, "edit_device_list_new").size() > asked &&
                                     !screen.classDataArr.empty(); },
                        "the devices of the usage"));
  }
  // 保存 tapped; true once the transient tip with this text is on the screen
  // (looked for before it fades, so without finishing animations).
  bool saveSays(app::VTLayoutRoomViewController& screen, const std::string& tip) {
    const size_t saves = api->requests(kScheduleApi, "edit_device_finish_new").size();
    if (!driver.tap(screen.rightCustomButton)) return false;
    auto shownTip = [&] {
      for (const auto& v : screen.view()->subviews())
        if (auto l = std::dynamic_pointer_cast<kit::ui::Label>(v); l && l->text() == tip) return true;
      return false;
    };
    const bool met = kit::RunLoop::main().runUntil(
        [&] { return api->requests(kScheduleApi, "edit_device_finish_new").size() > saves && shownTip(); }, kWait);
    EXPECT_TRUE(met) << "no tip \"" << tip << "\"\n" << tree();
    return met;
  }
  void back() {
    stack(kHomeTab)->popViewControllerAnimated(false);
    driver.finishAnimations();
  }
  std::unique_ptr<ApiStandIn> api;
};

TEST_F(BookingPagesTest, ViewOrderOpensTheUnpaidOrderUntilItIsClosedThereThenItsDetail) {
  auto page = std::make_shared<app::VTPayResultController>();
  page->comesFrom = "OrderDetail";
  page->payResult = "failed";
  page->order1Id = kUnpaidOrder;
  page->typeDesc = "大课室";
  page->roomCount = 2;
  open(page);

  ASSERT_TRUE(driver.tapText("查看订单")) << tree();
  auto unpaid = shown<app::VTPersonPayOrderViewController>("the unpaid order");
  ASSERT_TRUE(waitFor([&] { return unpaid->allDataModel.has_value(); }, "the order"));
  EXPECT_EQ(unpaid->allDataModel->status, "0");
  ASSERT_TRUE(driver.tap(unpaid->closeButton)) << tree();
  EXPECT_EQ(driver.alertMessage(), "你确定要关闭订单么");
  ASSERT_TRUE(driver.tapAlertButton("确定"));
  ASSERT_TRUE(waitFor([&] { return driver.alertMessage() == "订单已关闭"; }, "the closing"));
  EXPECT_EQ(api->requests(kOrderApi, "order_cancel").at(0)["form"]["oid"].textOr(""), kUnpaidOrder);
  ASSERT_TRUE(driver.tapAlertButton("确定"));
  driver.finishAnimations();
  ASSERT_EQ(topOf<app::VTPayResultController>(kHomeTab), page) << tree();

  ASSERT_TRUE(driver.tapText("查看订单")) << tree();
  auto detail = shown<app::VTPersonDetailViewController>("the ordinary order detail");
  EXPECT_EQ(detail->oid, kUnpaidOrder);
  ASSERT_TRUE(waitFor([&] { return detail->allDataModel.has_value(); }, "the closed order"));
  EXPECT_EQ(detail->allDataModel->status, "2");
  EXPECT_NE(driver.findByText("已关闭"), nullptr) << tree();
}

TEST_F(BookingPagesTest, TheConfirmationsDepositAndFeeQuestionsOpenTheirPages) {
  kit::render::HtmlPageLoader::install();
  auto confirmation = std::make_shared<app::VTOrderConfirmationViewController>();
  confirmation->order2Id = bookInTheWorld(*api);  // the demo user's booking in the world
  ASSERT_FALSE(confirmation->order2Id.empty());
  open(confirmation);
  ASSERT_TRUE(waitFor([&] { return !confirmation->orderDataArray.empty(); }, "the cart entry"));

  auto fee = driver.findByTag(app::VTOrderConfirmationTableViewCell::kPriceTagBase);
  ASSERT_TRUE(fee) << tree();
  ASSERT_TRUE(driver.tap(fee)) << tree();
  auto fees = shown<app::VTCancelDetialViewController>("the classroom-fee page");
  EXPECT_EQ(fees->titleStr(), "课室费用");
  ASSERT_TRUE(waitFor([&] { return !api->requests("/h5_v6/shoppingcart_listfee.html").empty(); }, "the fee page"));
  EXPECT_EQ(api->requests("/h5_v6/shoppingcart_listfee.html").at(0)["query"]["oid2"].textOr(""),
            confirmation->order2Id);
  back();

  confirmation->orderConfirmationTableView->scrollToRowAtIndexPath(
      kit::ui::IndexPath::indexPathForRow(3, 1), kit::ui::TableViewScrollPosition::Bottom, false);
  driver.finishAnimations();
  std::shared_ptr<kit::ui::Button> ask;
  for (auto& b : driver.findAll<kit::ui::Button>(confirmation->view().get()))
    if (b->currentBackgroundImage() && b->currentBackgroundImage()->name() == "shoppcart_ask") ask = b;
  ASSERT_TRUE(ask) << tree();
  ASSERT_TRUE(driver.tap(ask)) << tree();
  auto deposit = shown<app::VTDepositViewController>("the deposit page");
  ASSERT_TRUE(waitFor([&] { return deposit->depositArray.size() == 9; }, "the demo stores' deposits"));
  EXPECT_NE(driver.findContainingText("人民广场琴房"), nullptr) << tree();
}

TEST_F(BookingPagesTest, TheArrangementListsOrderDetailButtonOpensTheOrder) {
  auto list = std::make_shared<app::VTLayoutListViewController>();
  list->oid = kUnpaidOrder;
  open(list);
  ASSERT_TRUE(waitFor([&] { return list->allDataArr.size() == 2; }, "the order's bookings"));
  ASSERT_TRUE(driver.tap(list->rightCustomButton)) << tree();
  auto detail = shown<app::VTPersonDetailViewController>("the order detail");
  EXPECT_EQ(detail->oid, kUnpaidOrder);
  ASSERT_TRUE(waitFor([&] { return detail->allDataModel.has_value(); }, "the order"));
  EXPECT_EQ(detail->allDataModel->id, kUnpaidOrder);
  EXPECT_NE(driver.findByText("待支付"), nullptr) << tree();
}

// A meeting room has no student-type row: saved with its usage alone, the
// arrangement is kept and the order's detail carries it.
TEST_F(BookingPagesTest, AMeetingRoomIsArrangedWithItsUsageAlone) {
  auto screen = arrange(kMeetingBooking);
  EXPECT_EQ(screen->tableView->numberOfRowsInSection(0), 1) << tree();
  ASSERT_NO_FATAL_FAILURE(chooseFirstUsage(*screen));
  EXPECT_EQ(screen->use_desc, "会议");
  ASSERT_TRUE(saveSays(*screen, "设备编辑成功"));
  clock.advance(app::VTLayoutRoomViewController::kCloseDelay);
  driver.finishAnimations();
  EXPECT_NE(topOf<app::VTLayoutRoomViewController>(kHomeTab), screen) << "the saved screen closes";
  auto detail = std::make_shared<app::VTPersonDetailViewController>();
  detail->oid = kMeetingOrder;
  open(detail);
  ASSERT_TRUE(waitFor([&] { return detail->allDataModel.has_value(); }, "the order"));
  ASSERT_EQ(detail->allDataModel->order2.size(), 1u);
  EXPECT_EQ(detail->allDataModel->order2[0]["use_desc"].textOr(""), "会议");
  EXPECT_EQ(detail->allDataModel->order2[0]["student_desc"].textOr("-"), "");
}

// A save the server refuses says why, and the screen stays to save again.
TEST_F(BookingPagesTest, ARefusedArrangementSaysWhyAndStaysOpen) {
  auto screen = arrange(kPaidPianoBooking);
  ASSERT_TRUE(saveSays(*screen, "请选择课室用途"));
  driver.finishAnimations();
  EXPECT_EQ(topOf<app::VTLayoutRoomViewController>(kHomeTab), screen);
  ASSERT_NO_FATAL_FAILURE(chooseFirstUsage(*screen));
  ASSERT_TRUE(saveSays(*screen, "请选择学生类型"));
  clock.advance(app::VTLayoutRoomViewController::kCloseDelay);
  driver.finishAnimations();
  EXPECT_EQ(topOf<app::VTLayoutRoomViewController>(kHomeTab), screen);
}

}  // namespace
}  // namespace e2e
