/*
 * Shows one course order and lets the user close it, delete it or open related screens.
 * viewDidLoad sends the request; the first good reply fills dataModel and runs initWithUI, which
 * picks the bars, the right button and the number of table sections from the status. The table
 * then works from dataModel, orderBool and moreArrBool. Closing and deleting go through two
 * alerts, a confirmation and a result, told apart by their tags. The tips bar scrolls its text by
 * chained animations that a generation counter can cut off.
 */
#include "app/orders/VTPersonCourseDetialViewController.h"

#include "app/booking/BookingScale.h"
#include "app/foundation/ScreenRequest.h"
#include "app/foundation/Common.h"
#include "app/foundation/MainViewController.h"
#include "app/foundation/VTCommonWebViewController.h"
#include "app/foundation/VTTools.h"
#include "app/orders/OrderPriceCells.h"
#include "app/orders/OrderRules.h"
#include "app/orders/OrderViews.h"
#include "app/orders/VTOrderScheduleDetialViewController.h"
#include "app/orders/VTPersonCourseDetialTableViewCell.h"
#include "kit/ui/Animator.h"
#include "kit/ui/Application.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Text.h"

namespace app {

using namespace kit::ui;
using orders::label;

namespace {

const Color kTipsGrey = Color::rgb(100, 100, 100);

// The tips text of a state ("" for none): the hotline's display form in its middle.
std::pair<std::string, std::string> tipsOf(long status) {
  // The states with a text here are the ones for which initWithUI builds a tips bar; the two lists
  // have to change together. The caller joins first part, hotline number and second part into one
  // string.
  switch (status) {
    case 6: return {"订单支付超时,请及时联系客服", "进行处理。"};
    case 1: return {"若需要退单,请在课程开始24小时前,及时联系客服", "进行处理。"};
    case 100: return {"学费将在10个工作日原路返回,若有疑问请联系客服", "进行处理。"};
    default: return {"", ""};
  }
}

}  // namespace

// ---- Header, tips bar and pay bar

void VTOrderHeadView::initWithSerialNumber(const std::string& number, const std::string& state, const std::string& time) {
  const double w = screenWidth();
  // The 70 here is also what heightForHeaderInSection returns for section 0.
  setFrame(Rect(0, 0, w, 70));
  backgroundColor = Color::white(1);
  addSubview(orders::band(Rect(0, 0, w, 12), orders::kPageGrey));
  addSubview(label(Rect(12, 20, 200, 22), "订单编号:" + number, 15, Color::rgb(55, 55, 55)));
  addSubview(label(Rect(w - 112, 20, 100, 22), state, 15, orders::kBlueText, TextAlignment::Right));
  addSubview(label(Rect(12, 42, 100, 20), "下单时间", 12));
  addSubview(label(Rect(w - 212, 42, 200, 20), time, 12, orders::kDarkText, TextAlignment::Right));
  addSubview(orders::band(Rect(0, 69, w, 1), orders::kLineGrey));
  orderLog = make<Button>(Rect(w - 100, 4, 90, 25));
  addSubview(orderLog);
}

// Adds the label first and the two buttons after it, so the buttons lie over the moving text: the
// right 40 points belong to endBtn, the rest of the bar to the call button.
void VTOrderTipsView::initTipsView(const std::string& text, const std::string& number) {
  const double w = screenWidth();
  backgroundColor = kTipsGrey;
  userInteractionEnabled = true;
  AttributedString attributed(text);
  const auto at = text.find(number);
  // An empty number would be found at position 0, hence the separate test. find counts bytes while
  // the range is in UTF-16 units, so both parts are converted: 客服 before the number is 6 bytes but
  // only 2 units.
  if (!number.empty() && at != std::string::npos)
    attributed.addColor(TextRange{utf16Length(text.substr(0, at)), utf16Length(number)}, booking::accent());
  // Inside this class the plain name label means the member, so the helper function needs its
  // namespace. The zero width is replaced by sizeToFit, and the resulting width decides how far
  // the text has to travel.
  label = orders::label(Rect(0, 10, 0, 20), text, 14, Color::white(1));
  label->setAttributedText(attributed);
  label->sizeToFit();
  Rect f = label->frame();
  f.origin = Point(w - 40, 10);
  label->setFrame(f);
  addSubview(label);
  startAnimations();
  endBtn = make<Button>(Rect(w - 40, 0, 40, kHeight));
  addSubview(endBtn);
  phoneCallBtn = make<Button>(Rect(0, 0, w - 40, kHeight));
  phoneCallBtn->addTarget(this, &VTOrderTipsView::phoneCallClick, ControlEvent::TouchUpInside);
  addSubview(phoneCallBtn);
}

// Runs when the bar is built and again whenever the screen reappears. Raising the generation first
// makes the completion of an older pass stop, so two chains never move the label at once.
void VTOrderTipsView::startAnimations() {
  ++generation_;
  // run takes its start position from the label's frame, and an interrupted pass may have left the
  // label at the far left. Without this reset the new passes would start from there.
  if (label) label->setFrame(Rect(screenWidth() - 40, 10, label->frame().size.width, label->frame().size.height));
  run(kRepeats);
}

// Plays one pass and, from its completion, calls itself with one less. 50 passes of 12 seconds
// make about ten minutes of scrolling, after which the text rests at its start position.
void VTOrderTipsView::run(int left) {
  if (left <= 0 || !label) return;
  // The completion holds the bar weakly, so a pending pass does not keep a removed bar alive.
  // shared_from_this needs an existing shared_ptr owner, which is why the setup is a separate call
  // after make and not part of a constructor.
  std::weak_ptr<View> weak = std::static_pointer_cast<View>(shared_from_this());
  const uint64_t generation = generation_;
  const Rect start = label->frame();
  Animator::animate(kSeconds, 0, AnimationCurve::Linear,
                    [this, start] { label->setFrame(Rect(-start.size.width, start.origin.y, start.size.width, start.size.height)); },
                    [weak, start, left, generation](bool) {
                      auto self = std::static_pointer_cast<VTOrderTipsView>(weak.lock());
                      // Ends the chain when the bar is gone, restarted or taken off the screen.
                      // The superview is tested only here, after a pass, because the first pass
                      // starts before initWithUI has added the bar to the view.
                      if (!self || self->generation_ != generation || !self->superview()) return;
                      self->label->setFrame(start);
                      self->run(left - 1);
                    });
}

void VTOrderTipsView::phoneCallClick() {
  // Only the digits of the hotline setting reach the dialler.
  const std::string digits = orders::hotlineDigits();
  // Without digits in the setting the tap does nothing.
  if (!digits.empty()) Application::shared().openURL("telprompt://" + digits);
}

void VTOrderPayBtnView::initWith(double secondsLeft) {
  const double w = screenWidth();
  backgroundColor = booking::accent();
  addSubview(label(Rect(w / 2 - 65, 15, 60, 20), "确认付款", 14, Color::white(1)));
  timeLabel = make<CountdownLabel>(Rect(w / 2 - 5, 15, 70, 20));
  timeLabel->timeFormat = orders::kDetailCountdownFormat;
  timeLabel->font = Font::systemFontOfSize(14);
  timeLabel->textColor = orders::kDarkText;
  addSubview(timeLabel);
  // An order already out of time gets a fixed zero text; no countdown starts and endedBlock is not
  // set.
  if (secondsLeft <= 0) {
    timeLabel->setText("[00分00秒]");
  } else {
    timeLabel->setCountDownTime(secondsLeft);
    std::weak_ptr<View> weak = std::static_pointer_cast<View>(shared_from_this());
    // payViewTimeOver is looked up when the countdown ends, not now, so it may be assigned after
    // initWith. The weak pointer avoids a cycle, as the bar owns the label that owns this block.
    timeLabel->endedBlock = [weak](double) {
      auto self = std::static_pointer_cast<VTOrderPayBtnView>(weak.lock());
      if (self && self->payViewTimeOver) self->payViewTimeOver();
    };
    timeLabel->start();
  }
  // Added last and as large as the bar, so a tap on the text or on the countdown also lands on the
  // button.
  payBtn = make<Button>(Rect(0, 0, w, orders::kBottomBarHeight));
  addSubview(payBtn);
}

// ---- Screen

std::optional<std::string> VTPersonCourseDetialViewController::getGoodOrderState(long status) {
  // A status without a case gives nullopt, which the section header turns into an empty text.
  switch (status) {
    case 0: return "待支付";
    case 1: return "进行中";
    case 2:
    case 4: return "已关闭";
    case 6: return "订单超时";
    case 100: return "学生取消";
    case 101: return "已完成";
    case 110: return "老师取消";
    default: return std::nullopt;
  }
}

long VTPersonCourseDetialViewController::status() const {
  // -1 stands for an order not loaded yet; it matches no case in the status switches or in
  // initWithUI.
  return dataModel ? static_cast<long>(orders::leadingInt(dataModel->status)) : -1;
}

void VTPersonCourseDetialViewController::viewDidLoad() {
  leftButtonStatus = 2;
  leftCustomButtonImage = "arrow_back";
  rightButtonStatus = 1;
  setTitleStr("课程详情页");
  VTBaseViewController::viewDidLoad();
  view()->backgroundColor = orders::kPageGrey;
  // Only the grey background is there until the reply comes; initWithUI builds the rest.
  initWithData();
  MainViewController::setTabbarHidden(this, true);
}

void VTPersonCourseDetialViewController::viewWillAppear(bool animated) {
  VTBaseViewController::viewWillAppear(animated);
  MainViewController::setTabbarHidden(this, true);
  // tipsView is null before the reply, in states without tips, and after the user has closed the
  // bar or scrolled the table.
  if (tipsView) tipsView->startAnimations();
}

void VTPersonCourseDetialViewController::baseBackButtonClick() {
  if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}

void VTPersonCourseDetialViewController::initWithData() {
  request::post<VTPersonCourseDetialViewController>(
      *this, "order_api.php", {{"action", "get_order_course_detail"}, {"id", orderId}}, nullptr,
      [](VTPersonCourseDetialViewController& self, const kit::Value& reply) {
        // The test on dataModel lets only the first good reply through. A second run of initWithUI
        // would put another table and other bars on top of the first ones.
        if (reply["code"].textOr("") != "1" || !reply["data"].isObject() || self.dataModel) return;
        self.dataModel = records::assign<VTCourseOrderDetialModel>(reply["data"]);
        self.initWithUI();
      });
}

// The tag is what rightCustomButtonClick acts on, so title and tag are set together here.
void VTPersonCourseDetialViewController::setRightButton(const std::string& title, int tag) {
  rightCustomButtonTitle = title;
  rightCustomButton->setTitle(title);
  rightCustomButton->tag = tag;
}

void VTPersonCourseDetialViewController::initWithUI() {
  const double w = screenWidth(), h = screenHeight();
  const long s = status();
  // Height kept free at the bottom for the pay bar. Both this method and endTipsView subtract it
  // from the table's height, so it has to be final before the table is made.
  payBtnYY = 0;
  double top = kNaviHeight;
  if (s == 6 || s == 1 || s == 100) {
    if (s == 1) setRightButton("如何开具发票", kInvoiceTag);
    const auto [before, after] = tipsOf(s);
    const std::string number = orders::hotlineDisplay();
    tipsView = make<VTOrderTipsView>(Rect(0, kNaviHeight, w, VTOrderTipsView::kHeight));
    tipsView->initTipsView(before + number + after, number);
    tipsView->endBtn->addTarget(this, &VTPersonCourseDetialViewController::endTipsView, ControlEvent::TouchUpInside);
    view()->addSubview(tipsView);
    top += VTOrderTipsView::kHeight;
  } else if (s == 0) {
    setRightButton("关闭订单", kCloseTag);
    payBtnYY = orders::kBottomBarHeight;
    payView = make<VTOrderPayBtnView>(Rect(0, h - payBtnYY, w, payBtnYY));
    // Both times come from the reply, so a wrong clock on the device does not change the time
    // left.
    payView->initWith(static_cast<double>(orders::secondsLeft(dataModel->expire_time, dataModel->server_time)));
    payView->payBtn->addTarget(this, &VTPersonCourseDetialViewController::payBtnClick, ControlEvent::TouchUpInside);
    view()->addSubview(payView);
    // Cuts the table to two sections, the order card and the contact; the payment method and price
    // rows are then not asked for. It has to be set before the table loads.
    orderBool = true;
  } else if (s == 2 || s == 4) {
    setRightButton("删除订单", kDeleteTag);
    orderBool = true;
  } else if (s == 101) {
    setRightButton("如何开具发票", kInvoiceTag);
  }
  mainTableview = orders::plainTable(Rect(0, top, w, h - kNaviHeight - payBtnYY),
                                     static_cast<TableViewDataSource*>(this), static_cast<TableViewDelegate*>(this));
  view()->addSubview(mainTableview);
  // The table was added after the bar and would otherwise lie over it.
  if (tipsView) view()->bringSubviewToFront(tipsView.get());
  mainTableview->reloadData();
}

// Called by the bar's close button and on every scroll of the table. tipsView is cleared before
// the animation starts, so the scroll callbacks that follow return at once.
void VTPersonCourseDetialViewController::endTipsView() {
  if (!tipsView) return;
  // This copy, captured by both blocks, keeps the bar alive through the one-second fade until it
  // is removed from its parent.
  auto bar = tipsView;
  tipsView.reset();
  const double h = screenHeight(), w = screenWidth();
  View::animateWithDuration(
      1,
      [this, bar, w, h] {
        bar->alpha = 0;
        // The height equals the one set in initWithUI; only the top edge moves, up by the 40
        // points of the bar.
        if (mainTableview) mainTableview->setFrame(Rect(0, kNaviHeight, w, h - kNaviHeight - payBtnYY));
      },
      [bar](bool) { bar->removeFromSuperview(); });
}

void VTPersonCourseDetialViewController::gotoCourseVC() {
  if (dataModel) orders::pushNamed(*this, "VTCourseDetailViewController", kit::Value::object({{"courseId", dataModel->course_id}}));
}

void VTPersonCourseDetialViewController::gotodetialVC() {
  if (!dataModel) return;
  auto schedule = std::make_shared<VTOrderScheduleDetialViewController>();
  schedule->orderId = orderId;
  schedule->SnameStr = dataModel->school_name;
  schedule->courseTimes = dataModel->countclasstime;
  if (auto* nav = navigationController()) nav->pushViewController(schedule, true);
}

void VTPersonCourseDetialViewController::gotomoreVC() {
  // The reload asks for the row's height and its cell again, and both read the flipped flag.
  moreArrBool = !moreArrBool;
  if (mainTableview) mainTableview->reloadData();
}

void VTPersonCourseDetialViewController::rightCustomButtonClick(Button* sender) {
  if (!sender) return;
  if (sender->tag == kInvoiceTag) {
    auto page = std::make_shared<VTCommonWebViewController>();
    page->webURL = VTCommonWebViewController::h5Base() + "invoiceInfo.html";
    if (auto* nav = navigationController()) nav->pushViewController(page, true);
    return;
  }
  // Other tags are ignored. From here on the tag is either close or delete, so the two-way choice
  // of the question below is complete.
  if (sender->tag != kCloseTag && sender->tag != kDeleteTag) return;
  auto alert = std::make_shared<AlertView>("提示", sender->tag == kCloseTag ? "确定要关闭该课程订单么" : "确定要删除该课程订单么",
                                           static_cast<AlertViewDelegate*>(this), "取消", std::vector<std::string>{"确定"});
  // Passes the button's tag on, so that clickedButtonAtIndex knows which action is being
  // confirmed.
  alert->tag = sender->tag;
  alert->show();
}

// Handles both rounds. Tags 100 and 111 are the confirmations, where index 1 is 确定 and 取消 sends
// nothing; tags 200 and 211 are the results shown by send.
void VTPersonCourseDetialViewController::clickedButtonAtIndex(AlertView* alert, long buttonIndex) {
  if (!alert) return;
  switch (alert->tag) {
    case kCloseTag:
      if (buttonIndex == 1) send("close_course_order", kClosedAlertTag);
      return;
    case kDeleteTag:
      if (buttonIndex == 1) send("delete_course_order", kDeletedAlertTag);
      return;
    case kClosedAlertTag:
      // Success is recognised by the exact message of the server. With a different wording the
      // alert closes and the screen stays open.
      if (relustClose == "关闭订单成功") baseBackButtonClick();
      return;
    case kDeletedAlertTag:
      if (relustDelete == "删除订单成功") baseBackButtonClick();
      return;
    default: return;
  }
}

// alertTag has two uses: it picks the field that stores the message, and it marks the result alert
// so that clickedButtonAtIndex reads the same field again.
void VTPersonCourseDetialViewController::send(const std::string& action, long alertTag) {
  request::post<VTPersonCourseDetialViewController>(
      *this, "course_api.php", {{"action", action}, {"id", orderId}, {"uid", VTTools::uid()}}, nullptr,
      [alertTag](VTPersonCourseDetialViewController& self, const kit::Value& reply) {
        const std::string msg = reply["msg"].textOr("");
        (alertTag == kClosedAlertTag ? self.relustClose : self.relustDelete) = msg;
        // The message is shown for success and refusal alike; whether to leave the screen is
        // decided only when this alert is dismissed.
        auto done = std::make_shared<AlertView>("提示", msg, static_cast<AlertViewDelegate*>(&self), "确定");
        done->tag = alertTag;
        done->show();
      });
}

// ---- Table

std::optional<double> VTPersonCourseDetialViewController::heightForHeaderInSection(TableView*, long section) {
  // The price section follows the payment row with practically no gap, and viewForHeaderInSection
  // returns no view for it.
  return section == 0 ? 70 : section == 3 ? 0.1 : 12;
}

std::shared_ptr<View> VTPersonCourseDetialViewController::viewForHeaderInSection(TableView*, long section) {
  if (section == 0) {
    auto head = make<VTOrderHeadView>();
    // dataModel is read without a test here and in the row methods. That relies on
    // numberOfSectionsInTableView reporting 0 sections until the model is set.
    head->initWithSerialNumber(dataModel->order_id, getGoodOrderState(status()).value_or(""),
                               Common::TimeStampChangeToDateforMM(static_cast<double>(orders::leadingInt(dataModel->create_time))));
    return head;
  }
  return section == 3 ? nullptr : Common::getSectionView(12);
}

std::optional<double> VTPersonCourseDetialViewController::heightForRowAtIndexPath(TableView*, const IndexPath& path) {
  switch (path.section) {
    // Must get the same flag as initSetDetialCellWithData below, or the card and its row would
    // differ in height.
    case 0: return VTPersonCourseDetialTableViewCell::heightFor(*dataModel, moreArrBool);
    case 1: return 40;
    case 2: return 52;
    // The test for status 7 is repeated in cellForRowAtIndexPath; both have to choose the same
    // cell class.
    default: return status() == 7 ? VTPersonCancelOrderTableViewCell::kHeight : VTPersonDetailOrderTableViewCell::kHeight;
  }
}

std::shared_ptr<TableViewCell> VTPersonCourseDetialViewController::cellForRowAtIndexPath(TableView* table,
                                                                                         const IndexPath& path) {
  const auto& order = *dataModel;
  if (path.section == 0) {
    auto cell = VTPersonCourseDetialTableViewCell::GetCellWithTableView(table);
    cell->selectionStyle = TableViewCellSelectionStyle::None;
    cell->initSetDetialCellWithData(order, moreArrBool);
    // The targets go on after the layout call, because that call replaces the buttons.
    cell->courseNameBtn->addTarget(this, &VTPersonCourseDetialViewController::gotoCourseVC, ControlEvent::TouchUpInside);
    cell->detialBtn->addTarget(this, &VTPersonCourseDetialViewController::gotodetialVC, ControlEvent::TouchUpInside);
    cell->moreBtn->addTarget(this, &VTPersonCourseDetialViewController::gotomoreVC, ControlEvent::TouchUpInside);
    return cell;
  }
  if (path.section == 1) {
    // Built anew on each request instead of being taken from the reuse queue, so no old text or
    // font has to be reset.
    auto cell = std::make_shared<TableViewCell>(TableViewCellStyle::Value1, "contact");
    cell->selectionStyle = TableViewCellSelectionStyle::None;
    cell->textLabel()->setText("联系方式");
    cell->textLabel()->font = Font::systemFontOfSize(16);
    cell->textLabel()->textColor = orders::kDarkText;
    cell->detailTextLabel()->setText(order.contact_name + "   " + order.mobile);
    cell->detailTextLabel()->font = Font::systemFontOfSize(14);
    cell->detailTextLabel()->textColor = orders::kSoftText;
    return cell;
  }
  if (path.section == 2) return VTPersonPaystyleTableViewCell::GetCellWithTableView(table);
  if (status() == 7)
    return VTPersonCancelOrderTableViewCell::GetCellWithTableView(table, "课程费用", order.real_fee, "0.00", order.real_fee,
                                                                  order.refund_fee);
  return VTPersonDetailOrderTableViewCell::GetCellWithTableView(table, "课程费用", order.real_fee, "0.00", order.real_fee);
}

}  // namespace app
