/*
 * Fills the user's own tab from two independent loads: the Wi-Fi switch is asked for once when the
 * view loads, the profile at each appearance and on the reload notification. Replies are kept in
 * members such as personMsgModel, personArr and countNumStr, and the table callbacks read those
 * members, never a reply. Row counts, header gaps and tap targets all derive from the same model,
 * so a change to it has to be followed by reloadData. Most taps run through
 * gotoNextViewControllerWithIndex, which checks the login, asks destinationMaker and falls back to
 * defaultDestination. The two wallet rows go to the payment SDK instead, once its set-up is ready
 * for the user.
 */
#include "app/account/VTPersonalCenterViewController.h"

#include <algorithm>

#include "app/account/AccountRequests.h"
#include "app/account/VTMyAttentionViewController.h"
#include "app/account/VTMyselfViewController.h"
#include "app/account/VTPersonMoreAboutViewController.h"
#include "app/account/VTPersonSetMindViewController.h"
#include "app/account/VTPersonWiFiViewController.h"
#include "app/account/VTXieYiViewController.h"
#include "app/discovery/LoginGate.h"
#include "app/discovery/NeighbourScreens.h"
#include "app/foundation/AFServer.h"
#include "app/foundation/Common.h"
#include "app/foundation/MainViewController.h"
#include "app/foundation/PushScreens.h"
#include "app/foundation/VTFont.h"
#include "app/foundation/VTTools.h"
#include "app/orders/VTInitializeQvoPay.h"
#include "app/neighbours/ScreenStandIns.h"
#include "kit/foundation/Settings.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ProgressOverlay.h"
#include "kit/ui/Screen.h"
#include "wallet/core/QvoPaySDK.h"

