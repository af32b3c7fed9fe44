#pragma once
// VTLayoutListViewController: "课室布置-课室选择页", the room bookings of one
// order as cards (venue, room type and count, dates, week days, times and a
// "课室布置" button), so that the user picks the one to arrange. It loads the
// order each time it is shown (`order_detail`), remembers on the device which
// bookings were opened (`layoutBool%@`, never removed), refuses a booking
// whose last day has begun and otherwise opens its classroom arrangement.
//
// Pushed by the pay-result page and the order list for orders with two or
// more bookings. Owned by the navigation stack; requests hold it weakly. Main
// thread only.
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/OrderRecords.h"
#include "app/foundation/VTBaseViewController.h"
#include "kit/ui/TableView.h"

namespace app {

class VTLayoutListTableViewCell : public kit::ui::TableViewCell {
 public:
  static constexpr double kRowHeight = 246;
  VTLayoutListTableViewCell();
  // Draws the card of one booking; pressed: its arrange button was pressed before.
  void initWithDetailOrdingCell(const VTPersonODetial_order2& booking, bool pressed);
  std::shared_ptr<kit::ui::Button> layoutButton;
  VTPersonODetial_order2 totalModel;
};

class VTLayoutListViewController : public VTBaseViewController,
                                   private kit::ui::TableViewDataSource,
                                   private kit::ui::TableViewDelegate {
 public:
  static inline const std::string kPagePath = "课室布置-课室选择页";
  static inline const std::string kPressedKeyFormat = "layoutBool";  // followed by the booking's id
  static constexpr int kButtonTagBase = 100;

  std::string oid;  // set by the opener
  std::vector<VTPersonODetial_order2> allDataArr;
  std::shared_ptr<kit::ui::TableView> tableView;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void baseBackButtonClick() override { goBack(); }
  void rightCustomButtonClick(kit::ui::Button* sender) override;
  void goBack();
  void gotoOderDetialClick();
  void layoutButtonClick(kit::ui::Button* button);
  void requestOrder();
  static bool wasPressed(const std::string& bookingId);

 private:
  // Table data source
  long numberOfRowsInSection(kit::ui::TableView*, long) override { return static_cast<long>(allDataArr.size()); }
  std::shared_ptr<kit::ui::TableViewCell> cellForRowAtIndexPath(kit::ui::TableView* table,
                                                                const kit::ui::IndexPath& indexPath) override;
  // Table delegate
  std::optional<double> heightForRowAtIndexPath(kit::ui::TableView*, const kit::ui::IndexPath&) override {
    return VTLayoutListTableViewCell::kRowHeight;
  }
};

}  // namespace app
