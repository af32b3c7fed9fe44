#pragma once
// VTPersonCourseDetialViewController ("课程详情页"): one course order: its number,
// state and time, the course with its lessons, the contact, the payment method
// and the price. By state it adds a scrolling tips bar (its tap calls the
// service hotline), a right button that closes the order ("0"), deletes it
// ("2", "4") or opens the invoice help ("1", "101"), and for an unpaid order a
// pay bar with the time left by the server's clock. Built once from the first
// good reply; a refused or failed one leaves it empty under its bar.
//
// Also here: the header, tips bar and pay bar views the screen owns.
// Pushed with `orderId`; owned by the navigation stack; requests hold it
// weakly. Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "app/foundation/OrderRecords.h"
#include "app/foundation/VTBaseViewController.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Button.h"
#include "kit/ui/CountdownLabel.h"
#include "kit/ui/TableView.h"

namespace app {

class VTOrderHeadView : public kit::ui::View {
 public:
  using View::View;
  void initWithSerialNumber(const std::string& number, const std::string& state, const std::string& time);
  std::shared_ptr<kit::ui::Button> orderLog;
};

class VTOrderTipsView : public kit::ui::View {
 public:
  using View::View;
  static constexpr double kHeight = 40, kSeconds = 12;
  static constexpr int kRepeats = 50;
  // The text with the hotline's display form drawn in the theme green.
  void initTipsView(const std::string& text, const std::string& number);
  void startAnimations();
  void phoneCallClick();
  std::shared_ptr<kit::ui::Label> label;
  std::shared_ptr<kit::ui::Button> endBtn, phoneCallBtn;

 private:
  void run(int left);
  uint64_t generation_ = 0;  // a new start ends the passes of an earlier one
};

class VTOrderPayBtnView : public kit::ui::View {
 public:
  using View::View;
  void initWith(double secondsLeft);
  std::shared_ptr<kit::ui::Button> payBtn;
  std::shared_ptr<kit::ui::CountdownLabel> timeLabel;
  std::function<void()> payViewTimeOver;  // optional delegate operation
};

class VTPersonCourseDetialViewController : public VTBaseViewController,
                                           private kit::ui::TableViewDataSource,
                                           private kit::ui::TableViewDelegate,
                                           private kit::ui::AlertViewDelegate {
 public:
  static constexpr int kCloseTag = 100, kDeleteTag = 111, kInvoiceTag = 120;
  static constexpr long kClosedAlertTag = 200, kDeletedAlertTag = 211;

  // The state text of a course order's status, or nothing.
  static std::optional<std::string> getGoodOrderState(long status);

  std::string orderId;  // set by the opener
  std::optional<VTCourseOrderDetialModel> dataModel;
  std::shared_ptr<kit::ui::TableView> mainTableview;
  std::shared_ptr<VTOrderTipsView> tipsView;
  std::shared_ptr<VTOrderPayBtnView> payView;
  double payBtnYY = 0;
  bool orderBool = false, moreArrBool = false;
  std::string relustClose, relustDelete;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void baseBackButtonClick() override;
  void initWithData();
  void initWithUI();
  void endTipsView();
  void gotoCourseVC();
  void gotodetialVC();
  void gotomoreVC();
  void payBtnClick() {}  // paying a course order is not offered here
  void rightCustomButtonClick(kit::ui::Button* sender) override;

 private:
  long status() const;
  void setRightButton(const std::string& title, int tag);
  void send(const std::string& action, long alertTag);

  // Table data source
  long numberOfSectionsInTableView(kit::ui::TableView*) override { return dataModel ? (orderBool ? 2 : 4) : 0; }
  long numberOfRowsInSection(kit::ui::TableView*, long) override { return 1; }
  std::shared_ptr<kit::ui::TableViewCell> cellForRowAtIndexPath(kit::ui::TableView* table,
                                                                const kit::ui::IndexPath& indexPath) override;
  // Table delegate
  std::optional<double> heightForRowAtIndexPath(kit::ui::TableView*, const kit::ui::IndexPath& indexPath) override;
  std::optional<double> heightForHeaderInSection(kit::ui::TableView*, long section) override;
  std::shared_ptr<kit::ui::View> viewForHeaderInSection(kit::ui::TableView*, long section) override;
  void scrollViewDidScroll(kit::ui::ScrollView*) override { endTipsView(); }
  // Alert delegate
  void clickedButtonAtIndex(kit::ui::AlertView* alert, long buttonIndex) override;
};

}  // namespace app
