#pragma once
// VTOrderConfirmationViewController: "提交订单", between a booking the server
// accepted and the wallet. It loads the cart entry (`show_cart`) with the
// user's default contact, lets the user choose a contact and a coupon and
// write a remark, commits the cart (`commit_cart`), asks for the wallet's
// order body and signature (`create_order`) and hands both to the wallet
// facade, whose result notification opens the pay-result page. Leaving by the
// back button asks first and cancels the cart entry (`cart_cancel`). The back
// always leads off the screen: a cart the world did not say it cancelled
// (refused, or no answer) is asked after (CartFate) and the user told what
// became of it; a cart already committed into an order is not offered to be
// given up (the world could not say yes): the order waits in 我的订单.
//
// Pushed by the booking form and the per-date adjustment with the cart-entry
// id. Owned by the navigation stack; requests hold it weakly; it is registered
// for the wallet's results from load until a failed payment or its end. Main
// thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/booking/CartFate.h"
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
  static constexpr long kCommittedAlertTag = 3;
  // Said on leaving a cart that became an order (the back no longer gives it up).
  static inline const std::string kCommittedText = "订单已提交，请到我的订单中查看";
  // Said on leaving when the world did not answer what became of the cart.
  static inline const std::string kUnconfirmedText = "未能确认订单是否已删除";
  // Said on leaving when the commit's answer never came and the world did not
  // answer whether it made an order.
  static inline const std::string kCommitUnconfirmedText = "未能确认订单是否已提交，请稍后到我的订单中查看";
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
  // Leaving: the question, what the world said became of the cart, the
  // committed order's notice, and the close a second after a tip.
  void askToLeave();
  // When the world is asked what became of the cart.
  enum class Asking { BeforeTheQuestion, AfterARefusedCancel, AfterAnUnansweredCancel };
  void askCartFate(Asking when);
  void cartFateArrived(cart_fate::Fate fate, Asking when);
  void tellCommitted();
  void closeAfterTip(const std::string& text);
  void tip(const std::string& text);
  void post(const std::string& endpoint, const kit::net::Fields& body,
            std::function<void(VTOrderConfirmationViewController&, const kit::Value&)> done,
            std::function<void(VTOrderConfirmationViewController&)> failed = {});

  // The payment hand-over: registered for the wallet's results from load until
  // a failed payment or the end; one pay tap at a time.
  VTOrderPayHandOver handOver_;
  // commit_cart went out and its answer never came: the world may hold the
  // cart as an order, so the back asks the world before offering to give it up.
  bool commitUnanswered_ = false;
};

}  // namespace app
