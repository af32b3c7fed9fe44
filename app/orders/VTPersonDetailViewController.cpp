/*
 * Fetches one order each time the screen appears and shows it in a table: the first section has a
 * row per booking, the second three fixed rows for contact, price and deposit. takeOrder keeps the
 * reply in allDataModel, order2Arr and arrBool_, and the heights, cells and button handlers read
 * it from there. Buttons name their booking by tag, some as the row and some as the row plus 100,
 * and roomAt checks the index. closeBool is set by status "101" and not cleared here; it shrinks
 * the price row to almost nothing.
 */
#include "app/orders/VTPersonDetailViewController.h"

#include "app/booking/BookingScale.h"
#include "app/foundation/ScreenRequest.h"
#include "app/booking/VTLayoutRoomViewController.h"
#include "app/foundation/Common.h"
#include "app/foundation/MainViewController.h"
#include "app/foundation/VTTools.h"
#include "app/orders/OrderPriceCells.h"
#include "app/orders/OrderRules.h"
#include "app/orders/OrderViews.h"
#include "app/orders/VTPersonClassDetialViewController.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/NavigationController.h"

namespace app {

using namespace kit::ui;
using orders::band;
using orders::label;

namespace {

const Color kStrip = Color::rgb(241, 241, 241);
// Row heights of the second section. kHidden is for a price row that must not show: the row stays
// in the table, so the deposit row keeps index 2.
constexpr double kPriceRow = 135, kRefundRow = 160, kDepositRow = 53, kHidden = 0.1;


}  // namespace

void VTPersonDetailViewController::viewDidLoad() {
  leftButtonStatus = 2;
  leftCustomButtonImage = "arrow_back";
  rightButtonStatus = 1;
  setTitleStr("订单详情");
  VTBaseViewController::viewDidLoad();
  // The base viewDidLoad has to run first, because the button is used from here on. It stays
  // hidden until getStatusOfOrder meets a status that can be deleted.
  rightCustomButton->hidden = true;
  rightCustomButton->setTitleColor(orders::kDarkText);
  view()->backgroundColor = orders::kPageGrey;
  order2Arr.clear();
}

void VTPersonDetailViewController::viewWillAppear(bool animated) {
  VTBaseViewController::viewWillAppear(animated);
  Common::recordPagepathWithTitle(kPagePath);
  MainViewController::setTabbarHidden(this, true);
  initWithData();
}

void VTPersonDetailViewController::baseBackButtonClick() {
  if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}

// Runs when the order header is built, so the delete button follows the status of the latest
// reply. A status other than "1", "101", "2" and "4" leaves the button as it was.
std::string VTPersonDetailViewController::getStatusOfOrder(const std::string& status) {
  if (status == "1" || status == "101") rightCustomButton->hidden = true;
  if (status == "2" || status == "4") {
    rightCustomButton->hidden = false;
    rightCustomButton->setTitle("删除订单");
    rightCustomButton->titleLabel()->font = Font::systemFontOfSize(15);
    // rightCustomButtonClick acts on this tag alone; without it a tap is ignored.
    rightCustomButton->tag = kDeleteTag;
  }
  if (status == "101") closeBool = true;
  return orders::statusText(status);
}

// A row that has no flag counts as not collapsed.
bool VTPersonDetailViewController::collapsed(long row) const {
  return row >= 0 && static_cast<size_t>(row) < arrBool_.size() && arrBool_[static_cast<size_t>(row)];
}

void VTPersonDetailViewController::initWithData() {
  // The room types stay until the reply replaces them: the rows drawn keep
  // answering their buttons while the order reloads (coming back from a page
  // it opened), and after a reload that fails.
  request::post<VTPersonDetailViewController>(
      *this, "order_api.php", {{"action", "order_detail"}, {"uid", VTTools::uid()}, {"oid", oid}, {"level", "1"}},
      nullptr, [](VTPersonDetailViewController& self, const kit::Value& reply) { self.takeOrder(reply); });
}

// Nothing is changed before the reply has passed the check, so a bad reply cannot leave the order
// and its bookings out of step.
void VTPersonDetailViewController::takeOrder(const kit::Value& reply) {
  const kit::Value& data = reply["data"];
  // A reply without an order leaves the screen as it was.
  if (!data.isArray() || data.size() == 0 || !data[0].isObject()) return;
  allDataArr = data;
  allDataModel = records::assign<VTPersonODetial>(data[0]);
  order2Arr.clear();
  if (allDataModel->order2.isArray())
    for (const auto& entry : allDataModel->order2.items())
      order2Arr.push_back(records::assign<VTPersonODetial_order2>(entry));
  // Resizing keeps the flags by position through a reload and starts added rows expanded: {true}
  // with three bookings becomes {true, false, false}. With fewer bookings the surplus flags are
  // dropped.
  arrBool_.resize(order2Arr.size(), false);
  // Set here as well as in getStatusOfOrder, so that the row heights do not depend on the header
  // having been built first.
  if (allDataModel->status == "101") closeBool = true;
  // Measured with the width and font size that infoCell gives the remark label. If one changes
  // without the other, the text is cut off or leaves a gap.
  infoHight = Common::getLabelHeightWith(allDataModel->remark, screenWidth() - 94, 14);
  // The first reply with an order makes the table; later ones find it and just reload it, so the
  // view does not collect a table per appearance.
  if (!tableView) {
    tableView = orders::plainTable(Rect(0, kNaviHeight, screenWidth(), screenHeight() - kNaviHeight),
                                   static_cast<TableViewDataSource*>(this), static_cast<TableViewDelegate*>(this));
    view()->addSubview(tableView);
  }
  tableView->reloadData();
}

// The pointer goes into order2Arr and holds until takeOrder refills it, so use it at once and do
// not store it. Null also covers negative indexes, such as a tag of 0 less 100.
const VTPersonODetial_order2* VTPersonDetailViewController::roomAt(long index) const {
  return index >= 0 && static_cast<size_t>(index) < order2Arr.size() ? &order2Arr[static_cast<size_t>(index)] : nullptr;
}

std::string VTPersonDetailViewController::refundText() const {
  // An order must be loaded before this is called. The choice below mixes a stored string with a
  // temporary, so it yields a copy, which the reference keeps alive until the function ends. An
  // amount that cents cannot read counts as 0.
  const auto& order = *allDataModel;
  // Wholly refunded orders refund what was paid; otherwise the amount the refund page gave.
  const std::string& amount = orders::leadingInt(order.is_refund) >= 1 ? order.real_fee : cancelPriceStr.value_or("");
  return "-￥" + orders::yuan(orders::refundShown(order.status, orders::cents(amount).value_or(0)));
}

// ---- Actions

void VTPersonDetailViewController::rightCustomButtonClick(Button* sender) {
  if (!sender || sender->tag != kDeleteTag) return;
  auto alert = std::make_shared<AlertView>("提示", "你确定要删除订单？", static_cast<AlertViewDelegate*>(this), "取消",
                                           std::vector<std::string>{"确定"});
  // This question and the later reply alert both answer to clickedButtonAtIndex, which tells them
  // apart by tag.
  alert->tag = kDeleteAlertTag;
  alert->show();
}

// Index 1 is the confirm button; another answer changes nothing. Confirming the question sends the
// request, while confirming the reply alert leaves the screen.
void VTPersonDetailViewController::clickedButtonAtIndex(AlertView* alert, long buttonIndex) {
  if (!alert || buttonIndex != 1) return;
  if (alert->tag != kDeleteAlertTag) return baseBackButtonClick();
  request::post<VTPersonDetailViewController>(
      *this, "order_api.php", {{"action", "order_delete"}, {"uid", VTTools::uid()}, {"oid", oid}}, nullptr,
      [](VTPersonDetailViewController& self, const kit::Value& reply) {
        auto done = std::make_shared<AlertView>("提示", reply["msg"].textOr(""), static_cast<AlertViewDelegate*>(&self),
                                                "取消", std::vector<std::string>{"确定"});
        done->tag = kDeletedAlertTag;
        done->show();
      });
}

void VTPersonDetailViewController::gotoOrderLogVC() {
  if (allDataModel) orders::pushOrderPage(*this, "订单日志", allDataModel->id);
}

void VTPersonDetailViewController::cancelPriceBtnClick() {
  if (allDataModel) orders::pushOrderPage(*this, "退款金额明细", allDataModel->id);
}

void VTPersonDetailViewController::OrdingGotoPrice(long orderId) { orders::pushRoomFees(*this, orderId); }

void VTPersonDetailViewController::gotoPriceBtnClick() {
  orders::pushNamed(*this, "VTDepositViewController", kit::Value::object());
}

void VTPersonDetailViewController::gotoDetialVCBtnClick(Button* sender) {
  // detialButton carries the row plus 100, so tag 102 is the booking at index 2. Without a booking
  // or an order the tap opens nothing.
  const auto* room = sender ? roomAt(sender->tag - 100) : nullptr;
  if (!room || !allDataModel) return;
  auto rooms = std::make_shared<VTPersonClassDetialViewController>();
  rooms->use_desc = room->use_desc;
  rooms->type_desc = room->type_desc;
  rooms->sname = room->sname;
  rooms->coure_house = room->total_hour;
  rooms->room_count = room->room_count;
  rooms->max_num = room->max_member;
  // The page gets an array even when order3 is not one. The order id and coupon below come from
  // the order, the other values from the booking.
  rooms->order3dataArr = room->order3.isArray() ? room->order3 : kit::Value::array();
  rooms->orderId = allDataModel->id;
  rooms->courseID = room->course_id;
  rooms->couponID = allDataModel->coupon_id;
  if (auto* nav = navigationController()) nav->pushViewController(rooms, true);
}

void VTPersonDetailViewController::changeArrowDirection(Button* sender) {
  // The arrow's tag is the row itself. Flags are added by takeOrder, which also makes the table,
  // so tableView is set once this check has passed.
  if (!sender || sender->tag < 0 || static_cast<size_t>(sender->tag) >= arrBool_.size()) return;
  arrBool_[static_cast<size_t>(sender->tag)] = !arrBool_[static_cast<size_t>(sender->tag)];
  // A reload is needed because the row's height depends on the flag as well as its content.
  tableView->reloadData();
}

void VTPersonDetailViewController::useButtonClick(Button* sender) {
  if (const auto* room = sender ? roomAt(sender->tag - 100) : nullptr) orders::pushRoomType(*this, *room);
}

// Takes the tag as the plain row, whereas useButtonClick takes off 100: a tag of 2 is index 2
// here.
void VTPersonDetailViewController::schoolnameButtonClick(Button* sender) {
  if (const auto* room = sender ? roomAt(sender->tag) : nullptr) orders::pushRoomVenue(*this, *room);
}

void VTPersonDetailViewController::layoutRoomButtonClick(Button* sender) {
  const auto* room = sender ? roomAt(sender->tag - 100) : nullptr;
  if (!room) return;
  // An answer other than "1" for the end date stops here with the hint, before a layout page is
  // made.
  if (Common::judgeNowTimeToTheTime(room->end_date) != "1") {
    std::make_shared<AlertView>("提示", "需至少提前一天修改或设置课室布置", nullptr, "确定")->show();
    return;
  }
  auto layout = std::make_shared<VTLayoutRoomViewController>();
  layout->order2_id = room->id;
  layout->use_id = room->use_id;
  layout->student_type = room->student_type;
  layout->deviceFree = room->device_free.isArray() ? room->device_free : kit::Value::array();
  layout->student_desc = room->student_desc;
  layout->use_desc = room->use_desc;
  if (auto* nav = navigationController()) nav->pushViewController(layout, true);
}

// ---- Table

std::shared_ptr<View> VTPersonDetailViewController::orderHeader() {
  const double w = screenWidth();
  auto header = band(Rect(0, 0, w, 70), Color::white(1));
  header->addSubview(band(Rect(0, 0, w, 12), orders::kPageGrey));
  header->addSubview(label(Rect(12, 20, 200, 22), "订单编号:" + allDataModel->id, 15, Color::rgb(55, 55, 55)));
  header->addSubview(label(Rect(w - 112, 17, 100, 22), getStatusOfOrder(allDataModel->status), 15, orders::kBlueText,
                           TextAlignment::Right));
  header->addSubview(label(Rect(12, 42, 100, 20), "下单时间", 12));
  header->addSubview(label(Rect(w - 212, 42, 200, 20),
                           Common::TimeStampChangeToDateforMM(allDataModel->create_time.value_or(0)), 12,
                           orders::kDarkText, TextAlignment::Right));
  header->addSubview(band(Rect(0, 69, w, 1), orders::kLineGrey));
  // An untitled button over the top right corner. It is added last so that it lies above the
  // status text and gets the tap.
  auto log = make<Button>(Rect(w - 100, 4, 90, 25));
  log->addTarget(this, &VTPersonDetailViewController::gotoOrderLogVC, ControlEvent::TouchUpInside);
  header->addSubview(log);
  return header;
}

// Without an order the table has no sections, so allDataModel can be read here without a check.
std::optional<double> VTPersonDetailViewController::heightForRowAtIndexPath(TableView*, const IndexPath& path) {
  if (path.section == 0) {
    const auto* room = roomAt(path.row);
    return room ? VTPersonDetailTableViewCell::heightFor(*room, allDataModel->status, collapsed(path.row)) : 0;
  }
  // The remark starts at 70 and is infoHight tall, which leaves 30 below it: a remark of 34 gives
  // a row of 134.
  if (path.row == 0) return allDataModel->remark.empty() ? 70.0 : infoHight + 100;
  if (path.row == 1) {
    if (closeBool) return kHidden;
    return cancelPriceStr && !cancelPriceStr->empty() ? kRefundRow : kPriceRow;
  }
  return kDepositRow;
}

std::shared_ptr<TableViewCell> VTPersonDetailViewController::cellForRowAtIndexPath(TableView* table,
                                                                                   const IndexPath& path) {
  if (path.section == 0) {
    auto cell = std::dynamic_pointer_cast<VTPersonDetailTableViewCell>(
        table->dequeueReusableCellWithIdentifier(VTPersonDetailTableViewCell::kReuseIdentifier));
    if (!cell) cell = std::make_shared<VTPersonDetailTableViewCell>();
    // Filling comes before wiring: this call builds the row's content, and the tags and targets
    // below belong on the buttons it shows. The offsets of 100 must match what the handlers
    // subtract.
    cell->initWithDetailOrdingCell(order2Arr, path.row, allDataModel->status, collapsed(path.row));
    cell->delegate = static_cast<OrdingGotoPriceDelegate*>(this);  // the cell lives in our table
    cell->detialButton->tag = static_cast<int>(path.row + 100);
    cell->arrowButton->tag = static_cast<int>(path.row);
    cell->changeButton->tag = static_cast<int>(path.row + 100);
    cell->detialButton->addTarget(this, &VTPersonDetailViewController::gotoDetialVCBtnClick, ControlEvent::TouchUpInside);
    cell->arrowButton->addTarget(this, &VTPersonDetailViewController::changeArrowDirection, ControlEvent::TouchUpInside);
    cell->useButton->addTarget(this, &VTPersonDetailViewController::useButtonClick, ControlEvent::TouchUpInside);
    cell->nameButton->addTarget(this, &VTPersonDetailViewController::schoolnameButtonClick, ControlEvent::TouchUpInside);
    cell->changeButton->addTarget(this, &VTPersonDetailViewController::layoutRoomButtonClick, ControlEvent::TouchUpInside);
    return cell;
  }
  // The sequence contact, price, deposit has to match the heights given in
  // heightForRowAtIndexPath.
  if (path.row == 0) return infoCell();
  if (path.row == 1) return priceCell(table);
  return depositCell();
}

std::shared_ptr<TableViewCell> VTPersonDetailViewController::infoCell() {
  auto cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "identfial_info");
  cell->selectionStyle = TableViewCellSelectionStyle::None;
  auto* c = cell->contentView().get();
  const double w = screenWidth();
  const auto& order = *allDataModel;
  c->addSubview(band(Rect(0, 0, w, 12), kStrip));
  c->addSubview(label(Rect(12, 30, 70, 20), "联系方式", 16));
  c->addSubview(label(Rect(82, 30, w - 94, 20), order.contact_name + "  " + order.contact_mobile, 14, orders::kSoftText,
                      TextAlignment::Right));
  if (!order.remark.empty()) {
    c->addSubview(band(Rect(0, 58, w, 1), kStrip));
    c->addSubview(label(Rect(12, 70, 70, 20), "订单备注", 16));
    auto remark = label(Rect(82, 70, w - 94, infoHight), order.remark, 14, orders::kSoftText, TextAlignment::Right);
    // No line limit, so a long remark can use the whole height measured for it.
    remark->numberOfLines = 0;
    c->addSubview(remark);
  }
  return cell;
}

