/*
 * Two web screens that share their appearance and pop steps through the local helpers and load
 * their page when the view loads and again on a retry after the network cover. They differ in the
 * address, as only the coupon list adds the user's id, and in going back. The coupon list first
 * gets the coupon picker to reload if it was opened from there, then pops; the rules page just
 * pops.
 */
#include "app/orders/VTUserCenterCouponListController.h"

#include "app/booking/VTCouponListController.h"
#include "app/foundation/Common.h"
#include "app/foundation/MainViewController.h"
#include "app/foundation/VTCommonWebViewController.h"
#include "app/foundation/VTTools.h"
#include "kit/ui/NavigationController.h"

namespace app {

using namespace kit::ui;

namespace {

// What every appearance of the two pages does.
void appear(VTBaseViewController& screen, const std::string& pagePath) {
  Common::recordPagepathWithTitle(pagePath);
  screen.view()->backgroundColor = Color::white(1);
  MainViewController::setTabbarHidden(&screen, true);
  screen.NoConnection(nullptr, nullptr);
}

// Does nothing for a screen that is not in a navigation stack.
void pop(ViewController& screen) {
  if (auto* nav = screen.navigationController()) nav->popViewControllerAnimated(true);
}

}  // namespace

void VTUserCenterCouponListController::viewDidLoad() {
  leftButtonStatus = 2;
  leftCustomButtonImage = "arrow_back";
  rightButtonStatus = 2;
  rightCustomButtonImage = "coupon_ask_icon";
  setTitleStr("我的优惠券");
  VTBaseViewController::viewDidLoad();
  initWebView();
}

void VTUserCenterCouponListController::viewWillAppear(bool animated) {
  VTBaseViewController::viewWillAppear(animated);
  appear(*this, kPagePath);
}

void VTUserCenterCouponListController::initWebView() {
  // The user's id goes only to our own host.
  loadPage(VTCommonWebViewController::addressWithUid(h5Address("couponlist.html", {}), VTTools::uid()), true);
}

// The reload has to come before the pop, because the search below finds the picker by this
// screen's place in the stack. A callback set by the opener takes precedence, and the stack is
// then not searched.
void VTUserCenterCouponListController::baseBackButtonClick() {
  if (comFromStr == kFromShopCart) {
    if (reloadShopCartCouponData) {
      reloadShopCartCouponData(true);
    } else if (auto* nav = navigationController()) {
      // The picker that opened this list lies right beneath it.
      const auto& stack = nav->viewControllers();
      // Starts at 1 because the root has no screen beneath it, and index 0 minus one would wrap
      // around. If the screen beneath is not a coupon picker, the cast gives null and nothing is
      // reloaded.
      for (size_t i = 1; i < stack.size(); ++i)
        if (stack[i].get() == this)
          if (auto picker = std::dynamic_pointer_cast<VTCouponListController>(stack[i - 1]))
            picker->reloadShopCartCouponData(true);
    }
  }
  pop(*this);
}

void VTUserCenterCouponListController::rightCustomButtonClick(Button*) {
  if (auto* nav = navigationController()) nav->pushViewController(std::make_shared<VTCouponNoteController>(), true);
}

// The cover is taken off before the page is loaded again.
void VTUserCenterCouponListController::refreshNoWiFiView() {
  removeNoWiFiView();
  initWebView();
}

void VTCouponNoteController::viewDidLoad() {
  leftButtonStatus = 2;
  leftCustomButtonImage = "arrow_back";
  setTitleStr("优惠券说明");
  VTBaseViewController::viewDidLoad();
  initWebView();
}

void VTCouponNoteController::viewWillAppear(bool animated) {
  VTBaseViewController::viewWillAppear(animated);
  appear(*this, kPagePath);
}

void VTCouponNoteController::initWebView() { loadPage(h5Address("coupondescription.html", {}), true); }

void VTCouponNoteController::baseBackButtonClick() { pop(*this); }

void VTCouponNoteController::refreshNoWiFiView() {
  removeNoWiFiView();
  initWebView();
}

}  // namespace app
