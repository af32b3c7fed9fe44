/*
 * Hands WalletScreens one factory for each account screen, so that a caller opens a screen by its
 * WalletScreen value and needs no controller class. A factory builds a new controller on each call
 * and copies from ScreenArgs just the fields that screen takes; the pay-password change and the
 * balance page take none. The fields are filled in before the controller is returned.
 */
#include "wallet/account/AccountScreens.h"

#include "wallet/account/BankCardManageViewController.h"
#include "wallet/account/CardBinding.h"
#include "wallet/account/ChangePayPasswordViewController.h"
#include "wallet/account/CheckAccountViewController.h"
#include "wallet/account/OpenAccountViewController.h"
#include "wallet/account/SetPasswordViewController.h"
#include "wallet/core/WalletScreens.h"

namespace wallet {

void installAccountScreens() {
  WalletScreens::install(WalletScreen::OpenAccount, [](const ScreenArgs& a) {
    auto s = std::make_shared<OpenAccountViewController>();
    s->comFrom = a.comFrom;
    s->amountBalance = a.amountBalance;
    s->popToVC = a.popToVC;
    return s;
  });
  WalletScreens::install(WalletScreen::SetPassword, [](const ScreenArgs& a) {
    auto s = std::make_shared<SetPasswordViewController>();
    s->comFrom = a.comFrom;
    s->popToVC = a.popToVC;
    return s;
  });
  WalletScreens::install(WalletScreen::ChangePayPassword,
                         [](const ScreenArgs&) { return std::make_shared<ChangePayPasswordViewController>(); });
  WalletScreens::install(WalletScreen::CheckAccount,
                         [](const ScreenArgs&) { return std::make_shared<CheckAccountViewController>(); });
  WalletScreens::install(WalletScreen::BankCardManage, [](const ScreenArgs& a) {
    auto s = std::make_shared<BankCardManageViewController>();
    s->comFrom = a.comFrom;
    return s;
  });
  // comFrom has to be set here: the card form reads it in viewDidLoad to choose between its
  // withdrawal and quick-payment layouts.
  WalletScreens::install(WalletScreen::BindCard, [](const ScreenArgs& a) {
    auto s = std::make_shared<BindCardViewController>();
    s->comFrom = a.comFrom;
    return s;
  });
}

}  // namespace wallet
