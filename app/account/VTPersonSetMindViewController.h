#pragma once
// Reminder settings: three switches the server keeps per user (system
// messages, order messages, the live-view reminder), a daily do-not-disturb
// period chosen on a picker, and a row that opens the live-view lead-time list
// (VTPersonRemindViewController). Every change is sent at once; nothing is
// stored on the device. A refused system or order switch goes back, so flag
// and switch always agree.
//
// Pushed by the personal centre, whose stack owns both screens. The period
// rules are plain functions here, so they can be checked without a screen.
// Main thread only.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "kit/foundation/Value.h"
#include "app/foundation/VTBaseViewController.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/PickerView.h"
#include "kit/ui/Switch.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TableViewCell.h"

namespace app {

// A do-not-disturb period: start hour, minute shared by start and end, length in hours.
struct DisturbPeriod {
  long hour = 22, minute = 0, length = 10;
  long endHour() const { return hour + length > 23 ? hour + length - 24 : hour + length; }
  // "每日22:00-次日8:00" or "每日9:30-11:30".
  std::string text() const;
  // The wire forms: the hour without a leading zero, the minute with two digits ("2200", "805").
  std::string beginField() const;
  std::string endField() const;
  // The row text rebuilt from saved wire forms.
  static std::string savedText(const std::string& btime, const std::string& etime);
};

class VTPersonSetMindViewController : public VTBaseViewController,
                                      private kit::ui::PickerViewDataSource,
                                      private kit::ui::PickerViewDelegate {
 public:
  static inline const std::string kPagePath = "个人中心-提醒设置";
  static inline const std::string kLiveOff = "陪读提醒已关闭";
  static inline const std::string kAllOff = "提醒已关闭";
  static constexpr double kPickerFade = 0.5;

  bool is_sys_remerber = false, is_order_remerber = false, is_remerber = false;
  std::vector<std::string> hoursArr, minArr, laterArr;
  std::string companTimeStr, noRemindTimeStr;
  DisturbPeriod chosen;  // the period on the picker

  std::shared_ptr<kit::ui::Switch> systemSwitch, orderSwitch, companySwitch;
  std::shared_ptr<kit::ui::Button> companBtn, distrbutionBtn, sureBtn;
  std::shared_ptr<kit::ui::Label> remindTimeLabel, noRemindTimeLabel, tipsTimeLabel;
  std::shared_ptr<kit::ui::PickerView> datePickView;
  std::shared_ptr<kit::ui::View> headBackview;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void touchesBegan(const kit::ui::Touch& touch) override;
  void refreshNoWiFiView() override { removeNoWiFiView(); }
  void initWithData();
  void initWithUI();
  void GetPersonInformation();
  void setDisturbTimeTips();

  // Actions
  void systemSwitchClick();
  void orderSwitchClick();
  void companyBtnClick();
  void isRemerberInitWithData(const std::string& value);
  void setRemindClick(kit::ui::Button* sender);
  void onRemindClick(kit::ui::Button* sender);
  void sureBtnClick(kit::ui::Button* sender);

 private:
  // Picker data source
  long numberOfComponentsInPickerView(kit::ui::PickerView*) override { return 4; }
  long numberOfRowsInComponent(kit::ui::PickerView* picker, long component) override;
  // Picker delegate
  std::shared_ptr<kit::ui::View> viewForRow(kit::ui::PickerView* picker, long row, long component,
                                            const std::shared_ptr<kit::ui::View>& reusing) override;
  std::optional<double> widthForComponent(kit::ui::PickerView*, long component) override;
  std::optional<double> rowHeightForComponent(kit::ui::PickerView*, long) override { return 35.0; }
  void didSelectRow(kit::ui::PickerView* picker, long row, long component) override;

  void buildRows();
  void showPicker(bool shown);
  void tip(const std::string& text);
  void switchReply(const kit::Value& reply, bool system);
  void systemReply(const kit::Value& reply) { switchReply(reply, true); }
  void orderReply(const kit::Value& reply) { switchReply(reply, false); }
  void profileReply(const kit::Value& reply);
  void liveReply(const kit::Value& reply);
  void periodReply(const kit::Value& reply);
  std::string livePending_;  // the live-view value of the request under way
};

// One lead time: its title and whether it is chosen.
class VTPersonRemindTableViewCell : public kit::ui::TableViewCell {
 public:
  static inline const std::string kReuseIdentifier = "myCell";
  VTPersonRemindTableViewCell();
  void contentCellforRow(long row, bool chosen);
  std::shared_ptr<kit::ui::Label> headTitleLabel;
  std::shared_ptr<kit::ui::ImageView> stateImage;
  std::shared_ptr<kit::ui::Switch> theSwitch;
};

class VTPersonRemindViewController : public VTBaseViewController,
                                     private kit::ui::TableViewDataSource,
                                     private kit::ui::TableViewDelegate {
 public:
  static inline const std::string kPagePath = "个人中心-提醒设置-直播提醒";
  // Minutes of rows 1 to 8 and of slot 9 (one week, no row).
  static inline const std::array<const char*, 10> kMinutes = {"", "0", "5", "10", "15", "60", "120", "1440", "2880",
                                                             "10080"};

  std::array<bool, 10> changeUse{};  // slot 0: reminder on; 1-9: the chosen lead time
  std::string timeStr;
  long tableCount = 9;
  std::vector<std::string> dataArr;
  std::shared_ptr<kit::ui::TableView> myTableView;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void initWithRemberSettheBool(bool check);
  void setRemindTime(const std::string& minutes);
  void changeStateClick(long row);
  void isRemerberInitWithData(const std::string& value);
  void initWithData();

 private:
  // Table data source
  long numberOfRowsInSection(kit::ui::TableView*, long) override { return tableCount; }
  std::shared_ptr<kit::ui::TableViewCell> cellForRowAtIndexPath(kit::ui::TableView* table,
                                                                const kit::ui::IndexPath& indexPath) override;
  // Table delegate
  std::optional<double> heightForRowAtIndexPath(kit::ui::TableView*, const kit::ui::IndexPath& indexPath) override;
  void didSelectRowAtIndexPath(kit::ui::TableView* table, const kit::ui::IndexPath& indexPath) override;

  void infoReply(const kit::Value& reply, bool check);
  void checkedInfoReply(const kit::Value& reply) { infoReply(reply, true); }
  void uncheckedInfoReply(const kit::Value& reply) { infoReply(reply, false); }
  void timeReply(const kit::Value& reply);
  void liveSwitchReply(const kit::Value& reply);
  std::string livePending_;  // the value of the switch request under way
};

}  // namespace app
