#pragma once
// VTPayResultController: "支付结果", the end of the booking road. Pushed by the
// screen that started a payment once the wallet reported it, it shows the
// success or the failure state and the next steps: publish a course, arrange
// the booked classroom, go home, book again, view the order, call the hotline
// (a setting). It sends no request. An arrangement saved from here comes back
// through the arrangement screen's delegate and is offered again on the next
// "布置课室". Owned by the navigation stack. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "app/booking/VTLayoutRoomViewController.h"
#include "app/foundation/BookingRecords.h"
#include "app/foundation/VTBaseViewController.h"

namespace app {

class VTPayResultController : public VTBaseViewController, public VTLayoutRoomViewControllerDelegate {
 public:
  static inline const std::string kPagePath = "预订课室-支付结果页";
  // The customer-service hotline, as the personal centre's "more" page calls it.
  static inline const std::string kHotlineSetting = "app.hotline";

  std::string comesFrom, payResult, typeDesc, order1Id, useDesc, sid, sname;
  long roomCount = 0;
  std::vector<VTOrder_Model> dateArray;
  kit::Value order2DataArray = kit::Value::array();  // entries with "id" and "end_date"
  std::string isCancelOrder = "0";
  std::vector<std::string> layOutBackArr;  // use id, student type, use description, student description

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void baseBackButtonClick() override;

  void publishCourseButtonClick();
  void layoutClassRoomButtonClick();
  void backToMianButtonClick();
  void failShowOrderDetailButtonClick();
  void telephoneButtonClick();
  void cancelOrderSuccess(const std::string& value) { isCancelOrder = value; }

  // Arrangement delegate: the arrangement just saved from this page; the row is ignored.
  void setNewValue(const std::string& studentType, const std::string& studentDesc, const std::string& useType,
                   const std::string& useDesc, long row) override;

 private:
  double header(const std::string& icon, const std::string& text);
  std::shared_ptr<kit::ui::Button> button(const std::string& title, bool filled, double x, double y,
                                          void (VTPayResultController::*action)());
  void openArrangement(const std::string& order2Id, const std::string& endDate);
  void push(const std::string& className, const kit::Value& properties);
};

}  // namespace app
