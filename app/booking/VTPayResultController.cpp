/*
 * Lays out the page a payment ends on and carries out its buttons. The load picks the success or
 * the failure layout from `payResult`, stacking the rows downwards with a running `y`, so the
 * opener must fill the public fields before the view loads. Two fields then carry state between
 * taps: `isCancelOrder`, written back by an order screen, decides which detail opens next, and
 * `layOutBackArr`, written by the arrangement delegate, prefills the next arrangement. Both ways
 * out pop to the root of the stack, not to the page before.
 */
#include "app/booking/VTPayResultController.h"

#include "app/discovery/DiscoveryScale.h"
#include "app/discovery/NeighbourScreens.h"
#include "app/foundation/Common.h"
#include "app/foundation/MainViewController.h"
#include "app/orders/VTOrderPayHandOver.h"
#include "kit/foundation/Settings.h"
#include "kit/foundation/Utf16.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Application.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Text.h"

namespace app {

using namespace kit::ui;

namespace {

const Color kPayAccent = Color::rgb(30, 180, 130);
const Color kDark = Color::white(0.2);
constexpr double kButtonWidth = 110, kButtonHeight = 35, kGap = 12;

// Turns lengths of a 1334-high design into points: on a 667-point screen `units(100)` is 50. A
// 480-point screen is reckoned as 568, so the gaps there do not shrink below those of the next
// size, and `units(100)` gives about 42.6.
double units(double n) {
  double h = screenHeight();
  if (h == 480) h = 568;
  return n * h / 1334;
}

// The label is `size + 8` high, and callers advance `y` by that sum: 22 after size 14, 23 after
// size 15. Change the 8 and those steps must change too.
std::shared_ptr<Label> centred(const std::string& text, double y, double size) {
  auto label = make<Label>(Rect(0, y, screenWidth(), size + 8));
  label->textAlignment = TextAlignment::Center;
  label->font = Font::systemFontOfSize(size);
  label->textColor = kDark;
  label->numberOfLines = 0;
  label->setText(text);
  return label;
}

std::string digitsOf(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c >= '0' && c <= '9') out += c;
  return out;
}

// The hotline as users read it: its digit groups (as the setting separates
// them; a bare ten-digit service number as 3, 3, 4) joined by blanks.
std::string spacedHotline(const std::string& setting) {
  // The list starts with one empty group, so `groups.back()` is valid from the first character. A
  // separator opens a new group only when the last one holds digits, which makes a run of
  // separators count once: "12-34--56" becomes "12 34 56".
  std::vector<std::string> groups(1);
  for (char c : setting) {
    if (c >= '0' && c <= '9') groups.back() += c;
    else if (!groups.back().empty()) groups.emplace_back();
  }
  // A trailing separator, or a setting without digits, leaves an empty last group. It goes before
  // the size test, so that ten digits followed by a blank still count as one group: "0123456789 "
  // gives "012 345 6789".
  if (groups.back().empty()) groups.pop_back();
  if (groups.size() == 1 && groups[0].size() == 10)
    groups = {groups[0].substr(0, 3), groups[0].substr(3, 3), groups[0].substr(6)};
  std::string out;
  for (const auto& g : groups) out += (out.empty() ? "" : " ") + g;
  return out;
}

}  // namespace

