#include "app/orders/OrderScreens.h"

#include "app/discovery/NeighbourScreens.h"
#include "app/foundation/PushScreens.h"
#include "app/orders/VTPersonMyOrderViewController.h"
#include "app/orders/VTPersonPayOrderViewController.h"

namespace app {

namespace {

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

}  // namespace

void installOrderScreens() {
  PushScreens::shared().payOrder = payOrder;
  PushScreens::shared().myOrders = myOrders;
  NeighbourScreens::setFactory("VTPersonPayOrderViewController",
                               [](const kit::Value& properties) { return payOrder(properties["oid"].textOr("")); });
  NeighbourScreens::setFactory("VTPersonMyOrderViewController", [](const kit::Value& properties) {
    return myOrders(properties["stateStr"].textOr(""));
  });
}

}  // namespace app
