#pragma once
// VTOrderConfirmationTableViewCell: every row of the order confirmation. A cart
// row shows the venue, the price, the room type and count, the dates, week
// days and times, the days added or cancelled one by one and the optional
// devices; the fixed rows show the contact, the remark field, the coupon and
// the deposit note. The cell is rebuilt from nothing at each configuration; it
// reports the remark as it changes, a tap on the price and on the deposit hint to its
// delegate (the screen, which owns the table that owns the cell). Main thread
// only.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/BookingRecords.h"
#include "kit/ui/Label.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TableViewCell.h"
#include "kit/ui/TextField.h"
#include "kit/ui/Weak.h"

namespace app {

class VTOrderConfirmationTableViewCellDelegate {
 public:
  virtual ~VTOrderConfirmationTableViewCellDelegate() = default;
  virtual void sendRemark(const std::string& remark) = 0;
  virtual void sendDepositButtonClick() = 0;
  virtual void delegateForPriceClick(long tag) = 0;
};

// The order draft: contact, coupon and remark as the rows show them.
using OrderDraft = std::map<std::string, std::string>;

class VTOrderConfirmationTableViewCell : public kit::ui::TableViewCell, private kit::ui::TextFieldDelegate {
 public:
  static constexpr long kPriceTagBase = 100;
  static inline const std::string kRemarkPlaceholder = "特殊需求可填写备注，最多100字";

  VTOrderConfirmationTableViewCell();
  ~VTOrderConfirmationTableViewCell() override;

  kit::ui::Weak<VTOrderConfirmationTableViewCellDelegate> delegate;
  std::shared_ptr<kit::ui::TextField> remarkField;  // the remark row's field, else empty

  void VTOrderConfirmationCellConfigWithTableView(kit::ui::TableView* table, const kit::ui::IndexPath& indexPath,
                                                  const std::vector<VTOrder_Model>& entries, const OrderDraft& draft);

  // The height of a cart row for an entry (the bottom of its devices block).
  static double cartRowHeight(const VTOrder_Model& entry);
  // The height of a fixed row.
  static double fixedRowHeight();
  // Vertical lengths are drawn for a 1334 unit high screen.
  static double units(double n);

  void priceTapClick();
  void depositButtonClick();
  void textChange();

 private:
  void cartRow(const kit::ui::IndexPath& indexPath, const std::vector<VTOrder_Model>& entries);
  void contactRow(const OrderDraft& draft);
  void remarkRow(const OrderDraft& draft);
  void couponRow(const OrderDraft& draft);
  void depositRow();
  double adjustBlock(const VTOrder_Model& entry, double top);
  double deviceBlock(const VTOrder_Model& entry, double top);
  // Hands the remark to the delegate (blank: the empty string).
  void reportRemark(const std::string& text);
  std::shared_ptr<kit::ui::Label> label(const kit::ui::Rect& frame, const std::string& text, double size);

  // Text field delegate
  void textFieldDidBeginEditing(kit::ui::TextField* field) override;
  bool textFieldShouldReturn(kit::ui::TextField* field) override;
  void textFieldDidEndEditing(kit::ui::TextField* field) override;

  kit::ui::TableView* tableView_ = nullptr;  // the table that owns this cell; it outlives it
  long priceTag_ = 0;
};

}  // namespace app
