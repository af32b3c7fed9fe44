#pragma once
// VTPersonDetailViewController ("订单详情"): an order that no longer awaits
// payment: its number, state and time, one entry per booked room type (with
// links to its rooms, venue, classroom type, layout and fees), the contact and
// remark, the price or the refund, and the deposit hint. A closed order ("2",
// "4") can be deleted from the right button. The order is fetched again every
// time the screen appears. A reply without an order keeps the screen as it is.
//
// Refund figures follow one rule in cents: the refund shown is the refunded
// amount less its 1 % handling fee, both rounded to the cent.
//
// Pushed by the order list, the refund result, the layout list and the
// pay-result page; owned by the navigation stack; requests hold it weakly.
// Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/foundation/OrderRecords.h"
#include "app/foundation/VTBaseViewController.h"
#include "app/orders/VTPersonDetailTableViewCell.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/TableView.h"

namespace app {

class VTPersonDetailViewController : public VTBaseViewController,
                                     public OrdingGotoPriceDelegate,
                                     private kit::ui::TableViewDataSource,
                                     private kit::ui::TableViewDelegate,
                                     private kit::ui::AlertViewDelegate {
 public:
  static inline const std::string kPagePath = "个人中心-普通订单详情页";
  static constexpr int kDeleteTag = 99;
  static constexpr long kDeleteAlertTag = 222, kDeletedAlertTag = 100;

  std::string oid;                            // set by the opener
  std::optional<std::string> cancelPriceStr;  // set by the refund result; filled from the order when empty

  kit::Value allDataArr;
  std::optional<VTPersonODetial> allDataModel;
  std::vector<VTPersonODetial_order2> order2Arr;
  bool closeBool = false;
  double infoHight = 0;
  std::shared_ptr<kit::ui::TableView> tableView;

  // The header text of a status, or empty; sets the delete button.
  std::string getStatusOfOrder(const std::string& status);
  // Whether a room-type row is collapsed (each row keeps its own flag).
  bool collapsed(long row) const;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void baseBackButtonClick() override;
  void rightCustomButtonClick(kit::ui::Button* sender) override;
  void initWithData();

  void gotoOrderLogVC();
  void cancelPriceBtnClick();
  void OrdingGotoPrice(long orderId) override;
  void gotoPriceBtnClick();
  void gotoDetialVCBtnClick(kit::ui::Button* sender);
  void changeArrowDirection(kit::ui::Button* sender);
  void useButtonClick(kit::ui::Button* sender);
  void schoolnameButtonClick(kit::ui::Button* sender);
  void layoutRoomButtonClick(kit::ui::Button* sender);

 private:
  void takeOrder(const kit::Value& reply);
  const VTPersonODetial_order2* roomAt(long index) const;
  // The refund shown: the refunded amount less its fee, as "-￥x.xx".
  std::string refundText() const;
  std::shared_ptr<kit::ui::View> orderHeader();
  std::shared_ptr<kit::ui::TableViewCell> infoCell();
  std::shared_ptr<kit::ui::TableViewCell> priceCell(kit::ui::TableView* table);
  std::shared_ptr<kit::ui::TableViewCell> depositCell();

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

  std::vector<bool> arrBool_;  // one collapse flag per room-type row, any count
};

}  // namespace app
