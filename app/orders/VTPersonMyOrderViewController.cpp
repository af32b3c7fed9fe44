/*
 * Loads the user's orders page by page and draws each as a table section, with a cell laid out by
 * hand. A reply appends its orders to dataArr and, in step, their seconds left to timeArr; the
 * section number is the index into both. Taps in a cell go through its delegate to the controller,
 * which confirms and sends a change, opens a layout page or starts a payment. handOver is
 * registered when the list appears, and its result leads to the pay-result page or a reload.
 */
#include "app/orders/VTPersonMyOrderViewController.h"

#include <cstdlib>

#include "app/booking/BookingScale.h"
#include "app/foundation/ScreenRequest.h"
#include "app/booking/VTLayoutListViewController.h"
#include "app/booking/VTLayoutRoomViewController.h"
#include "app/booking/VTPayResultController.h"
#include "app/booking/rules/ChooserRules.h"
#include "app/discovery/NeighbourScreens.h"
#include "app/foundation/Common.h"
#include "app/foundation/DefaultsKeys.h"
#include "app/foundation/MainViewController.h"
#include "app/foundation/VTTools.h"
#include "app/orders/OrderRules.h"
#include "app/orders/VTInitializeQvoPay.h"
#include "app/orders/VTPersonPayOrderViewController.h"
#include "kit/foundation/Clock.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/RefreshControls.h"

