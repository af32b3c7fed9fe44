/*
 * Builds the result page from the strings its opener sets before the view loads: viewDidLoad picks
 * one of two layouts by the exact text of cancelResult, and nothing redraws the page later. Both
 * layouts run a y coordinate down the screen, from the value titleGroup returns to the row that
 * buttons adds, so moving one line moves everything under it. The controls call back into the
 * click methods, which open the dialler, reset tabs and stack, or push the order's detail.
 */
#include "app/orders/VTCancelResultController.h"

#include "app/booking/BookingScale.h"
#include "app/foundation/Common.h"
#include "app/foundation/MainViewController.h"
#include "app/orders/OrderRules.h"
#include "app/orders/OrderViews.h"
#include "app/orders/VTPersonDetailViewController.h"
#include "kit/ui/Application.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Text.h"

namespace app {

using namespace kit::ui;
using orders::label;

namespace {

constexpr double kTitleTop = 134, kTextLineHeight = 20;

}  // namespace

// The total is shown as the text it came in, while the fee is worked out in whole cents: 20000
// cents give a fee of 200. A text that orders::cents cannot read counts as 0, so the line still
// appears.
std::string VTCancelResultController::totalLine(const std::string& totalPrice) {
  const long long total = orders::cents(totalPrice).value_or(0);
  return "合计" + totalPrice + "元，手续费" + orders::yuan(orders::refundFee(total)) + "元";
}

void VTCancelResultController::viewDidLoad() {
  leftButtonStatus = 2;
  leftCustomButtonImage = "arrow_back";
  setTitleStr("退单结果");
  VTBaseViewController::viewDidLoad();
  if (cancelResult == "success") initCancelSuccessView();
  else if (cancelResult == "failed") initCancelFailedView();
}

void VTCancelResultController::viewWillAppear(bool animated) {
  VTBaseViewController::viewWillAppear(animated);
  Common::recordPagepathWithTitle(kPagePath);
  view()->backgroundColor = Color::white(1);
  MainViewController::setTabbarHidden(this, true);
}

// Skips the screens between this one and the root instead of going back one step.
void VTCancelResultController::baseBackButtonClick() {
  if (auto* nav = navigationController()) nav->popToRootViewControllerAnimated(true);
}

// Centres a block 116 wide: the icon takes 20, the gap 6 and the text 86. On a screen 320 wide the
// icon starts at 102 and the text at 128. The result is the icon's bottom edge, 158, from which
// both layouts go on.
double VTCancelResultController::titleGroup(bool success) {
  const double x = (screenWidth() - 116) / 2;
  auto icon = make<ImageView>(Rect(x, kTitleTop, 20, 24));
  icon->image = Image::imageNamed(success ? "order_sucess_icon" : "order_error_icon");
  view()->addSubview(icon);
  view()->addSubview(label(Rect(x + 26, kTitleTop + 2, 86, 20), success ? "退单成功！" : "退单失败！", 17));
  return kTitleTop + 24;
}

void VTCancelResultController::initCancelSuccessView() {
  const double w = screenWidth();
  double y = titleGroup(true) + 30;
  for (const std::string& text : {sname, "共" + sumClassRooms + "间 x " + sumDays + "天课室", totalLine(totalPrice)}) {
    view()->addSubview(label(Rect(0, y, w, kTextLineHeight), text, 15, orders::kDarkText, TextAlignment::Center));
    y += kTextLineHeight + 5;
  }
  // The loop leaves a gap of 5 after the last line; taking it back measures the 100 from that
  // line's bottom edge. The lines stand at 188, 213 and 238, y ends at 263 and the buttons start
  // at 358.
  buttons(y - 5 + 100);
}

void VTCancelResultController::initCancelFailedView() {
  const double w = screenWidth();
  double y = titleGroup(false) + 30;
  view()->addSubview(label(Rect(0, y, w, kTextLineHeight), sname, 15, orders::kDarkText, TextAlignment::Center));
  y += kTextLineHeight + 5;
  view()->addSubview(label(Rect(0, y, w, kTextLineHeight), saddress, 14, orders::kDarkText, TextAlignment::Center));
  y += kTextLineHeight + 5;
  view()->addSubview(label(Rect(0, y, w, kTextLineHeight), "订单编号：" + orderId, 14, orders::kDarkText, TextAlignment::Center));
  y += kTextLineHeight + 18;
  view()->addSubview(orders::band(Rect(0, y, w, 0.7), Color::rgb(238, 238, 238)));
  y += 0.7 + 15;
  const std::string caption = "联系客服：", number = orders::hotlineDisplay();
  AttributedString text(caption + number);
  // Ranges count UTF-16 units, not bytes: the caption is 5 units long, so the coloured number
  // starts at 5. The byte length of the string would put it too far right.
  const TextRange range{utf16Length(caption), utf16Length(number)};
  text.addColor(range, booking::accent());
  text.addFont(range, Font::systemFontOfSize(15));
  auto hotline = label(Rect(0, y, w, kTextLineHeight), "", 14, orders::kDarkText, TextAlignment::Center);
  hotline->setAttributedText(text);
  view()->addSubview(hotline);
  // A button without a title, added after the label so that it lies over the hotline text and
  // takes the tap. It reaches from 2 above the line to 3 below it.
  auto call = make<Button>(Rect((w - 200) / 2, y - 2, 200, 25));
  call->addTarget(this, &VTCancelResultController::telephoneButtonClick, ControlEvent::TouchUpInside);
  view()->addSubview(call);
  buttons(y + kTextLineHeight + 40);
}

// Both buttons are 93 wide and stand 52 from their edge of the screen, which is where 145 = 93 +
// 52 comes from. A screen 320 wide has them at 52 and 175.
void VTCancelResultController::buttons(double top) {
  const double w = screenWidth();
  const auto make = [&](double x, const std::string& title, void (VTCancelResultController::*action)()) {
    // Qualified because the lambda itself is called make and hides the library function here.
    auto b = kit::ui::make<Button>(Rect(x, top, 93, 35));
    b->backgroundColor = Color::white(1);
    b->borderColor = booking::accent();
    b->borderWidth = 1;
    b->cornerRadius = 2;
    b->setTitle(title);
    b->setTitleColor(booking::accent());
    b->titleLabel()->font = Font::systemFontOfSize(17);
    b->addTarget(this, action, ControlEvent::TouchUpInside);
    view()->addSubview(b);
  };
  make(52, "返回首页", &VTCancelResultController::backToMianButtonClick);
  make(w - 145, "查看订单", &VTCancelResultController::showOrderDetailButtonClick);
}

void VTCancelResultController::telephoneButtonClick() {
  // Only the digits of the hotline setting reach the dialler.
  const std::string digits = orders::hotlineDigits();
  if (digits.empty()) return;
  Application::shared().openURL("tel://" + digits);
}

void VTCancelResultController::backToMianButtonClick() {
  if (auto* tabs = MainViewController::of(this)) {
    // viewWillAppear hid the tab bar for this screen, so it is brought back before the home tab is
    // selected.
    if (tabs->tabbarView) tabs->tabbarView->hidden = false;
    tabs->selectedTabByIndex(0);
  }
  if (auto* nav = navigationController()) nav->popToRootViewControllerAnimated(false);
}

void VTCancelResultController::showOrderDetailButtonClick() {
  auto detail = std::make_shared<VTPersonDetailViewController>();
  detail->oid = orderId;
  // The detail gets both values before it is pushed. An outcome other than "success" passes an
  // empty text, so no refunded total is claimed.
  detail->cancelPriceStr = cancelResult == "success" ? totalPrice : "";
  if (auto* nav = navigationController()) nav->pushViewController(detail, true);
}

}  // namespace app
