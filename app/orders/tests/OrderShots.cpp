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
#include "app/foundation/tests/DemoScreenshotStage.h"
#include "app/orders/OrderScreens.h"
#include "app/orders/RoomDateRules.h"
#include "app/orders/VTCancelClassRoomController.h"
#include "app/orders/VTCancelDetialViewController.h"
#include "app/orders/VTCancelResultController.h"
#include "app/orders/VTDepositViewController.h"
#include "app/orders/VTNewOrEditContacterViewController.h"
#include "app/orders/VTOrderScheduleDetialViewController.h"
#include "app/orders/VTPersonClassDetialViewController.h"
#include "app/orders/VTPersonCourseDetialViewController.h"
#include "app/orders/VTPersonDetailViewController.h"
#include "app/orders/VTPersonMyOrderViewController.h"
#include "app/orders/VTPersonPayOrderViewController.h"
#include "app/orders/VTUserCenterContactListController.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Settings.h"
#include "kit/render/InputRouter.h"
#include "kit/render/tests/RenderTestSupport.h"
#include "kit/ui/NavigationController.h"

namespace app {
namespace {

using namespace kit::ui;

class OrderShotsTest : public testing::DemoScreenshotStage {
 protected:
  OrderShotsTest() : DemoScreenshotStage("vt-order-shots", kit::Value::object({{"app", kit::Value::object({{"hotline", "4001234567"}})}})) {}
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

TEST_F(OrderShotsTest, OrderDetailsRoomsAndRefundDrawTheDemoOrders) {
  installOrderScreens();
  struct Detail {
    const char* name;
    const char* oid;
    std::optional<std::string> cancelPrice;
  } details[] = {{"orders_detail_closed", "7104", std::nullopt}, {"orders_detail_refunded", "7103", "200"}};
  std::optional<VTPersonODetial_order2> rooms;
  for (const auto& d : details) {
    auto detail = std::make_shared<VTPersonDetailViewController>();
    detail->oid = d.oid;
    detail->cancelPriceStr = d.cancelPrice;
    shoot(d.name, detail, [&] { return detail->allDataModel.has_value(); });
    if (std::string(d.oid) == "7103" && !detail->order2Arr.empty()) rooms = detail->order2Arr.front();
  }
  ASSERT_TRUE(rooms.has_value());
  auto classroom = std::make_shared<VTPersonClassDetialViewController>();
  classroom->order3dataArr = rooms->order3;
  classroom->type_desc = rooms->type_desc;
  classroom->max_num = rooms->max_member;
  classroom->sname = rooms->sname;
  classroom->orderId = "7103";
  classroom->couponID = "0";
  classroom->courseID = "0";
  shoot("orders_classroom_detail", classroom, [&] { return classroom->tableView != nullptr; });

  auto refund = std::make_shared<VTCancelClassRoomController>();
  for (const auto& group : classroom->weiTypeArrGroup) refund->dataArray.push_back(group);
  refund->sname = classroom->headTitleLabel->text();
  refund->saddress = rooms->sname;
  refund->orderId = "7103";
  shoot("orders_refund", refund, [&] { return refund->sumLabel != nullptr; });

  auto result = std::make_shared<VTCancelResultController>();
  result->cancelResult = "success";
  result->sname = refund->sname;
  result->sumClassRooms = "4";
  result->sumDays = "2";
  result->totalPrice = "420.00";
  result->orderId = "7103";
  shoot("orders_refund_result", result, [] { return true; });
}

TEST_F(OrderShotsTest, ContactsCourseOrderScheduleAndDepositsDrawTheDemoData) {
  auto contacts = std::make_shared<VTUserCenterContactListController>();
  shoot("orders_contacts", contacts, [&] { return !contacts->listArray.empty(); });
  auto editor = std::make_shared<VTNewOrEditContacterViewController>("edit");
  editor->contactId = "31";
  editor->name = "王小明";
  editor->mobile = "13800000000";
  editor->isdefault = "1";
  shoot("orders_contact_editor", editor, [] { return true; });
  auto course = std::make_shared<VTPersonCourseDetialViewController>();
  course->orderId = "8101";
  shoot("orders_course_detail", course, [&] { return course->dataModel.has_value(); });
  auto schedule = std::make_shared<VTOrderScheduleDetialViewController>();
  schedule->orderId = "8101";
  schedule->SnameStr = "朝阳琴房";
  schedule->courseTimes = "5";
  shoot("orders_schedule_detail", schedule, [&] { return schedule->sectionCount > 0; });
  auto deposit = std::make_shared<VTDepositViewController>();
  shoot("orders_deposit", deposit, [&] { return !deposit->depositArray.empty(); });
}

// A new contact as it is typed: the name and number are drawn in the dark
// text colour, not in the placeholders' grey, which stays for the empty fields.
TEST_F(OrderShotsTest, TheContactsTypedNameAndNumberAreDrawnInTheTextColour) {
  auto editor = std::make_shared<VTNewOrEditContacterViewController>("new");
  auto nav = std::make_shared<CustomNavigationController>(editor);
  nav->setNavigationBarHidden(true);
  window->setRootViewController(nav);
  driver.finishAnimations();
  auto dark = [](QColor c) { return c.red() < 100 && c.green() < 100 && c.blue() < 100; };
  auto inField = [&](const QImage& image, TextField& field) {
    return countWhere(image, q(field.convertRectTo(field.bounds(), nullptr)), kScale, dark);
  };
  QImage empty = kit::render::Renderer::render(*window, kScale, Qt::white);
  EXPECT_EQ(inField(empty, *editor->nameTextField), 0) << "the placeholder is grey";
  ASSERT_TRUE(driver.type(editor->nameTextField.get(), "李华"));
  ASSERT_TRUE(driver.type(editor->mobileTextField.get(), "13900001111"));
  editor->mobileTextField->resignFirstResponder();
  driver.finishAnimations();
  QImage typed = kit::render::Renderer::render(*window, kScale, Qt::white);
  typed.save(QString::fromStdString(screenshotPath("orders_contact_typed").string()));
  EXPECT_GT(inField(typed, *editor->nameTextField), 40) << "the name is drawn dark";
  EXPECT_GT(inField(typed, *editor->mobileTextField), 40) << "the number is drawn dark";
  window->setRootViewController(nullptr);
  driver.finishAnimations();
}

// The unpaid order's payment-method tick, as drawn: the tick taken away greys
// the pay button out and a tap on it pays nothing; put back, the button is
// green again and pays. The page of the order's refunded amounts
// ("退款金额明细") is no control's here (its list price is text, an unpaid
// order has nothing refunded): opened as a layout would, it shows its title.
TEST_F(OrderShotsTest, TheUnpaidOrdersTickGreysThePayButtonAndItsRefundPageIsNoControls) {
  installOrderScreens();
  auto detail = std::make_shared<VTPersonPayOrderViewController>();
  detail->oid = "7101";
  auto nav = std::make_shared<CustomNavigationController>(detail);
  nav->setNavigationBarHidden(true);
  window->setRootViewController(nav);
  driver.finishAnimations();
  ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return detail->allDataModel.has_value(); }, kWaitLimit)) << tree();
  driver.finishAnimations();
  auto inWindow = [](View& v) { return q(v.convertRectTo(v.bounds(), nullptr)); };
  auto green = [](QColor c) { return c.red() < 60 && c.green() > 150 && c.blue() > 100 && c.blue() < 160; };
  // The pay button's colour at its centre, and the tick's green pixels.
  auto drawn = [&] {
    driver.finishAnimations();
    QImage image = kit::render::Renderer::render(*window, kScale, Qt::white);
    const QRectF pay = inWindow(*detail->payButton);
    return std::make_pair(at(image, pay.center().x(), pay.center().y() - 12, kScale),
                          countWhere(image, inWindow(*detail->payStyleButton), kScale, green));
  };
  const auto paying = drawn();
  EXPECT_TRUE(same(paying.first, 30, 180, 130, 2)) << rgb(paying.first);
  EXPECT_GT(paying.second, 20) << "the method is ticked";

