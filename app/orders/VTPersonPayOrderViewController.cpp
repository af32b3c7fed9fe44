/*
 * Runs the page on which one order is inspected, paid or closed. viewDidLoad builds the bottom
 * bar, the countdown band and the wallet registration, then asks the server for the order;
 * takeOrder stores the reply in allDataModel and order2Arr, creates the table on the first usable
 * reply, and shows the bar and band only for status "0". Paying goes through handOver, whose
 * results come back to getPayResult, which pushes the result page or fetches the order again.
 * Closing goes through a tagged alert and an order_cancel request. codeStr links the alerts to
 * navigation: while it is "1", dismissing an untagged alert leaves the page.
 */
#include "app/orders/VTPersonPayOrderViewController.h"

#include "app/booking/BookingScale.h"
#include "app/foundation/ScreenRequest.h"
#include "app/booking/VTPayResultController.h"
#include "app/discovery/NeighbourScreens.h"
#include "app/foundation/Common.h"
#include "app/foundation/MainViewController.h"
#include "app/foundation/VTTools.h"
#include "app/orders/OrderRules.h"
#include "app/orders/OrderViews.h"
#include "app/orders/VTInitializeQvoPay.h"
#include "kit/ui/Application.h"
#include "kit/ui/NavigationController.h"

namespace app {

using namespace kit::ui;
using booking::accent;
using orders::band;
using orders::label;

namespace {

const Color kDark = Color::rgb(51, 51, 51);
const Color kSoft = Color::rgb(143, 143, 143);
// Background of the pay button while it is disabled; the enabled button uses accent().
const Color kInactive = Color::rgb(156, 181, 173);
const Color kBand = Color::rgb(241, 241, 241);
// Besides the bar itself, kBottomBar places the countdown band and sets the table's height, so
// changing it moves all three together.
constexpr double kBottomBar = 49, kBannerHeight = 35;
// The type the room cell is told: an unpaid order's, which hides the detail
// link and the room layout.
const std::string kUnpaidType = "0";

}  // namespace

// registerFor was given a raw pointer to this page, so the registration has to end before the page
// is gone.
VTPersonPayOrderViewController::~VTPersonPayOrderViewController() { handOver.unregister(); }

void VTPersonPayOrderViewController::viewDidLoad() {
  leftButtonStatus = 2;
  leftCustomButtonImage = "arrow_back";
  setTitleStr("订单详情");
  VTBaseViewController::viewDidLoad();
  view()->backgroundColor = Color::rgb(245, 245, 245);
  VTInitializeQvoPay().initQvoPayWithNetWorking();
  handOver.registerFor(this);
  // Must be set before setPayActive below, which picks the tick image from it.
  payChoose = true;
  roomCount = 0;

  const double w = screenWidth(), h = screenHeight();
  auto bar = band(Rect(0, h - kBottomBar, w, kBottomBar), Color::white(1));
  // The label ends at w - 218, 8 points short of the close button at w - 210, so a long total does
  // not run under the buttons.
  totalLabel = label(Rect(12, 0, w - 230, kBottomBar), "", 15);
  bar->addSubview(totalLabel);
  closeButton = make<Button>(Rect(w - 210, 9, 90, 31));
  closeButton->setTitle("关闭订单");
  closeButton->setTitleColor(kDark);
  closeButton->borderColor = kDark;
  closeButton->borderWidth = 1;
  closeButton->cornerRadius = 5;
  closeButton->addTarget(this, &VTPersonPayOrderViewController::cancelOrding, ControlEvent::TouchUpInside);
  bar->addSubview(closeButton);
  payButton = make<Button>(Rect(w - 110, 0, 110, kBottomBar));
  payButton->setTitle("立即支付");
  payButton->setTitleColor(Color::white(1));
  payButton->addTarget(this, &VTPersonPayOrderViewController::payImmediately, ControlEvent::TouchUpInside);
  bar->addSubview(payButton);
  view()->addSubview(bar);

  // The countdown's band above the bar, with the payment method's tick.
  timeView = band(Rect(0, h - kBottomBar - 21, w, 21), Color::white(1));
  timeView->addSubview(label(Rect(12, 2, 68, 17), "剩余时间", 14));
  timeLabel = make<CountdownLabel>(Rect(80, 2, 75, 17));
  timeLabel->timeFormat = orders::kDetailCountdownFormat;
  timeLabel->font = Font::systemFontOfSize(14);
  timeLabel->textColor = kDark;
  timeView->addSubview(timeLabel);
  // The one payment method, the wallet, ticked; the tick can be taken away.
  payStyleButton = make<Button>(Rect(w - 112, 0, 100, 21));
  payStyleButton->setTitle("钱包支付");
  payStyleButton->setTitleColor(kDark);
  payStyleButton->titleLabel()->font = Font::systemFontOfSize(14);
  payStyleButton->contentHorizontalAlignment = ContentHorizontalAlignment::Right;
  payStyleButton->addTarget(this, &VTPersonPayOrderViewController::choosePayStypeBtnClick,
                            ControlEvent::TouchUpInside);
  timeView->addSubview(payStyleButton);
  view()->addSubview(timeView);
  // Called only now because it touches both payButton and payStyleButton, which have to exist.
  setPayActive(true);
  // Nothing to pay or close until an order in state "0" arrived.
  bar->hidden = true;
  // The bar is a local here; takeOrder reaches it again as the pay button's superview, so the
  // button must stay a direct child of it.
  timeView->hidden = true;
  requestOrder();
}

void VTPersonPayOrderViewController::viewWillAppear(bool animated) {
  VTBaseViewController::viewWillAppear(animated);
  Common::recordPagepathWithTitle(kPagePath);
  MainViewController::setTabbarHidden(this, true);
}

// The flag drives only the button's colour and whether it can be tapped. The tick follows
// payChoose instead, so when the countdown ends the button greys out while the wallet still reads
// as ticked.
void VTPersonPayOrderViewController::setPayActive(bool active) {
  payButton->backgroundColor = active ? accent() : kInactive;
  payButton->setEnabled(active);
  payStyleButton->setImage(Image::imageNamed(payChoose ? "order_choose_btn" : "order_nonechoose_btn"));
}

// Flips the choice first, since setPayActive draws the tick from payChoose. With no method ticked
// the pay button is disabled; ticking it again enables it.
void VTPersonPayOrderViewController::choosePayStypeBtnClick() {
  payChoose = !payChoose;
  setPayActive(payChoose);
  if (tableView) tableView->reloadData();
}

void VTPersonPayOrderViewController::cancelPriceBtnClick() {
  if (allDataModel) orders::pushOrderPage(*this, "退款金额明细", allDataModel->id);
}

// Runs once on load and again when a wallet result is undecided. The rooms are dropped at once, so
// roomAt returns null for every index until the reply arrives, while allDataModel keeps the
// earlier order until a usable reply replaces it.
void VTPersonPayOrderViewController::requestOrder() {
  order2Arr.clear();
  request::post<VTPersonPayOrderViewController>(
      *this, "order_api.php", {{"action", "order_detail"}, {"uid", VTTools::uid()}, {"oid", oid}, {"level", "1"}},
      nullptr, [](VTPersonPayOrderViewController& self, const kit::Value& reply) { self.takeOrder(reply); });
}

// Turns the reply into the page's state and then into its views. The model, rooms and collapse
// flags are all filled before the table is created or reloaded, because the table callbacks read
// them without waiting for anything else.
void VTPersonPayOrderViewController::takeOrder(const kit::Value& reply) {
  const kit::Value& data = reply["data"];
  // An error reply or an order without bookings has nothing to show or pay.
  if (!data.isArray() || data.size() == 0 || !data[0].isObject()) return;
  allDataModel = records::assign<VTPersonODetial>(data[0]);
  const auto& order = *allDataModel;
  // Cleared here as well as in requestOrder: two requests can be under way together, and the
  // second reply would otherwise append its rooms to those of the first.
  order2Arr.clear();
  roomCount = 0;
  if (order.order2.isArray())
    for (const auto& entry : order.order2.items()) {
      order2Arr.push_back(records::assign<VTPersonODetial_order2>(entry));
      // Adds up rooms over all bookings, so bookings of 2 and 1 rooms give 3. A count that does
      // not read as an integer adds 0. The sum is handed to the pay-result page.
      roomCount += static_cast<long>(kit::Value(order2Arr.back().room_count).intOr(0));
    }
  // The result page gets one set of descriptions and one venue, taken from the first booking even
  // when the order has several.
  if (!order2Arr.empty()) {
    useDesc = order2Arr[0].use_desc;
    typeDesc = order2Arr[0].type_desc;
    sid = order2Arr[0].sid;
    sname = order2Arr[0].sname;
  }
  // A row keeps whether it is collapsed only while the order has it.
  directionBool_.assign(order2Arr.size(), false);
  order1Id = order.id;
  // The server's own time from the same reply; startCountdown measures the deadline against it, so
  // the device clock plays no part in that calculation.
  nowTimeStr = reply["time"].textOr("");
  totalLabel->setText("合计:￥" + order.real_fee);

  const double w = screenWidth(), h = screenHeight();
  // The table exists only once allDataModel is set, and nothing here resets the model afterwards.
  // That is why the header, height and cell methods dereference it without a check, while code
  // that can run earlier tests tableView first.
  if (!tableView) {
    // The height stops where the countdown band starts: on a screen 800 points high the band
    // covers 730 to 751 and the bar 751 to 800, so the table ends at 730.
    tableView = make<TableView>(Rect(0, kNaviHeight, w, h - kNaviHeight - kBottomBar - 21));
    tableView->backgroundColor = Color::rgb(245, 245, 245);
    tableView->separatorStyle = TableViewCellSeparatorStyle::None;
    tableView->dataSource = static_cast<TableViewDataSource*>(this);  // the table lives in our view
    tableView->delegate = static_cast<TableViewDelegate*>(this);
    tableView->setTableFooterView(make<View>());
    view()->addSubview(tableView);
  }
  tableView->reloadData();
  // Only an unpaid order is paid or closed here.
  const bool payable = order.status == "0";
  // The superview is the bottom bar, so this hides the total and the close button along with the
  // pay button.
  payButton->superview()->hidden = !payable;
  timeView->hidden = !payable;
  if (payable) startCountdown();
  if (order.status == "6") showTimeOutBanner();
}

// Starts the countdown for an unpaid order. With less than one second left it shows kTimedOutText
// instead and leaves the pay button as it is; payImmediately recognises that exact text and
// explains the timeout rather than starting a payment.
void VTPersonPayOrderViewController::startCountdown() {
  const long long left = orders::secondsLeft(allDataModel->expire_time, nowTimeStr);
  if (left < 1) {
    timeLabel->setCountDownTime(0);
    timeLabel->setText(kTimedOutText);
    return;
  }
  timeLabel->setCountDownTime(static_cast<double>(left));
  // The page owns the label and the label owns this block, so a strong pointer here would form a
  // cycle and neither would be released. If the page has gone by the time the countdown ends, the
  // lock fails and nothing happens.
  std::weak_ptr<Responder> weak = weak_from_this();
  timeLabel->endedBlock = [weak](double) {
    if (auto self = std::static_pointer_cast<VTPersonPayOrderViewController>(weak.lock())) self->setPayActive(false);
  };
  timeLabel->start();
}

void VTPersonPayOrderViewController::showTimeOutBanner() {
  // Every reply with status "6" leads here; the check keeps a second one from stacking another
  // banner and button and moving the table again.
  if (timeOutBanner) return;
  const double w = screenWidth();
  const std::string number = orders::hotlineDisplay();
  timeOutBanner = label(Rect(0, kNaviHeight, w, kBannerHeight), "   订单支付超时,请联系客服" + number + "进行处理", 14,
                        Color::white(1));
  timeOutBanner->backgroundColor = Color::white(0, 0.6);
  view()->addSubview(timeOutBanner);
  phoneButton = make<Button>(Rect(w / 2, kNaviHeight, 150, kBannerHeight));
  phoneButton->backgroundColor = Color::rgb(255, 0, 0);
  phoneButton->addTarget(this, &VTPersonPayOrderViewController::clickPhoneNum, ControlEvent::TouchUpInside);
  view()->addSubview(phoneButton);
  // The table moves down below the banner and grows to the bottom of the screen, because takeOrder
  // has already hidden the bar and band for this status. With a height of 800 and a kNaviHeight of
  // 64, it would start at 99 and be 701 high.
  if (tableView) {
    Rect f = tableView->frame();
    f.origin.y = kNaviHeight + kBannerHeight;
    f.size.height = screenHeight() - f.origin.y;
    tableView->setFrame(f);
  }
}

// ---- Actions

void VTPersonPayOrderViewController::goBack() {
  if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}

void VTPersonPayOrderViewController::clickPhoneNum() {
  // Only the digits of the setting reach the dialler.
  const std::string digits = orders::hotlineDigits();
  // A setting without digits opens nothing.
  if (!digits.empty()) Application::shared().openURL("telprompt://" + digits);
}

void VTPersonPayOrderViewController::gotoOrderLogVC() {
  if (allDataModel) orders::pushOrderPage(*this, "订单日志", allDataModel->id);
}

void VTPersonPayOrderViewController::gotoPriceBtnClick() {
  if (auto* nav = navigationController())
    nav->pushViewController(NeighbourScreens::make("VTDepositViewController", kit::Value::object()), true);
}

// Hands the order to the wallet. Only status "0" gets through, and a countdown reading
// kTimedOutText ends in an alert instead. The outcome does not come back from these calls but
// later through getPayResult.
void VTPersonPayOrderViewController::payImmediately() {
  if (!allDataModel || allDataModel->status != "0") return;
  if (timeLabel->text() == kTimedOutText) {
    auto alert = std::make_shared<AlertView>("提示", VTOrderPayHandOver::kTimeOutMessage,
                                             static_cast<AlertViewDelegate*>(this), "确定");
    alert->show();
    // Makes the button of this untagged alert go back, through the last line of
    // clickedButtonAtIndex.
    codeStr = "1";
    return;
  }
  // When begin() returns false, no wallet order is created and the tap has no further effect.
  if (!handOver.begin()) return;
  handOver.createOrderAndStart(allDataModel->trade_id, sharedAs<kit::ui::ViewController>());
}

void VTPersonPayOrderViewController::cancelOrding() {
  auto alert = std::make_shared<AlertView>("提示", "你确定要关闭订单么", static_cast<AlertViewDelegate*>(this), "取消",
                                           std::vector<std::string>{"确定"});
  // The tag tells this question apart from the page's other alerts, which share the same delegate
  // method.
  alert->tag = kCloseAlertTag;
  alert->show();
}

// Serves two kinds of alert. The tagged question sends the cancel request only for button 1, the
// confirm button; button 0 just dismisses it. For any other alert, button 0 leaves the page if
// codeStr is "1".
void VTPersonPayOrderViewController::clickedButtonAtIndex(AlertView* alert, long buttonIndex) {
  if (!alert) return;
  if (alert->tag == kCloseAlertTag) {
    if (buttonIndex != 1) return;
    request::post<VTPersonPayOrderViewController>(
        *this, "order_api.php", {{"action", "order_cancel"}, {"uid", VTTools::uid()}, {"oid", oid}}, nullptr,
        [](VTPersonPayOrderViewController& self, const kit::Value& reply) {
          // Stored before the alert is shown, because tapping that alert reads it: code "1" leads
          // back to the previous page, while any other code shows the server's message and stays
          // here.
          self.codeStr = reply["code"].textOr("");
          std::make_shared<AlertView>("提示", reply["msg"].textOr(""), static_cast<AlertViewDelegate*>(&self), "确定")
              ->show();
          // Only a closed order makes the pay-result page open the ordinary detail.
          if (self.codeStr == "1" && self.cancelOrderSuccess) self.cancelOrderSuccess("1");
          if (self.tableView) self.tableView->reloadData();
        });
    return;
  }
  if (buttonIndex == 0 && codeStr == "1") goBack();
}

// ---- Room rows

const VTPersonODetial_order2* VTPersonPayOrderViewController::roomAt(long index) const {
  return index >= 0 && static_cast<size_t>(index) < order2Arr.size() ? &order2Arr[static_cast<size_t>(index)] : nullptr;
}

// A row outside the flags counts as not collapsed.
bool VTPersonPayOrderViewController::collapsed(long row) const {
  return row >= 0 && static_cast<size_t>(row) < directionBool_.size() && directionBool_[static_cast<size_t>(row)];
}

// This button's tag is read as 100 plus the row: tag 102 opens the room type of row 2, and a tag
// below 100 gives a negative index, which roomAt rejects. The venue button below uses the bare row
// as its tag.
void VTPersonPayOrderViewController::useButtonClick(Button* sender) {
  if (const auto* room = sender ? roomAt(sender->tag - 100) : nullptr) orders::pushRoomType(*this, *room);
}

void VTPersonPayOrderViewController::schoolnameButtonClick(Button* sender) {
  if (const auto* room = sender ? roomAt(sender->tag) : nullptr) orders::pushRoomVenue(*this, *room);
}

void VTPersonPayOrderViewController::OrdingGotoPrice(long orderId) { orders::pushRoomFees(*this, orderId); }

void VTPersonPayOrderViewController::changeArrowDirection(Button* sender) {
  if (!sender || sender->tag < 0 || static_cast<size_t>(sender->tag) >= directionBool_.size()) return;
  // Only the flag changes here; the reload makes the table ask again for both the height and the
  // cell, which read the same flag.
  directionBool_[static_cast<size_t>(sender->tag)] = !directionBool_[static_cast<size_t>(sender->tag)];
  if (tableView) tableView->reloadData();
}

// ---- Wallet results

void VTPersonPayOrderViewController::getPayResult(const kit::Notification& n) {
  const std::string code = VTOrderPayHandOver::resultCode(n);
  if (code == VTOrderPayHandOver::kPaid) {
    paySuccess();
  } else if (code == VTOrderPayHandOver::kLeftCashier) {
    payFailed();
    handOver.unregister();
  } else if (VTOrderPayHandOver::resultNotYetKnown(n)) {
    // Neither paid nor failed as far as the wallet knows: the server's word
    // on the order is asked again, for when the user comes back here.
    requestOrder();
  }
}

void VTPersonPayOrderViewController::paySuccess() { pushPayResult(true); }
void VTPersonPayOrderViewController::payFailed() { pushPayResult(false); }

// Passes the order's summary to the result page. The values are those stored by the last usable
// reply, so they are available without another request. The list of bookings is added only after a
// successful payment.
void VTPersonPayOrderViewController::pushPayResult(bool success) {
  auto page = std::make_shared<VTPayResultController>();
  page->comesFrom = "OrderDetail";
  page->useDesc = useDesc;
  page->typeDesc = typeDesc;
  page->roomCount = roomCount;
  page->order1Id = order1Id;
  page->sid = sid;
  page->sname = sname;
  page->payResult = success ? "success" : "failed";
  if (success) {
    kit::Value subs = kit::Value::array();
    for (const auto& r : order2Arr) subs.append(records::toJson(r));
    page->order2DataArray = subs;
  }
  if (auto* nav = navigationController()) nav->pushViewController(page, true);
}

// ---- Table

std::shared_ptr<View> VTPersonPayOrderViewController::orderHeader() {
  const double w = screenWidth();
  auto header = band(Rect(0, 0, w, 70), Color::white(1));
  header->addSubview(band(Rect(0, 0, w, 12), Color::rgb(245, 245, 245)));
  header->addSubview(label(Rect(12, 20, 100, 22), "订单编号:" + allDataModel->id, 15, Color::rgb(55, 55, 55)));
  const std::string& status = allDataModel->status;
  // Every state reads as the order list and the order detail read it: an order
  // closed while this page was on its way must not read as awaiting payment.
  statusLabel = label(Rect(w - 100, 17, 88, 22), orders::statusText(status), 15,
                      Color::rgb(0, 160, 233));
  statusLabel->textAlignment = TextAlignment::Right;
  header->addSubview(statusLabel);
  header->addSubview(label(Rect(12, 42, 100, 20), "下单时间", 12));
  auto time = label(Rect(w - 200, 42, 188, 20),
                    Common::TimeStampChangeToDateforMM(allDataModel->create_time.value_or(0)), 12);
  time->textAlignment = TextAlignment::Right;
  header->addSubview(time);
  // A button without title or image, laid over the status label and added after it: tapping the
  // status opens the order log.
  auto log = make<Button>(Rect(w - 100, 15, 90, 30));
  log->addTarget(this, &VTPersonPayOrderViewController::gotoOrderLogVC, ControlEvent::TouchUpInside);
  header->addSubview(log);
  header->addSubview(band(Rect(0, 69, w, 1), Color::rgb(234, 234, 234)));
  return header;
}

// Heights have to agree with what cellForRowAtIndexPath draws. Room rows therefore pass the same
// type and collapse flag to both, and the remark is measured with the same width and font size in
// both.
std::optional<double> VTPersonPayOrderViewController::heightForRowAtIndexPath(TableView*, const IndexPath& path) {
  if (path.section == 0) {
    const auto* room = roomAt(path.row);
    return room ? VTPersonDetailTableViewCell::heightFor(*room, kUnpaidType, collapsed(path.row)) : 0;
  }
  if (path.row == 0) {
    const std::string& remark = allDataModel->remark;
    // The remark starts 70 points down, so adding 100 leaves 30 below it: a remark 40 points high
    // fills 70 to 110 in a row of 140. The width less 94 is the 82-point left offset plus a
    // 12-point right margin.
    return remark.empty() ? 70.0 : Common::getLabelHeightWith(remark, screenWidth() - 94, 14) + 100;
  }
  return path.row == 1 ? 135.0 : 52.0;
}

std::shared_ptr<TableViewCell> VTPersonPayOrderViewController::cellForRowAtIndexPath(TableView* table,
                                                                                    const IndexPath& path) {
  if (path.section == 0) {
    auto room = std::dynamic_pointer_cast<VTPersonDetailTableViewCell>(
        table->dequeueReusableCellWithIdentifier(VTPersonDetailTableViewCell::kReuseIdentifier));
    if (!room) room = std::make_shared<VTPersonDetailTableViewCell>();
    room->initWithDetailOrdingCell(order2Arr, path.row, kUnpaidType, collapsed(path.row));
    room->delegate = static_cast<OrdingGotoPriceDelegate*>(this);  // the cell lives in our table
    // Set on every pass because a reused cell may have served another row; changeArrowDirection
    // uses the tag to choose the flag to flip.
    room->arrowButton->tag = static_cast<int>(path.row);
    room->arrowButton->addTarget(this, &VTPersonPayOrderViewController::changeArrowDirection,
                                 ControlEvent::TouchUpInside);
    room->useButton->addTarget(this, &VTPersonPayOrderViewController::useButtonClick, ControlEvent::TouchUpInside);
    room->nameButton->addTarget(this, &VTPersonPayOrderViewController::schoolnameButtonClick,
                                ControlEvent::TouchUpInside);
    return room;
  }
  // Built afresh each time rather than dequeued, so the labels added below never pile up on those
  // of an earlier pass.
  auto cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "identfial_info");
  cell->selectionStyle = TableViewCellSelectionStyle::None;
  auto* c = cell->contentView().get();
  const double w = screenWidth();
  const auto& order = *allDataModel;
  if (path.row == 0) {
    c->addSubview(band(Rect(0, 10, w, 12), kBand));
    c->addSubview(label(Rect(12, 30, 70, 20), "联系方式", 16));
    auto contact = label(Rect(82, 30, w - 94, 20), order.contact_name + "  " + order.contact_mobile, 14, kSoft);
    contact->textAlignment = TextAlignment::Right;
    c->addSubview(contact);
    if (!order.remark.empty()) {
      const double remarkHeight = Common::getLabelHeightWith(order.remark, w - 94, 14);
      c->addSubview(label(Rect(12, 70, 70, 20), "订单备注", 16));
      auto remark = label(Rect(82, 70, w - 94, remarkHeight), order.remark, 14, kSoft);
      // Lets the remark wrap onto as many lines as its measured height holds.
      remark->numberOfLines = 0;
      remark->textAlignment = TextAlignment::Right;
      c->addSubview(remark);
    }
  } else if (path.row == 1) {
    c->addSubview(band(Rect(0, 0, w, 12), kBand));
    c->addSubview(label(Rect(12, 22, 100, 20), "订单总价", 15));
    auto fee = label(Rect(w - 212, 22, 200, 20), "￥" + order.fee, 15, kSoft);
    fee->textAlignment = TextAlignment::Right;
    c->addSubview(fee);
    c->addSubview(label(Rect(12, 56, 100, 20), "优惠金额", 15));
    auto discount = label(Rect(w - 212, 56, 200, 20), orders::discountLineText(order.fee, order.real_fee), 15, kSoft);
    discount->textAlignment = TextAlignment::Right;
    c->addSubview(discount);
    c->addSubview(label(Rect(12, 90, 100, 20), "实付金额", 15));
    // Nothing is paid on this page's orders until the wallet says so: the
    // amount to pay is the bar's 合计.
    auto paid = label(Rect(w - 212, 90, 200, 20), orders::paidLineText(order.status, order.real_fee), 15, accent());
    paid->textAlignment = TextAlignment::Right;
    c->addSubview(paid);
  } else {
    c->addSubview(band(Rect(0, 0, w, 12), Color::rgb(234, 234, 234)));
    c->addSubview(label(Rect(12, 22, 190, 20), "温馨提示:到店需另付押金", 16));
    auto ask = make<ImageView>(Rect(190, 12, 40, 40));
    ask->image = Image::imageNamed("shoppcart_ask");
    c->addSubview(ask);
    // Added last so that it lies over the text and icon; a tap anywhere on the top 50 points of
    // the row opens the deposit page.
    auto tip = make<Button>(Rect(0, 0, w, 50));
    tip->addTarget(this, &VTPersonPayOrderViewController::gotoPriceBtnClick, ControlEvent::TouchUpInside);
    c->addSubview(tip);
  }
  return cell;
}

}  // namespace app
