/*
 * Draws any row of the order confirmation from the row's index path, the cart entries and the
 * order draft. Each configuration adds a grey band and then the views of one row, working
 * downwards with a running y; section 0 gives cart rows and every other section the four fixed
 * rows. The static height methods repeat the same sums without drawing, so a change to a block's
 * layout has to be made in both places. Typed remarks, price taps and deposit taps go to the
 * delegate, and the cell stores none of the draft itself.
 */
#include "app/booking/VTOrderConfirmationTableViewCell.h"

#include <cstdio>

#include "app/booking/rules/ChooserRules.h"
#include "app/discovery/DiscoveryScale.h"
#include "app/foundation/Common.h"
#include "app/foundation/VTFont.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/ui/Button.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/Image.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Screen.h"

namespace app {

using namespace kit::ui;

namespace {

const Color kCellDarkGrey = Color::rgb(51, 51, 51);
const Color kLightGrey = Color::rgb(129, 132, 132);
const Color kCellAccent = Color::rgb(30, 180, 130);
const Color kPriceBlue = Color::rgb(26, 161, 230);
const Color kBand = Color::rgb(245, 245, 245);
const Color kHeadingGrey = Color::rgb(153, 153, 153);
constexpr double kCellMargin = 12;
constexpr double kBandUnits = 25, kHeaderUnits = 80, kLineUnits = 60, kDeviceLineUnits = 70;
constexpr double kDayLineHeight = 18, kBlockGap = 10, kArrowSize = 18;
// The keyboard's height when the remark field scrolls the contact row into view.
constexpr double kKeyboardHeight = 261;
constexpr double kTitleLineHeight = 60;

// A fee that does not read as a number shows as ￥0.00, and "128.5" shows as ￥128.50. snprintf is
// given the buffer's size, so an overlong amount is cut and never written past the end.
std::string priceText(const std::string& fee) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "￥%.2f", static_cast<double>(static_cast<float>(kit::Value(fee).doubleOr(0))));
  return buffer;
}

// A list that does not parse counts as no days, so adjustBlock and cartRowHeight both leave it
// out.
std::vector<VTAddOrCancelDate_Model> daysOf(const kit::Value& list) {
  return records::listFromJson<VTAddOrCancelDate_Model>(list).value_or(std::vector<VTAddOrCancelDate_Model>{});
}

// The line is only made here; the caller adds it to the content view, unlike label(), which adds
// its own.
std::shared_ptr<View> separator(double y) {
  auto line = make<View>(Rect(0, y, screenWidth(), 1));
  line->backgroundColor = kBand;
  return line;
}

}  // namespace

// On a 667 point high screen units(80) is 40 and units(25) is 12.5. A 480 point screen is scaled
// as 568, which makes units(80) about 34 instead of 29.
double VTOrderConfirmationTableViewCell::units(double n) {
  double h = Screen::main().height();
  if (h == 480) h = 568;  // the small phone is drawn as the 568-point one
  return n * h / 1334;
}

VTOrderConfirmationTableViewCell::VTOrderConfirmationTableViewCell()
    : TableViewCell(TableViewCellStyle::Default, "cellID") {
  backgroundColor = Color::whiteColor();
  // The centre may report any text field's change, so the sender is compared with this cell's own
  // field. In rows without a remark field remarkField is empty and the notification is ignored.
  kit::NotificationCenter::defaultCenter().addObserver(
      this, TextField::kTextDidChangeNotification, [this](const kit::Notification& n) {
        if (remarkField && n.sender == remarkField.get()) textChange();
      });
}

VTOrderConfirmationTableViewCell::~VTOrderConfirmationTableViewCell() {
  // The observer holds a bare this, so it must be removed before the cell is destroyed.
  kit::NotificationCenter::defaultCenter().removeObserver(this);
}

