#pragma once
// ZComBoxView: the sample screens' pop-up picker. It covers its host with a
// half-transparent layer and shows a white rounded panel with a date picker
// or a one-column list (an option list of the bundle), and "OK" and
// "Cancel". "OK" stores the chosen row in the manager that uses it (the
// playback or alarm manager), announces the choice with its notification and
// removes the picker; "Cancel" only removes it. The caller makes it with the
// host's frame and adds it to the host, which then owns it. Main thread.
#include <memory>
#include <string>
#include <vector>

#include "kit/ui/Button.h"
#include "kit/ui/DatePicker.h"
#include "kit/ui/PickerView.h"
#include "kit/ui/View.h"

namespace app::samples {

class ZComBoxView : public kit::ui::View, public kit::ui::PickerViewDataSource, public kit::ui::PickerViewDelegate {
 public:
  static constexpr double kControlInset = 40;
  static constexpr double kButtonWidth = 80, kButtonHeight = 20;
  static constexpr double kButtonGap = 16;
  static constexpr double kPanelCornerRadius = 10;
  static inline const std::string kTimeNotification = "SetTimeNotification";
  static inline const std::string kRecordTypeNotification = "SetRecordTypeNotification";
  static inline const std::string kRecordResourceNotification = "SetRecordResourceNotification";
  static inline const std::string kPlaybackTypeNotification = "SetPlaybackTypeNotification";
  static inline const std::string kAlarmTypeNotification = "SetAlarmTypeNotification";

  static std::shared_ptr<ZComBoxView> initFrameSetTime(const kit::ui::Rect& frame);
  static std::shared_ptr<ZComBoxView> initFrameSetRecordType(const kit::ui::Rect& frame);
  static std::shared_ptr<ZComBoxView> initFrameSetRecordResource(const kit::ui::Rect& frame);
  static std::shared_ptr<ZComBoxView> initFrameSetPlaybackType(const kit::ui::Rect& frame);
  static std::shared_ptr<ZComBoxView> initFrameSetAlarmType(const kit::ui::Rect& frame);

  kit::ui::Rect m_Rect;
  std::shared_ptr<kit::ui::DatePicker> pDatePicker;
  std::shared_ptr<kit::ui::PickerView> pPicker;
  std::shared_ptr<kit::ui::Button> pBtnOk, pBtnCancel;
  std::vector<std::string> arrPicker;
  std::shared_ptr<kit::ui::View> panel;  // the white rounded panel behind the controls

  using Action = void (ZComBoxView::*)();
  void initPickerFrameWithPath(const std::string& listName);
  void addBtnOkWithAction(Action action);
  void addBtnCancelWithAction(Action action);
  void setlayout(kit::ui::View* picker);

  // OK actions
  void btnSetTime();
  void btnSetRecordType();
  void btnSetRecordResource();
  void btnSetPlaybackType();
  void btnSetAlarmType();
  // Cancel
  void cencelAction();

  // Picker data source and delegate
  long numberOfComponentsInPickerView(kit::ui::PickerView*) override { return 1; }
  long numberOfRowsInComponent(kit::ui::PickerView*, long) override { return static_cast<long>(arrPicker.size()); }
  std::optional<std::string> titleForRow(kit::ui::PickerView* picker, long row, long component) override;

  void didMoveToSuperview() override;

  explicit ZComBoxView(const kit::ui::Rect& frame) : kit::ui::View(frame) {}

 private:
  static std::shared_ptr<ZComBoxView> makeList(const kit::ui::Rect& frame, const std::string& listName, Action ok);
  void setup(const std::shared_ptr<kit::ui::View>& control);
  // The selected row and its text; nullopt when the list is empty.
  std::optional<long> selectedRow();
  void announce(const std::string& notification, const std::string& key, long row);
};

}  // namespace app::samples
