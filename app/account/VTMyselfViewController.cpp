/*
 * Shows the signed-in user's profile in a grouped table and carries out what its rows start:
 * picture change, visibility switch, logout and pushes to the editing screens. initWithData asks
 * for the profile, and profileReply stores it in profile_, personMsgModel, isPhone, blackCountStr
 * and isShow before it creates or reloads the table. The table callbacks pick a row by section *
 * 10 + row and read that stored state, so the cell, height and tap switches have to agree on the
 * numbering. A picked photo goes through two chained requests, upload and then save, before the
 * profile is fetched again. Logout clears the stored user keys once the server has agreed, then
 * returns to the root screen.
 */
#include "app/account/VTMyselfViewController.h"

#include "app/account/AccountRequests.h"
#include "app/account/VTBindingViewController.h"
#include "app/account/VTPersonGetNewNumViewController.h"
#include "app/account/VTPersonResetViewController.h"
#include "app/foundation/Common.h"
#include "app/foundation/DefaultsKeys.h"
#include "app/foundation/MainViewController.h"
#include "app/foundation/VTFont.h"
#include "app/foundation/VTTools.h"
#include "app/neighbours/ScreenStandIns.h"
#include "app/orders/VTInitializeQvoPay.h"
#include "kit/services/WXApi.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ProgressOverlay.h"
#include "kit/ui/Screen.h"
#include "reporter/TRReporter.h"
#include "wallet/core/QvoPaySDK.h"