// Adds the label to the content view at once and returns it, so callers can still set its
// alignment or colour.
std::shared_ptr<Label> VTOrderConfirmationTableViewCell::label(const Rect& frame, const std::string& text,
                                                              double size) {
  auto l = make<Label>(frame);
  l->font = VTFont::systemFontOfSize(size);
  l->textColor = kCellDarkGrey;
  l->setText(text);
  contentView()->addSubview(l);
  return l;
}

// Only adds views, so the caller must have emptied the content view first, as the screen does for
// a reused cell. The table pointer is kept for scrolling when the remark is edited.
void VTOrderConfirmationTableViewCell::VTOrderConfirmationCellConfigWithTableView(
    TableView* table, const IndexPath& indexPath, const std::vector<VTOrder_Model>& entries, const OrderDraft& draft) {
  tableView_ = table;
  // A reused cell may still hold the field of an earlier remark row. Dropping it keeps textChange
  // from answering for a row that no longer shows one; remarkRow makes a new one.
  remarkField.reset();
  // The band is the gap above each row, and this is why the row content starts at
  // units(kBandUnits).
  auto band = make<View>(Rect(0, 0, screenWidth(), units(kBandUnits)));
  band->backgroundColor = kBand;
  contentView()->addSubview(band);
  if (indexPath.section == 0) return cartRow(indexPath, entries);
  switch (indexPath.row) {
    case 0: return contactRow(draft);
    case 1: return remarkRow(draft);
    case 2: return couponRow(draft);
    default: return depositRow();
  }
}

// ---- Cart row

void VTOrderConfirmationTableViewCell::cartRow(const IndexPath& indexPath, const std::vector<VTOrder_Model>& entries) {
  // An index outside the entries leaves just the band.
  if (indexPath.row < 0 || static_cast<size_t>(indexPath.row) >= entries.size()) return;
  const VTOrder_Model& entry = entries[static_cast<size_t>(indexPath.row)];
  const double w = screenWidth();
  double y = units(kBandUnits);
  label(Rect(kCellMargin, y, w - 124, units(kHeaderUnits)), entry.sname, 16);
  // The price is read from the first entry whatever row is drawn, the same fee the screen uses for
  // its total.
  auto price = label(Rect(w - 112, y, 100, units(kHeaderUnits)), priceText(entries.front().fee), 16);
  price->textAlignment = TextAlignment::Right;
  price->textColor = kPriceBlue;
  // Row 0 gets tag 100 and row 2 gets 102. The tag is also kept in the cell, because the tap
  // handler passes no label on to priceTapClick.
  priceTag_ = indexPath.row + kPriceTagBase;
  price->tag = static_cast<int>(priceTag_);
  price->userInteractionEnabled = true;
  price->addGestureRecognizer(std::make_shared<TapGestureRecognizer>([this](GestureRecognizer&) { priceTapClick(); }));
  y += units(kHeaderUnits);
  auto line = separator(y);
  line->setFrame(Rect(kCellMargin, y, w - kCellMargin, 1));
  contentView()->addSubview(line);
  y += 1;
  // cartRowHeight counts exactly four of these lines, so adding or removing one must be matched
  // there.
  const std::string lines[] = {
      entry.type_desc, dateText(entry.start_date) + " - " + dateText(entry.end_date), weekdayListText(entry.repeat),
      timeOfDayText(entry.start_time) + " - " + timeOfDayText(entry.end_time)};
  for (size_t i = 0; i < std::size(lines); ++i) {
    label(Rect(kCellMargin, y, w - 2 * kCellMargin - 30, units(kLineUnits)), lines[i], 14);
    // Only the first line, the room type, carries the room count at its right edge.
    if (i == 0) label(Rect(w - kCellMargin - 30, y, 30, units(kLineUnits)), "x" + entry.room_count, 14)->textAlignment =
                     TextAlignment::Right;
    y += units(kLineUnits);
  }
  y = adjustBlock(entry, y);
  deviceBlock(entry, y);
}

