#pragma once
// WalletScreens: how the facade and the wallet's screens open screens that
// live in another folder of the wallet (the account screens, the payment
// screens) without including them. Each folder installs a maker for each of
// its screens that others open (wallet::installScreens does all of them at
// start-up); make() answers nullptr for a screen nobody installed, and the
// step that wanted it does nothing. Main thread only.
#include <functional>
#include <memory>
#include <string>

#include "kit/foundation/Value.h"

namespace kit::ui {
class ViewController;
}

namespace wallet {

enum class WalletScreen {
  ChoosePayMode,      // the cashier
  Recharge,           // the recharge screen
  WithDraw,           // the withdrawal screen
  SetPassword,        // setting the first pay password
  OpenAccount,        // account opening (identity)
  ChangePayPassword,  // entry of the pay-password change
  CheckAccount,       // the balance page
  BankCardManage,     // the card list
  BindCard,           // card-number entry of a binding
  PayResult,          // the success page
  FailResult,         // the failure page
};

// What an opener hands to the screen it opens; each screen reads its own.
struct ScreenArgs {
  std::string comFrom{};                             // the flow's origin word
  kit::Value amountBalance{};                        // available balance (withdrawal)
  std::weak_ptr<kit::ui::ViewController> popToVC{};  // where the flow returns
  std::string dataBody{}, sign{};                    // the order (cashier)
  std::string payResultMode{}, amount{};             // success page
  std::string failCode{}, failMsg{};                 // failure page
};

// The withdrawal screen as a card binding's return screen: a binding that ends
// there asks it to load its cards again.
class WithDrawScreen {
 public:
  virtual ~WithDrawScreen() = default;
  virtual void reloadWithDrawVCData() = 0;
};

class WalletScreens {
 public:
  using Maker = std::function<std::shared_ptr<kit::ui::ViewController>(const ScreenArgs&)>;
  static void install(WalletScreen screen, Maker maker);
  static std::shared_ptr<kit::ui::ViewController> make(WalletScreen screen, const ScreenArgs& args = {});
  // Pushes a screen, animated, on the session's navigation controller; false
  // when there is no screen or no navigation controller any more.
  static bool push(const std::shared_ptr<kit::ui::ViewController>& screen);
  static bool open(WalletScreen screen, const ScreenArgs& args = {}) { return push(make(screen, args)); }
  // Pops the session's navigation controller back to the screen (animated).
  static bool popTo(const std::weak_ptr<kit::ui::ViewController>& screen);
  // Pops one screen (animated).
  static bool pop();
};

}  // namespace wallet
