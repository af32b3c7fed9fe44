#pragma once
// VTDateChooseViewController: "上课起止日期", the first and last day of a
// booking on the booking calendar in range mode. It keeps the range the
// calendar last reported (a first day alone counts as a one-day range) and
// hands it to the delegate on "保存"; the back button hands nothing back.
// Pushed by the booking form; owned by the navigation stack; the calendar
// view lives in its view. Main thread only.
#include <memory>
#include <string>

#include "app/booking/HLCalendarView.h"
#include "app/foundation/VTBaseViewController.h"
#include "kit/ui/Weak.h"

namespace app {

class VTDateChooseViewControllerDelegate {
 public:
  virtual ~VTDateChooseViewControllerDelegate() = default;
  virtual void resetDate(kit::WallTime startDate, kit::WallTime endDate) = 0;
};

class VTDateChooseViewController : public VTBaseViewController {
 public:
  static inline const std::string kPagePath = "上课起止日期页";

  kit::WallTime startDate, endDate;  // preset by the opener, then the last range reported
  kit::ui::Weak<VTDateChooseViewControllerDelegate> delegate;
  std::shared_ptr<HLCalendarView> calendar;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void rightCustomButtonClick(kit::ui::Button* sender) override;
  void selectDate(kit::WallTime first, kit::WallTime last);
};

}  // namespace app
