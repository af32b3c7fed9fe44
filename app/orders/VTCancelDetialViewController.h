#pragma once
// VTCancelDetialViewController: one H5 page about an order, chosen by `state`,
// which is also the title: the order's log ("订单日志"), the details of a
// refunded amount ("退款金额明细", which carries the user's id to our own
// host) or a booking's classroom fees ("课室费用", `oid` naming the booking).
// Any other state shows an empty white page under that title. The page is
// loaded again every time the screen appears.
//
// Pushed by the order details and the booking confirmation; owned by the
// navigation stack. Main thread only.
#include <string>

#include "app/orders/OrderWebScreen.h"

namespace app {

class VTCancelDetialViewController : public OrderWebScreen {
 public:
  static inline const std::string kOrderLog = "订单日志";
  static inline const std::string kRefundDetail = "退款金额明细";
  static inline const std::string kRoomFees = "课室费用";

  std::string state;  // set by the opener: the page kind and the title
  std::string oid;    // set by the opener: the order or booking id
  std::string urlStr;  // the address last built

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void initWithUI(const std::string& state);
};

}  // namespace app
