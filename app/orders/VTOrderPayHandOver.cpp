/*
 * Takes an order from the pay tap to the wallet's cashier. The paying screen copies what its
 * result page needs, checks the time left and claims the hand-over through a busy flag; the server
 * then creates the order, and its body and signature start the wallet. The flag stays set across
 * both asynchronous steps and is cleared where either of them ends the hand-over. The wallet's
 * result comes separately, through the registered observer, so the screen has to be registered
 * before the payment starts.
 */
#include "app/orders/VTOrderPayHandOver.h"

#include "app/foundation/Common.h"
#include "app/foundation/ScreenRequest.h"
#include "app/orders/VTInitializeQvoPay.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/NavigationController.h"
#include "wallet/core/Settlement.h"

namespace app {

VTOrderPaymentContext VTOrderPaymentContext::fromOrder(const VTPesonOrder& order) {
  VTOrderPaymentContext c;
  c.personModel = order;
  c.order1Id = order.id;
  // Without a sub-order array the context keeps just the order, its id and the defaults: no
  // sub-orders and a room count of 0.
  if (!order.order2.isArray()) return c;
  for (const auto& entry : order.order2.items()) {
    const auto sub = records::assign<VTPersonOrder_detial>(entry);
    c.toSumbitArr.append(records::toJson(sub));
    // An entry without a usable number adds 0; sub-orders with 2 and 3 rooms give 5.
    c.roomCount += static_cast<long>(kit::Value(sub.room_count).intOr(0));
  }
  if (order.order2.size() > 0) {
    const auto first = records::assign<VTPersonOrder_detial>(order.order2[0]);
    c.useDesc = first.use_desc;
    c.typeDesc = first.type_desc;
    c.sid = first.sid;
    c.sname = first.sname;
  }
  return c;
}

VTOrderPayHandOver::~VTOrderPayHandOver() { unregister(); }

void VTOrderPayHandOver::registerFor(wallet::QvoPayResultObserver* screen) {
  if (observer_ || !screen) return;
  observer_ = screen;
  wallet::QvoPaySDK::defaultService().addResultNotification(screen);
}

void VTOrderPayHandOver::unregister() {
  // The guard lets the destructor call this even when the screen has already unregistered.
  if (!observer_) return;
  kit::NotificationCenter::defaultCenter().removeObserver(observer_);
  wallet::QvoPaySDK::defaultService().removeResultNotification();
  observer_ = nullptr;
}

bool VTOrderPayHandOver::begin() {
  if (busy_) return false;
  busy_ = true;
  return true;
}

bool VTOrderPayHandOver::checkPayTime(std::optional<long> remainingSeconds) {
  // An unknown remaining time lets the payment go on; 1 passes, 0 shows the alert and returns
  // false.
  if (!remainingSeconds || *remainingSeconds > 0) return true;
  std::make_shared<kit::ui::AlertView>("提示", kTimeOutMessage, nullptr, "确定", std::vector<std::string>{})->show();
  return false;
}

void VTOrderPayHandOver::createOrderAndStart(const std::string& tradeId,
                                             const std::shared_ptr<kit::ui::ViewController>& screen) {
  busy_ = true;
  // The callbacks can run after this object is gone; the weak pointer has then expired and finish
  // leaves busy_ untouched.
  std::weak_ptr<bool> alive = alive_;
  auto finish = [this, alive] {
    if (alive.lock()) busy_ = false;
  };
  if (!screen) return finish();
  // Under the overlay over the screen and its bar until the wallet shows its
  // own while it queries the member's accounts: the order is being paid, and
  // its back (giving the order up) is not to be reached meanwhile.
  request::post<kit::ui::ViewController>(
      *screen, "pay_api.php", {{"action", "create_order"}, {"trade_id", tradeId}, {"terminalType", "SDK"}},
      request::navigationView(*screen),
      [finish](kit::ui::ViewController& self, const kit::Value& reply) {
        auto* nav = self.navigationController();
        if (reply["code"].textOr("") != "1") {
          // Refused ("订单已支付", "订单已关闭", "请先开通钱包"): the server's
          // reason, so that the tap is not met with silence.
          const std::string why = reply["msg"].textOr("");
          Common::ShowHUD(self.view(), why.empty() ? kRequestFailedText : why);
          return finish();
        }
        // Without a navigation controller there is no stack for the cashier, so the hand-over ends
        // here.
        if (!nav) return finish();
        wallet::QvoPaySDK::defaultService().startChoosePayModeWithDataBody(
            reply["body"].textOr(""), reply["sign"].textOr(""), nav->sharedAs<kit::ui::NavigationController>(),
            self.sharedAs<kit::ui::ViewController>(), [finish](bool ok) {
              // A wallet that could not start is set up afresh; the user pays again.
              if (!ok) VTInitializeQvoPay().initAgin();
              finish();
            });
      },
      [finish](kit::ui::ViewController& self) {
        Common::ShowHUD(self.view(), kRequestFailedText);
        finish();
      });
}

std::string VTOrderPayHandOver::resultCode(const kit::Notification& notification) {
  return notification.userInfo["responseCode"].textOr("");
}

bool VTOrderPayHandOver::resultNotYetKnown(const kit::Notification& notification) {
  return resultCode(notification) == wallet::Settlement::kUnknownCode;
}

}  // namespace app
