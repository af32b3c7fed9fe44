/*
 * Keeps one process-wide table from screen kind to maker, builds screens through it, and shows or
 * pops them on the navigation controller the session state holds only weakly, so a closed host
 * answers false.
 */
#include "wallet/core/WalletScreens.h"

#include <map>

#include "kit/ui/NavigationController.h"
#include "wallet/core/QvoPaySingleton.h"

namespace wallet {

namespace {

std::map<WalletScreen, WalletScreens::Maker>& makers() {
  static std::map<WalletScreen, WalletScreens::Maker> m;
  return m;
}

std::shared_ptr<kit::ui::NavigationController> navi() {
  return QvoPaySingleton::sharedQvoPaySingleton().naviController.lock();
}

}  // namespace

void WalletScreens::install(WalletScreen screen, Maker maker) { makers()[screen] = std::move(maker); }

std::shared_ptr<kit::ui::ViewController> WalletScreens::make(WalletScreen screen, const ScreenArgs& args) {
  auto it = makers().find(screen);
  // An empty maker counts as none, so installing nullptr takes a screen out again.
  if (it == makers().end() || !it->second) return nullptr;
  return it->second(args);
}

bool WalletScreens::push(const std::shared_ptr<kit::ui::ViewController>& screen) {
  auto nav = navi();
  if (!screen || !nav) return false;
  nav->pushViewController(screen, true);
  return true;
}

bool WalletScreens::popTo(const std::weak_ptr<kit::ui::ViewController>& screen) {
  auto nav = navi();
  auto target = screen.lock();
  if (!nav || !target) return false;
  // True only if the controller reports at least one screen popped.
  return !nav->popToViewController(target.get(), true).empty();
}

bool WalletScreens::pop() {
  auto nav = navi();
  return nav && nav->popViewControllerAnimated(true) != nullptr;
}

}  // namespace wallet