  ASSERT_TRUE(driver.tap(detail->payStyleButton)) << tree();
  const auto unticked = drawn();
  EXPECT_TRUE(same(unticked.first, 156, 181, 173, 2)) << rgb(unticked.first);
  EXPECT_EQ(unticked.second, 0) << "the tick is gone";
  EXPECT_FALSE(detail->payChoose);
  driver.tap(detail->payButton);
  driver.finishAnimations();
  EXPECT_EQ(nav->topViewController(), detail.get()) << "the grey button pays nothing";
  EXPECT_FALSE(detail->handOver.busy());

  ASSERT_TRUE(driver.tap(detail->payStyleButton)) << tree();
  const auto ticked = drawn();
  EXPECT_TRUE(same(ticked.first, 30, 180, 130, 2)) << rgb(ticked.first);
  EXPECT_GT(ticked.second, 20);
  EXPECT_TRUE(detail->payButton->enabled());

  // The price row, scrolled to as a user does.
  driver.scroll(detail->tableView.get(),
                Point(0, detail->tableView->rectForRowAtIndexPath(IndexPath::indexPathForRow(1, 1)).y() - 100));
  driver.finishAnimations();
  auto price = driver.findByText("￥" + detail->allDataModel->fee);
  ASSERT_TRUE(price) << tree();
  driver.tap(price);
  driver.finishAnimations();
  EXPECT_EQ(nav->topViewController(), detail.get()) << "the list price opens nothing";
  detail->cancelPriceBtnClick();
  driver.finishAnimations();
  auto* amounts = dynamic_cast<VTCancelDetialViewController*>(nav->topViewController());
  ASSERT_TRUE(amounts) << tree();
  EXPECT_EQ(amounts->state, "退款金额明细");
  EXPECT_EQ(amounts->oid, "7101");
  EXPECT_TRUE(driver.findByText("退款金额明细")) << "its title is drawn\n" << tree();
  window->setRootViewController(nullptr);
  driver.finishAnimations();
}

