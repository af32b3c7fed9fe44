/*
 * Draws the card of one room in an order from top to bottom. initWithDetailOrdingCell places the
 * fixed head, then passes a running y through adjustments, devices and layout, each of which draws
 * its part and returns where the next one begins, and closes with the subtotal. These helpers read
 * totalModel and add to container, so both must be set first. heightFor gets a row's height by
 * running the whole layout on a temporary cell. Taps carry a room id or a row in the button's tag.
 */
#include "app/orders/VTPersonDetailTableViewCell.h"

#include "app/booking/BookingScale.h"
#include "app/orders/OrderRules.h"
#include "app/orders/OrderViews.h"
#include "kit/ui/ImageView.h"

namespace app {

using namespace kit::ui;
using orders::band;
using orders::kBlueText;
using orders::kDarkText;
using orders::kLineGrey;
using orders::label;

namespace {

const Color kGreyText = Color::rgb(153, 153, 153);

// The row height of device lists: 70 design points of the screen's height.
double deviceRow() { return booking::byHeight(70); }

std::shared_ptr<ImageView> picture(const Rect& frame, const std::string& name) {
  auto v = make<ImageView>(frame);
  v->image = Image::imageNamed(name);
  return v;
}

// Has no title of its own: it is laid over labels and pictures that are already drawn and makes
// them respond to taps.
std::shared_ptr<Button> clearButton(const Rect& frame, int tag) {
  auto b = make<Button>(frame);
  b->tag = tag;
  return b;
}

std::vector<VTPersonODetial_roomData> roomDates(const kit::Value& list) {
  std::vector<VTPersonODetial_roomData> out;
  // Anything but an array gives an empty list, so callers need only test for empty.
  if (list.isArray())
    for (const auto& v : list.items()) out.push_back(records::assign<VTPersonODetial_roomData>(v));
  return out;
}

std::vector<VTPersonODetial_device> devicesOf(const kit::Value& list) {
  std::vector<VTPersonODetial_device> out;
  if (list.isArray())
    for (const auto& v : list.items()) out.push_back(records::assign<VTPersonODetial_device>(v));
  return out;
}

// Used for the detail link and again in layout, so both parts disappear for the same order types.
bool hidesDetail(const std::string& type) { return type == "0" || type == "2" || type == "4"; }

}  // namespace

VTPersonDetailTableViewCell::VTPersonDetailTableViewCell()
    : TableViewCell(TableViewCellStyle::Default, kReuseIdentifier) {
  selectionStyle = TableViewCellSelectionStyle::None;
}

std::string VTPersonDetailTableViewCell::getGoodDataStr(const std::string& date) { return orders::slashedDate(date); }
std::string VTPersonDetailTableViewCell::setGoodTimeStr(const std::string& time) { return orders::clockTime(time); }

double VTPersonDetailTableViewCell::heightFor(const VTPersonODetial_order2& room, const std::string& type,
                                              bool collapsed) {
  VTPersonDetailTableViewCell cell;
  // Wraps the room in a list of one and asks for row 0, so the tags differ from those of the real
  // row but the height does not.
  cell.initWithDetailOrdingCell({room}, 0, type, collapsed);
  return cell.height();
}

void VTPersonDetailTableViewCell::initWithDetailOrdingCell(const std::vector<VTPersonODetial_order2>& rooms, long row,
                                                           const std::string& type, bool arrDirection) {
  contentView()->removeAllSubviews();
  adjustPanel.reset();
  // For a row outside the list the card stays empty and height_ keeps its former value.
  if (row < 0 || static_cast<size_t>(row) >= rooms.size()) return;
  // Has to come before the helper calls, which take the room from this member and not from a
  // parameter.
  totalModel = rooms[static_cast<size_t>(row)];
  const auto& room = totalModel;
  const double s = screenWidth(), w = s - 24;
  // Starts with height 0; the true height is known only after the subtotal has been placed.
  container = band(Rect(12, 10, w, 0), orders::kPageGrey);
  contentView()->addSubview(container);
  auto* c = container.get();

  // Room type, hours, venue, dates, week days and time.
  c->addSubview(label(Rect(10, 10, 300, 25), room.type_desc + " (最多容纳" + room.max_member + "人) ", 16, kBlueText));
  // The tags of these buttons mean different things: row + 100 here, the plain row for nameButton
  // and arrowButton, the room's id for detialButton and priceButton.
  useButton = clearButton(Rect(10, 10, 300, 25), static_cast<int>(row + 100));
  c->addSubview(useButton);
  c->addSubview(label(Rect(s - 106, 15, 70, 20), "共" + room.total_hour + "小时", 12, kDarkText, TextAlignment::Right));
  c->addSubview(band(Rect(10, 45, s - 34, 1), kLineGrey));
  c->addSubview(label(Rect(10, 58, 250, 25), room.sname, 14, kBlueText));
  nameButton = clearButton(Rect(10, 58, 250, 25), static_cast<int>(row));
  c->addSubview(nameButton);
  c->addSubview(label(Rect(10, 93, 250, 16), getGoodDataStr(room.start_date) + " - " + getGoodDataStr(room.end_date), 14));
  c->addSubview(label(Rect(10, 119, s - 44, 16), orders::weekDaysText(room.repeat), 14));
  c->addSubview(label(Rect(10, 145, 300, 16), setGoodTimeStr(room.start_time) + " - " + setGoodTimeStr(room.end_time), 14,
                      Color::rgb(20, 20, 20)));
  double y = 161;

  // Course and detail link, except for unpaid and closed orders.
  const int roomId = static_cast<int>(orders::leadingInt(room.id));
  // Both buttons are created in every case but added to the card only where they apply, so the
  // members are set even when nothing is shown.
  detialButton = clearButton(Rect(s - 100, y, 80, 30), roomId);
  arrowButton = clearButton(Rect(w - 40, 0, 40, 40), static_cast<int>(row));
  if (!hidesDetail(type)) {
    c->addSubview(label(Rect(10, y + 8, 100, 20), orders::leadingInt(room.course_id) >= 1 ? "课室已关联课程" : "课室未关联课程", 14));
    c->addSubview(label(Rect(w - 166, y + 8, 140, 20), "明细", 16, kDarkText, TextAlignment::Right));
    c->addSubview(picture(Rect(w - 30, y + 4, 30, 30), "dark_more_btn"));
    c->addSubview(detialButton);
    y += 28;
  }
  // Type 0 without adjustments or devices: y goes in as 161, adjustments returns 172, devices 172
  // and layout 173. The card is then 173 + 42 = 215 high and height_ is 225.
  y = adjustments(y, arrDirection);
  y = devices(y);
  y = layout(y, type);

  // Subtotal.
  c->addSubview(band(Rect(0, y - 1, w, 1), kLineGrey));
  c->addSubview(label(Rect(10, y + 12, 150, 20), "订单小计", 15));
  c->addSubview(label(Rect(w - 166, y + 12, 140, 20), "￥" + room.fee, 18, kDarkText, TextAlignment::Right));
  c->addSubview(picture(Rect(w - 30, y + 7, 30, 30), "dark_more_btn"));
  priceButton = clearButton(Rect(s - 100, y + 5, 80, 30), roomId);
  priceButton->addTarget(this, &VTPersonDetailTableViewCell::getPriceDetialClick, ControlEvent::TouchUpInside);
  c->addSubview(priceButton);
  const double bottom = y + 12 + 20 + 10;
  container->setFrame(Rect(12, 10, w, bottom));
  height_ = 10 + bottom;
}

// Draws the single-day changes and returns the y below them. Only the separating line is drawn
// when there are none, and the arrow button is not added.
double VTPersonDetailTableViewCell::adjustments(double top, bool collapsed) {
  const double s = screenWidth(), w = s - 24;
  auto* c = container.get();
  const auto cancels = roomDates(totalModel.room_adjust["cancel_date"]);
  const auto adds = roomDates(totalModel.room_adjust["add_date"]);
  c->addSubview(band(Rect(0, top + 10, s - 24, 1), kLineGrey));
  const double lineBottom = top + 11;
  if (cancels.empty() && adds.empty()) return lineBottom;
  c->addSubview(label(Rect(10, lineBottom + 10, 150, 20), "个别日期调整", 16, kGreyText));
  // Moves the button from its provisional place at the top of the card to the heading of this
  // part.
  arrowButton->setFrame(Rect(w - 40, lineBottom, 40, 40));
  arrowButton->setImage(Image::imageNamed(collapsed ? "more_btn_down" : "more_btn_up"));
  c->addSubview(arrowButton);
  const double panelTop = lineBottom + 40;
  adjustPanel = band(Rect(0, panelTop, s - 24, 0), orders::kPageGrey);
  adjustPanel->addSubview(band(Rect(10, 0, s - 34, 1), kLineGrey));
  // Draws one titled list from y0 and returns its height, 30 for the title plus 18 for each entry.
  // Two cancelled and one added date give 66 and 48, so the second list starts at 66 and the panel
  // is 114 high.
  const auto block = [&](const std::vector<VTPersonODetial_roomData>& list, const std::string& title, double y0) {
    // An empty list takes no room, and the next block moves up. It has to be 0.0, as both returns
    // of the lambda must have the same type.
    if (list.empty()) return 0.0;
    adjustPanel->addSubview(label(Rect(10, y0 + 10, 150, 20), title, 16, kGreyText));
    for (size_t i = 0; i < list.size(); ++i) {
      const double y = y0 + 30 + 18 * static_cast<double>(i);
      const auto& d = list[i];
      adjustPanel->addSubview(label(Rect(10, y, 100, 18), getGoodDataStr(d.date), 12));
      adjustPanel->addSubview(label(Rect((s - 24) / 2 - 75, y, 150, 18),
                                    setGoodTimeStr(d.start_time) + "-" + setGoodTimeStr(d.end_time), 12, kDarkText,
                                    TextAlignment::Center));
      adjustPanel->addSubview(label(Rect(s - 24 - 35, y, 25, 18), "x" + d.room_count, 16, kDarkText, TextAlignment::Right));
    }
    return 18 * static_cast<double>(list.size()) + 30;
  };
  const double cancelHeight = block(cancels, "取消课室", 0);
  const double addHeight = block(adds, "增加课室", cancelHeight);
  const double panelHeight = cancelHeight + addHeight;
  c->addSubview(adjustPanel);
  // The rows are built even when collapsed. The panel is then hidden and counts as 1 point, so the
  // following parts close up beneath the heading.
  if (collapsed) {
    adjustPanel->setFrame(Rect(0, panelTop, s - 24, 1));
    adjustPanel->hidden = true;
    return panelTop + 1;
  }
  adjustPanel->setFrame(Rect(0, panelTop, s - 24, panelHeight));
  return panelTop + panelHeight + 10;
}

double VTPersonDetailTableViewCell::devices(double top) {
  const double s = screenWidth(), w = s - 24, h = deviceRow();
  auto* c = container.get();
  c->addSubview(band(Rect(0, top, s - 24, 1), kLineGrey));
  const auto list = devicesOf(totalModel.device_nofree);
  // layout draws its own line at this same y, so without devices the two lines coincide.
  if (list.empty()) return top;  // the bottom of the first line, less its own height
  c->addSubview(label(Rect(10, top + 11, 100, 20), "可选设备", 16, kGreyText));
  const double second = top + 41;
  c->addSubview(band(Rect(10, second, s - 34, 1), kLineGrey));
  for (size_t i = 0; i < list.size(); ++i) {
    const double y = second + 1 + 5 + h * static_cast<double>(i);
    c->addSubview(label(Rect(10, y, 150, h), list[i].device_name, 14));
    c->addSubview(label(Rect(w - 40, y, 30, h), "x" + list[i].num, 16, kDarkText, TextAlignment::Right));
  }
  // The rows begin 5 points below the line while 8 are added in all, which leaves 3 under the last
  // row. Two devices end at top + 50 + 2 * h.
  return second + 1 + h * static_cast<double>(list.size()) + 8;
}

double VTPersonDetailTableViewCell::layout(double top, const std::string& type) {
  const double s = screenWidth(), w = s - 24, h = deviceRow();
  auto* c = container.get();
  c->addSubview(band(Rect(0, top, s - 24, 1), kLineGrey));
  const double lineBottom = top + 1;
  // Created before the early return, so the member is set for the hidden types too; it joins the
  // card only for type 1.
  changeButton = clearButton(Rect(s - 100, lineBottom + 5, 80, 30), 0);
  if (hidesDetail(type)) return lineBottom;
  c->addSubview(label(Rect(10, lineBottom + 10, 100, 20), "课室布置", 16, kGreyText));
  if (type == "1") {
    c->addSubview(label(Rect(w - 166, lineBottom + 12, 140, 20), "修改", 16, kDarkText, TextAlignment::Right));
    c->addSubview(picture(Rect(w - 30, lineBottom + 7, 30, 30), "dark_more_btn"));
    c->addSubview(changeButton);
  }
  const double second = lineBottom + 40;
  c->addSubview(band(Rect(10, second, w - 10, 1), kLineGrey));
  const bool noUse = totalModel.use_desc.empty() && totalModel.student_desc.empty();
  // With both descriptions empty the label holds just a space, and its row shrinks to 0.1 so that
  // the device list moves up.
  const double useHeight = noUse ? 0.1 : 30;
  c->addSubview(label(Rect(10, second + 1, 200, useHeight), totalModel.use_desc + " " + totalModel.student_desc, 14));
  const auto list = devicesOf(totalModel.device_free);
  const double listTop = second + 1 + useHeight;
  for (size_t i = 0; i < list.size(); ++i) {
    const double y = listTop + h * static_cast<double>(i);
    c->addSubview(label(Rect(10, y, 150, h), list[i].device_name, 14));
    c->addSubview(label(Rect(w - 40, y, 30, h), "x" + list[i].num, 16, kDarkText, TextAlignment::Right));
  }
  if (list.empty()) c->addSubview(label(Rect(10, listTop + 5, 200, 30), "暂无课室布置", 14));
  // Must match what was drawn: h + 10 for the notice of an empty list, otherwise one h per device.
  // With a description and two devices the result is top + 72 + 2 * h.
  return second + 1 + useHeight + (list.empty() ? h + 10 : h * static_cast<double>(list.size()));
}

// Passes on the room id stored in the button's tag; without a delegate or a sender the tap is
// dropped.
void VTPersonDetailTableViewCell::getPriceDetialClick(Button* sender) {
  if (auto* d = delegate.get(); d && sender) d->OrdingGotoPrice(sender->tag);
}

}  // namespace app