namespace app {

using kit::ui::Color;
using kit::ui::IndexPath;
using kit::ui::Rect;

namespace {

const Color kListGrey = Color::rgb(241, 241, 241);
const std::string kOrdingCellId = "VTPersonOrdingTableViewCell";
// Names the setting that holds the base address for the switch_wifi request. While it is empty no
// request goes out, and wifiType and getUrlStr keep their initial 0 and empty text.
const std::string kWifiBaseSetting = "account.wifi_check_base";
constexpr double kSectionGap = 10;
// Used above sections 0 and 1 while they have no rows, so that a hidden section leaves almost no
// gap.
constexpr double kNoSectionGap = 0.1;

using account::number;

// The texts of one plain row. Both pointers refer to string literals in kRows, so nothing has to
// be freed. The empty pair at section 2, row 1 holds the place of the order-state strip: it keeps
// that section's size at 2, and cellForRowAtIndexPath returns before reading it.
struct RowText {
  const char* icon;
  const char* title;
};
// Icon and title of every plain row, by section and row.
const std::vector<std::vector<RowText>> kRows = {
    {{"myteacher_info_icon", "个人老师资料"}, {"mycompany_info_icon", "我的机构"}},
    {{"mycourse_info_icon", "我的课程"}, {"mycourse_release_icon", "发布课程"}},
    {{"Personal_center_My_order", "我的订单"}, {"", ""}},
    {{"Personal_center_balance_icon", "我的余额"},
     {"Personal_center_card_icon", "我的银行卡"},
     {"personal_center_my_coupon_", "我的优惠券"},
     {"Personal_center_MyAttention", "我的关注"}},
    {{"Personal-center_Certification-of-wifi", "认证Wi-Fi"},
     {"Personal_center_accompany", "陪读"},
     {"Personal_center_remind", "提醒设置"}},
    {{"Personal_center_setting_up", "更多"}},
};

// The screen of an entry: this area's own screens, titled stand-ins for the
// areas not built yet.
std::shared_ptr<kit::ui::ViewController> defaultDestination(int index, VTPersonalCenterViewController& from) {
  // Titles by Destination value, so the order here has to follow that enum: kMyCourses is 4 and
  // finds "我的课程". Indexes with a case of their own below never read their entry, but removing one
  // would shift all the later titles. The index has to be a Destination value, because the lookup
  // does not check its range.
  static const char* const kNames[] = {"我的订单", "我的优惠券", "我的关注", "提醒设置", "我的课程", "发布课程",
                                       "发布课程", "在线陪读", "个人老师资料", "我的机构", "机构详情", "认证Wi-Fi"};
  const auto& m = from.personMsgModel;
  switch (index) {
    // The empty state text is what tells this entry, shown as "查看全部订单", from the strip's buttons,
    // which pass a state of their own through openOrders.
    case VTPersonalCenterViewController::kOrders: return PushScreens::shared().myOrders("");
    case VTPersonalCenterViewController::kCoupons:
      return NeighbourScreens::make("VTUserCenterCouponListController", kit::Value::object());
    case VTPersonalCenterViewController::kFollows: return std::make_shared<VTMyAttentionViewController>();
    case VTPersonalCenterViewController::kReminders: {
      // The three switches are read from the profile at the moment of the tap, so the reminder
      // screen starts from the last profile stored here.
      auto screen = std::make_shared<VTPersonSetMindViewController>();
      screen->is_order_remerber = number(m.is_order_remerber) != 0;
      screen->is_sys_remerber = number(m.is_sys_remerber) != 0;
      screen->is_remerber = number(m.is_remerber) != 0;
      return screen;
    }
    case VTPersonalCenterViewController::kWifi: {
      auto screen = std::make_shared<VTPersonWiFiViewController>();
      // These values are copied when the screen is made. If the Wi-Fi reply has not arrived by
      // then, the new screen gets type 0 and an empty address, and a later reply does not reach
      // it.
      screen->wifiType = from.wifiType;
      screen->getUrlStr = from.getUrlStr;
      screen->phoneNum = from.phoneNumStr;
      return screen;
    }
    case VTPersonalCenterViewController::kTeacherIncomplete:
    case VTPersonalCenterViewController::kOrganisation:
      return PushScreens::shared().certificationState();
    default: return std::make_shared<neighbours::StandInPushedScreen>(kNames[index]);
  }
}

}  // namespace

// ---- Order-state strip

VTPersonOrderStateTableViewCell::VTPersonOrderStateTableViewCell()
    : kit::ui::TableViewCell(kit::ui::TableViewCellStyle::Default, kReuseIdentifier) {
  const double third = kit::ui::Screen::main().width() / 3;
  for (const char* name : {"for_the_payment", "order_ongoing", "order_completed"}) {
    // The pictures are added once, here, while the buttons are added by initWithFram later and so
    // lie above them. Being clear, the buttons let the pictures show through.
    auto image = kit::ui::make<kit::ui::ImageView>(kit::ui::Image::imageNamed(name));
    const kit::ui::Size size = image->image ? image->image->size() : kit::ui::Size{0, 0};
    // The number of pictures already stored serves as the column index, so push_back has to come
    // after this line. On a screen 375 wide a third is 125; the second picture, if 25 wide, starts
    // at 125 * 1 + (125 - 25) / 2 = 175. A picture that cannot be found counts as size 0 by 0.
    image->setFrame(Rect(third * static_cast<double>(stateImages.size()) + (third - size.width) / 2,
                         (kHeight - size.height) / 2, size.width, size.height));
    contentView()->addSubview(image);
    stateImages.push_back(image);
  }
}

// Replaces the buttons and the badge on each call, so a reused cell does not pile them up. The new
// buttons carry no targets, which means the caller has to attach its actions after every call.
void VTPersonOrderStateTableViewCell::initWithFram(const std::string& countNumStr) {
  // One set of buttons and one badge, whatever was laid out before.
  for (auto* old : {&onPayButton, &onUseButton, &theEndButton})
    if (*old) (*old)->removeFromSuperview();
  if (badge) badge->removeFromSuperview();
  const double third = kit::ui::Screen::main().width() / 3;
  auto make = [&](double x) {
    auto button = kit::ui::make<kit::ui::Button>(Rect(x, 0, third, kHeight));
    button->backgroundColor = Color::clear();
    contentView()->addSubview(button);
    return button;
  };
  onPayButton = make(0);
  onUseButton = make(third);
  theEndButton = make(2 * third);
  // Half of the 15-point side as corner radius makes the badge a circle. It is added after the
  // buttons, so it is drawn over the first one.
  badge = kit::ui::make<kit::ui::Label>(Rect(20, 8, 15, 15));
  badge->backgroundColor = Color::redColor();
  badge->cornerRadius = 7.5;
  badge->clipsToBounds = true;
  badge->textColor = Color::whiteColor();
  badge->textAlignment = kit::ui::TextAlignment::Center;
  badge->font = VTFont::systemFontOfSize(12);
  badge->setText(countNumStr);
  badge->hidden = number(countNumStr) <= 0;
  contentView()->addSubview(badge);
}

// ---- Screen

VTPersonalCenterViewController::ScreenMaker& VTPersonalCenterViewController::destinationMaker() {
  // A function-local static gives one maker for the whole process, built on first use. It is
  // returned by reference so that callers can assign to it; left empty, it makes every entry use
  // defaultDestination.
  static ScreenMaker maker;
  return maker;
}

void VTPersonalCenterViewController::viewDidLoad() {
  kit::ui::ViewController::viewDidLoad();
  view()->backgroundColor = kListGrey;
  VTInitializeQvoPay().initQvoPayWithNetWorking();
  // The views have to exist before the observers are registered and before viewWillAppear runs,
  // because showLoggedOut and profileReply use the labels, the avatar and the table without
  // checking them for null.
  initWithUI();
  initWithWiFiData();
  std::weak_ptr<VTPersonalCenterViewController> weak = sharedAs<VTPersonalCenterViewController>();  // expired: gone
  auto& center = kit::NotificationCenter::defaultCenter();
  // The callback holds a weak reference, as a strong one would let the screen's own observer list
  // keep the screen alive.
  observers_.push_back(center.observe(kReloadNotification, [weak](const kit::Notification&) {
    if (auto self = weak.lock()) self->reloadUserCenterVC();
  }));
  observers_.push_back(center.observe(kWalletErrorNotification, [weak](const kit::Notification&) {
    if (auto self = weak.lock()) self->initQvoPayError();
  }));
}

void VTPersonalCenterViewController::initWithUI() {
  const double W = kit::ui::Screen::main().width();
  // A screen 480 high is treated as 568 when the certification button is scaled, which gives a
  // height of 81 * 568 / 1334, about 34.5, instead of about 29.1. The table's own height still
  // uses the real screen height.
  const double H = kit::ui::Screen::main().height() == 480 ? 568 : kit::ui::Screen::main().height();
  tableView = kit::ui::make<kit::ui::TableView>(Rect(0, 0, W, kit::ui::Screen::main().height() - 49),
                                                kit::ui::TableViewStyle::Grouped);
  tableView->backgroundColor = kListGrey;
  tableView->separatorStyle = kit::ui::TableViewCellSeparatorStyle::None;
  tableView->showsVerticalScrollIndicator = false;
  tableView->dataSource = this;
  tableView->delegate = this;
  view()->addSubview(tableView);

  // The header's sizes scale with the screen width. At a width of 375 the header is 165 high and
  // the avatar's side is 180 * 375 / 750 = 90, so the avatar starts at (165 - 90) / 2 = 37.5.
  // scrollViewDidScroll repeats these formulas, and both places have to change together.
  const double headerHeight = 0.44 * W;
  backgroundView = kit::ui::make<kit::ui::ImageView>(kit::ui::Image::imageNamed("Personal_center_img_bg"));
  backgroundView->setFrame(Rect(0, 0, W, headerHeight));
  backgroundView->clipsToBounds = true;
  headerFrame_ = backgroundView->frame();
  headerHeight_ = headerHeight;
  // The table's header view is an empty spacer that pushes the first section down. The background,
  // avatar, name and button are subviews of the table instead, placed in its content coordinates,
  // so they scroll with the rows and can be resized without a new layout of the list.
  tableView->setTableHeaderView(kit::ui::make<kit::ui::View>(Rect(0, 0, W, headerHeight)));
  tableView->addSubview(backgroundView);

  const double side = 180 * W / 750;
  avatarView = kit::ui::make<kit::ui::ImageView>(kit::ui::Image::imageNamed("user_unload"));
  avatarView->setFrame(Rect(15, (headerHeight - side) / 2, side, side));
  avatarView->backgroundColor = Color::whiteColor();
  avatarView->borderWidth = 3;
  avatarView->borderColor = Color::rgb(106, 210, 172);
  avatarView->cornerRadius = side / 2;
  avatarView->clipsToBounds = true;
  avatarView->contentMode = kit::ui::ContentMode::ScaleAspectFill;
  tableView->addSubview(avatarView);

  nameLabel = kit::ui::make<kit::ui::Label>(
      Rect(avatarView->frame().maxX() + 12, avatarView->frame().midY() - 15, 280, 30));
  nameLabel->textColor = Color::whiteColor();
  nameLabel->font = kit::ui::Font::boldSystemFontOfSize(17);
  tableView->addSubview(nameLabel);

  const double bw = 163 * W / 750, bh = 81 * H / 1334;
  certificationButton = kit::ui::make<kit::ui::Button>(Rect(W - bw, headerHeight - bh - 5, bw, bh));
  certificationButton->setImage(kit::ui::Image::imageNamed("Personal_center_certification_icon"));
  certificationButton->addTarget(this, &VTPersonalCenterViewController::certificationButtonClick,
                                 kit::ui::ControlEvent::TouchUpInside);
  tableView->addSubview(certificationButton);

  // This clear button belongs to the screen's view, not to the table, and is added after it, so it
  // lies above the header and does not scroll. scrollViewDidScroll has to shorten it, or it would
  // go on taking taps meant for rows that have moved beneath it.
  selfBtn = kit::ui::make<kit::ui::Button>(Rect(0, 0, W - 140 * W / 750 - 10, headerHeight));
  selfBtn->backgroundColor = Color::clear();
  selfBtn->addTarget(this, &VTPersonalCenterViewController::gotoMyselfVCBtnClick, kit::ui::ControlEvent::TouchUpInside);
  view()->addSubview(selfBtn);
}

void VTPersonalCenterViewController::viewWillAppear(bool animated) {
  kit::ui::ViewController::viewWillAppear(animated);
  // Shows the tab bar again on return, since a wallet page that was pushed has hidden it through
  // the callback in walletRowTapped.
  MainViewController::setTabbarHidden(this, false);
  if (auto* nav = navigationController()) nav->setNavigationBarHidden(true);
  initWithData();
  Common::recordPagepathWithTitle(kPagePath);
}

// ---- Profile

void VTPersonalCenterViewController::initWithData() {
  // The details are emptied first because profileReply sets the organisation name only for a
  // positive org_id. Without this, the name from an earlier profile would stay in slot 1.
  personArr.fill("");
  if (!VTTools::isLoggedIn()) return showLoggedOut();
  std::weak_ptr<VTPersonalCenterViewController> weak = sharedAs<VTPersonalCenterViewController>();  // expired: gone
  const std::string uid = VTTools::uid();
  // The uid is captured with the request and compared again on reply, so an answer is also dropped
  // when another user has logged in meanwhile. A missing reply is passed on as an empty value,
  // which still lets profileReply take the progress overlay away.
  AFServer::registerUserWithUrl(
      "user_api.php", {{"action", "getInfo"}, {"uid", uid}},
      [weak, uid](const std::optional<kit::Value>& reply) {
        // A profile that comes back after its user logged out is not stored.
        if (VTTools::uid() != uid) return;
        if (auto self = weak.lock()) self->profileReply(reply ? *reply : kit::Value());
      },
      [weak](const auto&) {
        if (auto self = weak.lock()) kit::ui::ProgressOverlay::hideAllOn(self->view().get(), true);
      });
}

void VTPersonalCenterViewController::showLoggedOut() {
  avatarView->image = kit::ui::Image::imageNamed("user_unload");
  nameLabel->setText(kLoggedOutName);
  // With these three at "0", isShowInstitutions gives 0 and the course section has no rows, so
  // both sections disappear at the reload below.
  personMsgModel.org_id = personMsgModel.is_auth = personMsgModel.is_pay = "0";
  countNumStr.clear();
  phoneNumStr = kLoggedOutPhone;
  tableView->reloadData();
}

// Takes the overlay away before looking at the code, so a refusal does not leave it standing. On
// success the shared values, the model, the header and the row details are all set before the
// table reloads, because the cells read them during that reload.
void VTPersonalCenterViewController::profileReply(const kit::Value& reply) {
  kit::ui::ProgressOverlay::hideAllOn(view().get(), true);
  // A refusal would blank the profile and the values other screens read: keep them.
  if (reply["code"].textOr("") != "1") return;
  const kit::Value& data = reply["data"];
  VTTools::setSingletonObject(Common::convertNull(data["org_auth"]), "ORG_AUTH");
  VTTools::setSingletonObject(Common::convertNull(data["avatar"]), "AVATAR");
  VTTools::setSingletonObject(Common::convertNull(data["nickname"]), "NICKNAME");
  personMsgModel = records::fromJson<VTPersonMsg>(data).value_or(VTPersonMsg{});
  avatarView->setImageWithURL(personMsgModel.avatar, kit::ui::Image::imageNamed("user_unload"));
  // The mobile number stands in for an empty nickname, so the header is not left blank for a user
  // who has set none.
  nameLabel->setText(personMsgModel.nickname.empty() ? personMsgModel.mobile : personMsgModel.nickname);
  if (number(personMsgModel.org_id) > 0) personArr[1] = personMsgModel.org_name;
  // The slots of personArr match what cellForRowAtIndexPath reads: 1 is the organisation name, 3
  // the coupon count and 5 the reminder text. A cnum of "3" is shown as "3张".
  personArr[3] = personMsgModel.cnum + "张";
  personArr[5] = getRemindTime(personMsgModel.remerber, number(personMsgModel.is_remerber));
  phoneNumStr = personMsgModel.mobile;
  countNumStr = reply["alert_order"]["count"].textOr("(null)");
  tableView->reloadData();
}

std::string VTPersonalCenterViewController::getRemindTime(const std::string& remerber, int64_t isVaule) {
  // The lead time is put into words only while the switch is on; at 0 the stored time is ignored
  // and the text says the reminder is off.
  return isVaule == 0 ? "陪读提醒已关闭" : reminderLeadText(remerber);
}

// Returns the number of rows in section 0, not a yes or no: 2 shows teacher profile and
// organisation, 1 the teacher profile alone, 0 hides the section. A positive org_id decides at
// once and a negative one gives 0. At org_id 0, is_auth 2 gives 2 whatever is_pay says; with
// is_auth 1 and is_pay 1 the result is 1.
long VTPersonalCenterViewController::isShowInstitutions() const {
  const int64_t org = number(personMsgModel.org_id);
  if (org > 0) return 2;
  if (org != 0) return 0;
  if (number(personMsgModel.is_auth) == 2) return 2;
  return number(personMsgModel.is_pay) == 1 ? 1 : 0;
}

void VTPersonalCenterViewController::initQvoPayError() {
  Common::initAlterView(kWalletErrorTip, view().get(), kit::ui::Screen::main().height() - 200);
}

void VTPersonalCenterViewController::initWithWiFiData() {
  std::string base = kit::Settings::shared().string(kWifiBaseSetting, "");
  if (base.empty()) return;  // no Wi-Fi check host configured
  // Adds the slash the file name needs, so the setting works with or without one at its end.
  if (base.back() != '/') base += "/";
  std::weak_ptr<VTPersonalCenterViewController> weak = sharedAs<VTPersonalCenterViewController>();  // expired: gone
  AFServer::registerUserWithUrl(
      base + "common_api.php", {{"action", "switch_wifi"}},
      [weak](const std::optional<kit::Value>& reply) {
        auto self = weak.lock();
        // An answer without code "1" leaves the type and address as they were. No table reload
        // follows a good one, since the rows show neither value; they are read when the Wi-Fi
        // screen is opened.
        if (!self || !reply || (*reply)["code"].textOr("") != "1") return;
        self->wifiType = (*reply)["data"]["id"].intOr(0);
        self->getUrlStr = (*reply)["data"]["url"].textOr("");
      },
      nullptr);
}

// ---- Table data source

long VTPersonalCenterViewController::numberOfRowsInSection(kit::ui::TableView*, long section) {
  // Sections 0 and 1 depend on the profile, and the others take their size from kRows. A count
  // returned here must not exceed the section's entries in kRows, because cellForRowAtIndexPath
  // indexes that table without a check.
  switch (section) {
    case 0: return isShowInstitutions();
    case 1: return number(personMsgModel.is_pay) == 1 ? 2 : 0;
    default: return static_cast<long>(kRows[section].size());
  }
}

std::shared_ptr<kit::ui::TableViewCell> VTPersonalCenterViewController::cellForRowAtIndexPath(
    kit::ui::TableView* table, const IndexPath& indexPath) {
  if (indexPath.section == 2 && indexPath.row == 1) {
    auto cell = std::dynamic_pointer_cast<VTPersonOrderStateTableViewCell>(
        table->dequeueReusableCellWithIdentifier(VTPersonOrderStateTableViewCell::kReuseIdentifier));
    if (!cell) cell = std::make_shared<VTPersonOrderStateTableViewCell>();
    cell->initWithFram(countNumStr);
    // The targets are attached on every pass because initWithFram has just made new buttons. As
    // the old ones are gone, a reused cell does not fire an action twice.
    cell->onPayButton->addTarget(this, &VTPersonalCenterViewController::onPayBtnClick,
                                 kit::ui::ControlEvent::TouchUpInside);
    cell->onUseButton->addTarget(this, &VTPersonalCenterViewController::onUseBtnClick,
                                 kit::ui::ControlEvent::TouchUpInside);
    cell->theEndButton->addTarget(this, &VTPersonalCenterViewController::theEndBtnClick,
                                  kit::ui::ControlEvent::TouchUpInside);
    return cell;
  }
  auto cell = table->dequeueReusableCellWithIdentifier(kOrdingCellId);
  if (!cell) cell = std::make_shared<kit::ui::TableViewCell>(kit::ui::TableViewCellStyle::Value1, kOrdingCellId);
  const RowText& row = kRows[indexPath.section][indexPath.row];
  // Starts empty and is written to the cell in every case, because all plain rows share one reuse
  // identifier and a recycled cell would otherwise keep another row's detail.
  std::string detail;
  if (indexPath.section == 0 && indexPath.row == 1) detail = personArr[1];
  if (indexPath.section == 1 && indexPath.row == 0) detail = "我发布的课程";
  if (indexPath.section == 2 && indexPath.row == 0) detail = "查看全部订单";
  if (indexPath.section == 3 && indexPath.row == 2) detail = personArr[3];
  if (indexPath.section == 4 && indexPath.row == 2) detail = personArr[5];
  if (indexPath.section == 5) detail = "联系客服、用户协议等";
  cell->imageView()->image = kit::ui::Image::imageNamed(row.icon);
  cell->textLabel()->setText(row.title);
  cell->detailTextLabel()->setText(detail);
  return cell;
}

// ---- Table delegate

std::optional<double> VTPersonalCenterViewController::heightForRowAtIndexPath(kit::ui::TableView*,
                                                                              const IndexPath& indexPath) {
  return indexPath.section == 2 && indexPath.row == 1 ? VTPersonOrderStateTableViewCell::kHeight : kRowHeight;
}

std::optional<double> VTPersonalCenterViewController::heightForHeaderInSection(kit::ui::TableView*, long section) {
  // Uses the same conditions as numberOfRowsInSection, so the gap closes exactly when the section
  // has no rows. The two have to stay in step.
  if (section == 0) return isShowInstitutions() != 0 ? kSectionGap : kNoSectionGap;
  if (section == 1) return number(personMsgModel.is_pay) == 1 ? kSectionGap : kNoSectionGap;
  return kSectionGap;
}

std::shared_ptr<kit::ui::View> VTPersonalCenterViewController::viewForHeaderInSection(kit::ui::TableView*, long) {
  return Common::getSectionView(kSectionGap);
}

void VTPersonalCenterViewController::didSelectRowAtIndexPath(kit::ui::TableView* table, const IndexPath& indexPath) {
  const auto& m = personMsgModel;
  // Joins section and row into one number, so section 3, row 2 becomes 32, the coupons. This stays
  // unambiguous only while no section has more than ten rows. The strip, 21, has no case: its own
  // buttons handle the taps, and the row is just deselected.
  switch (indexPath.section * 10 + indexPath.row) {
    case 0:
      // Any one of the three marks is enough for the teacher profile: a teacher_id other than 0,
      // org_auth 2 or is_pay 1. Otherwise the tap leads to the certification state, unless
      // destinationMaker supplies another screen.
      gotoNextViewControllerWithIndex(
          number(m.teacher_id) != 0 || number(m.org_auth) == 2 || number(m.is_pay) == 1 ? kTeacherInfo
                                                                                        : kTeacherIncomplete);
      break;
    case 1: organisationRowTapped(); break;
    case 10: gotoNextViewControllerWithIndex(kMyCourses); break;
    case 11: gotoNextViewControllerWithIndex(kReleaseCourse); break;
    case 20: gotoNextViewControllerWithIndex(kOrders); break;
    case 30: walletRowTapped(true); break;
    case 31: walletRowTapped(false); break;
    case 32: gotoNextViewControllerWithIndex(kCoupons); break;
    case 33: gotoNextViewControllerWithIndex(kFollows); break;
    case 40: gotoNextViewControllerWithIndex(kWifi); break;
    case 41: gotoNextViewControllerWithIndex(kLiveView); break;
    case 42: gotoNextViewControllerWithIndex(kReminders); break;
    case 50: push(std::make_shared<VTPersonMoreAboutViewController>()); break;
    default: break;
  }
  table->deselectRowAtIndexPath(indexPath, true);
}

void VTPersonalCenterViewController::scrollViewDidScroll(kit::ui::ScrollView* scrollView) {
  const double W = kit::ui::Screen::main().width();
  const double H = kit::ui::Screen::main().height() == 480 ? 568 : kit::ui::Screen::main().height();
  const double offset = scrollView->contentOffset().y;
  // The button loses the height that has scrolled away: at a width of 375 and an offset of 65 it
  // is 165 - 65 = 100 high, and the maximum stops it at 0 once the header has left. While the list
  // is pulled down it is left alone.
  if (offset >= 0) selfBtn->setFrame(Rect(0, 0, selfBtn->frame().width(), std::max(0.0, 0.44 * W - offset)));
  // Adding the top inset makes c the distance from the resting position, so it is negative only
  // during a pull. At c = -40, with a first height of 165 and a table 375 wide, the background
  // becomes x -20, y -40, width 415, height 205. Its bottom edge stays at 165 in content
  // coordinates.
  const double c = offset + scrollView->contentInset().top;
  if (c < 0) {
    // Pulled down: the background grows by the pull, centred, and the rest follows its bottom edge.
    headerFrame_ = Rect(c / 2, c, scrollView->frame().width() - c, headerHeight_ - c);
    backgroundView->setFrame(headerFrame_);
    const double side = 180 * W / 750;
    // 0.22 * W is half the header height and 90 * W / 750 half the avatar's side, so the avatar is
    // centred on the header's unstretched height. At a width of 375 that gives 165 - 82.5 - 45 =
    // 37.5, the same place initWithUI chose.
    avatarView->setFrame(Rect(15, headerFrame_.maxY() - 0.22 * W - 90 * W / 750, side, side));
    nameLabel->setFrame(Rect(avatarView->frame().maxX() + 12, avatarView->frame().midY() - 15, 280, 30));
    const double bw = 163 * W / 750, bh = 81 * H / 1334;
    certificationButton->setFrame(Rect(W - bw, headerFrame_.maxY() - bh - 5, bw, bh));
  } else {
    backgroundView->setFrame(Rect(headerFrame_.minX(), headerFrame_.minY(), W, headerFrame_.height()));
  }
}

// ---- Taps

void VTPersonalCenterViewController::organisationRowTapped() {
  if (!VTTools::isLoggedIn()) return gotoRegistViewController();
  const int64_t auth = number(personMsgModel.is_auth);
  // With an organisation, is_auth 1 goes through the destination lookup, where destinationMaker
  // may supply a screen, while is_auth 0 opens the certification state directly. Without one, only
  // is_auth 2 opens anything. In the remaining combinations the tap does nothing.
  if (number(personMsgModel.org_id) >= 1) {
    if (auth == 1) gotoNextViewControllerWithIndex(kOrganisation);
    else if (auth == 0) push(PushScreens::shared().certificationState());
  } else if (auth == 2) {
    push(PushScreens::shared().certificationState());
  }
}

void VTPersonalCenterViewController::walletRowTapped(bool balance) {
  if (!VTTools::isLoggedIn()) return gotoRegistViewController();
  if (!VTInitializeQvoPay::isReadyForUser()) {
    // Right after a login or a registration the set-up may still be out: the
    // tap waits for it rather than asking the wallet with nobody's keys.
    std::weak_ptr<VTPersonalCenterViewController> weak = sharedAs<VTPersonalCenterViewController>();
    // The row is captured by value, so the same page opens when the set-up ends. A failed set-up
    // shows the tip and forgets the tap.
    VTInitializeQvoPay().initQvoPayThen([weak, balance](bool ok) {
      auto self = weak.lock();
      if (!self) return;
      if (!ok) return self->initQvoPayError();
      // Readiness is tested again before the repeat, so the second call goes past the set-up
      // branch instead of starting another round. If the wallet is still not ready for the user,
      // the tap ends here.
      if (VTInitializeQvoPay::isReadyForUser()) self->walletRowTapped(balance);
    });
    return;
  }
  // The wallet is handed a shared pointer to the navigation controller, which is null when this
  // screen is not inside one.
  auto nav = navigationController() ? navigationController()->sharedAs<kit::ui::NavigationController>() : nullptr;
  std::weak_ptr<VTPersonalCenterViewController> weak = sharedAs<VTPersonalCenterViewController>();  // expired: gone
  auto done = [weak](bool pushed) {
    auto self = weak.lock();
    if (!self) return;
    // The tab bar follows the outcome: hidden when the wallet has pushed its page, shown when it
    // has not. In the second case the wallet set-up is also started again for a later tap.
    MainViewController::setTabbarHidden(self.get(), pushed);
    if (!pushed) VTInitializeQvoPay().initAgin();
  };
  auto& wallet = wallet::QvoPaySDK::defaultService();
  if (balance) wallet.startCheckAccountWithNaviVC(nav, sharedController(), done);
  else wallet.startBankCardManageWithNaviVC(nav, sharedController(), done);
}

void VTPersonalCenterViewController::gotoNextViewControllerWithIndex(int index) {
  // Live view is the one entry open to visitors; for the others the login gate replaces the
  // screen, and the tap is not resumed here after the login.
  if (index != kLiveView && !VTTools::isLoggedIn()) return gotoRegistViewController();
  auto& maker = destinationMaker();
  // A maker may answer null for an index it does not handle, and that entry then falls back to
  // defaultDestination.
  std::shared_ptr<kit::ui::ViewController> screen = maker ? maker(index, *this) : nullptr;
  push(screen ? screen : defaultDestination(index, *this));
}

void VTPersonalCenterViewController::gotoRegistViewController() { LoginGate::present(*this, kLoginTag); }

void VTPersonalCenterViewController::gotoMyselfVCBtnClick(kit::ui::Button*) {
  if (!VTTools::isLoggedIn()) return gotoRegistViewController();
  push(std::make_shared<VTMyselfViewController>());
}

// Opens without a login check, unlike the rest of the header. The title is set before the push, so
// the page has it when its view loads.
void VTPersonalCenterViewController::certificationButtonClick(kit::ui::Button*) {
  auto page = std::make_shared<VTXieYiViewController>();
  page->titleIdentfir = "机构认证";
  push(page);
}

// Shared by the strip's three buttons, which differ only in the state text they pass. These taps
// do not go through destinationMaker.
void VTPersonalCenterViewController::openOrders(const std::string& stateStr) {
  if (!VTTools::isLoggedIn()) return gotoRegistViewController();
  push(PushScreens::shared().myOrders(stateStr));
}

void VTPersonalCenterViewController::onPayBtnClick(kit::ui::Button*) { openOrders("-1"); }
void VTPersonalCenterViewController::onUseBtnClick(kit::ui::Button*) { openOrders("1"); }
void VTPersonalCenterViewController::theEndBtnClick(kit::ui::Button*) { openOrders("99"); }

void VTPersonalCenterViewController::push(const std::shared_ptr<kit::ui::ViewController>& screen) {
  // Without a navigation controller nothing is shown, and the new screen is released once its
  // caller returns.
  if (auto* nav = navigationController()) nav->pushViewController(screen, true);
}

}  // namespace app
