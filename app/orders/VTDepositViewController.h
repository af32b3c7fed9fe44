#pragma once
// VTDepositViewController ("押金详情"): the deposits that each store asks for
// its classroom types, store by store as the server lists them, closed by a
// tip on when a deposit is paid and returned. Without stores (an empty list
// or a refused reply) only the tip is shown. A failed request leaves the page
// empty under its bar.
//
// Pushed, without properties, by the order details and the booking
// confirmation; owned by the navigation stack. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/CouponRecords.h"
#include "app/foundation/VTBaseViewController.h"
#include "kit/ui/TableView.h"

namespace app {

// One row of the deposit list: a store's header, one deposit line, or the tip.
class VTDepositTableViewCell : public kit::ui::TableViewCell {
 public:
  static inline const std::string kTip = "根据预订的课室类型，到店消费时须支付押金。若无物品损坏，消费完成时将退还押金。";
  VTDepositTableViewCell();
  std::optional<VTDepositData_Model> datamodel;  // the store of the row drawn
  // Draws the row of an index path of a list of stores (the section after the stores is the tip).
  void VTDepositTableViewCellConfigWithArray(const std::vector<VTDepositData_Model>& stores,
                                             const kit::ui::IndexPath& indexPath);
};

class VTDepositViewController : public VTBaseViewController,
                                private kit::ui::TableViewDataSource,
                                private kit::ui::TableViewDelegate {
 public:
  static inline const std::string kPagePath = "押金明细页";

  // The height of a row: store headers and deposit lines 80 design points, a
  // later store's header 12 more, the tip 200 (240 on a 480-point screen) plus 12.
  static double rowHeight(long storeCount, const kit::ui::IndexPath& indexPath);

  std::optional<VTDeposit_Model> model;
  std::vector<VTDepositData_Model> depositArray;
  std::shared_ptr<kit::ui::TableView> depositTableView;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void baseBackButtonClick() override;
  void initData();
  void initTableView();

 private:
  // Table data source
  long numberOfSectionsInTableView(kit::ui::TableView*) override {
    return static_cast<long>(depositArray.size()) + 1;
  }
  long numberOfRowsInSection(kit::ui::TableView*, long section) override;
  std::shared_ptr<kit::ui::TableViewCell> cellForRowAtIndexPath(kit::ui::TableView* table,
                                                                const kit::ui::IndexPath& indexPath) override;
  // Table delegate
  std::optional<double> heightForRowAtIndexPath(kit::ui::TableView*, const kit::ui::IndexPath& indexPath) override {
    return rowHeight(static_cast<long>(depositArray.size()), indexPath);
  }
  void didSelectRowAtIndexPath(kit::ui::TableView* table, const kit::ui::IndexPath& indexPath) override;
};

}  // namespace app
