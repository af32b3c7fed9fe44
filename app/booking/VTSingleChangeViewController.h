#pragma once
// VTSingleChangeViewController: "个别日期调整", a multi-day booking date by date
// on the booking calendar in marks mode. Days carry rental, adjusted and (after
// a shortage) short marks; a tap opens the day (VTSingleDayViewController),
// whose rooms come back into the working copy. Mode 2 hands the working copy
// back to the booking form on "保存"; mode 3 (after a shortage) sends the
// booking again with "立即支付", opening the order confirmation on success and
// marking a new shortage on the same calendar. The marks and the working copy
// are DayAdjustments of the rules; this screen draws them and talks.
//
// Pushed by the booking form (its delegate, held weakly; opened by class name
// it takes the screen beneath it). Owned by the navigation stack; requests hold
// it weakly. Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/booking/HLCalendarView.h"
#include "app/booking/VTSingleDayViewController.h"
#include "app/booking/rules/AdjustmentRules.h"
#include "app/foundation/VTBaseViewController.h"
#include "kit/net/Http.h"
#include "kit/ui/Weak.h"

namespace app {

class VTSingleChangeViewControllerDelegate {
 public:
  virtual ~VTSingleChangeViewControllerDelegate() = default;
  virtual void resetAllDayChooseData(const BookingDictionary& booking, const std::vector<std::string>& alreadyChange) = 0;
  virtual void resetReserveViewData() = 0;
};

class VTSingleChangeViewController : public VTBaseViewController, public VTSingleDayViewControllerDelegate {
 public:
  static inline const std::string kPagePath = "个别日期调整页";
  static inline const std::string kFirstUseKey = "firstReservation";
  // Said when the booking request got no answer, or a refusal without a reason.
  static inline const std::string kRequestFailedText = "数据请求失败";
  static constexpr int kGuideTag = 100;
  static constexpr int kBeforeSubmitting = 2;
  static constexpr int kAfterShortage = 3;
  static constexpr double kLegendHeight = 40, kPayHeight = 50;

  // Set by the booking form.
  int status = kBeforeSubmitting;
  kit::WallTime startDate, endDate;
  RoomInfo roomInfoDic, mysourceDic;
  std::vector<std::string> alreadyChangeArr;
  std::vector<kit::Value> notEnoughArr;
  std::string notEnoughtType;
  kit::net::Fields requestDic;
  std::string classRoomTypeName;
  long maxNumber = 0;
  std::string roomStartTime, roomEndTime;
  std::string sid, room_id, start_time, end_time;
  long room_count = 1;
  kit::ui::Weak<VTSingleChangeViewControllerDelegate> delegate;

  std::optional<DayAdjustments> state;  // made at load
  VTDayRoomModel myCopyModel;
  std::string currentSelectDay;
  std::shared_ptr<HLCalendarView> calendar;
  std::shared_ptr<kit::ui::Button> payButton;  // mode 3

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void baseBackButtonClick() override;
  void rightCustomButtonClick(kit::ui::Button* sender) override;

  void selectADate(kit::WallTime date);
  void resetDayChooseData(const std::vector<RoomTimes>& rooms) override;
  void payButtonClick();

 private:
  void showGuideOnce();
  void buildLegend();
  void reloadCalendar();
  void scheduleReplyArrived(const kit::Value& reply, const RoomInfo& sent);
  void alert(const std::string& title, const std::string& message);
  kit::TimeZone zone() const;
};

}  // namespace app
