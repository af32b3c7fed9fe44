// The order road, end to end: the logged-in demo user opens "待支付" in the
// personal centre, sees the demo's unpaid order with its countdown (counted
// from the order's creation, two minutes before the world started), opens it,
// pays it from the balance through the cashier and the pay password, and the
// pay-result page shows success with the order's rooms. Against
// tools/api_server (the demo's orders first, the tests' replies after) and
// tools/wallet_gateway.
#include "tests/e2e/orders/OrderStage.h"

namespace e2e {
namespace {

class OrderWalkTest : public OrderWalkStage {};

TEST_F(OrderWalkTest, AnUnpaidOrderIsPaidFromTheBalanceFromThePersonalCentre) {
  ASSERT_NO_FATAL_FAILURE(launchToMine());
  auto centre = topOf<app::VTPersonalCenterViewController>(kMineTab);
  ASSERT_NE(centre, nullptr) << tree();
  // The order strip's "待支付".
  centre->onPayBtnClick(nullptr);
  driver.finishAnimations();

  auto* list = top<app::VTPersonMyOrderViewController>();
  ASSERT_NE(list, nullptr) << tree();
  ASSERT_TRUE(waitFor([&] { return !list->dataArr.empty(); }, "the unpaid orders"));
  EXPECT_EQ(list->titleStr(), "待支付订单(1)");
  // Made 2 minutes before the world's start: 13 of its 15 minutes are left.
  EXPECT_TRUE(driver.findByText("13分00秒")) << tree();
  ASSERT_TRUE(driver.tapRow(list->mainTableview.get(), kit::ui::IndexPath::indexPathForRow(0, 0)));
  driver.finishAnimations();

  auto* detail = top<app::VTPersonPayOrderViewController>();
  ASSERT_NE(detail, nullptr) << tree();
  ASSERT_TRUE(waitFor([&] { return detail->allDataModel.has_value(); }, "the unpaid order"));
  EXPECT_EQ(detail->timeLabel->text(), "[13分00秒]");
  ASSERT_TRUE(waitFor([&] { return !gateway.requests(wallet::service::kIdCertification).empty(); },
                      "the wallet's set-up"));
  kit::RunLoop::main().runUntil([] { return false; }, 300ms);

  ASSERT_TRUE(driver.tap(detail->payButton)) << tree();
  ASSERT_TRUE(waitFor(
      [&] {
        auto* cashier = top<wallet::ChoosePayModeViewController>();
        return cashier && cashier->sureButton;
      },
      "the cashier with its channels"));
  auto* cashier = top<wallet::ChoosePayModeViewController>();
  EXPECT_EQ(api.requests("/api_v6/pay_api.php", "create_order").at(0)["form"]["trade_id"].textOr(""), "T7101");
  ASSERT_TRUE(driver.tap(cashier->sureButton));
  ASSERT_TRUE(waitFor([&] { return top<wallet::PayViewController>() != nullptr; }, "the pay-password step"));
  driver.finishAnimations();
  auto* step = top<wallet::PayViewController>();
  ASSERT_TRUE(driver.type(step->passwordTextView->textField().get(), DemoMember::kPayPassword));
  ASSERT_TRUE(driver.tap(step->sureButton));
  ASSERT_TRUE(waitFor([&] { return gateway.requests(wallet::service::kBalancePay).size() == 1; }, "balancePay"));
  ASSERT_TRUE(answered()) << tree();
  clock.advance(2s);
  ASSERT_TRUE(waitFor([&] { return top<app::VTPayResultController>() != nullptr; }, "the pay-result page"));
  auto* page = top<app::VTPayResultController>();
  EXPECT_EQ(page->payResult, "success");
  EXPECT_EQ(page->comesFrom, "OrderDetail");
  EXPECT_EQ(page->order1Id, "7101");
  EXPECT_EQ(page->roomCount, 3);
  EXPECT_TRUE(driver.findByText("支付成功！")) << tree();
}

// Then the other half of the road: an ongoing order's rooms, two dates
// refunded, the refund result, and the order detail showing the refund; the
// stand-in keeps the refund, so the detail's next reply carries it too.
TEST_F(OrderWalkTest, TwoDatesOfAnOngoingOrderAreRefundedAndTheDetailShowsTheRefund) {
  // The world prices each date by its week day, so the amounts below hold for
  // one calendar only: a Tuesday morning in Shanghai, whose pending dates are
  // week days (run on another day the refund came to weekend prices).
  clock.clock().setWallNow(kit::Dates::fromUnixSeconds(kTuesdayMorning));
  ASSERT_NO_FATAL_FAILURE(launchToMine());
  auto* detail = openFirstOngoingOrder();
  ASSERT_NE(detail, nullptr);
  EXPECT_TRUE(driver.findByText("进行中")) << tree();
  auto* rooms = openRooms(*detail);
  ASSERT_NE(rooms, nullptr);
  EXPECT_TRUE(driver.findByText("【未完成】")) << tree();
  EXPECT_TRUE(driver.findByText("【已完成】"));
  EXPECT_TRUE(driver.findByText("【已退单】"));
  auto* refund = openRefund(*rooms);
  ASSERT_NE(refund, nullptr);
  ASSERT_EQ(refund->dataArray.size(), 2u) << "the two pending dates, both more than a day ahead";
  auto* result = confirmRefund(*refund);
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->cancelResult, "success");
  // Two dates of two rooms at 180.00 each, and each date's two projectors (100.00).
  EXPECT_EQ(result->totalPrice, "920.00");
  EXPECT_TRUE(driver.findByText("合计920.00元，手续费9.20元")) << tree();
  EXPECT_EQ(api.requests("/api_v6/order_api.php", "refund").at(0)["form"]["oid"].textOr("").size(), 27u)
      << "four room-date ids";

  auto* after = orderFromTheResult("the refunded order");
  ASSERT_NE(after, nullptr);
  driver.finishAnimations();
  // The order's refunds: the date refunded before (460.00) and these two; the
  // detail opened from the result shows this refund less its 1% fee.
  EXPECT_EQ(after->allDataModel->refund_fee_total, "1380.00");
  // The refund line lies below the rooms (with the dates the booking gave up), as far down as a user scrolls.
  after->tableView->scrollToRowAtIndexPath(kit::ui::IndexPath::indexPathForRow(2, 1),
                                           kit::ui::TableViewScrollPosition::Bottom, false);
  driver.finishAnimations();
  EXPECT_TRUE(driver.findByText("-￥910.80")) << tree();
}

}  // namespace
}  // namespace e2e
