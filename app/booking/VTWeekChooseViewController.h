#pragma once
// VTWeekChooseViewController: "每周课程安排", on which week days a booking
// repeats. It lists "每天" and the seven days; only the week days met in the
// booking's date range can be tapped. "保存" hands the repeat-week list
// (Monday first) back to the delegate and pops; an empty choice is refused.
// The rules of the list live in WeekChoice. Pushed by the booking form; owned
// by the navigation stack. Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/booking/rules/ChooserRules.h"
#include "app/foundation/VTBaseViewController.h"
#include "kit/ui/Weak.h"

namespace app {

class VTWeekChooseViewControllerDelegate {
 public:
  virtual ~VTWeekChooseViewControllerDelegate() = default;
  virtual void resetWeek(const RepeatWeek& week) = 0;
};

// One row: a title and a tick at the right.
class VTWeekChooseBtn : public kit::ui::Button {
 public:
  explicit VTWeekChooseBtn(const kit::ui::Rect& frame = kit::ui::Rect());
  std::shared_ptr<kit::ui::Label> titleLab;
  std::shared_ptr<kit::ui::ImageView> selectView;
  void setTicked(bool ticked);
  void setChoosable(bool choosable);
};

class VTWeekChooseViewController : public VTBaseViewController {
 public:
  static inline const std::string kPagePath = "每周课程安排页";
  static constexpr double kRowHeight = 50;

  std::vector<std::string> canChooseArr;    // set by the opener
  std::optional<RepeatWeek> isSelectedArr;  // the opener's list, if any
  kit::ui::Weak<VTWeekChooseViewControllerDelegate> delegate;

  std::shared_ptr<VTWeekChooseBtn> everyDayBtn;
  std::vector<std::shared_ptr<VTWeekChooseBtn>> btnArr;
  const WeekChoice& choice() const { return *choice_; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void allChoose();
  void weekBtnClick(size_t day);
  void rightCustomButtonClick(kit::ui::Button* sender) override;

 private:
  void redraw();
  std::optional<WeekChoice> choice_;
};

}  // namespace app