// Returns the y below the block, or top unchanged when no day was added or cancelled, so that
// deviceBlock follows without a gap.
double VTOrderConfirmationTableViewCell::adjustBlock(const VTOrder_Model& entry, double top) {
  const auto added = entry.room_adjust ? daysOf(entry.room_adjust->add_date) : std::vector<VTAddOrCancelDate_Model>{};
  const auto cancelled =
      entry.room_adjust ? daysOf(entry.room_adjust->cancel_date) : std::vector<VTAddOrCancelDate_Model>{};
  if (added.empty() && cancelled.empty()) return top;
  const double w = screenWidth();
  double y = top;
  contentView()->addSubview(separator(y));
  label(Rect(kCellMargin, y, w - 2 * kCellMargin, units(kHeaderUnits)), "个别日期调整", 16);
  y += units(kHeaderUnits);
  contentView()->addSubview(separator(y));
  // The lambda captures y by reference, so each call moves the running position on for what comes
  // after it.
  auto list = [&](const std::string& heading, const std::vector<VTAddOrCancelDate_Model>& days) {
    auto h = label(Rect(kCellMargin, y, 200, 35), heading, 14);
    h->textColor = kHeadingGrey;
    y += 35;
    for (const auto& day : days) {
      // Times and counts follow in columns of 280/750 of the width. At 375 points the columns
      // start at 12, 152 and 292, and the count ends at 363.
      label(Rect(kCellMargin, y, w * 280 / 750, kDayLineHeight), dateText(day.date), 12);
      label(Rect(kCellMargin + w * 280 / 750, y, w * 280 / 750, kDayLineHeight),
            timeOfDayText(day.start_time) + " - " + timeOfDayText(day.end_time), 12);
      const double x = kCellMargin + 2 * w * 280 / 750;
      label(Rect(x, y, w - kCellMargin - x, kDayLineHeight), "x" + day.room_count, 14)->textAlignment =
          TextAlignment::Right;
      // A day takes 36 points, an 18 point line and as much space below it, the figure
      // cartRowHeight uses too.
      y += 2 * kDayLineHeight;
    }
  };
  if (!cancelled.empty()) list("取消课室", cancelled);
  if (!added.empty()) {
    // The gap separates two lists, so it is added only when the cancelled days stand above.
    if (!cancelled.empty()) y += kBlockGap;
    list("增加课室", added);
  }
  return y + kBlockGap;
}

// Works like adjustBlock: it returns the bottom of the block, or top when the entry has no
// devices.
double VTOrderConfirmationTableViewCell::deviceBlock(const VTOrder_Model& entry, double top) {
  if (entry.device_nofree.empty()) return top;
  const double w = screenWidth();
  double y = top;
  contentView()->addSubview(separator(y));
  label(Rect(kCellMargin, y, w - 2 * kCellMargin, units(kHeaderUnits)), "可选设备", 16);
  y += units(kHeaderUnits);
  contentView()->addSubview(separator(y));
  for (const auto& device : entry.device_nofree) {
    label(Rect(kCellMargin, y, 200, units(kDeviceLineUnits)), device.device_name, 14);
    label(Rect(w - kCellMargin - 60, y, 60, units(kDeviceLineUnits)), "x" + device.num, 14)->textAlignment =
        TextAlignment::Right;
    y += units(kDeviceLineUnits);
  }
  return y;
}

