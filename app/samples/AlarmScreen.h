#pragma once
// The sample alarm screen: the device and channel chosen in the device list,
// the alarm type to subscribe to (picked with ZComBoxView), enable and
// disable, and a table of the reports received so far (AlarmManager's rows,
// which outlive the screen). Subscribing runs on a worker; the rest on the
// main thread. Each enable or stop tells what became of it (the alarm
// server's session logs in on its own after the platform login: one that
// finds none logged in says so).
#include <memory>
#include <string>

#include "app/samples/DeviceTreeNode.h"
#include "app/samples/SampleScene.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/ui/Label.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TableViewCell.h"

namespace app::samples {

// A report's row: five labels side by side.
class CustomCell : public kit::ui::TableViewCell {
 public:
  CustomCell(kit::ui::TableViewCellStyle style, std::string reuseIdentifier);
  std::shared_ptr<kit::ui::Label> deviceIDLabel, channelIDLabel, alarmTypeLabel, eventTypeLabel, timeLabel;

  // The columns across the row's width: the type, event and time columns as
  // wide as their texts need, the device and channel names sharing the rest
  // (on two lines where one is too short for a name).
  void layoutSubviews() override;
};

class AlarmViewController : public SampleScene, public kit::ui::TableViewDataSource, public kit::ui::TableViewDelegate {
 public:
  static inline const std::string kCellIdentifier = "AlarmViewCell";
  static constexpr double kTipDelay = 1.5;

  AlarmViewController() : SampleScene("AlarmViewController") {}

  // Outlets
  std::shared_ptr<kit::ui::Label> equipmentID, channelID, alarmType;
  std::shared_ptr<kit::ui::TableView> alarmInfoTableView;

  // Handed over by the function list; the published tree keeps them too.
  std::shared_ptr<DeviceTreeNode> pCurrentNode, pCurrentGroup;

  void viewDidLoad() override;
  void btnSetAlarmType();
  void setAlarmTypeText(const kit::Notification& note);
  void btnEnableAlarm();
  void btnDisableAlarm();
  int32_t setAlarmCallback();
  // What the user is told of a subscription's (enabling) or a
  // cancellation's result: done, refused with its code, no alarm server
  // connected, or not yet known.
  static std::string outcomeText(int32_t result, bool enabling);
  // Shows it as a tip (any thread; the tip shows on the main one).
  static void sayOutcome(int32_t result, bool enabling);
  void presentAlarmInfo();
  void reloadalarmInfo();

  // Table data source
  long numberOfRowsInSection(kit::ui::TableView* table, long section) override;
  std::shared_ptr<kit::ui::TableViewCell> cellForRowAtIndexPath(kit::ui::TableView* table,
                                                                const kit::ui::IndexPath& indexPath) override;

 private:
  kit::ObserverToken typeObserver_, alarmObserver_;
};

}  // namespace app::samples
