#pragma once
// VTTimeChooseViewController: "上课时间", the daily start and end of a booking
// inside the room's opening hours. Two rows, start and end; a row opens the
// bottom sheet VTChooseTimePickerView with an hour wheel and a minute wheel
// whose items come from the calendar helpers, so every span is whole hours.
// A sheet opens on the time its row shows (the nearest the wheel offers when
// that time is not on it). Confirming a start moves an end it no longer fits
// to the nearest one that does, and opens the end sheet at once. The dim
// area above a sheet closes it; a tap there that lands on a row (the rows
// show through it) also opens that row's sheet, so the tap that meant the row
// is not lost. "保存" hands the four parts back to the delegate and pops. Pushed by the booking form; owned by the
// navigation stack; the sheet lives in its view. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/foundation/VTBaseViewController.h"
#include "kit/ui/PickerView.h"
#include "kit/ui/TableView.h"
#include "kit/ui/Weak.h"

namespace app {

class VTTimeChooseViewControllerDelegate {
 public:
  virtual ~VTTimeChooseViewControllerDelegate() = default;
  virtual void resetTime(const std::string& startHour, const std::string& startMinute, const std::string& endHour,
                         const std::string& endMinute) = 0;
};

class VTChooseTimePickerViewDelegate {
 public:
  virtual ~VTChooseTimePickerViewDelegate() = default;
  virtual void returnChooseTime(const std::string& hour, const std::string& minute, int type) = 0;
};

// The bottom sheet with its wheels: type 1 chooses a start, type 2 an end.
class VTChooseTimePickerView : public kit::ui::View,
                               private kit::ui::PickerViewDataSource,
                               private kit::ui::PickerViewDelegate {
 public:
  static constexpr int kStart = 1, kEnd = 2;
  static constexpr double kShowDuration = 0.3, kHideDuration = 0.15;

  explicit VTChooseTimePickerView(const kit::ui::Rect& frame);

  int chooseType = kStart;
  std::string roomStartTime, roomEndTime;
  std::string startTime, endTime;  // opening and closing hours
  std::string chooseStartHour, chooseStartMinute, chooseEndHour, chooseEndMinute;
  std::shared_ptr<kit::ui::PickerView> m_pickerView;
  std::shared_ptr<kit::ui::Label> nameLabel;
  kit::ui::Weak<VTChooseTimePickerViewDelegate> delegate;
  // Told where (window points) a tap above the sheet landed, once the sheet
  // has begun to close: the screen under it may take the tap.
  std::function<void(kit::ui::Point)> tappedAbove;

  // Titles the sheet, turns the wheels to the hour and minute (or the nearest
  // ones on the wheels), slides it up.
  void setStartView(const std::string& hour, const std::string& minute);
  void sureBtnClick();
  void cancelTheChoose();

  std::vector<std::string> hours() const;
  std::vector<std::string> minutes() const;

 private:
  // Picker data source
  long numberOfComponentsInPickerView(kit::ui::PickerView*) override { return 3; }
  long numberOfRowsInComponent(kit::ui::PickerView* picker, long component) override;
  // Picker delegate
  std::optional<std::string> titleForRow(kit::ui::PickerView* picker, long row, long component) override;
  void didSelectRow(kit::ui::PickerView* picker, long row, long component) override;

  std::shared_ptr<kit::ui::View> sheet_;
};

class VTTimeChooseViewController : public VTBaseViewController,
                                   public VTChooseTimePickerViewDelegate,
                                   private kit::ui::TableViewDataSource,
                                   private kit::ui::TableViewDelegate {
 public:
  static inline const std::string kPagePath = "上课时间选择页";

  std::string roomStartTime, roomEndTime;
  std::string startTime, endTime;
  std::string chooseStartHour, chooseStartMinute, chooseEndHour, chooseEndMinute;
  kit::ui::Weak<VTTimeChooseViewControllerDelegate> delegate;

  std::shared_ptr<kit::ui::TableView> tableView;
  std::shared_ptr<VTChooseTimePickerView> sheet;  // the sheet shown last

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void rightCustomButtonClick(kit::ui::Button* sender) override;
  void returnChooseTime(const std::string& hour, const std::string& minute, int type) override;
  // Opens the sheet of a row on the time that row shows.
  void openSheet(long row);
  std::string rowTime(long row) const;

 private:
  // Table data source
  long numberOfRowsInSection(kit::ui::TableView*, long) override { return 2; }
  std::shared_ptr<kit::ui::TableViewCell> cellForRowAtIndexPath(kit::ui::TableView* table,
                                                                const kit::ui::IndexPath& indexPath) override;
  // Table delegate
  void didSelectRowAtIndexPath(kit::ui::TableView* table, const kit::ui::IndexPath& indexPath) override;
  std::optional<double> heightForHeaderInSection(kit::ui::TableView*, long) override { return 20; }

  // The hour and minute a row shows: the chosen parts, else those of the shown time.
  std::pair<std::string, std::string> shownParts(long row) const;
  // After a new start: an end that no longer lies whole hours after it inside
  // the opening hours becomes the nearest end that does (the one the end sheet
  // opens on), so closing that sheet without a choice never leaves a pair the
  // booking refuses.
  void endFollowsStart();
};

}  // namespace app
