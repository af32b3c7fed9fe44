#pragma once
// VTPersonMyOrderViewController: the personal centre's list of the user's room
// orders under one filter (all, to pay, ongoing, completed), five orders a page
// with pull-to-refresh and load-more. Each order is one VTPersonOrderTableViewCell
// (number, state, pay countdown, one block per booking, total and the buttons
// its state allows). From a row the user closes, deletes, pays (through the
// wallet's cashier; one registration for results however often the list shows)
// or arranges an order, or opens its detail.
//
// Pushed by the personal centre, the message box and push routing. Owned by the
// navigation stack; requests and timers hold it weakly. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/OrderRecords.h"
#include "app/foundation/VTBaseViewController.h"
#include "app/orders/VTOrderPayHandOver.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/CountdownLabel.h"
#include "kit/ui/TableView.h"
#include "wallet/core/QvoPaySDK.h"

namespace app {

class VTPersonOrderTableViewCellDelegate {
 public:
  virtual ~VTPersonOrderTableViewCellDelegate() = default;
  virtual void OrdingEndTimeRefreshTableView(const std::vector<std::string>& countTimeArr) {}
  virtual void closeOrderDelegate(long orderId) {}
  virtual void payOrderDelegate(long orderId, long row) {}
  virtual void setOrderDelegate(long tag) {}
  virtual void deleteOrderDelegate(long orderId) {}
};

class VTPersonOrderTableViewCell : public kit::ui::TableViewCell, private kit::ui::CountdownLabelDelegate {
 public:
  static inline const std::string kReuseIdentifier = "identfalq";
  static inline const std::string kLayoutMarkPrefix = "buZhiList";  // followed by the order id
  static constexpr long kSetTagBase = 100;

  VTPersonOrderTableViewCell();

  // Lays the row out for the order at `row`; nothing when `orders` is empty.
  void initWithOrderCellContent(const std::vector<VTPesonOrder>& orders, long row,
                                const std::vector<std::string>& times);
  static std::string getStatusOfOrder(const std::string& status) ;
  // The height the layout yields for an order (it depends on its state and bookings only).
  static double heightFor(const VTPesonOrder& order);

  void closeOrderClick(kit::ui::Button* sender);
  void payOrderClick(kit::ui::Button* sender);
  void setOrderClick(kit::ui::Button* sender);
  void deleteOrderClick(kit::ui::Button* sender);

  kit::ui::Weak<VTPersonOrderTableViewCellDelegate> delegate;  // the list
  VTPesonOrder totalModel;
  std::vector<VTPersonOrder_detial> totallDataArr;
  long indepathRow = 0;
  std::vector<std::string> countTimeArr;
  std::shared_ptr<kit::ui::Label> stateLabel;
  std::shared_ptr<kit::ui::CountdownLabel> timeLabel;  // unpaid orders only
  double layoutHeight = 0;

 private:
  void countdownDidFinish(kit::ui::CountdownLabel* label, double countTime) override;
};

class VTPersonMyOrderViewController : public VTBaseViewController,
                                      public wallet::QvoPayResultObserver,
                                      public VTPersonOrderTableViewCellDelegate,
                                      private kit::ui::TableViewDataSource,
                                      private kit::ui::TableViewDelegate,
                                      private kit::ui::AlertViewDelegate {
 public:
  static constexpr long kPageSize = 5;
  static inline const std::string kEmptyText = "您没有相关订单哦";

  std::string stateStr;  // the filter, set by the opener; unset means all orders
  std::vector<VTPesonOrder> dataArr;
  std::vector<std::string> timeArr;  // seconds left to pay, one per order
  std::string nowTimeStr;
  VTPesonOrder personModel;
  long pageNum = 0;
  long limitEnd = kPageSize;
  std::string closeTag, deleteTag;
  VTOrderPaymentContext payment;
  VTOrderPayHandOver handOver;
  std::shared_ptr<kit::ui::TableView> mainTableview;
  std::shared_ptr<kit::ui::View> nilView;

  ~VTPersonMyOrderViewController() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void baseBackButtonClick() override;

  void initWithData();
  void initWithUI();
  void setNilView();
  void refreshFromStart();
  void headerRefresh();
  void footerLoadMore();
  void gotoLookBtnClick();

  // Row delegate
  void OrdingEndTimeRefreshTableView(const std::vector<std::string>& countTimeArr) override;
  void closeOrderDelegate(long orderId) override;
  void payOrderDelegate(long orderId, long row) override;
  void setOrderDelegate(long tag) override;
  void deleteOrderDelegate(long orderId) override;

  // Wallet results
  void getPayResult(const kit::Notification& notification) override;
  void paySuccess();
  void payFailed();

 private:
  void takeReply(const kit::Value& reply);
  void confirm(const std::string& message, long tag);
  void sendChange(const std::string& action, const std::string& oid);
  void pushPayResult(bool success);

  // Table data source
  long numberOfSectionsInTableView(kit::ui::TableView*) override { return static_cast<long>(dataArr.size()); }
  long numberOfRowsInSection(kit::ui::TableView*, long) override { return 1; }
  std::shared_ptr<kit::ui::TableViewCell> cellForRowAtIndexPath(kit::ui::TableView* table,
                                                                const kit::ui::IndexPath& indexPath) override;
  // Table delegate
  std::optional<double> heightForRowAtIndexPath(kit::ui::TableView*, const kit::ui::IndexPath& indexPath) override;
  std::optional<double> heightForHeaderInSection(kit::ui::TableView*, long section) override {
    return section == 0 ? 0.1 : 12;
  }
  std::optional<double> heightForFooterInSection(kit::ui::TableView*, long) override { return 0.1; }
  void didSelectRowAtIndexPath(kit::ui::TableView* table, const kit::ui::IndexPath& indexPath) override;
  // Alert delegate
  void clickedButtonAtIndex(kit::ui::AlertView* alert, long buttonIndex) override;
};

}  // namespace app
