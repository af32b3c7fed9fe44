// A booking handed to 微信支付 whose WeChat never answered, in the launched
// application against the demo world and the wallet gateway stand-in: every
// road that leads to the cashier again for the same order (the order
// confirmation's 立即支付, the order list's 立即支付, the unpaid order's
// 立即支付) reaches a cashier that says a payment of the order is being
// confirmed and asks the gateway before anything else: 余额支付 then opens no
// pay step and the balance stays whole. Once WeChat answers that it did not
// pay, the balance pays the order, once.
#include "app/orders/VTPersonPayOrderViewController.h"
#include "kit/services/WXApi.h"
#include "kit/ui/Button.h"
#include "tests/e2e/pay/PayWalkStage.h"
#include "wallet/core/Settlement.h"

namespace e2e {
namespace {

// The application's WeChat id in the settings of this walk.
constexpr const char* kHandOffWeChatId = "wxe2e0000";

class OpenHandOffRoadsTest : public PayWalkStage {
 protected:
  // Moves the clock on a second at a time, the loop running between.
  void passSeconds(int seconds) {
    for (int i = 0; i < seconds; ++i) {
      clock.advance(1s);
      kit::RunLoop::main().runUntil([] { return false; }, 50ms);
    }
  }
  wallet::ChoosePayModeViewController* cashierOnTop() {
    waitFor(
        [&] {
          auto* c = top<wallet::ChoosePayModeViewController>();
          return c && c->sureButton;
        },
        "the cashier with its channels");
    auto* cashier = top<wallet::ChoosePayModeViewController>();
    passSeconds(3);  // its first words go
    return cashier && cashier->sureButton ? cashier : nullptr;
  }
  // 余额支付 chosen and confirmed on the cashier on top: the cashier says a
  // payment of the order is being confirmed, and no pay step opens.
  void balanceRefused(wallet::ChoosePayModeViewController& cashier) {
    const size_t asked = gateway->requests(wallet::service::kQueryMerge).size();
    ASSERT_TRUE(driver.tap(cashier.rowButtons.at(0))) << tree();
    ASSERT_TRUE(driver.tap(cashier.sureButton)) << tree();
    EXPECT_TRUE(waitFor([&] { return driver.findByText(wallet::Settlement::kPaymentBeingConfirmedText) != nullptr; },
                        "the word that a payment is being confirmed"));
    passSeconds(2);
    EXPECT_EQ(top<wallet::PayViewController>(), nullptr) << tree();
    EXPECT_GT(gateway->requests(wallet::service::kQueryMerge).size(), asked) << "the gateway asked first";
  }
  // Leaves the cashier on top: the host hears that the payment is not known.
  void leave(wallet::ChoosePayModeViewController& cashier) {
    passSeconds(3);
    results.clear();
    ASSERT_TRUE(driver.tap(cashier.backButton)) << tree();
    for (int i = 0; i < 20 && results.empty(); ++i) passSeconds(1);
    ASSERT_FALSE(results.empty()) << tree();
    EXPECT_EQ(results.back().userInfo["responseCode"].textOr(""), wallet::Settlement::kUnknownCode);
    passSeconds(3);
    driver.finishAnimations();
  }
};

TEST_F(OpenHandOffRoadsTest, NoRoadPaysABookingAgainWhileWeChatHasNotAnswered) {
  ASSERT_NO_FATAL_FAILURE(launchWithWallet(kit::Value::object(
      {{"services", kit::Value::object({{"wechat", kit::Value::object({{"app_id", kHandOffWeChatId}})}})}})));
  ASSERT_NO_FATAL_FAILURE(bookToTheConfirmation());
  auto token = watchPayResults();
  const int64_t before = balanceCents();
  auto* cashier = toTheCashier();
  ASSERT_TRUE(cashier) << tree();
  long row = -1;
  for (size_t i = 0; i < cashier->payModeDataArray.size(); ++i)
    if (cashier->payModeDataArray[i]["data"]["code"].textOr("") == wallet::service::kWeixinSDKPay)
      row = static_cast<long>(i);
  ASSERT_GE(row, 0) << tree();
  ASSERT_TRUE(driver.tap(cashier->rowButtons.at(static_cast<size_t>(row))));
  ASSERT_TRUE(driver.tap(cashier->sureButton));
  auto& wechat = kit::services::WXApi::shared();
  ASSERT_TRUE(waitFor([&] { return wechat.log.count("sendReq.pay") == 1; }, "the payment handed to WeChat"));
  // Back from WeChat by hand: nothing of its answer comes. Leaving the
  // cashier is 确认中, and the member is on the confirmation again.
  ASSERT_NO_FATAL_FAILURE(leave(*cashier));
  ASSERT_EQ(top<app::VTOrderConfirmationViewController>(), confirmation.get()) << tree();

  // The confirmation's 立即支付.
  {
    SCOPED_TRACE("the order confirmation's 立即支付");
    ASSERT_TRUE(driver.tapText("立即支付")) << tree();
    auto* again = cashierOnTop();
    ASSERT_TRUE(again) << tree();
    ASSERT_NO_FATAL_FAILURE(balanceRefused(*again));
    ASSERT_NO_FATAL_FAILURE(leave(*again));
  }
  // The order list's 立即支付, and the unpaid order's.
  auto list = std::make_shared<app::VTPersonMyOrderViewController>();
  list->stateStr = "0";
  stack(0)->pushViewController(list, false);
  driver.finishAnimations();
  ASSERT_TRUE(waitFor([&] { return !list->dataArr.empty(); }, "the orders"));
  long section = -1;
  for (size_t i = 0; i < list->dataArr.size(); ++i)
    if (list->dataArr[i].trade_id == confirmation->trade_Id) section = static_cast<long>(i);
  ASSERT_GE(section, 0) << tree();
  const auto path = kit::ui::IndexPath::indexPathForRow(0, section);
  {
    SCOPED_TRACE("the order list's 立即支付");
    list->mainTableview->scrollToRowAtIndexPath(path, kit::ui::TableViewScrollPosition::Top, false);
    driver.finishAnimations();
    auto cell = list->mainTableview->cellForRowAtIndexPath(path);
    ASSERT_TRUE(cell) << tree();
    std::shared_ptr<kit::ui::Button> pay;
    for (const auto& b : driver.findAll<kit::ui::Button>(cell.get()))
      if (b->currentTitle() == "立即支付") pay = b;
    ASSERT_TRUE(pay) << tree();
    ASSERT_TRUE(driver.tap(pay)) << tree();
    auto* again = cashierOnTop();
    ASSERT_TRUE(again) << tree();
    ASSERT_NO_FATAL_FAILURE(balanceRefused(*again));
    ASSERT_NO_FATAL_FAILURE(leave(*again));
  }
  {
    SCOPED_TRACE("the unpaid order's 立即支付");
    ASSERT_EQ(top<app::VTPersonMyOrderViewController>(), list.get()) << tree();
    list->mainTableview->scrollToRowAtIndexPath(path, kit::ui::TableViewScrollPosition::Top, false);
    ASSERT_TRUE(driver.tapRow(list->mainTableview.get(), path)) << tree();
    driver.finishAnimations();
    auto* unpaid = top<app::VTPersonPayOrderViewController>();
    ASSERT_TRUE(unpaid) << tree();
    ASSERT_TRUE(waitFor([&] { return unpaid->allDataModel.has_value(); }, "the unpaid order"));
    ASSERT_TRUE(driver.tap(unpaid->payButton)) << tree();
    auto* again = cashierOnTop();
    ASSERT_TRUE(again) << tree();
    ASSERT_NO_FATAL_FAILURE(balanceRefused(*again));
    ASSERT_NO_FATAL_FAILURE(leave(*again));
  }
  EXPECT_EQ(gateway->requests(wallet::service::kBalancePay).size(), 0u) << "no payment from the balance went";
  EXPECT_EQ(balanceCents(), before) << "the balance is whole";
  EXPECT_EQ(gatewayOrder()["state"].textOr(""), "open");

  // WeChat answers that nothing was paid: the balance pays the order, once.
  delegate->openURL(&kit::ui::Application::shared(), std::string(kHandOffWeChatId) + "://pay/?ret=-2", "", kit::Value());
  passSeconds(8);
  stack(0)->popToViewController(confirmation.get(), false);
  driver.finishAnimations();
  passSeconds(3);
  results.clear();
  ASSERT_TRUE(driver.tapText("立即支付")) << tree();
  auto* last = cashierOnTop();
  ASSERT_TRUE(last) << tree();
  ASSERT_TRUE(driver.tap(last->rowButtons.at(0)));
  ASSERT_TRUE(driver.tap(last->sureButton));
  ASSERT_TRUE(waitFor([&] { return top<wallet::PayViewController>() != nullptr; }, "the pay-password step"));
  driver.finishAnimations();
  auto* step = top<wallet::PayViewController>();
  ASSERT_TRUE(driver.type(step->passwordTextView->textField().get(), DemoMember::kPayPassword));
  ASSERT_TRUE(driver.tap(step->sureButton));
  ASSERT_TRUE(waitFor([&] { return gateway->requests(wallet::service::kBalancePay).size() == 1; }, "balancePay"));
  ASSERT_TRUE(answered()) << tree();
  clock.advance(2s);
  ASSERT_TRUE(waitFor([&] { return top<app::VTPayResultController>() != nullptr; }, "the pay-result page"));
  ASSERT_FALSE(results.empty());
  EXPECT_EQ(results.back().userInfo["responseCode"].textOr(""), "000");
  EXPECT_EQ(before - balanceCents(), static_cast<int64_t>(confirmation->orderTotalfee * 100 + 0.5)) << "charged once";
  EXPECT_EQ(gatewayOrder()["state"].textOr(""), "paid");
}

}  // namespace
}  // namespace e2e
