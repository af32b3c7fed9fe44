#pragma once
// VTOrderConfirmationViewController: "提交订单", between a booking the server
// accepted and the wallet. It loads the cart entry (`show_cart`) with the
// user's default contact, lets the user choose a contact and a coupon and
// write a remark, commits the cart (`commit_cart`), asks for the wallet's
// order body and signature (`create_order`) and hands both to the wallet
// facade, whose result notification opens the pay-result page. Leaving by the
// back button asks first and cancels the cart entry (`cart_cancel`).
//
// Pushed by the booking form and the per-date adjustment with the cart-entry
// id. Owned by the navigation stack; requests hold it weakly; it is registered
// for the wallet's results from load until a failed payment or its end. Main
// thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/booking/VTContacterListViewController.h"
#include "app/booking/VTCouponListController.h"
#include "app/booking/VTOrderConfirmationTableViewCell.h"
#include "app/foundation/BookingRecords.h"
#include "app/foundation/VTBaseViewController.h"
#include "app/orders/VTOrderPayHandOver.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/TableView.h"
#include "wallet/core/QvoPaySDK.h"

namespace app {

class VTOrderConfirmationViewController : public VTBaseViewController,
                                          public VTOrderConfirmationTableViewCellDelegate,
                                          public VTContacterListViewControllerDelegate,
                                          public VTCouponListControllerDelegate,
                                          public wallet::QvoPayResultObserver,
                                          private kit::ui::TableViewDataSource,
                                          private kit::ui::TableViewDelegate,
                                          private kit::ui::AlertViewDelegate {
 public:
  static inline const std::string kPagePath = "预订课室-提交订单页";
  static constexpr double kBottomHeight = 49;
  static constexpr long kStaleAlertTag = 1;
  static constexpr long kLeaveAlertTag = 2;
  static constexpr std::chrono::milliseconds kCloseDelay{1000};

  std::string order2Id;  // set by the opener

  std::vector<VTOrder_Model> orderDataArray;
  OrderDraft DataDic;
  double orderTotalfee = 0;
  std::string useDesc, typeDesc;
  long roomCount = 0;
  std::string order1Id, trade_Id;

  std::shared_ptr<kit::ui::TableView> orderConfirmationTableView;
  std::shared_ptr<kit::ui::View> bottomView;
  std::shared_ptr<kit::ui::Button> toPayButton;
  std::shared_ptr<kit::ui::Label> sumLabel;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void baseBackButtonClick() override;
  void refreshNoWiFiView() override;

  void initDataWithUserId(const std::string& uid, const std::string& orderId);
  void toPayButtonClick();
  void CommitShopCartWithUid(const std::string& uid, const std::string& orderId, const std::string& couponId,
                             const std::string& contactName, const std::string& contactMobile,
                             const std::string& remark, const std::string& indexNum);
  void requestCartCancelWithOId(const std::string& oid, const std::string& sid);
  void goBackToReserveVC();
  void scrollsToBottomAnimated(bool animated);

  // Picker callbacks
  void sendContacterName(const std::string& name, const std::string& mobile, const std::string& contactId,
                         const std::string& isShowBorder) override;
  void sendDiscount(const std::string& discount, const std::string& couponId, const std::string& couponName,
                    long row) override;

  // Cell delegate
  void sendRemark(const std::string& remark) override;
  void sendDepositButtonClick() override;
  void delegateForPriceClick(long tag) override;

  // Wallet results
  void getPayResult(const kit::Notification& notification) override;
  void paySuccess();
  void payFailed();

  // The total as the bottom bar shows it.
  std::string sumText() const;

 private:
  // Table data source
  long numberOfSectionsInTableView(kit::ui::TableView* table) override { return 2; }
  long numberOfRowsInSection(kit::ui::TableView* table, long section) override;
  std::shared_ptr<kit::ui::TableViewCell> cellForRowAtIndexPath(kit::ui::TableView* table,
                                                                const kit::ui::IndexPath& indexPath) override;
  // Table delegate
  std::optional<double> heightForRowAtIndexPath(kit::ui::TableView* table,
                                                const kit::ui::IndexPath& indexPath) override;
  void didSelectRowAtIndexPath(kit::ui::TableView* table, const kit::ui::IndexPath& indexPath) override;
  void scrollViewWillBeginDragging(kit::ui::ScrollView* scrollView) override;
  // Alert delegate
  void clickedButtonAtIndex(kit::ui::AlertView* alert, long buttonIndex) override;

  void initTableView();
  void initBottomView();
  void setSum(const std::string& amount);
  void showCartArrived(const kit::Value& reply);
  void commitArrived(const kit::Value& reply);
  void createOrder();
  void pushPayResult(const std::string& result);
  void tip(const std::string& text);
  void post(const std::string& endpoint, const kit::net::Fields& body,
            std::function<void(VTOrderConfirmationViewController&, const kit::Value&)> done,
            std::function<void(VTOrderConfirmationViewController&)> failed = {});

  // The payment hand-over: registered for the wallet's results from load until
  // a failed payment or the end; one pay tap at a time.
  VTOrderPayHandOver handOver_;
};

}  // namespace app
