#pragma once
// VTReserveViewController: the booking form of one room type of one store. The
// user picks a date range, the week days inside it, one daily time span, the
// number of rooms and the optional devices per room; what is not chosen reads
// as the defaults (tomorrow to the day after, their week days, the store's
// opening hours). The pay button checks the half-hour rule and the login, sends
// `schedule_step2` and leads to the order confirmation, or after a shortage of
// rooms or devices to the per-date adjustment. The rules it applies live in
// app/booking/rules; this screen holds the state and draws it.
//
// Opened by the room-type rows of the stores (by class name) with the store and
// the room type. Owned by the navigation stack; requests hold it weakly, so a
// popped form is destroyed. Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/booking/rules/BookingRules.h"
#include "app/booking/rules/ChooserRules.h"
#include "app/booking/VTDateChooseViewController.h"
#include "app/booking/VTDeviceChooseViewController.h"
#include "app/booking/VTSingleChangeViewController.h"
#include "app/booking/VTTimeChooseViewController.h"
#include "app/booking/VTWeekChooseViewController.h"
#include "app/foundation/BookingRecords.h"
#include "app/foundation/StoreRecords.h"
#include "app/foundation/VTBaseViewController.h"
#include "kit/net/Http.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/NumberStepper.h"
#include "kit/ui/TableView.h"

namespace app {

// One row of the form: an icon, a green title and a grey subtitle.
class VTSelectTableViewCell : public kit::ui::TableViewCell {
 public:
  VTSelectTableViewCell();
  void setCellWith(const std::string& image, const std::string& title, const std::string& content);
  std::shared_ptr<kit::ui::ImageView> iconView;
  std::shared_ptr<kit::ui::Label> titleLab, contentLab;
  void layoutSubviews() override;
};

class VTReserveViewController : public VTBaseViewController,
                                public VTWeekChooseViewControllerDelegate,
                                public VTTimeChooseViewControllerDelegate,
                                public VTDeviceChooseViewControllerDelegate,
                                public VTDateChooseViewControllerDelegate,
                                public VTSingleChangeViewControllerDelegate,
                                private kit::ui::TableViewDataSource,
                                private kit::ui::TableViewDelegate,
                                private kit::ui::AlertViewDelegate {
 public:
  static inline const std::string kPagePath = "预订页";
  static inline const std::string kSubmitTag = "ReservationToShopCart";
  static inline const std::string kScheduleApi = "schedule_api.php";
  static constexpr double kPayButtonHeight = 50;
  static constexpr double kRowHeight = 70;
  static constexpr int kNoteLines = 3;
  // Status of the per-date hand-off: opened by the user, or after a shortage.
  static constexpr int kOpenedByUser = 2;
  static constexpr int kAfterShortage = 3;

  // Given by the opener.
  std::shared_ptr<VTSchoolDetail> schoolDetail;
  std::shared_ptr<VTClassDetail> classDetail;

  // Form state.
  std::string sid;
  bool isMeetingRoom = false;
  BookingChoice choice;  // dates, times and week days as chosen; the store's hours
  std::vector<std::string> weekArr, canChooseWeekArr;
  long roomNumber = 1;
  std::optional<long> maxRoomNumber;
  std::vector<std::string> allRoomArr;
  std::vector<VTNoFreeDevice_Model> allDeviceArr;
  std::vector<long> devideNumberArr;
  BookingDictionary selfRoomInfoDic;
  std::vector<std::string> selfAlreadyChangeArr;
  bool brifeBtnStatus = false;

  // Submission state.
  std::optional<kit::net::Fields> requestDic;
  std::optional<kit::Value> deviceStrDic;
  BookingDictionary sourceRoomInfoDic;
  std::vector<kit::Value> notEnoughArr;
  std::optional<std::string> notEnoughtType;

  std::shared_ptr<kit::ui::TableView> tableView;
  std::shared_ptr<kit::ui::Button> payButton;
  std::shared_ptr<kit::ui::Button> loginButton;
  std::shared_ptr<kit::ui::NumberStepper> roomStepper;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;

  // ---- What the choosers and the adjustment hand back
  void resetDate(kit::WallTime startDate, kit::WallTime endDate) override;
  void resetWeek(const RepeatWeek& week) override;
  void resetTime(const std::string& startHour, const std::string& startMinute, const std::string& endHour,
                 const std::string& endMinute) override;
  void resetDevice(const std::vector<long>& counts) override;
  void resetAllDayChooseData(const BookingDictionary& booking, const std::vector<std::string>& alreadyChange) override;
  void resetReserveViewData() override;
  // Drops the per-date adjustments made for the form as it was.
  void resetData();

  // ---- Submission
  void reservationWitnData(const std::string& tag);
  bool checkLogin(const std::string& tag);
  void requestLoadWayOne(const std::string& tag);
  void goToSomeOneChange(int status);

  // ---- Row texts
  std::string dateRowTitle() const;
  std::string weekRowTitle() const;
  std::string timeRowTitle() const;
  std::string deviceRowTitle() const;
  bool hasNotes() const;
  bool notesNeedToggle() const { return isShowMoreBrifeBtn_; }

  // The room-type request and its reply (public for the stand-in tests).
  void requestRoomTypes();
  void roomTypesArrived(const kit::Value& reply);

 private:
  // Table data source
  long numberOfSectionsInTableView(kit::ui::TableView* table) override;
  long numberOfRowsInSection(kit::ui::TableView* table, long section) override;
  std::shared_ptr<kit::ui::TableViewCell> cellForRowAtIndexPath(kit::ui::TableView* table,
                                                                const kit::ui::IndexPath& indexPath) override;
  // Table delegate
  std::optional<double> heightForRowAtIndexPath(kit::ui::TableView* table,
                                                const kit::ui::IndexPath& indexPath) override;
  std::optional<double> heightForHeaderInSection(kit::ui::TableView* table, long section) override;
  std::optional<double> heightForFooterInSection(kit::ui::TableView* table, long section) override;
  std::shared_ptr<kit::ui::View> viewForFooterInSection(kit::ui::TableView* table, long section) override;
  void didSelectRowAtIndexPath(kit::ui::TableView* table, const kit::ui::IndexPath& indexPath) override;
  // Alert delegate
  void clickedButtonAtIndex(kit::ui::AlertView* alert, long buttonIndex) override;

  void initTableView();
  void initPayButton();
  void measureNotes();
  void loginButtonClick();
  void pushChooser(long row);
  std::shared_ptr<kit::ui::TableViewCell> roomCountCell();
  std::shared_ptr<kit::ui::TableViewCell> notesCell();
  void scheduleReplyArrived(const kit::Value& reply);
  void showShortage(const Shortage& shortage);
  void alert(const std::string& title, const std::string& message);
  kit::WallTime now() const;

  bool isShowMoreBrifeBtn_ = false;
  double notesHeight_ = 0, noteLineHeight_ = 0;
};

// Links the booking screens into the places that open them by class name.
void installBookingScreens();
// Puts the stand-ins back (tests that installed them leave no trace for the next).
void removeBookingScreens();

}  // namespace app
