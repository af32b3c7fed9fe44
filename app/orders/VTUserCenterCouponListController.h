#pragma once
// The user's coupons and the coupon rules as H5 pages of our server.
// VTUserCenterCouponListController ("我的优惠券") loads the user's coupon list,
// always fresh from the server; its right button opens the rules. Opened from
// the coupon picker of the booking confirmation (`comFromStr` "ShopCart"), going
// back makes the picker reload its coupons, since some may have been added on
// the page. VTCouponNoteController ("优惠券说明") loads the rules, which carry no
// user id. Both cover the page with the no-network view when offline.
//
// Pushed by the personal centre and the coupon picker; owned by the navigation
// stack. Main thread only.
#include <functional>
#include <memory>
#include <string>

#include "app/orders/OrderWebScreen.h"

namespace app {

class VTUserCenterCouponListController : public OrderWebScreen {
 public:
  static inline const std::string kFromShopCart = "ShopCart";
  static inline const std::string kPagePath = "个人中心-优惠券列表页";

  std::string comFromStr;  // set by the opener
  // The picker's reload, told on the way back from a list opened by it. Left
  // empty by the opener, it is bound to the coupon picker beneath this screen.
  std::function<void(bool)> reloadShopCartCouponData;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void initWebView();
  void baseBackButtonClick() override;
  void rightCustomButtonClick(kit::ui::Button* sender) override;
  void refreshNoWiFiView() override;
};

class VTCouponNoteController : public OrderWebScreen {
 public:
  static inline const std::string kPagePath = "优惠券说明页";

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void initWebView();
  void baseBackButtonClick() override;
  void refreshNoWiFiView() override;
};

}  // namespace app
