#pragma once
// VTPersonPayOrderViewController: the detail of one unpaid room order with its
// pay countdown by the server's clock, its bookings, contact, remark, prices and
// the deposit tip, a pay button that hands the order to the wallet's cashier and
// a close button, with the payment method's tick beside the countdown. Only
// an order in state "0" can be paid here: a timed-out
// order ("6") shows its banner with the service hotline, any other state (an
// order already paid, opened from a push) shows no pay button. A reply without
// an order keeps the screen empty.
//
// Pushed by the order list, push routing and the pay-result page. Owned by the
// navigation stack; requests and the countdown hold it weakly. Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/OrderRecords.h"
#include "app/foundation/VTBaseViewController.h"
#include "app/orders/OrderViews.h"
#include "app/orders/VTPersonDetailTableViewCell.h"
#include "app/orders/VTOrderPayHandOver.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/CountdownLabel.h"
#include "kit/ui/TableView.h"
#include "wallet/core/QvoPaySDK.h"

namespace app {

class VTPersonPayOrderViewController : public VTBaseViewController,
                                       public OrderCloseReporter,
                                       public wallet::QvoPayResultObserver,
                                       public OrdingGotoPriceDelegate,
                                       private kit::ui::TableViewDataSource,
                                       private kit::ui::TableViewDelegate,
                                       private kit::ui::AlertViewDelegate {
 public:
  static inline const std::string kPagePath = "个人中心-未支付订单详情页";
  static inline const std::string kHotlineSetting = orders::kServiceHotlineSetting;
  static inline const std::string kTimedOutText = "[00分00秒]";
  static constexpr long kCloseAlertTag = 111;

  std::string oid;  // set by the opener

  std::optional<VTPersonODetial> allDataModel;  // nothing until a reply carried an order
  std::vector<VTPersonODetial_order2> order2Arr;
  std::string nowTimeStr, codeStr, useDesc, typeDesc, order1Id, sid, sname;
  long roomCount = 0;
  bool payChoose = true;
  VTOrderPayHandOver handOver;

  std::shared_ptr<kit::ui::TableView> tableView;
  std::shared_ptr<kit::ui::View> timeView;
  std::shared_ptr<kit::ui::CountdownLabel> timeLabel;
  std::shared_ptr<kit::ui::Label> statusLabel, totalLabel;
  std::shared_ptr<kit::ui::Button> payButton, closeButton, phoneButton;
  // The payment method's tick beside the countdown ("钱包支付"): ticked while
  // payChoose holds.
  std::shared_ptr<kit::ui::Button> payStyleButton;
  std::shared_ptr<kit::ui::Label> timeOutBanner;

  ~VTPersonPayOrderViewController() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void baseBackButtonClick() override { goBack(); }

  void requestOrder();
  void payImmediately();
  void cancelOrding();
  void goBack();
  void clickPhoneNum();
  void gotoOrderLogVC();
  void gotoPriceBtnClick();
  // The payment method's tick: no method chosen greys the pay button out and
  // stops it; chosen again, it pays again.
  void choosePayStypeBtnClick();
  // The page of the order's refunded amounts ("退款金额明细"). No control of
  // this screen leads there: an unpaid order has nothing refunded (the order
  // detail's refund row does).
  void cancelPriceBtnClick();
  // The room rows' links: the classroom type (tag row + 100), the venue (tag
  // row), a booking's fees (its id), and the arrow that opens or closes the
  // row's date adjustments (tag row).
  void useButtonClick(kit::ui::Button* sender);
  void schoolnameButtonClick(kit::ui::Button* sender);
  void OrdingGotoPrice(long orderId) override;
  void changeArrowDirection(kit::ui::Button* sender);
  // Whether a room row's date adjustments are collapsed (all open at first).
  bool collapsed(long row) const;

  // Wallet results
  void getPayResult(const kit::Notification& notification) override;
  void paySuccess();
  void payFailed();

 private:
  void takeOrder(const kit::Value& reply);
  const VTPersonODetial_order2* roomAt(long index) const;
  void startCountdown();
  void showTimeOutBanner();
  void setPayActive(bool active);
  void pushPayResult(bool success);
  std::shared_ptr<kit::ui::View> orderHeader();
  std::vector<bool> directionBool_;  // per room row: its date adjustments collapsed

  // Table data source
  long numberOfSectionsInTableView(kit::ui::TableView*) override { return allDataModel ? 2 : 0; }
  long numberOfRowsInSection(kit::ui::TableView*, long section) override {
    return section == 0 ? static_cast<long>(order2Arr.size()) : 3;
  }
  std::shared_ptr<kit::ui::TableViewCell> cellForRowAtIndexPath(kit::ui::TableView* table,
                                                                const kit::ui::IndexPath& indexPath) override;
  // Table delegate
  std::optional<double> heightForRowAtIndexPath(kit::ui::TableView*, const kit::ui::IndexPath& indexPath) override;
  std::optional<double> heightForHeaderInSection(kit::ui::TableView*, long section) override {
    return section == 0 ? 70 : 0.1;
  }
  std::shared_ptr<kit::ui::View> viewForHeaderInSection(kit::ui::TableView*, long section) override {
    return section == 0 ? orderHeader() : nullptr;
  }
  // Alert delegate
  void clickedButtonAtIndex(kit::ui::AlertView* alert, long buttonIndex) override;
};

}  // namespace app
