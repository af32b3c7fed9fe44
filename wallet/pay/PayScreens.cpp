/*
 * Registers one factory per screen kind; a factory builds a new controller and copies in the
 * ScreenArgs fields that screen takes, so no field carries over from an earlier opening. The
 * fields are set before the controller is returned, so they are in place by the time the caller
 * can load its view.
 */
#include "wallet/pay/PayScreens.h"

#include "wallet/account/AccountScreens.h"

namespace wallet {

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
  // Takes nothing from ScreenArgs: whatever is passed for this screen is ignored.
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