void VTPayResultController::viewDidLoad() {
  leftButtonStatus = 2;
  leftCustomButtonImage = "arrow_back";
  setTitleStr("支付结果");
  VTBaseViewController::viewDidLoad();
  // Both fields start afresh on load, so whatever an opener put in them earlier is dropped.
  isCancelOrder = "0";
  layOutBackArr.clear();
  // Centres the pair of buttons with the gap between them: at a width of 375, `left` is 71.5 and
  // `right` is 193.5.
  const double left = (screenWidth() - 2 * kButtonWidth - kGap) / 2, right = left + kButtonWidth + kGap;
  // Any `payResult` other than the two words tested here adds no body below the title.
  if (payResult == "success") {
    double y = header("order_sucess_icon", "支付成功！") + units(100);
    view()->addSubview(centred("发布课程，招收更多学生", y, 14));
    y += 22 + units(86);
    button("发布课程", true, left, y, &VTPayResultController::publishCourseButtonClick);
    button("布置课室", false, right, y, &VTPayResultController::layoutClassRoomButtonClick);
    auto home = button("返回首页", false, (screenWidth() - kButtonWidth) / 2, screenHeight() - 75 - kButtonHeight,
                       &VTPayResultController::backToMianButtonClick);
    // Takes off the outline that `button` gives an unfilled button, leaving a plain text link.
    home->borderWidth = 0;
    home->setTitleColor(Color::rgb(26, 161, 230));
  } else if (payResult == "failed") {
    double y = header("order_error_icon", "支付失败！") + units(100);
    view()->addSubview(centred(typeDesc, y, 15));
    y += 23 + 5;
    view()->addSubview(centred("等共 " + std::to_string(roomCount) + " 间", y, 14));
    y += 22 + 5;
    const std::string head = "客服电话：", number = spacedHotline(kit::Settings::shared().string(kHotlineSetting, ""));
    auto line = centred(head, y, 14);
    AttributedString text(head + number);
    // Ranges count UTF-16 units, not the bytes of the string. The heading has 5 characters, so the
    // number starts at 5, although it begins at byte 15 in UTF-8.
    text.addFont(TextRange{kit::utf16::length(head), kit::utf16::length(number)}, Font::systemFontOfSize(15));
    text.addColor(TextRange{kit::utf16::length(head), kit::utf16::length(number)}, kPayAccent);
    line->setAttributedText(text);
    view()->addSubview(line);
    // Has no title and shares its `y` with the hotline line, so it lies over the text and takes
    // the tap. Only after it does `y` move on, by the button's 30.
    auto call = make<Button>(Rect((screenWidth() - 200) / 2, y, 200, 30));
    call->addTarget(this, &VTPayResultController::telephoneButtonClick, ControlEvent::TouchUpInside);
    view()->addSubview(call);
    y += 30 + units(100);
    button("重新预订", true, left, y, &VTPayResultController::backToMianButtonClick);
    button("查看订单", false, right, y, &VTPayResultController::failShowOrderDetailButtonClick);
  }
}

void VTPayResultController::viewWillAppear(bool animated) {
  VTBaseViewController::viewWillAppear(animated);
  Common::recordPagepathWithTitle(kPagePath);
  view()->backgroundColor = Color::whiteColor();
  MainViewController::setTabbarHidden(this, true);
  if (auto* nav = navigationController()) nav->setNavigationBarHidden(true);
}

// Centres icon and text as one block: 20 for the icon, 6 between, then the measured text. With a
// text 95 wide on a 375 screen the block starts at 127. Returns the bottom edge of the row, from
// which the caller goes on stacking.
double VTPayResultController::header(const std::string& icon, const std::string& text) {
  const double y = kNaviHeight + units(140);
  const double textWidth = Common::getLabelWidthWith(text, 19);
  const double x = (screenWidth() - 20 - 6 - textWidth) / 2;
  auto image = make<ImageView>(Rect(x, y, 20, 24));
  image->image = Image::imageNamed(icon);
  view()->addSubview(image);
  auto label = make<Label>(Rect(x + 26, y, textWidth, 24));
  label->font = Font::systemFontOfSize(19);
  label->textColor = kDark;
  label->setText(text);
  view()->addSubview(label);
  return y + 24;
}

std::shared_ptr<Button> VTPayResultController::button(const std::string& title, bool filled, double x, double y,
                                                      void (VTPayResultController::*action)()) {
  auto b = make<Button>(Rect(x, y, kButtonWidth, kButtonHeight));
  b->setTitle(title);
  b->cornerRadius = 2;
  b->backgroundColor = filled ? kPayAccent : Color::whiteColor();
  b->setTitleColor(filled ? Color::whiteColor() : kPayAccent);
  b->titleLabel()->font = Font::systemFontOfSize(filled ? 17 : 15);
  if (!filled) {
    b->borderWidth = 1;
    b->borderColor = kPayAccent;
  }
  b->addTarget(this, action, ControlEvent::TouchUpInside);
  view()->addSubview(b);
  return b;
}

void VTPayResultController::push(const std::string& className, const kit::Value& properties) {
  if (auto* nav = navigationController()) nav->pushViewController(NeighbourScreens::make(className, properties), true);
}

