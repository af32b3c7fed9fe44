/*
 * Lets the user tick date groups, keeps the total in step and sends the ticked ones as one refund
 * request. Rows, tick images and the "1"/"0" texts in selectArray are parallel to dataArray: the
 * same index means the same group, and a row button carries it as its tag. viewDidLoad builds the
 * list first and the bottom bar after it, because the first total reads the choices the list has
 * filled in. Each tap updates selectArray before the button state and total are worked out, and
 * the reply leads to the result page.
 */
#include "app/orders/VTCancelClassRoomController.h"

#include <algorithm>

#include "app/booking/BookingScale.h"
#include "app/foundation/ScreenRequest.h"
#include "app/foundation/Common.h"
#include "app/foundation/MainViewController.h"
#include "app/foundation/VTTools.h"
#include "app/orders/OrderRules.h"
#include "app/orders/OrderViews.h"
#include "app/orders/VTCancelResultController.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Text.h"

namespace app {

using namespace kit::ui;
using booking::byHeight;
using booking::byWidth;
using orders::label;

namespace {

const Color kRuleGrey = Color::rgb(102, 102, 102);
const Color kRowText = Color::rgb(160, 160, 160);
const Color kLine = Color::rgb(204, 204, 204);
const Color kBarText = Color::rgb(20, 20, 20);
// The list below starts where these lines end, so adding or removing a rule moves it by one rule
// height.
const char* const kRules[] = {"可以取消1天后使用的尚未绑定课程的课室；", "退单将收取退单金额的1%手续费；",
                              "退款将在3-5个工作日内原路返回；", "已开具发票的用户需退还发票后才可退款。"};
constexpr double kRulesTop = 74, kRuleHeight = 20;

std::shared_ptr<Image> check(bool chosen) { return Image::imageNamed(chosen ? "order_choose_btn" : "order_nonechoose_btn"); }

}  // namespace

// The loop stops at the shorter array, so groups without a recorded choice yet count as not
// chosen.
long long VTCancelClassRoomController::chosenCents() const {
  long long total = 0;
  for (size_t i = 0; i < dataArray.size() && i < selectArray.size(); ++i)
    if (selectArray[i] == "1") total += orders::groupCents(dataArray[i]);
  return total;
}

// Flattens the groups: with room-dates 11 and 12 in one chosen group and 15 in another, the result
// is "11,12,15".
std::string VTCancelClassRoomController::chosenIds() const {
  std::string ids;
  for (size_t i = 0; i < dataArray.size() && i < selectArray.size(); ++i)
    if (selectArray[i] == "1")
      for (const auto& d : dataArray[i]) ids += (ids.empty() ? "" : ",") + d.id;
  return ids;
}

// Adds up room-dates, so one chosen group of three counts as 3 here but as 1 in chosenDays().
long VTCancelClassRoomController::chosenRooms() const {
  long rooms = 0;
  for (size_t i = 0; i < dataArray.size() && i < selectArray.size(); ++i)
    if (selectArray[i] == "1") rooms += static_cast<long>(dataArray[i].size());
  return rooms;
}

// Counts chosen groups, so two time slots on the same date give 2.
long VTCancelClassRoomController::chosenDays() const {
  return static_cast<long>(std::count(selectArray.begin(), selectArray.end(), "1"));
}

void VTCancelClassRoomController::viewDidLoad() {
  // The bar's settings and the title are stored before the base class runs its own viewDidLoad.
  leftButtonStatus = 2;
  leftCustomButtonImage = "arrow_back";
  setTitleStr("退单");
  VTBaseViewController::viewDidLoad();
  // initMidView appends one entry per group, so the array must start empty to stay aligned with
  // dataArray.
  selectArray.clear();
  initMidView();
  // With nothing to refund there is no bar, and its button and label stay null; setRefundActive
  // and showSum check for that.
  if (!dataArray.empty()) initBottomView();
}

void VTCancelClassRoomController::viewWillAppear(bool animated) {
  VTBaseViewController::viewWillAppear(animated);
  Common::recordPagepathWithTitle(kPagePath);
  view()->backgroundColor = Color::white(1);
  MainViewController::setTabbarHidden(this, true);
}

void VTCancelClassRoomController::baseBackButtonClick() {
  if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}

void VTCancelClassRoomController::initMidView() {
  const double w = screenWidth(), h = screenHeight();
  double y = kRulesTop;
  for (const char* rule : kRules) {
    view()->addSubview(label(Rect(10, y, w - 20, kRuleHeight), rule, 14, kRuleGrey));
    y += kRuleHeight;
  }
  view()->addSubview(orders::band(Rect(10, y + 10, w - 20, 0.7), kLine));
  // Four rules of 20 points from 74 end at 154; the line lies 10 below and is 0.7 thick, so the
  // list starts at 164.7.
  const double listTop = y + 10.7;
  if (dataArray.empty()) {
    const double side = 280;
    auto empty = make<ImageView>(Rect((w - byWidth(side)) / 2, y + 10 + 80, byWidth(side), byHeight(side)));
    empty->image = Image::imageNamed("order_empty_cart_icon");
    view()->addSubview(empty);
    view()->addSubview(label(Rect(0, empty->frame().maxY() + 20, w, 20), kEmptyText, 15, orders::kSoftText,
                             TextAlignment::Center));
    // The empty page ends here, with no scroll view and no rows.
    return;
  }
  // Stops 50 points above the foot of the screen, which leaves room for the 49-point bar.
  scrollView = make<ScrollView>(Rect(0, listTop, w, h - 50 - listTop));
  scrollView->alwaysBounceVertical = true;
  view()->addSubview(scrollView);
  for (size_t r = 0; r < dataArray.size(); ++r) {
    // Each group starts chosen, matching the selected state and ticked image its row is built
    // with.
    selectArray.push_back("1");
    initCellButtonWithData(dataArray[r], static_cast<long>(r));
  }
  scrollView->setContentSize(Size(w, byHeight(90) * static_cast<double>(dataArray.size())));
}

// Must be called in row order from 0, after scrollView exists: `row` sets the position and tag,
// while the button and image are appended to their arrays. The tag later finds the group's entry
// again.
void VTCancelClassRoomController::initCellButtonWithData(const orders::DateGroup& group, long row) {
  const double w = screenWidth(), rowH = byHeight(90);
  auto button = make<Button>(Rect(0, rowH * static_cast<double>(row), w, rowH));
  button->backgroundColor = Color::white(1);
  button->tag = static_cast<int>(row);
  button->setSelected(true);
  button->addTarget(this, &VTCancelClassRoomController::cellButtonClick, ControlEvent::TouchUpInside);
  // On short screens the height uses the width's scale too, which keeps the tick image square.
  const double checkW = byWidth(44), checkH = booking::isShortScreen() ? byWidth(44) : byHeight(44);
  auto mark = make<ImageView>(Rect(10, (rowH - checkH) / 2, checkW, checkH));
  mark->image = check(true);
  button->addSubview(mark);
  // The group must not be empty. Its first room-date speaks for the whole row, since
  // orders::groups() joins only those with equal date, start and end.
  const auto& first = group.front();
  button->addSubview(label(Rect(20 + checkW, mark->frame().origin.y, 100, 22), first.date, 14, kRowText));
  button->addSubview(label(Rect(w - 110, mark->frame().origin.y, 100, 22),
                           orders::clockTime(first.start_time) + "-" + orders::clockTime(first.end_time), 14, kRowText,
                           TextAlignment::Right));
  button->addSubview(orders::band(Rect(10, rowH - 0.7, w - 20, 0.7), kLine));
  scrollView->addSubview(button);
  rowButtons.push_back(button);
  checkImageViews.push_back(mark);
}

void VTCancelClassRoomController::initBottomView() {
  const double w = screenWidth(), h = screenHeight();
  auto bar = orders::band(Rect(0, h - orders::kBottomBarHeight, w, orders::kBottomBarHeight), orders::kBarBeige);
  // Starts selected because every row does; its state means "all rows chosen" from here on.
  chooseAllButton = make<Button>(Rect(12, 12, 70, 25));
  chooseAllButton->setSelected(true);
  chooseAllButton->addTarget(this, &VTCancelClassRoomController::chooseAllButtonClick, ControlEvent::TouchUpInside);
  chooseAllIconImageView = make<ImageView>(Rect(0, 0, 25, 25));
  chooseAllIconImageView->image = check(true);
  chooseAllButton->addSubview(chooseAllIconImageView);
  chooseAllButton->addSubview(label(Rect(32, 0, 38, 25), "全选", 15, kBarText));
  bar->addSubview(chooseAllButton);
  const double refundW = byWidth(270);
  cancelButton = make<Button>(Rect(w - refundW, 0, refundW, orders::kBottomBarHeight));
  cancelButton->setTitle("确认退单");
  cancelButton->setTitleColor(Color::white(1));
  cancelButton->titleLabel()->font = Font::systemFontOfSize(16);
  cancelButton->addTarget(this, &VTCancelClassRoomController::cancelButtonClick, ControlEvent::TouchUpInside);
  bar->addSubview(cancelButton);
  // Begins at 82, where the choose-all button ends (12 + 70), and stops 12 points before the
  // refund button.
  sumLabel = label(Rect(82, 12, w - refundW - 12 - 82, 25), "", 15, kBarText, TextAlignment::Right);
  bar->addSubview(sumLabel);
  view()->addSubview(bar);
  // These two calls come last because they act on the button and label made above.
  setRefundActive(true);
  showSum(true);
}

// Colour and enabled state change together, so a grey button is also one that takes no taps.
void VTCancelClassRoomController::setRefundActive(bool active) {
  if (!cancelButton) return;
  cancelButton->backgroundColor = active ? booking::accent() : orders::kInactiveGreen;
  cancelButton->setEnabled(active);
}

void VTCancelClassRoomController::showSum(bool first) {
  if (!sumLabel) return;
  // The first total reads "合计:￥"; every later one has a blank after the colon.
  const std::string caption = first ? "合计:" : "合计: ";
  const std::string amount = "￥" + orders::yuan(chosenCents());
  AttributedString text(caption + amount);
  // The range counts UTF-16 units, not bytes: "合计:" is 3 units but 7 bytes in UTF-8, so byte
  // lengths would colour the wrong part.
  text.addColor(TextRange{utf16Length(caption), utf16Length(amount)}, booking::accent());
  sumLabel->setAttributedText(text);
}

// ---- Actions

void VTCancelClassRoomController::cellButtonClick(Button* sender) {
  // The tag is checked against selectArray before it is used as an index.
  if (!sender || sender->tag < 0 || static_cast<size_t>(sender->tag) >= selectArray.size()) return;
  const auto row = static_cast<size_t>(sender->tag);
  sender->setSelected(!sender->selected());
  selectArray[row] = sender->selected() ? "1" : "0";
  checkImageViews[row]->image = check(sender->selected());
  // With three rows and one unticked, the count is 1: choose-all goes off and the refund stays
  // active. With all three unticked it is 3, and the refund button is switched off.
  const auto unchosen = static_cast<size_t>(std::count(selectArray.begin(), selectArray.end(), "0"));
  chooseAllButton->setSelected(unchosen == 0);
  chooseAllIconImageView->image = check(unchosen == 0);
  setRefundActive(unchosen < selectArray.size());
  showSum(false);
}

void VTCancelClassRoomController::chooseAllButtonClick() {
  // When only some rows are chosen this button is off, so a tap chooses them all; a second tap
  // clears them all.
  const bool all = !chooseAllButton->selected();
  chooseAllButton->setSelected(all);
  chooseAllIconImageView->image = check(all);
  setRefundActive(all);
  // Overwrites the single choices, so the total below is either that of every group or zero.
  selectArray.assign(dataArray.size(), all ? "1" : "0");
  // One index serves both arrays, because each row appends to both.
  for (size_t i = 0; i < rowButtons.size(); ++i) {
    rowButtons[i]->setSelected(all);
    checkImageViews[i]->image = check(all);
  }
  showSum(false);
}

void VTCancelClassRoomController::cancelButtonClick() {
  // Guards the request itself, apart from the disabled button, so an empty id list is not sent.
  if (chosenDays() == 0) return;
  cancelClassRoomWithUid(VTTools::uid(), chosenIds(), chosenRooms(), chosenDays(), chosenCents());
}

void VTCancelClassRoomController::cancelClassRoomWithUid(const std::string&, const std::string& oids, long rooms,
                                                         long days, long long totalCents) {
  request::post<VTCancelClassRoomController>(
      *this, "order_api.php", {{"action", "refund"}, {"uid", VTTools::uid()}, {"oid", oids}, {"level", "3"}},
      view().get(), [rooms, days, totalCents](VTCancelClassRoomController& self, const kit::Value& reply) {
        auto result = std::make_shared<VTCancelResultController>();
        result->sname = self.sname;
        result->orderId = self.orderId;
        // The code is compared as text, and a reply without one reads as "" and takes the failure
        // branch.
        if (reply["code"].textOr("") == "1") {
          result->cancelResult = "success";
          result->sumClassRooms = std::to_string(rooms);
          result->sumDays = std::to_string(days);
          // The amount shown is the total worked out on this screen, not a figure from the reply.
          result->totalPrice = orders::yuan(totalCents);
        } else {
          result->cancelResult = "failed";
          result->saddress = self.saddress;
          result->failReason = reply["msg"].textOr("");
        }
        // The stack is looked up when the reply arrives, since the screen may have left it by
        // then.
        if (auto* nav = self.navigationController()) nav->pushViewController(result, true);
      });
}

}  // namespace app