namespace app {

using kit::ui::Color;
using kit::ui::IndexPath;
using kit::ui::Rect;
using account::number;

namespace {
const Color kSheetGrey = Color::rgb(236, 237, 239);
const Color kTipGrey = Color::rgb(143, 143, 143);
constexpr double kSheetHeight = 173, kSheetButtonHeight = 56;
constexpr double kSheetIn = 0.3, kSheetOut = 0.2;
constexpr double kAvatarRowHeight = 90;
// Height of the password row when isPhone is false, and of section 1's header when org_id is not
// above zero; the row stays in the table, so the numbering of its neighbours does not shift.
constexpr double kCollapsed = 0.1;
// Time between the logged-out message and the pop in logoutReply, so the message can be read on
// this screen first.
constexpr std::chrono::milliseconds kPopDelay{500};
const std::string kUserMailPending = "待验证";
const std::string kUnbound = "未绑定";

double screenW() { return kit::ui::Screen::main().width(); }
// Row metrics are written as a share of 1334 of this height: with a layout height of 667, 112
// becomes 56.
double screenH() { return account::layoutHeight(); }
}  // namespace

// ---- Row types

VTPersonMyselfHTableViewCell::VTPersonMyselfHTableViewCell()
    : kit::ui::TableViewCell(kit::ui::TableViewCellStyle::Default, kReuseIdentifier) {
  headTipLabel = kit::ui::make<kit::ui::Label>(Rect(12, 0, 120, kAvatarRowHeight));
  contentView()->addSubview(headTipLabel);
  // The 70-point square has 10 points above and below it in the 90-point row, and 42 points to its
  // right.
  headImageView = kit::ui::make<kit::ui::ImageView>(Rect(screenW() - 112, 10, 70, 70));
  // Half the side of 70, which makes the picture a circle; clipsToBounds is what cuts the image to
  // that shape.
  headImageView->cornerRadius = 35;
  headImageView->clipsToBounds = true;
  contentView()->addSubview(headImageView);
}

// Takes a cell from the table's reuse pool, or builds one when the pool is empty or the cast
// fails. Title and picture are both set on each call, so nothing of a reused cell's former content
// shows.
std::shared_ptr<VTPersonMyselfHTableViewCell> VTPersonMyselfHTableViewCell::GetCellWithTableView(
    kit::ui::TableView* table, const std::string& title, const std::string& image) {
  auto cell = std::dynamic_pointer_cast<VTPersonMyselfHTableViewCell>(
      table->dequeueReusableCellWithIdentifier(kReuseIdentifier));
  if (!cell) cell = std::make_shared<VTPersonMyselfHTableViewCell>();
  cell->headTipLabel->setText(title);
  cell->headImageView->setImageWithURL(image, kit::ui::Image::imageNamed("user_unload"));
  return cell;
}

// The identifier is a parameter so that rows with extra subviews can have a reuse pool of their
// own; accountCell does this with "indealN".
VTPersonMyselfNTableViewCell::VTPersonMyselfNTableViewCell(const std::string& reuseIdentifier)
    : kit::ui::TableViewCell(kit::ui::TableViewCellStyle::Default, reuseIdentifier) {
  const double W = screenW();
  // The same expression as rowHeight(). The two must change together, or the text is no longer
  // centred in the row.
  headTipLabel = kit::ui::make<kit::ui::Label>(Rect(12, 0, 140, 112 * screenH() / 1334));
  detailTipLabel = kit::ui::make<kit::ui::Label>(Rect(W - 232, 0, 200, 112 * screenH() / 1334));
  detailTipLabel->textAlignment = kit::ui::TextAlignment::Right;
  detailTipLabel->textColor = Color::grayColor();
  arrow = kit::ui::make<kit::ui::ImageView>(kit::ui::Image::imageNamed("icon_rightarrow_list"));
  // Centres the 14-point arrow vertically: in a 56-point row it starts at (56 - 14) / 2 = 21.
  arrow->setFrame(Rect(W - 26, (112 * screenH() / 1334 - 14) / 2, 8, 14));
  for (auto v : {static_cast<std::shared_ptr<kit::ui::View>>(headTipLabel),
                 static_cast<std::shared_ptr<kit::ui::View>>(detailTipLabel),
                 static_cast<std::shared_ptr<kit::ui::View>>(arrow)})
    contentView()->addSubview(v);
}

// The unnamed long is ignored, so the 0, 1 or row number that callers pass has no effect on the
// cell.
std::shared_ptr<VTPersonMyselfNTableViewCell> VTPersonMyselfNTableViewCell::GetCellWithTableView(
    kit::ui::TableView* table, const std::string& title, const std::string& detail, long,
    const std::string& reuseIdentifier) {
  auto cell = std::dynamic_pointer_cast<VTPersonMyselfNTableViewCell>(
      table->dequeueReusableCellWithIdentifier(reuseIdentifier));
  if (!cell) cell = std::make_shared<VTPersonMyselfNTableViewCell>(reuseIdentifier);
  cell->headTipLabel->setText(title);
  cell->detailTipLabel->setText(detail);
  // A reused cell still carries the icons accountCell added last time. They are taken off here,
  // before any new ones are added, or they would pile up on each reload.
  for (auto& icon : cell->accountIcons) icon->removeFromSuperview();
  cell->accountIcons.clear();
  return cell;
}

// ---- Screen

VTMyselfViewController::ScreenMaker& VTMyselfViewController::screenMaker() {
  // One maker shared by all instances and returned by reference, so a caller can assign it. While
  // it is empty, didSelectRowAtIndexPath falls back to a StandInPushedScreen.
  static ScreenMaker maker;
  return maker;
}

// The back button's settings and the title are set before the base class's viewDidLoad, so they
// are in place while it runs. The payment set-up is started here, ahead of any tap on the
// pay-password row.
void VTMyselfViewController::viewDidLoad() {
  leftButtonStatus = 2;
  leftCustomButtonImage = "arrow_back";
  setTitleStr("个人信息");
  VTBaseViewController::viewDidLoad();
  MainViewController::setTabbarHidden(this, true);
  VTInitializeQvoPay().initQvoPayWithNetWorking();
}

void VTMyselfViewController::viewWillAppear(bool animated) {
  VTBaseViewController::viewWillAppear(animated);
  std::weak_ptr<VTMyselfViewController> weak = sharedAs<VTMyselfViewController>();  // expired: gone
  // The fetch is tied to appearing rather than loading, so values changed on a pushed editor are
  // asked for again on return. The weak pointer keeps a late callback from touching a destroyed
  // screen.
  NoConnection([weak] { if (auto self = weak.lock()) self->initWithData(); }, nullptr);
  Common::recordPagepathWithTitle(kPagePath);
}

// Takes the no-network view away first and then fetches directly, without passing through
// NoConnection again.
void VTMyselfViewController::refreshNoWiFiView() {
  removeNoWiFiView();
  initWithData();
}

double VTMyselfViewController::rowHeight() const { return 112 * screenH() / 1334; }

void VTMyselfViewController::toast(const std::string& text) {
  Common::initAlterView(text, view().get(), kit::ui::Screen::main().height() / 2);
}

// Does nothing when the screen is not inside a navigation controller.
void VTMyselfViewController::push(const std::shared_ptr<kit::ui::ViewController>& screen) {
  if (auto* nav = navigationController()) nav->pushViewController(screen, true);
}

// ---- Profile

void VTMyselfViewController::initWithData() {
  // Each outcome has to take this overlay down: profileReply starts with hideOverlay, and
  // hideOverlay itself is the failure handler.
  kit::ui::ProgressOverlay::showOn(view().get(), true);
  isShow.clear();
  account::post(*this, account::kUserApi, {{"action", "getInfo"}, {"uid", VTTools::uid()}},
                &VTMyselfViewController::profileReply, &VTMyselfViewController::hideOverlay);
}

// Also passed directly to account::post as a failure handler, in which case the request ends
// without a message to the user.
void VTMyselfViewController::hideOverlay() { kit::ui::ProgressOverlay::hideAllOn(view().get(), true); }

void VTMyselfViewController::profileReply(const kit::Value& reply) {
  hideOverlay();
  // A refusal carries no profile: keep what the page shows.
  if (!account::succeeded(reply)) return;
  // The raw data is kept beside the parsed model because the third-party fields are read from it
  // later, where null and an empty string mean different things.
  profile_ = reply["data"];
  // Data that cannot be parsed gives an empty model, so the rows show blanks or their "未绑定" text
  // instead of the previous values.
  personMsgModel = records::fromJson<VTPersonMsg>(profile_).value_or(VTPersonMsg{});
  // False only when mobile is an empty string; a value that is not a string leaves it true. It
  // decides whether the login-password row has a title and its full height.
  isPhone = !(profile_["mobile"].isString() && profile_["mobile"].textOr("").empty());
  // The count sits at the top level of the reply, beside "data" and not inside it, so it cannot be
  // read from profile_.
  blackCountStr = reply["org_black_count"].textOr("");
  isShow = personMsgModel.show_teacher;
  // The table is created on the first successful reply, so until then tableView is null, and other
  // methods test it before use. Later replies only reload it.
  if (!tableView) initWithUI();
  tableView->reloadData();
}

// Only an empty string counts as unbound; a value of any other type counts as bound.
bool VTMyselfViewController::isBound(const kit::Value& field) { return !(field.isString() && field.textOr("").empty()); }

void VTMyselfViewController::initWithUI() {
  const auto& screen = kit::ui::Screen::main();
  // Starts below the navigation bar and is shortened by the same amount, so its bottom edge meets
  // the bottom of the screen.
  tableView = kit::ui::make<kit::ui::TableView>(Rect(0, kNaviHeight, screen.width(), screen.height() - kNaviHeight),
                                                kit::ui::TableViewStyle::Grouped);
  tableView->backgroundColor = Color::whiteColor();
  tableView->separatorStyle = kit::ui::TableViewCellSeparatorStyle::None;
  tableView->setTableFooterView(kit::ui::make<kit::ui::View>(Rect()));
  tableView->dataSource = this;
  tableView->delegate = this;
  view()->addSubview(tableView);
}

// ---- Table data source

long VTMyselfViewController::numberOfRowsInSection(kit::ui::TableView*, long section) { return section == 3 ? 5 : 2; }

std::shared_ptr<kit::ui::TableViewCell> VTMyselfViewController::cellForRowAtIndexPath(kit::ui::TableView* table,
                                                                                      const IndexPath& indexPath) {
  using NCell = VTPersonMyselfNTableViewCell;
  const auto& m = personMsgModel;
  // Section and row form one key, for example section 3, row 4 gives 34. This is unambiguous while
  // no section has ten rows; the largest has five.
  switch (indexPath.section * 10 + indexPath.row) {
    case 0: return VTPersonMyselfHTableViewCell::GetCellWithTableView(table, headTopArr[0], m.avatar);
    case 1: return NCell::GetCellWithTableView(table, headTopArr[1], m.nickname, 1);
    case 10: {
      // Must be the same test as in heightForRowAtIndexPath: below 1 the row has no text, no arrow
      // and height 0, but still exists as row 0 of its section.
      const bool listed = number(blackCountStr) >= 1;
      auto cell = NCell::GetCellWithTableView(table, listed ? "机构黑名单" : "", listed ? blackCountStr : "", 0);
      cell->arrow->hidden = !listed;
      return cell;
    }
    case 11: return teacherVisibilityCell(table);
    case 20: return NCell::GetCellWithTableView(table, isPhone ? "登录密码" : "", "", 0);
    case 21: return NCell::GetCellWithTableView(table, "支付密码", "", 1);
    case 34: return logoutCell(table);
    // Keys 30 to 33 end up here: the mobile, mail, contacts and binding rows of section 3.
    default: return accountCell(table, indexPath.row);
  }
}

std::shared_ptr<kit::ui::TableViewCell> VTMyselfViewController::accountCell(kit::ui::TableView* table, long row) {
  const auto& m = personMsgModel;
  std::string detail;
  if (row == 0) detail = m.mobile.empty() ? kUnbound : m.mobile;
  if (row == 1) {
    // Only the presence of a stored value under this user's mail key matters, not its content. A
    // mail address in the profile wins over it, so "待验证" shows only while the address is empty.
    const bool pending = VTTools::oobjectForkey(keys::userMail(VTTools::uid())).has_value();
    detail = !m.email.empty() ? m.email : pending ? kUserMailPending : kUnbound;
  }
  if (row == 2) detail = "查看/修改";
  // The section's titles start at index 3 of headTopArr, so row 2 takes entry 5. The separate
  // identifier keeps cells that may hold icons out of the pool used by the plain rows.
  auto cell = VTPersonMyselfNTableViewCell::GetCellWithTableView(table, headTopArr[3 + row], detail, row, "indealN");
  if (row != 3) return cell;
  // The binding row: QQ, Weibo and WeChat icons, selected when bound.
  const double W = screenW(), H = screenH(), side = 60 * H / 1334;
  const bool wechat = kit::services::WXApi::shared().isWXAppInstalled();
  // Icons stand 40 points apart, the last one at W - 60. Without WeChat installed, QQ moves from W
  // - 140 to W - 100 and Weibo from W - 100 to W - 60, closing the gap.
  const struct {
    const char* field;
    const char* boundImage;
    const char* unboundImage;
    double x;
  } icons[] = {{"third_qq", "selected_qq_icon", "default_qq_icon", wechat ? W - 140 : W - 100},
               {"third_weibo", "selected_sina_icon", "default_sina_icon", wechat ? W - 100 : W - 60},
               {"third_wechat", "selected_wechat_icon", "default_wechat_icon", W - 60}};
  for (const auto& icon : icons) {
    const bool bound = isBound(profile_[icon.field]);
    auto view = kit::ui::make<kit::ui::ImageView>(kit::ui::Image::imageNamed(bound ? icon.boundImage : icon.unboundImage));
    // Centred by design values: 26 above and 26 below an icon of 60 make the row's 112. With a
    // layout height of 667 that is 13 + 30 + 13 = 56.
    view->setFrame(Rect(icon.x, 26 * H / 1334, side, side));
    view->hidden = std::string(icon.field) == "third_wechat" && !wechat;
    cell->contentView()->addSubview(view);
    // Recorded so that GetCellWithTableView can remove the icon when the cell is reused.
    cell->accountIcons.push_back(view);
  }
  return cell;
}

// Builds the switch row on first use and hands out the reused cell afterwards. The label and
// switch members refer to the cell built last, which is how setVisibility reaches them without
// asking the table.
std::shared_ptr<kit::ui::TableViewCell> VTMyselfViewController::teacherVisibilityCell(kit::ui::TableView* table) {
  static const std::string kId = "teacherVisibility";
  auto cell = table->dequeueReusableCellWithIdentifier(kId);
  if (!cell) {
    const double W = screenW(), H = screenH();
    cell = std::make_shared<kit::ui::TableViewCell>(kit::ui::TableViewCellStyle::Default, kId);
    cell->selectionStyle = kit::ui::TableViewCellSelectionStyle::None;
    headTitleLabel = kit::ui::make<kit::ui::Label>(Rect(12, 24 * H / 1334, 150, 20));
    headTitleLabel->setText("我的个人老师资料");
    headTitleLabel->font = VTFont::systemFontOfSize(14);
    tipsLabel = kit::ui::make<kit::ui::Label>(Rect(12, 24 * H / 1334 + 26, 290, 18));
    tipsLabel->font = VTFont::systemFontOfSize(12);
    tipsLabel->textColor = kTipGrey;
    // Half the row's 112 less half the switch's 31 points, which centres the switch vertically.
    mySwitch = kit::ui::make<kit::ui::Switch>(Rect(W - 63, 56 * H / 1334 - 15.5, 51, 31));
    mySwitch->onTintColor = account::kBrandGreen;
    mySwitch->addTarget(this, &VTMyselfViewController::isShowMyTeacherMsg, kit::ui::ControlEvent::ValueChanged);
    for (auto v : {static_cast<std::shared_ptr<kit::ui::View>>(headTitleLabel),
                   static_cast<std::shared_ptr<kit::ui::View>>(tipsLabel),
                   static_cast<std::shared_ptr<kit::ui::View>>(mySwitch)})
      cell->contentView()->addSubview(v);
  }
  // Done outside the creation branch, so a reused cell also takes on the current value after a
  // reload.
  setVisibility(isShow);
  return cell;
}

// The one place that keeps isShow, the switch and the explanation in step. Before the cell exists
// only the value is stored, and teacherVisibilityCell applies it later. Anything other than "1"
// shows as off.
void VTMyselfViewController::setVisibility(const std::string& value) {
  isShow = value;
  if (!mySwitch) return;
  mySwitch->setOn(value == "1");
  tipsLabel->setText(value == "1" ? "所有用户可查看我的老师资料" : "仅我所在机构的成员可查看我的老师资料");
}

std::shared_ptr<kit::ui::TableViewCell> VTMyselfViewController::logoutCell(kit::ui::TableView* table) {
  static const std::string kId = "logout";
  auto cell = table->dequeueReusableCellWithIdentifier(kId);
  // Nothing in this row depends on the profile, so a reused cell is returned untouched and its
  // button keeps its target.
  if (cell) return cell;
  const double W = screenW(), H = screenH();
  cell = std::make_shared<kit::ui::TableViewCell>(kit::ui::TableViewCellStyle::Default, kId);
  cell->selectionStyle = kit::ui::TableViewCellSelectionStyle::None;
  auto band = kit::ui::make<kit::ui::View>(Rect(0, 0, W, 96));
  band->backgroundColor = Color::whiteColor();
  cell->contentView()->addSubview(band);
  // Equal side margins: with a width of 375 the button starts at 26 and is 375 - 52 = 323 wide.
  logoutButton = kit::ui::make<kit::ui::Button>(Rect(52 * W / 750, 32 * H / 1334, W - 104 * W / 750, 88 * H / 1334));
  logoutButton->backgroundColor = account::kBrandGreen;
  logoutButton->setTitle("退出当前账号");
  logoutButton->setTitleColor(Color::whiteColor());
  logoutButton->titleLabel()->font = VTFont::systemFontOfSize(17);
  logoutButton->cornerRadius = 6;
  logoutButton->addTarget(this, &VTMyselfViewController::outRegistBtnClick, kit::ui::ControlEvent::TouchUpInside);
  band->addSubview(logoutButton);
  return cell;
}

// ---- Table delegate

std::optional<double> VTMyselfViewController::heightForRowAtIndexPath(kit::ui::TableView*, const IndexPath& indexPath) {
  switch (indexPath.section * 10 + indexPath.row) {
    case 0: return kAvatarRowHeight;
    // Repeats the cell method's test; if the two differed, an empty row could take up space or a
    // filled one be squeezed to nothing.
    case 10: return number(blackCountStr) >= 1 ? rowHeight() : 0;
    case 20: return isPhone ? rowHeight() : kCollapsed;
    case 34: return 164 * screenH() / 1334;
    default: return rowHeight();
  }
}

std::optional<double> VTMyselfViewController::heightForHeaderInSection(kit::ui::TableView*, long section) {
  if (section == 0) return 0.0;
  // Without an organisation the gap above section 1 shrinks to kCollapsed; with one it is the
  // usual 24 / 1334 of the layout height, which is 12 at 667.
  if (section == 1) return number(personMsgModel.org_id) > 0 ? 24 * screenH() / 1334 : kCollapsed;
  return 24 * screenH() / 1334;
}

void VTMyselfViewController::didSelectRowAtIndexPath(kit::ui::TableView* table, const IndexPath& indexPath) {
  table->deselectRowAtIndexPath(indexPath, true);
  const auto& m = personMsgModel;
  // Nickname, password and mail share one editor class, and typeNum selects which of them it
  // edits. The caller adds the present value where there is one to show.
  auto editor = [&](int kind) {
    auto screen = std::make_shared<VTPersonResetViewController>();
    screen->typeNum = kind;
    return screen;
  };
  // Asks the installed maker for the screen by name. With no maker set, or when it returns null, a
  // StandInPushedScreen with the same name is pushed, so the tap still leads somewhere.
  auto named = [&](const std::string& name) {
    auto& maker = screenMaker();
    auto screen = maker ? maker(name) : nullptr;
    return screen ? screen : std::make_shared<neighbours::StandInPushedScreen>(name);
  };
  switch (indexPath.section * 10 + indexPath.row) {
    case 0: return initTipsView(1);
    case 1: {
      auto screen = editor(VTPersonResetViewController::kNickname);
      screen->textFilePlacehoStr = m.nickname;
      return push(screen);
    }
    case 10: return push(named("VTBlacklListViewController"));
    case 20: return push(editor(VTPersonResetViewController::kPassword));
    case 21: {
      // Stays null when the screen has no navigation controller, and is passed on as such.
      auto nav = navigationController() ? navigationController()->sharedAs<kit::ui::NavigationController>() : nullptr;
      // The callback captures nothing, so it can run after this screen has gone. A false result
      // starts the payment set-up again through initAgin.
      return wallet::QvoPaySDK::defaultService().startChangePayPasswordWithNaviVC(nav, sharedController(), [](bool ok) {
        if (!ok) VTInitializeQvoPay().initAgin();
      });
    }
    case 30: {
      auto screen = std::make_shared<VTPersonGetNewNumViewController>();
      screen->primaryMoblie = m.mobile;
      // True as soon as one of the three accounts is bound, by the rule in isBound.
      screen->isThirdLogin = isBound(profile_["third_qq"]) || isBound(profile_["third_wechat"]) ||
                             isBound(profile_["third_weibo"]);
      return push(screen);
    }
    case 31: {
      auto screen = editor(VTPersonResetViewController::kMail);
      screen->textFilePlacehoStr = m.email;
      return push(screen);
    }
    case 32: return push(named("VTUserCenterContactListController"));
    case 33: {
      auto screen = std::make_shared<VTBindingViewController>();
      // Keeps null apart from an empty string: null becomes nullopt, while "" is passed on as an
      // empty text.
      auto text = [&](const char* key) -> std::optional<std::string> {
        return profile_[key].isNull() ? std::nullopt : std::optional<std::string>(profile_[key].textOr(""));
      };
      screen->third_qqStr = text("third_qq");
      screen->third_wechatStr = text("third_wechat");
      screen->third_weiboStr = text("third_weibo");
      screen->third_idStr = text("third_id");
      return push(screen);
    }
    // Rows 11 and 34 come here, since their switch and button handle the touches themselves.
    default: return;
  }
}

// ---- Picture sheet

void VTMyselfViewController::initTipsView(int) {
  // Taken from the view and not the screen, because the sheet is a subview and is placed in the
  // view's own coordinates.
  const kit::ui::Rect page = view()->bounds();
  picBackView = kit::ui::make<kit::ui::View>(page);
  picBackView->backgroundColor = Color::white(0, 0.2);
  view()->addSubview(picBackView);
  // Starts just below the bottom edge so the animation can slide it up: on a page 667 high it
  // moves from 667 to 667 - 173 = 494.
  picContentView = kit::ui::make<kit::ui::View>(Rect(0, page.height(), page.width(), kSheetHeight));
  picContentView->backgroundColor = kSheetGrey;
  picBackView->addSubview(picContentView);
  // Each button is 56 high, so the grey panel shows through as a 2-point line below the first (56
  // to 58) and a 5-point band above cancel (114 to 119).
  const struct {
    const char* title;
    int tag;
    double y;
  } buttons[] = {{"拍照", kCameraTag, 0}, {"从手机相册中选择", kAlbumTag, 58}, {"取消", kCancelTag, 119}};
  for (const auto& b : buttons) {
    auto button = kit::ui::make<kit::ui::Button>(Rect(0, b.y, page.width(), kSheetButtonHeight));
    button->backgroundColor = Color::whiteColor();
    button->setTitle(b.title);
    button->setTitleColor(Color::blackColor());
    button->tag = b.tag;
    button->addTarget(this, &VTMyselfViewController::pictureBtnClick, kit::ui::ControlEvent::TouchUpInside);
    picContentView->addSubview(button);
  }
  std::weak_ptr<kit::ui::View> panel = picContentView;  // expired: the sheet closed
  kit::ui::View::animateWithDuration(kSheetIn, [panel, page] {
    if (auto p = panel.lock()) p->setFrame(Rect(0, page.height() - kSheetHeight, page.width(), kSheetHeight));
  });
}

void VTMyselfViewController::endTipsView() {
  // Several paths close the sheet, including any touch that reaches the screen, so a call with no
  // sheet open has to be harmless.
  if (!picBackView) return;
  auto back = picBackView;
  auto panel = picContentView;
  // The members are cleared before the animation starts, so a second call returns at once and a
  // new sheet can be opened meanwhile. The local copies held by the closures keep the old views
  // alive until they are removed.
  picBackView.reset();
  picContentView.reset();
  const kit::ui::Rect page = view()->bounds();
  kit::ui::View::animateWithDuration(
      kSheetOut, [panel, page] { panel->setFrame(Rect(0, page.height(), page.width(), kSheetHeight)); },
      [back](bool) { back->removeFromSuperview(); });
}

void VTMyselfViewController::touchesBegan(const kit::ui::Touch&) { endTipsView(); }

void VTMyselfViewController::pictureBtnClick(kit::ui::Button* sender) {
  switch (sender->tag) {
    case kCameraTag: return takePhoto();
    case kAlbumTag: return LocalPhoto();
    default: return endTipsView();
  }
}

void VTMyselfViewController::takePhoto() {
  // Without a camera the user gets an alert and the sheet closes, and no picker is created. The
  // album path has no such check.
  if (!kit::device::ImagePickerController::isSourceTypeAvailable(kit::device::ImagePickerSourceType::Camera)) {
    std::make_shared<kit::ui::AlertView>("错误提示", "该设备无摄像头", nullptr, "确定")->show();
    return endTipsView();
  }
  openPicker(kit::device::ImagePickerSourceType::Camera);
}

void VTMyselfViewController::LocalPhoto() { openPicker(kit::device::ImagePickerSourceType::PhotoLibrary); }

void VTMyselfViewController::openPicker(kit::device::ImagePickerSourceType source) {
  auto picker = std::make_shared<kit::device::ImagePickerController>();
  picker->sourceType = source;
  picker->allowsEditing = true;
  picker->delegate = static_cast<kit::device::ImagePickerControllerDelegate*>(this);
  presentViewController(picker, true);
}

void VTMyselfViewController::didFinishPickingImage(kit::device::ImagePickerController*,
                                                   const std::shared_ptr<kit::ui::Image>& image,
                                                   const kit::device::ImagePickerEditingInfo&) {
  // Stored first because postPictureData reads it. The avatar row goes on showing
  // personMsgModel.avatar, so the new picture appears only after upload, save and the following
  // fetch.
  headImage = image;
  dismissViewControllerAnimated(true);
  postPictureData();
  if (tableView) tableView->reloadData();
  endTipsView();
}

void VTMyselfViewController::imagePickerControllerDidCancel(kit::device::ImagePickerController*) {
  // Only the picker is dismissed; the sheet stays open, so the other source can be chosen next.
  dismissViewControllerAnimated(true);
}

// ---- Avatar upload

void VTMyselfViewController::postPictureData() {
  if (!headImage) return;
  kit::ui::ProgressOverlay::showOn(view().get(), true);
  std::weak_ptr<VTMyselfViewController> weak = sharedAs<VTMyselfViewController>();  // expired: gone
  AFServer::uploadImageWithImage(
      *headImage,
      [weak](const std::optional<kit::Value>& reply) {
        // A missing reply is turned into a null value, so uploadReply has a single type to deal
        // with.
        if (auto self = weak.lock()) self->uploadReply(reply ? *reply : kit::Value::null());
      },
      [weak](const auto&) {
        if (auto self = weak.lock()) self->uploadFailed();
      });
}

// Second step of the avatar change: turns the uploaded picture's id into a URL of avatar size and
// saves that in the profile. The overlay from postPictureData stays up across both requests. A
// refused upload ends without a message, whereas an id that is too short is reported as a failed
// upload.
void VTMyselfViewController::uploadReply(const kit::Value& reply) {
  if (reply["flag"].textOr("") != "1") return hideOverlay();
  pic_id = reply["result"]["pic_id"].textOr("");
  // An id without room for its extension cannot name a sized picture.
  if (pic_id.size() < kExtensionLength) return uploadFailed();
  account::post(*this, account::kUserApi,
                {{"action", "modifyUPic"},
                 {"uid", VTTools::uid()},
                 {"purl", AFServer::pictureURL(pic_id, AFServer::kUserAvatarSize)}},
                &VTMyselfViewController::saveReply, &VTMyselfViewController::hideOverlay);
}

void VTMyselfViewController::uploadFailed() {
  hideOverlay();
  toast(kUploadFailedTip);
}

void VTMyselfViewController::saveReply(const kit::Value& reply) {
  hideOverlay();
  // The server's message is shown whether or not the save succeeded.
  toast(reply["msg"].textOr(""));
  // The stored avatar is not patched locally; fetching the profile brings back whatever the server
  // now holds.
  initWithData();
  if (tableView) tableView->reloadData();
}

// ---- Teacher-profile visibility

void VTMyselfViewController::isShowMyTeacherMsg() {
  // Flips the switch before the server answers, and has to come before the request because the
  // request sends the new isShow. Going from "0", it posts "1"; if that is refused,
  // visibilityReply sets "0" again.
  setVisibility(isShow == "0" ? "1" : "0");
  account::post(*this, account::kUserApi,
                {{"action", "modifyInfo"}, {"type", "show_teacher"}, {"uid", VTTools::uid()}, {"value", isShow}},
                &VTMyselfViewController::visibilityReply, &VTMyselfViewController::visibilityFailed);
}

void VTMyselfViewController::visibilityReply(const kit::Value& reply) {
  // Success needs no action, as the new value is already on display. A refusal goes back without a
  // message, while visibilityFailed also shows one.
  if (!account::succeeded(reply)) setVisibility(isShow == "1" ? "0" : "1");
}

void VTMyselfViewController::visibilityFailed() {
  setVisibility(isShow == "1" ? "0" : "1");
  toast("请检查网络连接");
}

// ---- Logout

void VTMyselfViewController::outRegistBtnClick() {
  auto alert = std::make_shared<kit::ui::AlertView>("提示", "你确定要退出登录么",
                                                    static_cast<kit::ui::AlertViewDelegate*>(this), "取消",
                                                    std::vector<std::string>{"确定"});
  // clickedButtonAtIndex compares this tag, so an answer from another alert cannot start a logout.
  alert->tag = kLogoutAlertTag;
  alert->show();
}

void VTMyselfViewController::clickedButtonAtIndex(kit::ui::AlertView* alert, long buttonIndex) {
  if (alert->tag == kLogoutAlertTag && buttonIndex == 1) logoutWithUId(VTTools::uid());
}

void VTMyselfViewController::logoutWithUId(const std::string& uid) {
  // Passes no failure handler, unlike the other account::post calls here. Local data is cleared in
  // logoutReply, not at this point.
  account::post(*this, account::kUserApi, {{"action", "logout"}, {"uid", uid}}, &VTMyselfViewController::logoutReply);
}

void VTMyselfViewController::logoutReply(const kit::Value& reply) {
  if (!account::succeeded(reply)) {
    // A refusal returns before any key is cleared, so the user stays logged in on this device.
    std::make_shared<kit::ui::AlertView>("提示", "退出登录失败", nullptr, "确定")->show();
    return;
  }
  // Copied before the loop below clears VTUID, because both the log-out record and the key of the
  // pending mail need it.
  const std::string uid = VTTools::uid();
  reporter::TRReporter::recordLogoutWithuid(uid);
  Common::ShowHUD(view(), kLoggedOutTip);
  // Nothing of the old user stays for the next one on this device.
  for (const auto& key : {keys::VTUID, keys::ORG_AUTH, keys::AVATAR, keys::NICKNAME, keys::userMail(uid)})
    VTTools::setSingletonObject(std::nullopt, key);
  VTTools::removeWalletKeys();
  // Popping at once would take the view away together with the message just placed on it.
  account::later(*this, kPopDelay, &VTMyselfViewController::popToCentre);
}

void VTMyselfViewController::popToCentre() {
  // Goes back to the root of the stack and not one level, so any screen between the root and this
  // one is closed too.
  if (auto* nav = navigationController()) nav->popToRootViewControllerAnimated(true);
}

}  // namespace app
