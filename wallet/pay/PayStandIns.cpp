/*
 * Two money screens, top-up and withdrawal, that set up their bar and share one way back: the back
 * button looks for the screen in the wallet's navigation stack and picks the landing place from
 * what lies directly beneath it.
 */
#include "wallet/pay/PayStandIns.h"

#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"
#include "wallet/account/AccountScreens.h"
#include "wallet/account/CheckAccountViewController.h"
#include "wallet/core/ExchangeHandle.h"
#include "wallet/core/QvoPaySingleton.h"
#include "wallet/core/WalletViews.h"

namespace wallet {

using namespace kit::ui;

namespace {

// A line of text under the bar (what the stand-in has to say).
void note(ViewController& screen, double y, const std::string& text) {
  auto l = views::label(Rect(12, y, Screen::main().width() - 24, 30), text, 15, "0x333333");
  l->textAlignment = TextAlignment::Center;
  screen.view()->addSubview(l);
}

// The balance page directly beneath, else the screen the flow started from.
void backFromMoneyScreen(ViewController& screen) {
  auto& state = QvoPaySingleton::sharedQvoPaySingleton();
  auto nav = state.naviController.lock();
  if (nav) {
    const auto& stack = nav->viewControllers();
    // Starts at 1 because each step reads i - 1. With [home, balance, recharge] the match is at i
    // = 2 and the pop goes to index 1; with [home, recharge] nothing matches and the fallback
    // runs.
    for (size_t i = 1; i < stack.size(); ++i) {
      if (stack[i].get() == &screen && dynamic_cast<CheckAccountViewController*>(stack[i - 1].get())) {
        nav->popToViewController(stack[i - 1].get(), true);
        // The pop may change the list that stack refers to, so the loop must not go on after it.
        return;
      }
    }
  }
  WalletScreens::popTo(state.comeFromVC);
}

}  // namespace

void RechargeViewController::viewDidLoad() {
  titleStr = "充值";
  leftButtonStatus = 2;
  BaseViewController::viewDidLoad();
}

void RechargeViewController::baseBackButtonClick() { backFromMoneyScreen(*this); }

void WithDrawViewController::viewDidLoad() {
  titleStr = "提现";
  leftButtonStatus = 2;
  BaseViewController::viewDidLoad();
  note(*this, kNaviHeight + 20, "可提现余额：" + ExchangeHandle::twoDecimals(amountBalance));
}

void WithDrawViewController::baseBackButtonClick() { backFromMoneyScreen(*this); }

}  // namespace wallet
