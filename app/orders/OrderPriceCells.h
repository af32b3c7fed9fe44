#pragma once
// The price cells of the order details: the price of an order (fee type, list
// price, discount, amount paid), the price of a closed or refunded order (fee
// type, order amount, discount, amount paid, amount refunded) and the payment
// method. Each names the views its screen fills; the class constructors take
// a reused cell from the table or make one and fill it completely, amounts
// after the yuan sign as given.
//
// Owned by their table. Main thread only.
#include <memory>
#include <string>

#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TableViewCell.h"

namespace app {

class VTPersonDetailOrderTableViewCell : public kit::ui::TableViewCell {
 public:
  static constexpr double kHeight = 135;
  explicit VTPersonDetailOrderTableViewCell(const std::string& reuseIdentifier = "VTPersonDetailOrderTableViewCell");
  static std::shared_ptr<VTPersonDetailOrderTableViewCell> GetCellWithTableView(kit::ui::TableView* table,
                                                                                const std::string& type,
                                                                                const std::string& oldPrice,
                                                                                const std::string& free,
                                                                                const std::string& real);
  std::shared_ptr<kit::ui::Label> typeTitleLabel, freePriceLabel, realPriceLabel;
  std::shared_ptr<kit::ui::Button> oldPriceButton;
};

class VTPersonCancelOrderTableViewCell : public kit::ui::TableViewCell {
 public:
  static constexpr double kHeight = 160;
  explicit VTPersonCancelOrderTableViewCell(const std::string& reuseIdentifier = "VTPersonCancelOrderTableViewCell");
  static std::shared_ptr<VTPersonCancelOrderTableViewCell> GetCellWithTableView(
      kit::ui::TableView* table, const std::string& type, const std::string& orderPrice, const std::string& youHui,
      const std::string& real, const std::string& cancel);
  std::shared_ptr<kit::ui::Label> typeLabel, youhuiPriceLabel, realPriceLabel;
  std::shared_ptr<kit::ui::Button> ordingPriceButton, cancelPriceButton;
};

class VTPersonPaystyleTableViewCell : public kit::ui::TableViewCell {
 public:
  VTPersonPaystyleTableViewCell();
  static std::shared_ptr<VTPersonPaystyleTableViewCell> GetCellWithTableView(kit::ui::TableView* table);
};

}  // namespace app
