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
  clock.clock().setWallNow(kit::Dates::fromUnixSeconds(kTuesdayMorning));
  ASSERT_NO_FATAL_FAILURE(launchToMine());
  auto* detail = openFirstOngoingOrder();
  ASSERT_NE(detail, nullptr);
  const std::string refundedBefore = detail->allDataModel->refund_fee_total;
  auto* rooms = openRooms(*detail);
  ASSERT_NE(rooms, nullptr);
  auto* refund = openRefund(*rooms);
  ASSERT_NE(refund, nullptr);
  ASSERT_EQ(refund->dataArray.size(), 2u) << "the two pending dates, both more than a day ahead";

  // Left open until Friday 08:00: the first date (Friday 09:00) is an hour away.
  ASSERT_TRUE(api.control(kit::Value::object({{"now", kTuesdayMorning + 3 * 86400 - 2 * 3600}})));
  auto* result = confirmRefund(*refund);
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->cancelResult, "failed");
  EXPECT_EQ(result->failReason, "只能取消1天后使用的课室，该课室已使用或距使用不足1天");
  EXPECT_TRUE(driver.findByText("退单失败！")) << tree();
  EXPECT_FALSE(driver.findByText("退单成功！")) << tree();

  // Nothing was refunded: the detail shows the refunds of before.
  auto* after = orderFromTheResult("the order again");
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(after->allDataModel->refund_fee_total, refundedBefore);
}

}  // namespace
}  // namespace e2e
