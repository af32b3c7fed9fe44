/*
 * Connects the order screens to the openers elsewhere in the application, which reach them by a
 * hook or by name. installOrderScreens only stores makers; a screen is built when its maker runs.
 * Each maker that takes properties copies them onto the new screen before handing it back, so the
 * screen has them before it is shown. The payment and order-list screens are reachable both ways
 * and share one maker for each.
 */
#include "app/orders/OrderScreens.h"

#include "app/discovery/NeighbourScreens.h"
#include "app/foundation/PushScreens.h"
#include "app/orders/VTCancelDetialViewController.h"
#include "app/orders/VTDepositViewController.h"
#include "app/orders/VTNewOrEditContacterViewController.h"
#include "app/orders/VTPersonDetailViewController.h"
#include "app/orders/VTUserCenterContactListController.h"
#include "app/orders/VTPersonMyOrderViewController.h"
#include "app/orders/VTPersonPayOrderViewController.h"
#include "app/orders/VTUserCenterCouponListController.h"

namespace app {

namespace {

// The order id is assigned after construction, so the constructor cannot use it.
std::shared_ptr<kit::ui::ViewController> payOrder(const std::string& oid) {
  auto screen = std::make_shared<VTPersonPayOrderViewController>();
  screen->oid = oid;
  return screen;
}

std::shared_ptr<kit::ui::ViewController> myOrders(const std::string& stateStr) {
  auto screen = std::make_shared<VTPersonMyOrderViewController>();
  screen->stateStr = stateStr;
  return screen;
}

// Falls back to an empty text, so a screen cannot tell an absent property from an empty one.
std::string text(const kit::Value& properties, const char* key) { return properties[key].textOr(""); }

}  // namespace

void installOrderScreens() {
  // These assignments replace whatever makers the hooks held before.
  PushScreens::shared().payOrder = payOrder;
  PushScreens::shared().myOrders = myOrders;
  // The string is the lookup key, so it must stay equal to the name an opener asks for, even if
  // the class is renamed.
  NeighbourScreens::setFactory("VTPersonPayOrderViewController",
                               [](const kit::Value& properties) { return payOrder(properties["oid"].textOr("")); });
  NeighbourScreens::setFactory("VTPersonMyOrderViewController", [](const kit::Value& properties) {
    return myOrders(properties["stateStr"].textOr(""));
  });
  NeighbourScreens::setFactory("VTCancelDetialViewController", [](const kit::Value& properties) {
    auto screen = std::make_shared<VTCancelDetialViewController>();
    screen->state = text(properties, "state");
    screen->oid = text(properties, "oid");
    return screen;
  });
  NeighbourScreens::setFactory("VTDepositViewController",
                               [](const kit::Value&) { return std::make_shared<VTDepositViewController>(); });
  NeighbourScreens::setFactory("VTUserCenterCouponListController", [](const kit::Value& properties) {
    auto screen = std::make_shared<VTUserCenterCouponListController>();
    screen->comFromStr = text(properties, "comFromStr");
    return screen;
  });
  NeighbourScreens::setFactory("VTPersonDetailViewController", [](const kit::Value& properties) {
    auto screen = std::make_shared<VTPersonDetailViewController>();
    screen->oid = text(properties, "oid");
    // Unlike the other fields, this one is assigned only when a string was passed; otherwise the
    // screen keeps its own initial value instead of being given an empty text.
    if (properties["cancelPriceStr"].isString()) screen->cancelPriceStr = text(properties, "cancelPriceStr");
    return screen;
  });
  NeighbourScreens::setFactory("VTNewOrEditContacterViewController", [](const kit::Value& properties) {
    // The source goes in through the constructor and is known while the screen is being built; the
    // contact's fields follow afterwards.
    auto screen = std::make_shared<VTNewOrEditContacterViewController>(text(properties, "source"));
    screen->contactId = text(properties, "contactId");
    screen->name = text(properties, "name");
    screen->mobile = text(properties, "mobile");
    screen->isdefault = text(properties, "isdefault");
    return screen;
  });
  // This screen takes nothing from its opener, so properties passed to it are ignored.
  NeighbourScreens::setFactory("VTUserCenterContactListController",
                               [](const kit::Value&) { return std::make_shared<VTUserCenterContactListController>(); });
  NeighbourScreens::setFactory("VTCouponNoteController",
                               [](const kit::Value&) { return std::make_shared<VTCouponNoteController>(); });
}

}  // namespace app
