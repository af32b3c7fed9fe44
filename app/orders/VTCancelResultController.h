#pragma once
// VTCancelResultController ("退单结果"): the outcome of a room refund. Success
// shows the refunded room type, rooms and days, the total and its handling
// fee (1 % of the total, rounded to the cent); failure shows the room type,
// store and order number with the service hotline to call. Both lead back to
// the home tab or on to the order's detail (with the refunded total on
// success). Any other outcome shows only the bar. The back arrow returns to
// the root of the stack.
//
// Pushed by the room refund; owned by the navigation stack. Main thread only.
#include <memory>
#include <string>

#include "app/foundation/VTBaseViewController.h"

namespace app {

class VTCancelResultController : public VTBaseViewController {
 public:
  static inline const std::string kPagePath = "退单结果页";

  // Set by the opener.
  std::string cancelResult, sname, sumClassRooms, sumDays, totalPrice, saddress, orderId, failReason;

  // "合计%@元，手续费%@元" of a total text (the fee 1 % of it, to the cent).
  static std::string totalLine(const std::string& totalPrice);

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void baseBackButtonClick() override;
  void telephoneButtonClick();
  void backToMianButtonClick();
  void showOrderDetailButtonClick();

 private:
  double titleGroup(bool success);
  void initCancelSuccessView();
  void initCancelFailedView();
  void buttons(double top);
};

}  // namespace app