// Must add up to the y that cartRow reaches, otherwise rows overlap or leave gaps. At 667 points
// the fixed part is 12.5 + 40 + 1 + 4 * 30 = 173.5. One cancelled and two added days bring 40 + 71
// + 117 + 10 = 238 more, which gives 411.5.
double VTOrderConfirmationTableViewCell::cartRowHeight(const VTOrder_Model& entry) {
  double y = units(kBandUnits) + units(kHeaderUnits) + 1 + 4 * units(kLineUnits);
  const auto added = entry.room_adjust ? daysOf(entry.room_adjust->add_date) : std::vector<VTAddOrCancelDate_Model>{};
  const auto cancelled =
      entry.room_adjust ? daysOf(entry.room_adjust->cancel_date) : std::vector<VTAddOrCancelDate_Model>{};
  if (!added.empty() || !cancelled.empty()) {
    y += units(kHeaderUnits);
    if (!cancelled.empty()) y += 35 + 2 * kDayLineHeight * static_cast<double>(cancelled.size());
    if (!added.empty()) y += (cancelled.empty() ? 0 : kBlockGap) + 35 + 2 * kDayLineHeight * static_cast<double>(added.size());
    y += kBlockGap;
  }
  if (!entry.device_nofree.empty())
    y += units(kHeaderUnits) + units(kDeviceLineUnits) * static_cast<double>(entry.device_nofree.size());
  return y;
}

// The 105 units are the band of 25 and the 80 high content that the four fixed rows draw.
double VTOrderConfirmationTableViewCell::fixedRowHeight() { return units(105); }

// ---- Fixed rows

void VTOrderConfirmationTableViewCell::contactRow(const OrderDraft& draft) {
  const double w = screenWidth(), y = units(kBandUnits), h = units(kHeaderUnits);
  auto panel = make<View>(Rect(0.5, y, w - 1, h));
  panel->backgroundColor = Color::whiteColor();
  contentView()->addSubview(panel);
  label(Rect(kCellMargin, y, 80, h), "联系方式", 16);
  auto arrow = make<ImageView>(Rect(w - kCellMargin - kArrowSize, y + (h - kArrowSize) / 2, kArrowSize, kArrowSize));
  arrow->image = Image::imageNamed("more_btn_icon");
  contentView()->addSubview(arrow);
  const auto name = draft.count("name") ? draft.at("name") : "";
  const auto mobile = draft.count("mobile") ? draft.at("mobile") : "";
  // Both the name and the mobile are needed; with either one missing the row shows 必填 in the
  // accent colour.
  const bool filled = !name.empty() && !mobile.empty();
  // The text ends 3 points left of the arrow: its right edge is at w - 33 and the arrow starts at
  // w - 30.
  auto value = label(Rect(92, y, w - 92 - kCellMargin - kArrowSize - 3, h), filled ? name + "    " + mobile : "必填", 14);
  value->textAlignment = TextAlignment::Right;
  value->textColor = filled ? kLightGrey : kCellAccent;
  // The border needs both the missing contact and the flag the screen sets after a tap on pay, so
  // a form just opened shows none.
  if (!filled && draft.count("isShowBorder") && draft.at("isShowBorder") == "showBorder") {
    panel->borderWidth = 1;
    panel->borderColor = kCellAccent;
  }
}

void VTOrderConfirmationTableViewCell::remarkRow(const OrderDraft& draft) {
  const double w = screenWidth(), y = units(kBandUnits), h = units(kHeaderUnits);
  label(Rect(kCellMargin, y, 80, h), "订单备注", 16);
  remarkField = make<TextField>(Rect(92, y, w - 92 - kCellMargin, h));
  remarkField->font = VTFont::systemFontOfSize(14);
  remarkField->textAlignment = TextAlignment::Right;
  remarkField->placeholder = kRemarkPlaceholder;
  remarkField->delegate = static_cast<TextFieldDelegate*>(this);  // the field lives in our content view
  const auto remark = draft.count("remark") ? draft.at("remark") : "";
  // A blank remark is not set, which leaves the placeholder on show.
  if (!Common::isEmptyOrNull(std::optional<std::string>(remark))) remarkField->setText(remark);
  contentView()->addSubview(remarkField);
}