namespace app {

using namespace kit::ui;
using booking::accent;

namespace {

const Color kGrey = Color::white(51.0 / 255);
const Color kBlue = Color::rgb(0, 160, 233);
// Blocks are 114 high and start 118 apart, which leaves a gap of 4. Both heightFor and the drawing
// code take that gap off after the last block.
constexpr double kBlockHeight = 114, kBlockStep = 118, kButtonW = 90, kButtonH = 30;
constexpr long kCloseAlertTag = 1, kDeleteAlertTag = 2;


std::shared_ptr<Label> orderCellLabel(const Rect& frame, const std::string& text, double size, const Color& color = kGrey) {
  auto l = make<Label>(frame);
  l->setText(text);
  l->font = Font::systemFontOfSize(size);
  l->textColor = color;
  return l;
}

// Serves for thin rules and also for filled areas, such as the booking blocks and the page for an
// empty list.
std::shared_ptr<View> line(const Rect& frame, const Color& color) {
  auto v = make<View>(frame);
  v->backgroundColor = color;
  return v;
}

// "2016-05-12" as "2016/05/12"; a text without "-" shows as nothing.
std::string slashDate(std::string date) {
  if (date.find('-') == std::string::npos) return "";
  for (auto& c : date)
    if (c == '-') c = '/';
  return date;
}

// Has to name the same statuses as the button branches in initWithOrderCellContent, because
// heightFor and layoutHeight reserve the button strip by it.
bool hasButtons(const std::string& status) { return status == "0" || status == "1" || status == "2" || status == "4"; }

// An order2 that is not a list counts as no bookings, just as it leaves totallDataArr empty in the
// cell.
long bookingCount(const VTPesonOrder& order) { return order.order2.isArray() ? static_cast<long>(order.order2.size()) : 0; }

// The top of the first booking block: below the order number, and below the countdown line of an unpaid order.
double blocksTop(const std::string& status) { return status == "0" ? 10 + 20 + 20 + 5 + 1 + 6 : 10 + 20 + 10 + 1 + 6; }

}  // namespace

// ---- Row

VTPersonOrderTableViewCell::VTPersonOrderTableViewCell()
    : TableViewCell(TableViewCellStyle::Default, kReuseIdentifier) {
  selectionStyle = TableViewCellSelectionStyle::None;
}

std::string VTPersonOrderTableViewCell::getStatusOfOrder(const std::string& status) { return orders::statusText(status); }

// Repeats the sums of initWithOrderCellContent without drawing, so a spacing changed there must
// change here or in blocksTop too. Status "1" with two bookings: 47 + 236 - 4 = 279, plus 41 is
// 320, plus 42 for the buttons is 362, which is also the layoutHeight the cell reaches.
double VTPersonOrderTableViewCell::heightFor(const VTPesonOrder& order) {
  const double blocksBottom = blocksTop(order.status) + kBlockStep * static_cast<double>(bookingCount(order)) -
                              (bookingCount(order) > 0 ? kBlockStep - kBlockHeight : 0);
  const double summaryLine = blocksBottom + 10 + 25 + 5 + 1;
  return hasButtons(order.status) ? summaryLine + 6 + kButtonH + 6 : summaryLine;
}

void VTPersonOrderTableViewCell::initWithOrderCellContent(const std::vector<VTPesonOrder>& orders, long row,
                                                          const std::vector<std::string>& times) {
  // From here on views are only added, so the caller has to empty the content view first or a
  // reused cell shows two orders at once. A row outside the orders leaves the cell as it is.
  if (orders.empty() || row < 0 || static_cast<size_t>(row) >= orders.size()) return;
  indepathRow = row;
  // Kept so that countdownDidFinish can hand the times to the delegate.
  countTimeArr = times;
  totalModel = orders[static_cast<size_t>(row)];
  totallDataArr.clear();
  if (totalModel.order2.isArray())
    for (const auto& entry : totalModel.order2.items()) totallDataArr.push_back(records::assign<VTPersonOrder_detial>(entry));
  const double w = screenWidth();
  auto* c = contentView().get();
  const std::string& status = totalModel.status;

  c->addSubview(orderCellLabel(Rect(12, 10, 200, 20), "订单编号:" + totalModel.id, scaled(15)));
  stateLabel = orderCellLabel(Rect(w - 200, 10, 188, 20), getStatusOfOrder(status), 15, kBlue);
  stateLabel->textAlignment = TextAlignment::Right;
  c->addSubview(stateLabel);
  double y = 30;
  // A reused cell lets go of the countdown of its earlier order; a new one is made just for an
  // unpaid order.
  timeLabel.reset();
  if (status == "0") {
    auto clock = make<ImageView>(Rect(12, y + 3, 15, 15));
    clock->image = Image::imageNamed("list_clock_icon");
    c->addSubview(clock);
    timeLabel = make<CountdownLabel>(Rect(30, y, 57, 20));
    timeLabel->timeFormat = orders::kListCountdownFormat;
    timeLabel->font = Font::systemFontOfSize(scaled(12));
    timeLabel->textColor = kGrey;
    timeLabel->textAlignment = TextAlignment::Center;
    // A row without an entry in times, or with a text that is not a number, counts as 0 seconds.
    const long long left =
        static_cast<size_t>(row) < times.size() ? std::strtoll(times[static_cast<size_t>(row)].c_str(), nullptr, 10) : 0;
    timeLabel->setCountDownTime(left > 0 ? static_cast<double>(left) : 0);
    // An expired order shows zero but is not started and gets no delegate. Otherwise its finish
    // could ask for a reload, which would draw the expired order again and finish again.
    if (left > 0) {
      timeLabel->delegate = static_cast<CountdownLabelDelegate*>(this);
      timeLabel->start();
    }
    c->addSubview(timeLabel);
    c->addSubview(orderCellLabel(Rect(87, y, 100, 20), "内须完成支付", scaled(12)));
    // The countdown line takes 25 and the gap without it 10. With the rule and its margin the
    // blocks then start at 62 or 47, the two sums in blocksTop.
    y += 20 + 5;
  } else {
    y += 10;
  }
  c->addSubview(line(Rect(12, y, w - 12, 1), Color::white(234.0 / 255)));
  y += 1 + 6;

  for (size_t k = 0; k < totallDataArr.size(); ++k) {
    const auto& d = totallDataArr[k];
    // Block k starts k steps below the first: with status "1" the second one is at 47 + 118 = 165.
    auto block = line(Rect(12, y + kBlockStep * static_cast<double>(k), w - 24, kBlockHeight), Color::white(245.0 / 255));
    auto picture = make<ImageView>(Rect(0, 0, 114, 114));
    picture->setImageWithURL(d.pic_url, Image::imageNamed("placeHolder_1v1"));
    block->addSubview(picture);
    // The measured width of the room type decides where the capacity starts, 10 to its right.
    const double tw = Common::getLabelWidthWith(d.type_desc, scaled(16));
    block->addSubview(orderCellLabel(Rect(126, 15, tw, 21), d.type_desc, scaled(16)));
    const std::string capacity = "(最多容纳" + d.max_member + "人)";
    block->addSubview(orderCellLabel(Rect(126 + tw + 10, 15, Common::getLabelWidthWith(capacity, scaled(12)) + 5, 21), capacity,
                            scaled(12)));
    block->addSubview(orderCellLabel(Rect(126, 46, 250, 20), d.sname, scaled(12)));
    block->addSubview(orderCellLabel(Rect(126, 66, 250, 20), slashDate(d.start_date) + " - " + slashDate(d.end_date), scaled(12)));
    block->addSubview(orderCellLabel(Rect(126, 86, 250, 20), "共" + d.total_hour + "小时课室使用时长", scaled(12)));
    c->addSubview(block);
  }
  // The last block has no gap after it, so two blocks add 236 - 4 = 232. Without bookings this is
  // skipped, as the subtraction alone would pull the summary up by 4.
  if (!totallDataArr.empty()) y += kBlockStep * static_cast<double>(totallDataArr.size()) - (kBlockStep - kBlockHeight);
  y += 10;
  c->addSubview(orderCellLabel(Rect(12, y, 80, 20), "共" + std::to_string(totallDataArr.size()) + "件", scaled(14)));
  auto total = orderCellLabel(Rect(w - 200, y, 188, 25), "合计 ￥" + totalModel.real_fee, scaled(16));
  total->textAlignment = TextAlignment::Right;
  c->addSubview(total);
  y += 25 + 5;
  c->addSubview(line(Rect(0, y, w, 1), Color::rgb(236, 237, 239)));
  y += 1;

  // Captures y by reference and reads it at the call, so it may be used only once the summary rule
  // has brought y to its final value.
  auto button = [&](double x, const std::string& title, bool green, void (VTPersonOrderTableViewCell::*action)(Button*),
                    long tag) {
    auto b = make<Button>(Rect(x, y + 6, kButtonW, kButtonH));
    b->setTitle(title);
    b->titleLabel()->font = Font::systemFontOfSize(15);
    const Color tint = green ? accent() : kGrey;
    b->setTitleColor(tint);
    b->borderColor = tint;
    b->borderWidth = 1;
    b->cornerRadius = 5;
    b->tag = static_cast<int>(tag);
    b->addTarget(this, action, ControlEvent::TouchUpInside);
    c->addSubview(b);
  };
  // The id travels in the button's tag as a number; closeOrderDelegate and deleteOrderDelegate
  // turn it back into text for the request.
  const long orderId = std::strtol(totalModel.id.c_str(), nullptr, 10);
  if (status == "0") {
    button(w - 210, "关闭订单", false, &VTPersonOrderTableViewCell::closeOrderClick, orderId);
    button(w - 105, "立即支付", true, &VTPersonOrderTableViewCell::payOrderClick, orderId);
  } else if (status == "1") {
    // A stored mark means that the layout button of this order was tapped before, and it is then
    // drawn grey instead of in the accent colour. Its tag is the row plus kSetTagBase and not the
    // order id, because setOrderDelegate looks the order up by index.
    const auto mark = VTTools::oobjectForkey(kLayoutMarkPrefix + totalModel.id);
    button(w - 105, "课室布置", !(mark && mark->textOr("") == "1"), &VTPersonOrderTableViewCell::setOrderClick,
           row + kSetTagBase);
  } else if (status == "2" || status == "4") {
    button(w - 105, "删除订单", false, &VTPersonOrderTableViewCell::deleteOrderClick, orderId);
  }
  layoutHeight = hasButtons(status) ? y + 6 + kButtonH + 6 : y;
}

void VTPersonOrderTableViewCell::closeOrderClick(Button* sender) {
  if (auto* d = delegate.get(); d && sender) d->closeOrderDelegate(sender->tag);
}

// Hands over both the id and the row; the list works with the row, which finds the order and its
// remaining time together.
void VTPersonOrderTableViewCell::payOrderClick(Button* sender) {
  if (auto* d = delegate.get(); d && sender) d->payOrderDelegate(sender->tag, indepathRow);
}

void VTPersonOrderTableViewCell::setOrderClick(Button* sender) {
  if (!sender) return;
  if (auto* d = delegate.get()) d->setOrderDelegate(sender->tag);
  // The tap is remembered under the order's id, so the button is still grey when the row is drawn
  // again. The colours below are changed by hand because nothing here redraws the cell.
  VTTools::setSingletonObject(kit::Value("1"), kLayoutMarkPrefix + totalModel.id);
  sender->setTitleColor(kGrey);
  sender->borderColor = kGrey;
}

void VTPersonOrderTableViewCell::deleteOrderClick(Button* sender) {
  if (auto* d = delegate.get(); d && sender) d->deleteOrderDelegate(sender->tag);
}

// The time to pay ran out while the row was shown; the list answers by fetching the orders again,
// so the row gets its new state from the server.
void VTPersonOrderTableViewCell::countdownDidFinish(CountdownLabel*, double) {
  if (auto* d = delegate.get()) d->OrdingEndTimeRefreshTableView(countTimeArr);
}

// ---- List

VTPersonMyOrderViewController::~VTPersonMyOrderViewController() { handOver.unregister(); }

void VTPersonMyOrderViewController::viewDidLoad() {
  leftButtonStatus = 2;
  leftCustomButtonImage = "arrow_back";
  VTBaseViewController::viewDidLoad();
  view()->backgroundColor = Color::rgb(245, 245, 245);
}

void VTPersonMyOrderViewController::baseBackButtonClick() {
  if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}

void VTPersonMyOrderViewController::viewWillAppear(bool animated) {
  VTBaseViewController::viewWillAppear(animated);
  MainViewController::setTabbarHidden(this, true);
  // takeReply appends, so both lists must be empty before a load from the start. Clearing just one
  // would pair orders with the times of others.
  dataArr.clear();
  timeArr.clear();
  VTInitializeQvoPay().initQvoPayWithNetWorking();
  // Registered once: a list shown again after a detail must not push two result pages.
  handOver.registerFor(this);
  const auto network = VTTools::oobjectForkey(keys::isNetwork);
  if (network && network->textOr("") == keys::kNotReachable && !noWiFiView) showNoWiFiView();
  // stateStr is a filter and not an order's status: here "0" asks for all orders and "-1" for the
  // unpaid ones, whose own status is "0".
  if (stateStr.empty()) stateStr = "0";
  struct Filter {
    const char* state;
    const char* title;
    const char* page;
  };
  static constexpr Filter kFilters[] = {{"0", "全部订单", "个人中心-全部订单列表页"},
                                        {"-1", "待支付订单", "个人中心-待支付订单列表页"},
                                        {"1", "进行中订单", "个人中心-进行中订单列表页"},
                                        {"99", "已完成订单", "个人中心-已完成订单列表页"}};
  // A state that is not in the table keeps the title as it was and records no page.
  for (const auto& f : kFilters)
    if (stateStr == f.state) {
      setTitleStr(f.title);
      Common::recordPagepathWithTitle(f.page);
    }
  pageNum = 0;
  limitEnd = kPageSize;
  initWithData();
}

void VTPersonMyOrderViewController::initWithData() {
  // pageNum is the offset of the first order wanted and limitEnd the number of orders. With 20
  // orders loaded and a page size of 10, say, loading more sends "20,10".
  const std::string limit = std::to_string(pageNum) + "," + std::to_string(limitEnd);
  request::post<VTPersonMyOrderViewController>(
      *this, "order_api.php",
      {{"action", "order_list"}, {"uid", VTTools::uid()}, {"limit", limit}, {"status", stateStr}}, view().get(),
      [](VTPersonMyOrderViewController& self, const kit::Value& reply) { self.takeReply(reply); },
      [](VTPersonMyOrderViewController& self) {
        // Stops both indicators when there is no reply to take; takeReply does the same for a
        // reply. Before the first reply with orders there is no table to stop them on.
        if (!self.mainTableview) return;
        if (auto h = RefreshHeader::of(self.mainTableview.get())) h->endRefreshing();
        if (auto f = LoadMoreFooter::of(self.mainTableview.get())) f->endRefreshing();
      });
}

void VTPersonMyOrderViewController::takeReply(const kit::Value& reply) {
  // The seconds left are counted from the time in the reply, so the clock of the phone does not
  // enter into them.
  nowTimeStr = reply["time"].textOr("");
  if (reply["data"].isArray())
    for (const auto& entry : reply["data"].items()) {
      auto order = records::assign<VTPesonOrder>(entry);
      // The expiry must be read before the order is moved into dataArr, since a moved-from record
      // may have lost it. One time is added per order, which keeps the two lists in step.
      timeArr.push_back(std::to_string(orders::secondsLeft(order.expire_time, nowTimeStr)));
      dataArr.push_back(std::move(order));
    }
  // The number counts the orders loaded so far, so it can grow as more pages come in.
  if (stateStr == "-1")
    setTitleStr(dataArr.empty() ? "待支付订单" : "待支付订单(" + std::to_string(dataArr.size()) + ")");
  // The table is made when there is a first order to show; later replies reload it.
  if (dataArr.empty()) setNilView();
  else if (mainTableview) mainTableview->reloadData();
  else initWithUI();
  if (!mainTableview) return;
  auto footer = LoadMoreFooter::of(mainTableview.get());
  // dataArr holds all pages loaded, so its size is compared with the end of the page asked for. At
  // offset 20 with a page size of 10, 25 orders hide the footer and 30 keep it.
  if (footer) {
    footer->endRefreshing();
    // A short page was the last one.
    footer->hidden = static_cast<long>(dataArr.size()) < pageNum + kPageSize;
  }
  if (auto header = RefreshHeader::of(mainTableview.get())) header->endRefreshing();
}

void VTPersonMyOrderViewController::initWithUI() {
  mainTableview = make<TableView>(Rect(0, kNaviHeight, screenWidth(), screenHeight() - kNaviHeight),
                                  TableViewStyle::Grouped);
  mainTableview->separatorStyle = TableViewCellSeparatorStyle::None;
  mainTableview->dataSource = static_cast<TableViewDataSource*>(this);  // the table lives in our view
  mainTableview->delegate = static_cast<TableViewDelegate*>(this);
  mainTableview->setTableFooterView(make<View>());
  // The refresh blocks are attached to the table this controller owns, so a strong reference in
  // them could keep both alive for good. Once the controller is gone the lock gives null and the
  // block does nothing.
  std::weak_ptr<Responder> weak = weak_from_this();
  auto self = [weak] { return std::static_pointer_cast<VTPersonMyOrderViewController>(weak.lock()); };
  RefreshHeader::headerWithRefreshingBlock([self] {
    if (auto s = self()) s->headerRefresh();
  })->attachTo(mainTableview.get());
  LoadMoreFooter::footerWithRefreshingBlock([self] {
    if (auto s = self()) s->footerLoadMore();
  })->attachTo(mainTableview.get());
  view()->addSubview(mainTableview);
}

void VTPersonMyOrderViewController::headerRefresh() {
  // An earlier short page may have hidden the footer; takeReply decides about it again after this
  // load.
  if (auto f = LoadMoreFooter::of(mainTableview.get())) f->hidden = false;
  pageNum = 0;
  limitEnd = kPageSize;
  timeArr.clear();
  dataArr.clear();
  initWithData();
}

void VTPersonMyOrderViewController::footerLoadMore() {
  // Continues after what is shown, also after a reload from the start fetched several pages at once.
  pageNum = static_cast<long>(dataArr.size());
  // Back to a single page, because refreshFromStart may have left a larger count here.
  limitEnd = kPageSize;
  initWithData();
}

void VTPersonMyOrderViewController::refreshFromStart() {
  // The pages already scrolled to come back in one request, each order once.
  const long shown = std::max<long>(pageNum + kPageSize, kPageSize);
  // The count above has to be taken before pageNum is reset. At offset 20 with a page size of 10
  // it is 30, so the request asks for "0,30" and brings back the three pages at once.
  timeArr.clear();
  dataArr.clear();
  pageNum = 0;
  limitEnd = shown;
  initWithData();
}

// The empty page is built once and kept; a further call does no more than hide the table.
void VTPersonMyOrderViewController::setNilView() {
  if (mainTableview) mainTableview->hidden = true;
  if (nilView) return;
  const double w = screenWidth();
  nilView = line(Rect(0, kNaviHeight, w, screenHeight() - kNaviHeight), Color::white(1));
  // The width is a share of the screen: at 375 wide the picture is 140 wide and starts at 117.5,
  // which centres it.
  auto image = make<ImageView>(Rect((w - w * 280 / 750) / 2, booking::byHeight(160), w * 280 / 750, booking::byHeight(280)));
  image->image = Image::imageNamed("order_empty_cart_icon");
  nilView->addSubview(image);
  // From here y runs down from the picture's lower edge, so a change to the picture moves the
  // texts and the button along with it.
  double y = image->frame().maxY() + booking::byHeight(70);
  auto first = orderCellLabel(Rect(0, y, w, 20), kEmptyText, 17, Color::white(143.0 / 255));
  first->textAlignment = TextAlignment::Center;
  nilView->addSubview(first);
  y += 26;
  auto second = orderCellLabel(Rect(0, y, w, 20), "看看别的吧", 14, Color::white(143.0 / 255));
  second->textAlignment = TextAlignment::Center;
  nilView->addSubview(second);
  y += 20 + booking::byHeight(80);
  auto look = make<Button>(Rect((w - 210) / 2, y, 210, booking::byHeight(80)));
  look->setTitle("随便逛逛");
  look->titleLabel()->font = Font::systemFontOfSize(16);
  look->setTitleColor(Color::white(1));
  look->backgroundColor = accent();
  // Half the button's height as radius gives it fully round ends, so the two must change together.
  look->cornerRadius = booking::byHeight(80) / 2;
  look->addTarget(this, &VTPersonMyOrderViewController::gotoLookBtnClick, ControlEvent::TouchUpInside);
  nilView->addSubview(look);
  view()->addSubview(nilView);
}

void VTPersonMyOrderViewController::gotoLookBtnClick() {
  MainViewController::setTabbarHidden(this, false);
  if (auto* main = MainViewController::of(this)) main->selectedTabByIndex(0);
  // Comes last because it takes this list off the stack; the tab bar and the main controller are
  // reached through the list before that.
  if (auto* nav = navigationController()) nav->popToRootViewControllerAnimated(false);
}

// ---- Table

std::shared_ptr<TableViewCell> VTPersonMyOrderViewController::cellForRowAtIndexPath(TableView* table,
                                                                                    const IndexPath& path) {
  auto cell = std::dynamic_pointer_cast<VTPersonOrderTableViewCell>(
      table->dequeueReusableCellWithIdentifier(VTPersonOrderTableViewCell::kReuseIdentifier));
  if (!cell) cell = std::make_shared<VTPersonOrderTableViewCell>();
  cell->delegate = static_cast<VTPersonOrderTableViewCellDelegate*>(this);
  const auto old = cell->contentView()->subviews();  // a copy: removing changes the list
  for (const auto& v : old) v->removeFromSuperview();
  // The section is passed as the row, because the table gives every order a section of its own.
  cell->initWithOrderCellContent(dataArr, path.section, timeArr);
  return cell;
}

std::optional<double> VTPersonMyOrderViewController::heightForRowAtIndexPath(TableView*, const IndexPath& path) {
  // dataArr is emptied before a reload is answered, so the table can still ask for a section that
  // has no order; it gets height 0.
  if (static_cast<size_t>(path.section) >= dataArr.size()) return 0.0;
  return VTPersonOrderTableViewCell::heightFor(dataArr[static_cast<size_t>(path.section)]);
}

void VTPersonMyOrderViewController::didSelectRowAtIndexPath(TableView* table, const IndexPath& path) {
  table->deselectRowAtIndexPath(path, true);
  if (static_cast<size_t>(path.section) >= dataArr.size()) return;
  personModel = dataArr[static_cast<size_t>(path.section)];
  auto* nav = navigationController();
  if (!nav) return;
  // An unpaid order opens the page that can pay for it, and the list gives up its registration.
  // viewWillAppear registers again when the user comes back.
  if (personModel.status == "0") {
    auto detail = std::make_shared<VTPersonPayOrderViewController>();
    detail->oid = personModel.id;
    nav->pushViewController(detail, true);
    // The detail pays and observes for itself.
    handOver.unregister();
  } else {
    // This page is made by its class name and gets the order id as the value named oid.
    nav->pushViewController(
        NeighbourScreens::make("VTPersonDetailViewController", kit::Value::object({{"oid", personModel.id}})), true);
  }
}

// ---- Row actions

void VTPersonMyOrderViewController::OrdingEndTimeRefreshTableView(const std::vector<std::string>&) { refreshFromStart(); }

// Only asks the question. The answer comes later in clickedButtonAtIndex, so the caller has to put
// the order id into closeTag or deleteTag first.
void VTPersonMyOrderViewController::confirm(const std::string& message, long tag) {
  auto alert = std::make_shared<AlertView>("提示", message, static_cast<AlertViewDelegate*>(this), "取消",
                                           std::vector<std::string>{"确定"});
  alert->tag = static_cast<int>(tag);
  alert->show();
}

void VTPersonMyOrderViewController::closeOrderDelegate(long orderId) {
  closeTag = std::to_string(orderId);
  confirm("你确定要关闭订单么", kCloseAlertTag);
}

void VTPersonMyOrderViewController::deleteOrderDelegate(long orderId) {
  deleteTag = std::to_string(orderId);
  confirm("你确定要删除订单么", kDeleteAlertTag);
}

void VTPersonMyOrderViewController::clickedButtonAtIndex(AlertView* alert, long buttonIndex) {
  // Index 1 is the confirm button; with another answer the stored id is left unused.
  if (!alert || buttonIndex != 1) return;
  if (alert->tag == kCloseAlertTag) sendChange("order_cancel", closeTag);
  else if (alert->tag == kDeleteAlertTag) sendChange("order_delete", deleteTag);
}

void VTPersonMyOrderViewController::sendChange(const std::string& action, const std::string& oid) {
  request::post<VTPersonMyOrderViewController>(
      *this, "order_api.php", {{"action", action}, {"uid", VTTools::uid()}, {"oid", oid}}, nullptr,
      [](VTPersonMyOrderViewController& self, const kit::Value& reply) {
        // The message is shown and the list fetched again whatever the reply says, so the rows
        // show the state the server holds.
        std::make_shared<AlertView>("提示", reply["msg"].textOr(""), nullptr, "确定")->show();
        self.refreshFromStart();
      });
}

void VTPersonMyOrderViewController::payOrderDelegate(long, long row) {
  // begin is tested last, so a row out of range does not start a hand-over. Once it has returned
  // true, an early exit has to call end, as the time check below does.
  if (row < 0 || static_cast<size_t>(row) >= dataArr.size() || !handOver.begin()) return;
  const auto& order = dataArr[static_cast<size_t>(row)];
  // Stored now because the result arrives later, when dataArr may have been cleared or reloaded;
  // pushPayResult reads it from here.
  payment = VTOrderPaymentContext::fromOrder(order);
  // A row without a time counts as 0 seconds left, and checkPayTime then decides whether the
  // payment may go on.
  const long long left = static_cast<size_t>(row) < timeArr.size()
                             ? std::strtoll(timeArr[static_cast<size_t>(row)].c_str(), nullptr, 10)
                             : 0;
  if (!VTOrderPayHandOver::checkPayTime(static_cast<long>(left))) return handOver.end();
  handOver.createOrderAndStart(order.trade_id, sharedAs<kit::ui::ViewController>());
}

void VTPersonMyOrderViewController::setOrderDelegate(long tag) {
  // Turns the tag, row plus kSetTagBase, back into the row. A tag that gives no index in dataArr
  // ends the tap.
  const auto index = indexFromTag(tag, VTPersonOrderTableViewCell::kSetTagBase, dataArr.size());
  if (!index) return;
  const auto& order = dataArr[*index];
  const long count = bookingCount(order);
  auto* nav = navigationController();
  if (!nav || count == 0) return;
  // With several bookings the user picks one on the list page; a single booking goes straight to
  // its layout page, and an order without bookings opens nothing.
  if (count > 1) {
    personModel = order;
    auto list = std::make_shared<VTLayoutListViewController>();
    list->oid = order.id;
    nav->pushViewController(list, true);
    return;
  }
  const auto sub = records::assign<VTPersonOrder_detial>(order.order2[0]);
  // The same rule as in the order details: an answer other than "1" for the end date gives the
  // hint and no layout page.
  if (Common::judgeNowTimeToTheTime(sub.end_date) != "1") {
    std::make_shared<AlertView>("提示", "需至少提前一天修改或设置课室布置", nullptr, "确定")->show();
    return;
  }
  auto room = std::make_shared<VTLayoutRoomViewController>();
  room->use_desc = sub.use_desc;
  room->student_desc = sub.student_desc;
  room->deviceFree = sub.device_free.isArray() ? sub.device_free : kit::Value::array();
  room->student_type = sub.student_type;
  room->order2_id = sub.id;
  room->use_id = sub.use_id;
  nav->pushViewController(room, true);
}

// ---- Wallet results

void VTPersonMyOrderViewController::getPayResult(const kit::Notification& n) {
  // Paid and left-the-cashier both open the result page. A code that fits none of the three cases
  // is ignored.
  const std::string code = VTOrderPayHandOver::resultCode(n);
  if (code == VTOrderPayHandOver::kPaid) paySuccess();
  else if (code == VTOrderPayHandOver::kLeftCashier) payFailed();
  // Not known: the list asks the server for the orders' states again.
  else if (VTOrderPayHandOver::resultNotYetKnown(n)) headerRefresh();
}

void VTPersonMyOrderViewController::paySuccess() { pushPayResult(true); }
void VTPersonMyOrderViewController::payFailed() { pushPayResult(false); }

void VTPersonMyOrderViewController::pushPayResult(bool success) {
  auto page = std::make_shared<VTPayResultController>();
  page->comesFrom = "OrderDetail";
  page->useDesc = payment.useDesc;
  page->typeDesc = payment.typeDesc;
  page->roomCount = payment.roomCount;
  page->order1Id = payment.order1Id;
  page->sid = payment.sid;
  page->sname = payment.sname;
  page->payResult = success ? "success" : "failed";
  // The bookings are handed on only after a successful payment. They and the fields above come
  // from the order tapped in payOrderDelegate, not from the current rows.
  if (success) page->order2DataArray = payment.toSumbitArr;
  if (auto* nav = navigationController()) nav->pushViewController(page, true);
}

}  // namespace app