// The unpaid order's last row, the deposit tip, scrolled to as a desktop user
// does (the wheel turned down to the end):
// drawn whole above the countdown band and the bottom bar, never under them.
TEST_F(OrderShotsTest, TheUnpaidOrdersDepositTipShowsWholeAboveTheBottomBar) {
  for (const char* oid : {"7101", "7102"}) {
    SCOPED_TRACE(oid);
    auto detail = std::make_shared<VTPersonPayOrderViewController>();
    detail->oid = oid;
    auto nav = std::make_shared<CustomNavigationController>(detail);
    nav->setNavigationBarHidden(true);
    window->setRootViewController(nav);
    driver.finishAnimations();
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return detail->allDataModel.has_value(); }, kWaitLimit)) << tree();
    // The wheel turned down as far as it goes, as a desktop user reaches the end.
    kit::render::InputRouter router(window.get());
    const Rect area = detail->tableView->convertRectTo(detail->tableView->bounds(), nullptr);
    for (int notch = 0; notch < 60; ++notch) router.wheel(area.center(), 0, 1);
    driver.finishAnimations();
    QImage image = kit::render::Renderer::render(*window, kScale, Qt::black);
    image.save(QString::fromStdString(screenshotPath(std::string("orders_unpaid_detail_deposit_tip_") + oid).string()));
    auto tip = driver.findByText("温馨提示:到店需另付押金");
    ASSERT_TRUE(tip) << tree();
    const Rect text = tip->convertRectTo(tip->bounds(), nullptr);
    const Rect table = detail->tableView->convertRectTo(detail->tableView->bounds(), nullptr);
    EXPECT_LE(text.maxY(), table.maxY()) << "the tip runs out of the table";
    for (View* below : {detail->timeView.get(), detail->payButton->superview()}) {
      if (below->hidden) continue;
      const Rect bar = below->convertRectTo(below->bounds(), nullptr);
      EXPECT_LE(text.maxY(), bar.minY()) << "the tip runs under the bottom bar";
      EXPECT_LE(table.maxY(), bar.minY()) << "the table runs under the bottom bar";
    }
    window->setRootViewController(nullptr);
    driver.finishAnimations();
  }
}

}  // namespace
}  // namespace app
