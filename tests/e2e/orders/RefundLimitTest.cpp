// A refund screen left open past the one-day limit: the refund screen lists
// the pending dates that begin more than a day ahead; the member waits until
// the first of them is less than a day away, then confirms. The server
// refuses the refund of a room used or used within a day, the result page
// says the refund failed, and no date is refunded.
#include "tests/e2e/orders/OrderStage.h"

namespace e2e {
namespace {

class RefundLimitTest : public OrderWalkStage {};

TEST_F(RefundLimitTest, ARefundScreenLeftOpenPastTheOneDayLimitIsRefused) {
  ASSERT_NE(api.port(), 0) << "the API stand-in did not start";
  clock.clock().setWallNow(kit::Dates::fromUnixSeconds(kTuesdayMorning));
  ASSERT_NO_FATAL_FAILURE(launchWithWallet());
  ASSERT_NO_FATAL_FAILURE(selectTab(kMineTab));
  auto centre = topOf<app::VTPersonalCenterViewController>(kMineTab);
  ASSERT_NE(centre, nullptr) << tree();
  centre->onUseBtnClick(nullptr);
  driver.finishAnimations();
  auto* list = top<app::VTPersonMyOrderViewController>();
  ASSERT_NE(list, nullptr) << tree();
  ASSERT_TRUE(waitFor([&] { return !list->dataArr.empty(); }, "the ongoing orders"));
  ASSERT_TRUE(driver.tapRow(list->mainTableview.get(), kit::ui::IndexPath::indexPathForRow(0, 0)));
  driver.finishAnimations();
  auto* detail = top<app::VTPersonDetailViewController>();
  ASSERT_NE(detail, nullptr) << tree();
  ASSERT_TRUE(waitFor([&] { return detail->allDataModel.has_value(); }, "the ongoing order"));
  driver.finishAnimations();
  const std::string refundedBefore = detail->allDataModel->refund_fee_total;
  auto cell = std::dynamic_pointer_cast<app::VTPersonDetailTableViewCell>(
      detail->tableView->cellForRowAtIndexPath(kit::ui::IndexPath::indexPathForRow(0, 0)));
  ASSERT_NE(cell, nullptr) << tree();
  ASSERT_TRUE(driver.tap(cell->detialButton)) << tree();
  driver.finishAnimations();
  auto* rooms = top<app::VTPersonClassDetialViewController>();
  ASSERT_NE(rooms, nullptr) << tree();
  ASSERT_TRUE(driver.tap(rooms->refundTapArea));
  driver.finishAnimations();
  auto* refund = top<app::VTCancelClassRoomController>();
  ASSERT_NE(refund, nullptr) << tree();
  ASSERT_EQ(refund->dataArray.size(), 2u) << "the two pending dates, both more than a day ahead";

  // Left open until Thursday 08:00: the first date (Thursday 09:00) is an hour away.
  ASSERT_TRUE(api.control(kit::Value::object({{"now", kTuesdayMorning + 2 * 86400 - 2 * 3600}})));
  ASSERT_TRUE(driver.tap(refund->cancelButton));
  ASSERT_TRUE(waitFor([&] { return top<app::VTCancelResultController>() != nullptr; }, "the refund result"));
  auto* result = top<app::VTCancelResultController>();
  EXPECT_EQ(result->cancelResult, "failed");
  EXPECT_EQ(result->failReason, "只能取消1天后使用的课室，该课室已使用或距使用不足1天");
  EXPECT_TRUE(driver.findByText("退单失败！")) << tree();
  EXPECT_FALSE(driver.findByText("退单成功！")) << tree();

  // Nothing was refunded: the detail shows the refunds of before.
  ASSERT_TRUE(driver.tapText("查看订单"));
  driver.finishAnimations();
  auto* after = top<app::VTPersonDetailViewController>();
  ASSERT_NE(after, nullptr) << tree();
  ASSERT_TRUE(waitFor([&] { return after->allDataModel.has_value(); }, "the order again"));
  EXPECT_EQ(after->allDataModel->refund_fee_total, refundedBefore);
}

}  // namespace
}  // namespace e2e
