/*
 * Builds and fills the price and payment-method rows of the order tables. Each
 * GetCellWithTableView asks the table for a used cell through reuse() and makes one if there is
 * none. The constructors lay out the fixed captions and empty value views once; the two price
 * cells then have their changing texts written on every call. Amounts arrive as finished text and
 * only gain the yuan sign here, so rounding and sign are settled by the caller.
 */
#include "app/orders/OrderPriceCells.h"

#include "app/booking/BookingScale.h"
#include "app/orders/OrderViews.h"

namespace app {

using namespace kit::ui;
using orders::kDarkText;
using orders::kSoftText;
using orders::label;

namespace {

const Color kStrip = Color::rgb(241, 241, 241);
// In the detail cell the lines start at 22, 56 and 90, so the last ends at 110, inside its height
// of 135. Changing a step or adding a line means checking kHeight too.
constexpr double kStripHeight = 12, kLineStep = 34, kFirstLine = 22;

// One "caption ... value" line of a price cell; the value view is right-aligned.
template <class V>
std::shared_ptr<V> priceLine(View* content, double y, const std::string& caption, const Color& color) {
  const double w = screenWidth();
  content->addSubview(label(Rect(12, y, 100, 20), caption, 15));
  // On a 375-point screen the value runs from 163 to 363, leaving 12 points at the right, as the
  // caption does at the left, and clearing the caption's end at 112. The width is read when the
  // cell is built, and reuse does not lay it out again.
  auto v = make<V>(Rect(w - 212, y, 200, 20));
  if constexpr (std::is_same_v<V, Label>) {
    v->font = Font::systemFontOfSize(15);
    v->textColor = color;
    v->textAlignment = TextAlignment::Right;
  } else {
    v->setTitleColor(color);
    v->titleLabel()->font = Font::systemFontOfSize(15);
    v->titleLabel()->textAlignment = TextAlignment::Right;
    v->contentHorizontalAlignment = ContentHorizontalAlignment::Right;
  }
  content->addSubview(v);
  return v;
}

template <class Cell>
std::shared_ptr<Cell> reuse(TableView* table, const char* identifier) {
  // The cast gives null both for an empty queue and for a cell of another class, and either way a
  // new cell is made. That cell is built with its default identifier, which must equal the one
  // passed here, or the table could not find it again for reuse.
  auto cell = table ? std::dynamic_pointer_cast<Cell>(table->dequeueReusableCellWithIdentifier(identifier)) : nullptr;
  return cell ? cell : std::make_shared<Cell>();
}

}  // namespace

VTPersonDetailOrderTableViewCell::VTPersonDetailOrderTableViewCell(const std::string& reuseIdentifier)
    : TableViewCell(TableViewCellStyle::Default, reuseIdentifier) {
  selectionStyle = TableViewCellSelectionStyle::None;
  auto* c = contentView().get();
  c->addSubview(orders::band(Rect(0, 0, screenWidth(), kStripHeight), kStrip));
  typeTitleLabel = label(Rect(12, kFirstLine, 200, 20), "", 15);
  c->addSubview(typeTitleLabel);
  // The caption is empty because typeTitleLabel already fills the left side of this line.
  oldPriceButton = priceLine<Button>(c, kFirstLine, "", kSoftText);
  freePriceLabel = priceLine<Label>(c, kFirstLine + kLineStep, "优惠金额", kSoftText);
  realPriceLabel = priceLine<Label>(c, kFirstLine + 2 * kLineStep, "实付金额", booking::accent());
}

std::shared_ptr<VTPersonDetailOrderTableViewCell> VTPersonDetailOrderTableViewCell::GetCellWithTableView(
    TableView* table, const std::string& type, const std::string& oldPrice, const std::string& free,
    const std::string& real) {
  auto cell = reuse<VTPersonDetailOrderTableViewCell>(table, "VTPersonDetailOrderTableViewCell");
  // A reused cell still shows its previous order, so each text that varies has to be written here.
  cell->typeTitleLabel->setText(type);
  cell->oldPriceButton->setTitle("￥" + oldPrice);
  cell->freePriceLabel->setText("￥" + free);
  cell->realPriceLabel->setText("￥" + real);
  return cell;
}

VTPersonCancelOrderTableViewCell::VTPersonCancelOrderTableViewCell(const std::string& reuseIdentifier)
    : TableViewCell(TableViewCellStyle::Default, reuseIdentifier) {
  selectionStyle = TableViewCellSelectionStyle::None;
  auto* c = contentView().get();
  c->addSubview(orders::band(Rect(0, 0, screenWidth(), kStripHeight), kStrip));
  typeLabel = label(Rect(12, kFirstLine - 4, 200, 20), "", 15);
  c->addSubview(typeLabel);
  // Four lines need a tighter step than the detail cell's 34: they start at 18, 45, 72 and 99, and
  // the last ends at 119, inside the height of 160.
  constexpr double kStep = 27;
  ordingPriceButton = priceLine<Button>(c, kFirstLine - 4, "", kSoftText);
  youhuiPriceLabel = priceLine<Label>(c, kFirstLine - 4 + kStep, "优惠金额", kSoftText);
  realPriceLabel = priceLine<Label>(c, kFirstLine - 4 + 2 * kStep, "实付金额", booking::accent());
  cancelPriceButton = priceLine<Button>(c, kFirstLine - 4 + 3 * kStep, "退款金额", kit::ui::Color::rgb(255, 90, 0));
}

std::shared_ptr<VTPersonCancelOrderTableViewCell> VTPersonCancelOrderTableViewCell::GetCellWithTableView(
    TableView* table, const std::string& type, const std::string& orderPrice, const std::string& youHui,
    const std::string& real, const std::string& cancel) {
  auto cell = reuse<VTPersonCancelOrderTableViewCell>(table, "VTPersonCancelOrderTableViewCell");
  cell->typeLabel->setText(type);
  cell->ordingPriceButton->setTitle("￥" + orderPrice);
  cell->youhuiPriceLabel->setText("￥" + youHui);
  cell->realPriceLabel->setText("￥" + real);
  cell->cancelPriceButton->setTitle("￥" + cancel);
  return cell;
}

VTPersonPaystyleTableViewCell::VTPersonPaystyleTableViewCell()
    : TableViewCell(TableViewCellStyle::Default, "VTPersonPaystyleTableViewCell") {
  auto* c = contentView().get();
  c->addSubview(label(Rect(12, 16, 100, 20), "支付方式", 16));
  c->addSubview(label(Rect(screenWidth() - 212, 16, 200, 20), "钱包支付", 15, kSoftText, TextAlignment::Right));
}

std::shared_ptr<VTPersonPaystyleTableViewCell> VTPersonPaystyleTableViewCell::GetCellWithTableView(TableView* table) {
  auto cell = reuse<VTPersonPaystyleTableViewCell>(table, "VTPersonPaystyleTableViewCell");
  // Set on this path rather than in the constructor, so a cell constructed directly keeps the
  // default selection style.
  cell->selectionStyle = TableViewCellSelectionStyle::None;
  return cell;
}

}  // namespace app
