#pragma once
// The message box: the user's server-side messages in three fixed categories
// (order messages, system messages, companion reminders), each row with its
// first message, that message's relative time and a dot for unread ones. A tap
// marks the category read on the server and opens its list
// (VTMsgDetialViewController), where each message's button leads to the
// screen the message is about, chosen by its type.
//
// The home screen pushes the box behind its login gate; the stack owns both
// screens, the list holds the box weakly. Main thread only.
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/FollowRecords.h"
#include "app/foundation/VTBaseViewController.h"
#include "kit/foundation/Clock.h"
#include "kit/foundation/Dates.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TableViewCell.h"

namespace app {

// One category row: picture, title, first message, its time and the unread dot.
class VTMsgBoxTableViewCell : public kit::ui::TableViewCell {
 public:
  static inline const std::string kReuseIdentifier = "identfal";
  VTMsgBoxTableViewCell();
  void initWithCellContent(const std::vector<VTMessageBoxModel>& messages, long row,
                           const std::vector<std::string>& identfierArr);
  // The relative time of a Unix-seconds text, against now in the zone.
  static std::string formateDate(const std::string& seconds, kit::Clock::WallTime now,
                                 const kit::TimeZone& zone = kit::TimeZone::device());
  std::shared_ptr<kit::ui::ImageView> headImageView;
  std::shared_ptr<kit::ui::Label> typeLabel, cententLabel, timeLabel, dianLabel;
};

class VTMsgDetialViewController;

// The list screen's link back to the box.
class VTMsgDetialViewControllerDelegate {
 public:
  virtual ~VTMsgDetialViewControllerDelegate() = default;
  virtual void refreshTableview() = 0;
};

class VTMessageBoxViewController : public VTBaseViewController,
                                   public VTMsgDetialViewControllerDelegate,
                                   private kit::ui::TableViewDataSource,
                                   private kit::ui::TableViewDelegate {
 public:
  static inline const std::string kPagePath = "消息箱首页";
  static constexpr double kRowHeight = 70;

  std::vector<VTMessageBoxModel> contentArr, orderArr, auditArr, commpanArr;
  std::vector<std::vector<VTMessageBoxModel>> dataArr;
  std::vector<std::string> identfierArr;
  std::shared_ptr<kit::ui::TableView> mainTableView;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void initWithData();
  void getGoodData();
  void initWithUI();
  void refreshTableview() override { initWithData(); }

 private:
  // Table data source
  long numberOfRowsInSection(kit::ui::TableView*, long) override { return 3; }
  std::shared_ptr<kit::ui::TableViewCell> cellForRowAtIndexPath(kit::ui::TableView* table,
                                                                const kit::ui::IndexPath& indexPath) override;
  // Table delegate
  std::optional<double> heightForRowAtIndexPath(kit::ui::TableView*, const kit::ui::IndexPath&) override {
    return kRowHeight;
  }
  void didSelectRowAtIndexPath(kit::ui::TableView* table, const kit::ui::IndexPath& indexPath) override;

  void boxReply(const kit::Value& reply);
  void readReply(const kit::Value&) {}
};

class VTMsgDetialTableViewCell;

// The cell's link to its list screen.
class VTMsgDetialTableViewCellDelegate {
 public:
  virtual ~VTMsgDetialTableViewCellDelegate() = default;
  virtual void gotoLookDetial(const VTMessageBoxModel& message, const std::string& type) = 0;
};

// One message with its absolute time and a button to what it is about.
class VTMsgDetialTableViewCell : public kit::ui::TableViewCell {
 public:
  static inline const std::string kReuseIdentifier = "identfal";
  VTMsgDetialTableViewCell();
  void initWithContentView(const VTMessageBoxModel& message, const std::string& title);
  void gotoLookButtonClick(kit::ui::Button* sender);
  // "pay" within five minutes of the message, "dismiss" after, "" for a future one.
  static std::string typeForViewController(const std::string& createTime, kit::Clock::WallTime now);
  VTMessageBoxModel dataModel;
  VTMsgDetialTableViewCellDelegate* delegate = nullptr;  // the list screen, which owns the table and so the cell
  std::shared_ptr<kit::ui::View> backView;
  std::shared_ptr<kit::ui::Label> msgTimeLabel, numTextLabel;
  std::shared_ptr<kit::ui::Button> lookButton;
};

class VTMsgDetialViewController : public VTBaseViewController,
                                  public VTMsgDetialTableViewCellDelegate,
                                  private kit::ui::TableViewDataSource,
                                  private kit::ui::TableViewDelegate {
 public:
  static inline const std::string kPagePath = "消息箱详情页";
  static constexpr double kRowHeight = 134;

  std::vector<VTMessageBoxModel> dataArr;
  std::weak_ptr<VTMsgDetialViewControllerDelegate> delegate;  // the box; expired: no refresh
  std::shared_ptr<kit::ui::TableView> mainTableView;
  std::shared_ptr<kit::ui::ImageView> emptyView;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void baseBackButtonClick() override;
  void gotoLookDetial(const VTMessageBoxModel& message, const std::string& type) override;

 private:
  // Table data source
  long numberOfRowsInSection(kit::ui::TableView*, long) override { return static_cast<long>(dataArr.size()); }
  std::shared_ptr<kit::ui::TableViewCell> cellForRowAtIndexPath(kit::ui::TableView* table,
                                                                const kit::ui::IndexPath& indexPath) override;
  // Table delegate
  std::optional<double> heightForRowAtIndexPath(kit::ui::TableView*, const kit::ui::IndexPath&) override {
    return kRowHeight;
  }
  void didSelectRowAtIndexPath(kit::ui::TableView* table, const kit::ui::IndexPath& indexPath) override {
    table->deselectRowAtIndexPath(indexPath, true);
  }

  void push(const std::string& name, const std::string& stateStr = "");
  void showTab(long index);
};

}  // namespace app
