#pragma once
// VTPersonDetailTableViewCell: one room booking of an order in the order
// details: the room type with its capacity and hours, the venue, dates, week
// days and daily time, whether a course is linked, the per-date adjustments in
// a panel that collapses, the optional devices, the room layout and the
// subtotal. What it shows depends on the order's status (its type): "0", "2"
// and "4" hide the detail link and the layout; only "1" offers to change the
// layout. The cell lays itself out from the booking and knows its height.
//
// Made by the order detail screens, which wire its buttons; the delegate is
// weak (a gone screen is not asked). Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/OrderRecords.h"
#include "kit/ui/Button.h"
#include "kit/ui/TableViewCell.h"
#include "kit/ui/Weak.h"

namespace app {

class OrdingGotoPriceDelegate {
 public:
  virtual ~OrdingGotoPriceDelegate() = default;
  // The classroom fees of a booking (its id) were asked for.
  virtual void OrdingGotoPrice(long orderId) = 0;
};

class VTPersonDetailTableViewCell : public kit::ui::TableViewCell {
 public:
  static inline const std::string kReuseIdentifier = "identfal";

  VTPersonDetailTableViewCell();

  // The height of the row of a booking for a type and collapse flag.
  static double heightFor(const VTPersonODetial_order2& room, const std::string& type, bool collapsed);
  // "2016-05-01" as "2016/05/01".
  static std::string getGoodDataStr(const std::string& date);
  // 900 as 09:00, 1330 as 13:30; other texts unchanged.
  static std::string setGoodTimeStr(const std::string& time);

  kit::ui::Weak<OrdingGotoPriceDelegate> delegate;
  VTPersonODetial_order2 totalModel;
  std::shared_ptr<kit::ui::Button> useButton, nameButton, detialButton, arrowButton, changeButton, priceButton;
  std::shared_ptr<kit::ui::View> container;
  std::shared_ptr<kit::ui::View> adjustPanel;  // the per-date adjustments; absent without any

  // Builds the content for rooms[row]; the earlier content goes.
  void initWithDetailOrdingCell(const std::vector<VTPersonODetial_order2>& rooms, long row, const std::string& type,
                                bool arrDirection);
  void getPriceDetialClick(kit::ui::Button* sender);
  double height() const { return height_; }

 private:
  double adjustments(double top, bool collapsed);
  double devices(double top);
  double layout(double top, const std::string& type);
  double height_ = 0;
};

}  // namespace app
