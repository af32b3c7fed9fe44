#pragma once
// The payment, recharge and withdrawal screens that the facade and the other
// wallet folders open through WalletScreens, and the installation of every
// wallet screen (the application calls installScreens once at start-up).
// Main thread only.
#include "wallet/pay/BankCardPayViewController.h"
#include "wallet/pay/ChoosePayModeViewController.h"
#include "wallet/pay/DonateDepositViewController.h"
#include "wallet/pay/PayViewController.h"
#include "wallet/pay/RechargeViewController.h"
#include "wallet/pay/ResultPages.h"
#include "wallet/pay/WithdrawalScreens.h"

namespace wallet {

void installPayScreens();
// Every screen of the wallet that WalletScreens opens: the account screens and
// these.
void installScreens();

}  // namespace wallet
