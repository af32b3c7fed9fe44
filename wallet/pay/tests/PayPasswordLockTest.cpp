// The pay password cannot be guessed: on every screen that takes it (the
// cashier's balance and card steps, the withdrawal, the check before a
// change) each wrong try says how many are left, five in a row lock it at the
// gateway stand-in, the screen says so in words, and the right password typed
// next is refused too, with the same words and no money moved.
#include <gtest/gtest.h>

#include <functional>

#include "wallet/account/ChangePayPasswordViewController.h"
#include "wallet/core/CommonTool.h"
#include "wallet/core/GatewayServices.h"
#include "wallet/pay/tests/PayTestSupport.h"

namespace wallet {
namespace {

using testing::DemoMember;

constexpr long kLockFirstCardRow = 3;  // balance, WeChat Pay, Alipay, then the saved cards
// What the gateway says of a locked pay password (its own words name the period).
const std::string kLockedWords = "支付密码错误次数过多，请3小时后再试";
constexpr int kTriesBeforeTheLock = 5;
// What it says of a wrong one: the tries left before the lock.
std::string wrongWords(int triesLeft) { return "支付密码错误，还可输入" + std::to_string(triesLeft) + "次"; }

class PayPasswordLockTest : public testing::PayTest {
 protected:
  // One screen that takes the pay password: how it is reached, the box, how a
  // typed password is sent, the service that checks it, and what the screen
  // puts before the gateway's words of a wrong one.
  struct Screen {
    const char* name;
    std::function<BaseViewController*()> open;
    std::function<PasswordTextView*(BaseViewController&)> box;
    std::function<void(BaseViewController&)> send;  // after the six digits are typed
    std::string service;
    std::string wrongPrefix;
  };

  int64_t availableCents() { return gateway.member(DemoMember::kMemberId)["accounts"][0]["cents"].intOr(-1); }

  // Types the password into the screen's box (emptied first) and sends it;
  // waits for the gateway's answer and lets the screen show it.
  void tryPassword(const Screen& s, BaseViewController& screen, const std::string& digits) {
    const size_t before = gateway.requests(s.service).size();
    PasswordTextView* box = s.box(screen);
    driver.clearText(box->textField().get());
    typeBox(*box, digits);
    s.send(screen);
    waitRequests(s.service, before + 1);
    settle();
  }

  std::vector<Screen> screens() {
    return {
        {"the cashier's balance step",
         [this]() -> BaseViewController* {
           auto* cashier = startPayment("30");
           if (!cashier) return nullptr;
           driver.tap(cashier->sureButton);
           return waitTop<PayViewController>();
         },
         [](BaseViewController& s) { return dynamic_cast<PayViewController&>(s).passwordTextView.get(); },
         [this](BaseViewController& s) { driver.tap(dynamic_cast<PayViewController&>(s).sureButton); },
         service::kBalancePay, "支付失败："},
        {"the cashier's card step",
         [this]() -> BaseViewController* {
           auto* cashier = startPayment("30");
           if (!cashier) return nullptr;
           driver.tap(cashier->rowButtons.at(kLockFirstCardRow));
           driver.tap(cashier->sureButton);
           return waitTop<BankCardPayViewController>();
         },
         [](BaseViewController& s) { return dynamic_cast<BankCardPayViewController&>(s).passwordTextView.get(); },
         [](BaseViewController&) {},  // the sixth digit sends it
         service::kCheckPayPassword, ""},
        {"the withdrawal",
         [this]() -> BaseViewController* {
           if (!startFlow(QvoPaySDK::kWithDraw)) return nullptr;
           auto* entry = waitTop<WithDrawViewController>();
           if (!entry || !waitFor([&] { return entry->nextButton != nullptr; })) return nullptr;
           driver.type(entry->priceTextField.get(), "10");
           driver.tap(entry->nextButton);
           return waitTop<BalanceWithDrawViewController>();
         },
         [](BaseViewController& s) { return dynamic_cast<BalanceWithDrawViewController&>(s).passwordTextView.get(); },
         [this](BaseViewController& s) { driver.tap(dynamic_cast<BalanceWithDrawViewController&>(s).sureButton); },
         service::kWithdraw, ""},
        {"the check before a change",
         [this]() -> BaseViewController* {
           if (!startFlow(QvoPaySDK::kChangePayPassword) || !waitTop<ChangePayPasswordViewController>()) return nullptr;
           driver.tapText("我记得原支付密码");
           return waitTop<IdentityAuthInChangePayPasswordViewController>();
         },
         [](BaseViewController& s) {
           return dynamic_cast<IdentityAuthInChangePayPasswordViewController&>(s).rememberPasswordTextView.get();
         },
         [this](BaseViewController& s) {
           driver.tap(dynamic_cast<IdentityAuthInChangePayPasswordViewController&>(s).nextButton);
         },
         service::kCheckPayPassword, ""},
    };
  }
};

TEST_F(PayPasswordLockTest, FiveWrongTriesLockThePayPasswordOnEveryScreenThatTakesIt) {
  for (const Screen& s : screens()) {
    SCOPED_TRACE(s.name);
    ASSERT_TRUE(startAfresh());
    BaseViewController* screen = s.open();
    ASSERT_TRUE(screen) << tree();
    driver.advance(3);  // toasts of the way there go
    const int64_t before = availableCents();
    const size_t bySms = gateway.requests(service::kQuickPay).size();

    for (int i = 1; i <= kTriesBeforeTheLock; ++i) {
      SCOPED_TRACE(i);
      tryPassword(s, *screen, "000000");
      // Each wrong try says, as the gateway does, how many are left.
      EXPECT_TRUE(waitToast(screen->view().get(),
                            i < kTriesBeforeTheLock ? s.wrongPrefix + wrongWords(kTriesBeforeTheLock - i) : kLockedWords))
          << ::testing::PrintToString(toastsOn(screen->view().get()));
      driver.advance(CommonTool::refusalSeconds(wrongWords(1)) + 2);  // the refusal is read and goes
    }
    EXPECT_FALSE(gateway.member(DemoMember::kMemberId)["payPasswordLockedUntil"].isNull()) << "locked at the gateway";

    // The right password now: refused with the same words; nothing moves.
    tryPassword(s, *screen, DemoMember::kPayPassword);
    EXPECT_TRUE(waitToast(screen->view().get(), kLockedWords)) << ::testing::PrintToString(toastsOn(screen->view().get()));
    EXPECT_EQ(navi->topViewController(), screen) << "no further step opens";
    EXPECT_EQ(availableCents(), before);
    EXPECT_EQ(gateway.requests(service::kQuickPay).size(), bySms) << "no SMS code is sent for a card";
    EXPECT_TRUE(gateway.requests(service::kQueryMerge).empty());
    driver.advance(4);
  }
}

}  // namespace
}  // namespace wallet
