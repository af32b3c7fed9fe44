#pragma once
// VTLayoutRoomViewController: "课室布置", the arrangement of one paid room
// booking: the room usage (chosen on VTLayoutTypeViewController), the student
// type (chosen on an overlay of this screen) and the count of every device,
// each within the maximum its recommended count allows. It loads the choices
// (`classroom_arrange`), the devices for the usage and student type
// (`edit_device_list_new`, only the latest request's reply counts) and saves
// (`edit_device_finish_new`); a saved arrangement goes to the delegate and the
// screen closes 1.5 s later, a refused one says the server's reason.
//
// Pushed by the pay-result page, the order's arrangement list and the order
// screens, which apply the one-day rule first. Owned by the navigation stack;
// requests and timers hold it weakly; the delegate is not retained (opened
// by class name, it takes the screen beneath it when that answers the
// protocol). Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "app/booking/VTLayoutTypeViewController.h"
#include "app/foundation/BookingRecords.h"
#include "app/foundation/VTBaseViewController.h"
#include "kit/net/Http.h"
#include "kit/ui/NumberStepper.h"
#include "kit/ui/TableView.h"
#include "kit/ui/Weak.h"

namespace app {

class VTLayoutRoomViewControllerDelegate {
 public:
  virtual ~VTLayoutRoomViewControllerDelegate() = default;
  virtual void setNewValue(const std::string& studentType, const std::string& studentDesc, const std::string& useType,
                           const std::string& useDesc, long row) = 0;
};

class VTLayoutRoomViewController : public VTBaseViewController,
                                   public VTLayoutTypeViewControllerDelegate,
                                   private kit::ui::TableViewDataSource,
                                   private kit::ui::TableViewDelegate {
 public:
  static inline const std::string kPagePath = "课室布置页";
  static constexpr int kStepperTagBase = 100;
  static constexpr int kStudentTagBase = 100;
  static constexpr int kCancelTag = 222;
  static constexpr double kEntryHeight = 55, kEntryStep = 56;
  static constexpr std::chrono::milliseconds kCloseDelay{1500};

  // Set by the opener.
  std::string order2_id, use_id, use_desc, student_type, student_desc;
  kit::Value deviceFree = kit::Value::array();
  kit::ui::Weak<VTLayoutRoomViewControllerDelegate> delegate;

  std::string isMeeting = "0";
  std::vector<VTLayoutRoom> usageGroups;
  std::vector<VTStudent_type> studentTypes;
  std::vector<VTPersonDevice> classDataArr;
  std::vector<std::string> shownValues;  // usage, student type

  std::shared_ptr<kit::ui::TableView> tableView;
  std::shared_ptr<kit::ui::Button> dimView;  // the student-type overlay; a tap outside the panel hides it
  std::shared_ptr<kit::ui::View> panel;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void baseBackButtonClick() override { goBackClick(); }
  void rightCustomButtonClick(kit::ui::Button*) override { saveContentClick(); }
  void goBackClick();
  void saveContentClick();
  void saveClassTypeClickWith(const VTLayoutRoomClass& usage) override;

  void requestChoices();
  // Devices for the usage and student type once one was chosen here.
  void requestDevices(bool withChoice);
  void showStudentTypes();
  void hideStudentTypes();
  void studentTypeClick(kit::ui::Button* entry);
  // The JSON text of the counts to save (devices counted 0 left out).
  std::string deviceStr() const;

 private:
  // Table data source
  long numberOfSectionsInTableView(kit::ui::TableView*) override { return 2; }
  long numberOfRowsInSection(kit::ui::TableView* table, long section) override;
  std::shared_ptr<kit::ui::TableViewCell> cellForRowAtIndexPath(kit::ui::TableView* table,
                                                                const kit::ui::IndexPath& indexPath) override;
  // Table delegate
  std::optional<double> heightForRowAtIndexPath(kit::ui::TableView*, const kit::ui::IndexPath&) override;
  std::optional<double> heightForHeaderInSection(kit::ui::TableView*, long) override { return 12; }
  void didSelectRowAtIndexPath(kit::ui::TableView* table, const kit::ui::IndexPath& indexPath) override;
  void scrollViewWillBeginDragging(kit::ui::ScrollView* scrollView) override;

  void choicesArrived(const kit::Value& reply);
  void buildStudentOverlay();
  std::shared_ptr<kit::ui::TableViewCell> choiceCell(long row);
  std::shared_ptr<kit::ui::TableViewCell> deviceCell(size_t index);
  void post(const kit::net::Fields& body, std::function<void(VTLayoutRoomViewController&, const kit::Value&)> done,
            std::function<void(VTLayoutRoomViewController&)> failed = nullptr);

  bool choiceMade_ = false;
  uint64_t deviceRequest_ = 0;  // only the reply of the latest device request is shown
};

}  // namespace app