std::shared_ptr<TableViewCell> VTPersonDetailViewController::priceCell(TableView* table) {
  const auto& order = *allDataModel;
  // A closed order gets an empty cell, which goes with the 0.1 row height it is given.
  if (closeBool) return std::make_shared<TableViewCell>(TableViewCellStyle::Default, "");
  const auto discount = orders::discountText(order.fee, order.real_fee);
  // An amount brought by the refund result, even an empty one, leads to the refund form below, and
  // so does an order whose own refund total is not "0".
  if (!cancelPriceStr && order.refund_fee_total == "0") {
    // An order closed or timed out before it was paid has paid nothing: its
    // real_fee is what it would have cost.
    auto cell = VTPersonDetailOrderTableViewCell::GetCellWithTableView(table, "课室费用", order.fee, "", order.real_fee);
    cell->freePriceLabel->setText(orders::discountLineText(order.fee, order.real_fee));
    cell->realPriceLabel->setText(orders::paidLineText(order.status, order.real_fee));
    return cell;
  }
  // Must come before refundText, which reads this amount. An amount already there is kept; the
  // order's total only fills a gap.
  if (!cancelPriceStr || cancelPriceStr->empty()) cancelPriceStr = order.refund_fee_total;
  auto cell = VTPersonCancelOrderTableViewCell::GetCellWithTableView(table, "课室费用", order.fee, "", order.real_fee,
                                                                     "");
  cell->ordingPriceButton->setTitle(order.fee);
  cell->cancelPriceButton->setTitle(refundText());
  cell->cancelPriceButton->addTarget(this, &VTPersonDetailViewController::cancelPriceBtnClick, ControlEvent::TouchUpInside);
  cell->youhuiPriceLabel->setText(discount ? "-" + *discount : orders::discountLineText(order.fee, order.real_fee));
  return cell;
}

std::shared_ptr<TableViewCell> VTPersonDetailViewController::depositCell() {
  auto cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "cell");
  cell->selectionStyle = TableViewCellSelectionStyle::None;
  auto* c = cell->contentView().get();
  // A closed order's row shows no grey strip, so the text and icon move up by 6: the text goes
  // from 22 to 16.
  const double w = screenWidth(), shift = closeBool ? 6 : 0;
  c->addSubview(band(Rect(0, 0, w, 12), closeBool ? Color::clear() : orders::kLineGrey));
  c->addSubview(label(Rect(12, 22 - shift, 190, 20), "温馨提示:到店需另付押金", 16));
  auto ask = make<ImageView>(Rect(190, 12 - shift, 40, 40));
  ask->image = Image::imageNamed("shoppcart_ask");
  c->addSubview(ask);
  // An untitled button as wide as the row, added last, so that a tap on the text or the icon
  // reaches it.
  auto tip = make<Button>(Rect(0, 0, w, 50));
  tip->addTarget(this, &VTPersonDetailViewController::gotoPriceBtnClick, ControlEvent::TouchUpInside);
  c->addSubview(tip);
  return cell;
}

}  // namespace app
