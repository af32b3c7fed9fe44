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
    for (size_t i = 1; i < stack.size(); ++i) {
      if (stack[i].get() == &screen && dynamic_cast<CheckAccountViewController*>(stack[i - 1].get())) {
        nav->popToViewController(stack[i - 1].get(), true);
        return;
      }
    }
  }
  WalletScreens::popTo(state.comeFromVC);
}

}  // namespace

void ChoosePayModeViewController::viewDidLoad() {
  titleStr = "选择支付方式";
  leftButtonStatus = 2;
  BaseViewController::viewDidLoad();
  note(*this, kNaviHeight + 20, comFrom == "Recharge" ? "充值金额：" + amount : "订单支付");
}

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

void PayResultViewController::viewDidLoad() {
  titleStr = "支付结果";
  leftButtonStatus = 2;
  BaseViewController::viewDidLoad();
  note(*this, kNaviHeight + 20, payResultMode == "PayWithRecharge" ? "充值成功 " + amount : "支付成功 " + amount);
}

void PayResultViewController::baseBackButtonClick() {
  WalletScreens::popTo(QvoPaySingleton::sharedQvoPaySingleton().comeFromVC);
}

void FailResultViewController::viewDidLoad() {
  titleStr = "支付失败";
  leftButtonStatus = 2;
  BaseViewController::viewDidLoad();
  note(*this, kNaviHeight + 20, failMsg);
  note(*this, kNaviHeight + 50, failCode);
}

void FailResultViewController::baseBackButtonClick() {
  WalletScreens::popTo(QvoPaySingleton::sharedQvoPaySingleton().comeFromVC);
}

void installScreens() {
  installAccountScreens();
  installPayScreens();
}

void installPayScreens() {
  WalletScreens::install(WalletScreen::ChoosePayMode, [](const ScreenArgs& a) {
    auto s = std::make_shared<ChoosePayModeViewController>();
    s->comFrom = a.comFrom;
    s->amount = a.amount;
    s->dataBody = a.dataBody;
    s->sign = a.sign;
    return s;
  });
  WalletScreens::install(WalletScreen::Recharge,
                         [](const ScreenArgs&) { return std::make_shared<RechargeViewController>(); });
  WalletScreens::install(WalletScreen::WithDraw, [](const ScreenArgs& a) {
    auto s = std::make_shared<WithDrawViewController>();
    s->amountBalance = a.amountBalance;
    return s;
  });
  WalletScreens::install(WalletScreen::PayResult, [](const ScreenArgs& a) {
    auto s = std::make_shared<PayResultViewController>();
    s->payResultMode = a.payResultMode;
    s->amount = a.amount;
    return s;
  });
  WalletScreens::install(WalletScreen::FailResult, [](const ScreenArgs& a) {
    auto s = std::make_shared<FailResultViewController>();
    s->failCode = a.failCode;
    s->failMsg = a.failMsg;
    s->comFrom = a.comFrom;
    return s;
  });
}

}  // namespace wallet