void VTOrderConfirmationTableViewCell::couponRow(const OrderDraft& draft) {
  const double w = screenWidth(), y = units(kBandUnits), h = units(kHeaderUnits);
  label(Rect(kCellMargin, y, 80, h), "优惠券", 16);
  auto arrow = make<ImageView>(Rect(w - kCellMargin - kArrowSize, y + (h - kArrowSize) / 2, kArrowSize, kArrowSize));
  arrow->image = Image::imageNamed("more_btn_icon");
  contentView()->addSubview(arrow);
  const auto name = draft.count("couponName") ? draft.at("couponName") : "";
  // The prompt stands in whenever the draft has no coupon name, be it absent or empty.
  auto value = label(Rect(w - kCellMargin - kArrowSize - 3 - 100, y, 100, h), name.empty() ? "使用优惠券" : name, 14);
  value->textAlignment = TextAlignment::Right;
}

void VTOrderConfirmationTableViewCell::depositRow() {
  const double y = units(kBandUnits), h = units(kHeaderUnits);
  const std::string text = "温馨提示：到店需另付押金";
  auto note = label(Rect(kCellMargin, y, screenWidth() - 2 * kCellMargin, h), text, 14);
  note->textColor = kLightGrey;
  // Measured at the size the note is drawn with, so that the button lands at the end of the text;
  // the 5 points let it overlap slightly.
  const double textWidth = Common::getLabelWidthWith(text, 14);
  auto ask = make<Button>(Rect(kCellMargin + textWidth - 5, y, units(80), units(80)));
  ask->setBackgroundImage(Image::imageNamed("shoppcart_ask"));
  ask->addTarget(this, &VTOrderConfirmationTableViewCell::depositButtonClick, ControlEvent::TouchUpInside);
  contentView()->addSubview(ask);
}

// ---- Actions

void VTOrderConfirmationTableViewCell::priceTapClick() {
  // The delegate is held weakly, so a tap after it has gone does nothing.
  if (auto* d = delegate.get()) d->delegateForPriceClick(priceTag_);
}

void VTOrderConfirmationTableViewCell::depositButtonClick() {
  if (auto* d = delegate.get()) d->sendDepositButtonClick();
}

void VTOrderConfirmationTableViewCell::textChange() {
  const std::string text = remarkField->text();
  const std::string cut = cutRemark(text);
  // The field is rewritten only when something was cut, so ordinary typing leaves its text alone.
  if (cut != text) remarkField->setText(cut);
  // The draft follows every change, not only the end of editing: a tap on
  // another row (the coupon picker) leaves the keyboard up, and the form it
  // rebuilds would otherwise drop what was typed since.
  reportRemark(cut);
}

void VTOrderConfirmationTableViewCell::reportRemark(const std::string& text) {
  if (auto* d = delegate.get())
    d->sendRemark(Common::isEmptyOrNull(std::optional<std::string>(text)) ? std::string() : text);
}

// ---- Text field delegate

void VTOrderConfirmationTableViewCell::textFieldDidBeginEditing(TextField*) {
  // Without a configured table there is nothing to scroll.
  if (!tableView_) return;
  // Row 0 of section 1 is the contact row, the one directly above the remark.
  const Rect contact = tableView_->rectForRowAtIndexPath(IndexPath::indexPathForRow(0, 1));
  // On a 667 point screen the limit is 667 - 64 - 60 - 261 = 282. A contact row ending at 400
  // scrolls the table to offset 118, and one ending at 282 or higher up moves nothing.
  const double limit = (Screen::main().height() - 64 - kTitleLineHeight) - kKeyboardHeight;
  const double bottom = contact.y() + contact.height();
  if (bottom > limit) tableView_->setContentOffset(Point(0, bottom - limit), true);
}

bool VTOrderConfirmationTableViewCell::textFieldShouldReturn(TextField* field) {
  field->resignFirstResponder();
  return true;
}

// Sends the final text once more after the reports from textChange; the screen overwrites the same
// draft entry, so the repeat does no harm.
void VTOrderConfirmationTableViewCell::textFieldDidEndEditing(TextField* field) { reportRemark(field->text()); }

}  // namespace app
