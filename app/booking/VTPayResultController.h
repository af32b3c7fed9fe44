#pragma once
// VTPayResultController: "支付结果", the end of the booking road. Pushed by the
// screen that started a payment once the wallet reported it, it shows the
// success or the failure state and the next steps: publish a course, arrange
// the booked classroom, go home, book again, view the order, call the hotline
// (a setting). It sends no request. Owned by the navigation stack. Main thread
// only.
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/BookingRecords.h"
#include "app/foundation/VTBaseViewController.h"

namespace app {

class VTPayResultController : public VTBaseViewController {
 public:
  static inline const std::string kPagePath = "预订课室-支付结果页";
  static inline const std::string kHotlineSetting = "booking.service_hotline";

  std::string comesFrom, payResult, typeDesc, order1Id, useDesc, sid, sname;
  long roomCount = 0;
  std::vector<VTOrder_Model> dateArray;
  kit::Value order2DataArray = kit::Value::array();  // entries with "id" and "end_date"
  std::string isCancelOrder = "0";
  std::vector<std::string> layOutBackArr;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void baseBackButtonClick() override;

  void publishCourseButtonClick();
  void layoutClassRoomButtonClick();
  void backToMianButtonClick();
  void failShowOrderDetailButtonClick();
  void telephoneButtonClick();
  void cancelOrderSuccess(const std::string& value) { isCancelOrder = value; }

 private:
  double header(const std::string& icon, const std::string& text);
  std::shared_ptr<kit::ui::Button> button(const std::string& title, bool filled, double x, double y,
                                          void (VTPayResultController::*action)());
  void openArrangement(const std::string& order2Id, const std::string& endDate);
  void push(const std::string& className, const kit::Value& properties);
};

}  // namespace app
