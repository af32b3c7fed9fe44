#pragma once
// VTSingleDayViewController: the rooms of one day of a booking ("M月dd日").
// Each room has its own times; the user adds rooms up to the day's limit,
// deletes them, re-times one with the time chooser, or on a short day asks
// the server for recommended times (`deviation_time`) and moves every room of
// the day to one (VTRecommendTimeViewController). "保存" hands the day's rooms
// back. VTRoomChangeTableViewCell shows one room.
//
// Pushed by the per-date adjustment calendar (its delegate, held weakly).
// Owned by the navigation stack; requests hold it weakly. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "app/booking/VTTimeChooseViewController.h"
#include "app/booking/rules/AdjustmentRules.h"
#include "app/foundation/BookingRecords.h"
#include "app/foundation/VTBaseViewController.h"
#include "kit/ui/TableView.h"
#include "kit/ui/Weak.h"

namespace app {

class VTSingleDayViewControllerDelegate {
 public:
  virtual ~VTSingleDayViewControllerDelegate() = default;
  virtual void resetDayChooseData(const std::vector<RoomTimes>& rooms) = 0;
};

class VTRecommendTimeViewControllerDelegate {
 public:
  virtual ~VTRecommendTimeViewControllerDelegate() = default;
  virtual void resetAllRomeTime(const std::string& startTime, const std::string& endTime) = 0;
};

// One room of the day: its title and times and a delete button.
class VTRoomChangeTableViewCell : public kit::ui::TableViewCell {
 public:
  VTRoomChangeTableViewCell();
  void setCellWith(const std::string& title, const std::string& time, bool isShort);
  std::shared_ptr<kit::ui::Label> titleLab, timeLab;
  std::shared_ptr<kit::ui::Button> deleteButton;
  std::function<void(kit::ui::Button*)> roomDeleteBlock;
  void layoutSubviews() override;
};

class VTSingleDayViewController : public VTBaseViewController,
                                  public VTTimeChooseViewControllerDelegate,
                                  public VTRecommendTimeViewControllerDelegate,
                                  private kit::ui::TableViewDataSource,
                                  private kit::ui::TableViewDelegate {
 public:
  static inline const std::string kPagePath = "具体某天单独调整页";
  static constexpr double kAddHeight = 50, kExplanationHeight = 62, kRecommendHeight = 50, kRowHeight = 132;

  // Set by the adjustment calendar.
  kit::WallTime currentDay;
  std::vector<RoomTimes> roomInfoArr;
  VTDayRoomModel myNullCopyModel;
  long maxNumber = 0;
  std::string roomStartTime, roomEndTime;
  int status = 2;
  std::vector<kit::Value> roomOrDeviceNotEnoughtArr;
  std::string notEnoughtType;
  std::string sid, room_id, start_time, end_time;
  long room_count = 1;
  kit::ui::Weak<VTSingleDayViewControllerDelegate> delegate;

  std::vector<DayRoom> roomArr;
  std::vector<RoomTimes> selfRoomInfoArr;
  std::vector<VTDayRoomModel> dataArr;  // recommended times
  size_t mySelectModelIndex = 0;
  std::shared_ptr<kit::ui::Button> payBtn;  // "增加课室"
  std::shared_ptr<kit::ui::TableView> mainTableView;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void rightCustomButtonClick(kit::ui::Button* sender) override;

  void addRoomClick();
  void deleteRoom(kit::ui::Button* button);
  void recommendButtonClick();
  void resetTime(const std::string& startHour, const std::string& startMinute, const std::string& endHour,
                 const std::string& endMinute) override;
  void resetAllRomeTime(const std::string& startTime, const std::string& endTime) override;
  // The explanation over a short day's rooms.
  std::string explanation() const;

 private:
  // Table data source
  long numberOfSectionsInTableView(kit::ui::TableView*) override { return static_cast<long>(roomArr.size()); }
  long numberOfRowsInSection(kit::ui::TableView*, long) override { return 1; }
  std::shared_ptr<kit::ui::TableViewCell> cellForRowAtIndexPath(kit::ui::TableView* table,
                                                                const kit::ui::IndexPath& indexPath) override;
  // Table delegate
  std::optional<double> heightForRowAtIndexPath(kit::ui::TableView*, const kit::ui::IndexPath&) override {
    return kRowHeight;
  }
  void didSelectRowAtIndexPath(kit::ui::TableView* table, const kit::ui::IndexPath& indexPath) override;

  void layoutAddButton();
  void recommendationsArrived(const kit::Value& reply);
  void pushRecommendations();
};

}  // namespace app