void VTPayResultController::publishCourseButtonClick() { push("VTReleaseHomeViewController", kit::Value::object()); }

void VTPayResultController::backToMianButtonClick() {
  // The tab bar was hidden when this page appeared, so it has to be shown again here. The pop
  // comes last because the stack owns this page and may release it.
  if (auto* tabs = MainViewController::of(this)) {
    if (tabs->tabbarView) tabs->tabbarView->hidden = false;
    tabs->selectedTabByIndex(0);
  }
  if (auto* nav = navigationController()) nav->popToRootViewControllerAnimated(false);
}

void VTPayResultController::baseBackButtonClick() {
  if (auto* nav = navigationController()) nav->popToRootViewControllerAnimated(true);
}

void VTPayResultController::failShowOrderDetailButtonClick() {
  // Only the exact value "1" selects the closed order's detail. The first tap finds "0" and opens
  // the payable order; if that screen reports "1", the next tap opens the other one.
  auto screen = NeighbourScreens::make(isCancelOrder == "1" ? "VTPersonDetailViewController" : "VTPersonPayOrderViewController",
                                       kit::Value::object({{"oid", order1Id}}));
  // The unpaid detail tells this page when it closed the order.
  if (auto* reporter = dynamic_cast<OrderCloseReporter*>(screen.get())) {
    // The callback is stored in another screen, so it holds this page weakly and does nothing once
    // the page is gone.
    std::weak_ptr<VTPayResultController> weak = sharedAs<VTPayResultController>();
    reporter->cancelOrderSuccess = [weak](const std::string& value) {
      if (auto page = weak.lock()) page->cancelOrderSuccess(value);
    };
  }
  if (auto* nav = navigationController()) nav->pushViewController(screen, true);
}

void VTPayResultController::setNewValue(const std::string& studentType, const std::string& studentDesc,
                                        const std::string& useType, const std::string& useDesc, long) {
  // The delegate hands over the student values first, but they are stored use first, the order in
  // which `openArrangement` reads them: ("s", "sd", "u", "ud") is kept as {"u", "s", "ud", "sd"}.
  layOutBackArr = {useType, studentType, useDesc, studentDesc};
}

void VTPayResultController::telephoneButtonClick() {
  // A setting without digits makes the tap do nothing.
  const std::string digits = digitsOf(kit::Settings::shared().string(kHotlineSetting, ""));
  // The system offers the call (only the digits reach the dialler).
  if (!digits.empty()) Application::shared().openURL("tel://" + digits);
}

void VTPayResultController::openArrangement(const std::string& order2Id, const std::string& endDate) {
  // "0" from the date check stops here with a notice, before anything is pushed.
  if (Common::judgeNowTimeToTheTime(endDate) == "0") {
    std::make_shared<AlertView>("提示", "需至少提前一天修改或设置课室布置", nullptr, "确定")->show();
    return;
  }
  kit::Value saved = kit::Value::array();
  for (const auto& v : layOutBackArr) saved.append(v);
  // Before a first save the array is empty, so the four fields go out as empty strings and
  // `deviceFree` as an empty array.
  auto at = [&](size_t i) { return i < layOutBackArr.size() ? layOutBackArr[i] : std::string(); };
  push("VTLayoutRoomViewController", kit::Value::object({{"order2_id", order2Id},
                                                         {"use_id", at(0)},
                                                         {"student_type", at(1)},
                                                         {"use_desc", at(2)},
                                                         {"student_desc", at(3)},
                                                         {"deviceFree", saved}}));
}

void VTPayResultController::layoutClassRoomButtonClick() {
  if (comesFrom == "OrderConfirmation") {
    if (dateArray.empty()) return;
    openArrangement(dateArray.front().order2Id, dateArray.front().end_date);
  } else if (comesFrom == "OrderDetail") {
    // One entry goes straight to its arrangement, several go to a list by order id, and none does
    // nothing. An unknown `comesFrom` is ignored as well.
    if (order2DataArray.size() == 1)
      openArrangement(order2DataArray[0]["id"].textOr(""), order2DataArray[0]["end_date"].textOr(""));
    else if (order2DataArray.size() > 1)
      push("VTLayoutListViewController", kit::Value::object({{"oid", order1Id}}));
  }
}

}  // namespace app
