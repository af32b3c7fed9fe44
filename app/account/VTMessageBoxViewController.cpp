/*
 * Loads the user's messages, sorts them into three fixed categories and leads from a category to
 * its list and on to the screen a message is about. A reply passes through boxReply into
 * contentArr, is split by getGoodData into dataArr and identfierArr, and only then is the table
 * made and reloaded. A row number ties together kCategories, the category pictures, dataArr and
 * the title and type pairs in identfierArr, so their orders must agree. A tapped row hands a copy
 * of its messages to the list screen, whose back button makes the box load again.
 */
#include "app/account/VTMessageBoxViewController.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "app/account/AccountRequests.h"
#include "app/foundation/Common.h"
#include "app/foundation/MainViewController.h"
#include "app/foundation/PushScreens.h"
#include "app/foundation/VTFont.h"
#include "app/foundation/VTTools.h"
#include "app/neighbours/ScreenStandIns.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"

namespace app {

using kit::ui::Color;
using kit::ui::IndexPath;
using kit::ui::Rect;

namespace {

// The title is also a key: getGoodData compares it with the text messageBoxCategory returns, so a
// title spelled differently from that text would leave its messages out of every row.
struct Category {
  const char* title;
  const char* types;  // sent as the mark-read request's `type`
};
// The position here is the row number. Index 2, for example, is the third row, with the picture
// msgType3, the messages in commpanArr and "3" as the type sent when it is marked read. Reordering
// needs the same change in those places.
constexpr Category kCategories[] = {
    {"订单消息", "1,2,7,10,11,12"}, {"系统消息", "4,5,6,8,9,13,14,15,16,17"}, {"陪读提醒", "3"}};

constexpr double kMinute = 60, kHour = 3600, kDay = 86400;
constexpr double kPayWindow = 300;  // seconds in which a new order may still be paid
const std::string kEmptyCategory = "暂无消息";
// boxReply tests only that these keys are present; it does not look at their values.
const char* const kMessageFields[] = {"id", "uid", "type", "content", "detail_id", "is_read", "is_send", "create_time"};

std::string formatted(kit::Clock::WallTime t, const char* pattern, const kit::TimeZone& zone) {
  return kit::formatDate(t, pattern, zone).valueOr("");
}

// Positive for a past time, negative for a future one. Text that is not a number counts as 0, the
// start of 1970, and so looks very old.
double secondsSince(const std::string& createTime, kit::Clock::WallTime now) {
  return kit::Dates::unixSeconds(now) - static_cast<double>(kit::Value(createTime).intOr(0));
}

}  // namespace

// ---- Category row

VTMsgBoxTableViewCell::VTMsgBoxTableViewCell()
    : kit::ui::TableViewCell(kit::ui::TableViewCellStyle::Default, kReuseIdentifier) {
  const double W = kit::ui::Screen::main().width();
  // The text column starts at 58: 12 of margin, 34 of picture and 12 of gap. The content label's
  // width of W - 70 leaves 12 free on the right.
  headImageView = kit::ui::make<kit::ui::ImageView>(Rect(12, 18, 34, 34));
  headImageView->cornerRadius = 17;
  headImageView->clipsToBounds = true;
  typeLabel = kit::ui::make<kit::ui::Label>(Rect(58, 12, 160, 22));
  typeLabel->font = VTFont::systemFontOfSize(16);
  cententLabel = kit::ui::make<kit::ui::Label>(Rect(58, 38, W - 70, 20));
  cententLabel->font = VTFont::systemFontOfSize(13);
  cententLabel->textColor = Color::grayColor();
  timeLabel = kit::ui::make<kit::ui::Label>(Rect(W - 132, 12, 120, 20));
  timeLabel->font = VTFont::systemFontOfSize(12);
  timeLabel->textColor = Color::grayColor();
  timeLabel->textAlignment = kit::ui::TextAlignment::Right;
  for (auto v : {static_cast<std::shared_ptr<kit::ui::View>>(headImageView),
                 static_cast<std::shared_ptr<kit::ui::View>>(typeLabel),
                 static_cast<std::shared_ptr<kit::ui::View>>(cententLabel),
                 static_cast<std::shared_ptr<kit::ui::View>>(timeLabel)})
    contentView()->addSubview(v);
}

// Runs for new and reused cells alike, so each part is set for the empty and the filled case;
// otherwise a reused cell would keep another category's text.
void VTMsgBoxTableViewCell::initWithCellContent(const std::vector<VTMessageBoxModel>& messages, long row,
                                                const std::vector<std::string>& identfierArr) {
  // One picture per message category, in the order of the rows.
  static const std::array<std::string, 3> kCategoryImages{"msgType1", "msgType2", "msgType3"};
  headImageView->image =
      row >= 0 && row < static_cast<long>(kCategoryImages.size()) ? kit::ui::Image::imageNamed(kCategoryImages[row]) : nullptr;
  // identfierArr alternates title and types, so row 1 finds its title at index 2 and its types at
  // index 3.
  typeLabel->setText(identfierArr.at(2 * row));
  bool unread = false;
  // Looks through the whole category: the dot can stand for an older unread message although the
  // row shows only the first one.
  for (const auto& m : messages) unread = unread || m.is_read == "0";
  if (messages.empty()) {
    cententLabel->setText(kEmptyCategory);
    timeLabel->setText("");
  } else {
    // The first message is the first in the server's order; nothing here sorts by time.
    cententLabel->setText(messages.front().content);
    timeLabel->setText(formateDate(messages.front().create_time, kit::Clock::wallClockNow()));
  }
  // The dot is made when the cell first needs it and then kept. Afterwards only its hidden flag
  // changes, which also clears it when the cell is reused for a category without unread messages.
  if (unread && !dianLabel) {
    dianLabel = kit::ui::make<kit::ui::Label>(Rect(37, 13, 10, 10));
    dianLabel->backgroundColor = Color::redColor();
    dianLabel->cornerRadius = 5;
    dianLabel->clipsToBounds = true;
    contentView()->addSubview(dianLabel);
  }
  if (dianLabel) dianLabel->hidden = !unread;
}

// The age picks the wording and each limit belongs to the shorter form: 60 seconds is still "刚刚",
// 150 seconds gives 2.5 cut to "2分钟前", and 3600 seconds gives "60分钟前". A future time has a
// negative age and also reads "刚刚".
std::string VTMsgBoxTableViewCell::formateDate(const std::string& seconds, kit::Clock::WallTime now,
                                               const kit::TimeZone& zone) {
  const auto t = kit::Dates::fromUnixSeconds(static_cast<double>(kit::Value(seconds).intOr(0)));
  const double d = secondsSince(seconds, now);
  if (d <= kMinute) return "刚刚";
  if (d <= kHour) return std::to_string(static_cast<int>(d / kMinute)) + "分钟前";
  if (d <= kDay) {
    // Within 24 hours the calendar day in the zone decides, not the age: a message from 23:00 read
    // at 09:00 is ten hours old but shows "昨天 23:00".
    const bool today = formatted(t, "yyyy-MM-dd", zone) == formatted(now, "yyyy-MM-dd", zone);
    return (today ? "今天 " : "昨天 ") + formatted(t, "HH:mm", zone);
  }
  if (formatted(t, "yyyy", zone) == formatted(now, "yyyy", zone)) return formatted(t, "MM月dd日", zone);
  return formatted(t, "yyyy-MM-dd", zone);
}

// ---- Box

void VTMessageBoxViewController::viewDidLoad() {
  leftButtonStatus = 2;
  leftCustomButtonImage = "arrow_back";
  setTitleStr("我的消息");
  VTBaseViewController::viewDidLoad();
  view()->backgroundColor = account::kListGrey;
  // Until the reply comes the screen shows no table; boxReply makes it.
  initWithData();
}

void VTMessageBoxViewController::viewWillAppear(bool animated) {
  VTBaseViewController::viewWillAppear(animated);
  MainViewController::setTabbarHidden(this, true);
  Common::recordPagepathWithTitle(kPagePath);
}

void VTMessageBoxViewController::initWithData() {
  account::post(*this, account::kCommonApi, {{"action", "message_box"}, {"uid", VTTools::uid()}},
                &VTMessageBoxViewController::boxReply);
}

// Replaces the earlier messages. A reply without a data array leaves contentArr empty, and the
// three rows then all show "暂无消息". getGoodData must run before the table is made and reloaded,
// because the table asks for three rows whatever was loaded and each row reads dataArr with at(),
// which throws on a missing index.
void VTMessageBoxViewController::boxReply(const kit::Value& reply) {
  contentArr.clear();
  const kit::Value& data = reply["data"];
  if (data.isArray())
    for (const auto& entry : data.items()) {
      // Every field of a message is required: an entry without one is skipped.
      if (!std::all_of(std::begin(kMessageFields), std::end(kMessageFields),
                       [&](const char* key) { return entry.isObject() && entry.contains(key); }))
        continue;
      if (auto message = records::fromJson<VTMessageBoxModel>(entry)) contentArr.push_back(*message);
    }
  getGoodData();
  initWithUI();
  mainTableView->reloadData();
}

// Rebuilds the category lists from contentArr, keeping the server's order within each. A message
// whose type maps to none of the three titles appears in no row.
void VTMessageBoxViewController::getGoodData() {
  orderArr.clear();
  auditArr.clear();
  commpanArr.clear();
  for (const auto& m : contentArr) {
    const std::string category = messageBoxCategory(m.type);
    if (category == kCategories[0].title) orderArr.push_back(m);
    else if (category == kCategories[1].title) auditArr.push_back(m);
    else if (category == kCategories[2].title) commpanArr.push_back(m);
  }
  // These are copies, so a later change to orderArr, auditArr or commpanArr does not reach the
  // rows until dataArr is built again.
  dataArr = {orderArr, auditArr, commpanArr};
  identfierArr.clear();
  for (const auto& c : kCategories) {
    identfierArr.push_back(c.title);
    identfierArr.push_back(c.types);
  }
}

void VTMessageBoxViewController::initWithUI() {
  // Each refresh comes through here again; the table made the first time is kept.
  if (mainTableView) return;
  mainTableView = account::makeListTable(this, this);
  view()->addSubview(mainTableView);
}

std::shared_ptr<kit::ui::TableViewCell> VTMessageBoxViewController::cellForRowAtIndexPath(kit::ui::TableView* table,
                                                                                          const IndexPath& indexPath) {
  auto cell = std::dynamic_pointer_cast<VTMsgBoxTableViewCell>(
      table->dequeueReusableCellWithIdentifier(VTMsgBoxTableViewCell::kReuseIdentifier));
  if (!cell) cell = std::make_shared<VTMsgBoxTableViewCell>();
  cell->initWithCellContent(dataArr.at(indexPath.row), indexPath.row, identfierArr);
  return cell;
}

// The list screen gets its own copy of the messages, so a reload of the box does not change an
// open list. Its title is set before the push because its viewDidLoad puts in a general title when
// it finds none.
void VTMessageBoxViewController::didSelectRowAtIndexPath(kit::ui::TableView* table, const IndexPath& indexPath) {
  table->deselectRowAtIndexPath(indexPath, true);
  const long r = indexPath.row;
  auto list = std::make_shared<VTMsgDetialViewController>();
  list->delegate = sharedAs<VTMessageBoxViewController>();
  list->dataArr = dataArr.at(r);
  list->setTitleStr(identfierArr.at(2 * r));
  // One request marks the whole category, with all its type numbers in one text. The push does not
  // wait for the answer, and the answer changes nothing here: the dot stays until the box is
  // loaded again.
  account::post(*this, account::kCommonApi,
                {{"action", "message_read"}, {"uid", VTTools::uid()}, {"type", identfierArr.at(2 * r + 1)}},
                &VTMessageBoxViewController::readReply);
  if (auto* nav = navigationController()) nav->pushViewController(list, true);
}

// ---- Message row

VTMsgDetialTableViewCell::VTMsgDetialTableViewCell()
    : kit::ui::TableViewCell(kit::ui::TableViewCellStyle::Default, kReuseIdentifier) {
  const double W = kit::ui::Screen::main().width();
  selectionStyle = kit::ui::TableViewCellSelectionStyle::None;
  backgroundColor = account::kListGrey;
  msgTimeLabel = kit::ui::make<kit::ui::Label>(Rect(0, 8, W, 20));
  msgTimeLabel->textAlignment = kit::ui::TextAlignment::Center;
  msgTimeLabel->font = VTFont::systemFontOfSize(12);
  msgTimeLabel->textColor = Color::grayColor();
  contentView()->addSubview(msgTimeLabel);
  // The card ends at 34 + 92 = 126, which leaves 8 of the row's 134 below it. The button at 56
  // with height 36 fills the card down to its lower edge.
  backView = kit::ui::make<kit::ui::View>(Rect(12, 34, W - 24, 92));
  backView->backgroundColor = Color::whiteColor();
  backView->cornerRadius = 5;
  backView->shadowOpacity = 0.2;
  backView->shadowOffset = {0, 0};  // all round the card, not cast upwards as the default offset does
  contentView()->addSubview(backView);
  numTextLabel = kit::ui::make<kit::ui::Label>(Rect(12, 8, W - 48, 44));
  numTextLabel->numberOfLines = 2;
  numTextLabel->font = VTFont::systemFontOfSize(14);
  backView->addSubview(numTextLabel);
  lookButton = kit::ui::make<kit::ui::Button>(Rect(0, 56, W - 24, 36));
  lookButton->setTitle("查看详情");
  lookButton->setTitleColor(account::kBrandGreen);
  lookButton->addTarget(this, &VTMsgDetialTableViewCell::gotoLookButtonClick, kit::ui::ControlEvent::TouchUpInside);
  backView->addSubview(lookButton);
}

void VTMsgDetialTableViewCell::initWithContentView(const VTMessageBoxModel& message, const std::string&) {
  // Kept for the button, which needs the type and the time of the message when it is tapped.
  dataModel = message;
  msgTimeLabel->setText(Common::TimeStampChangeToDateforMM(static_cast<double>(kit::Value(message.create_time).intOr(0))));
  numTextLabel->setText(message.content);
}

// An age of 300 seconds still gives "pay" and 301 gives "dismiss". For an order message the empty
// result makes gotoLookDetial open nothing.
std::string VTMsgDetialTableViewCell::typeForViewController(const std::string& createTime, kit::Clock::WallTime now) {
  const double d = secondsSince(createTime, now);
  if (d <= 0) return "";
  return d <= kPayWindow ? "pay" : "dismiss";
}

void VTMsgDetialTableViewCell::gotoLookButtonClick(kit::ui::Button*) {
  // The age is taken at the tap, not when the row was filled, so a row left on screen past the
  // five minutes changes from "pay" to "dismiss" without a reload.
  if (delegate) delegate->gotoLookDetial(dataModel, typeForViewController(dataModel.create_time, kit::Clock::wallClockNow()));
}

// ---- Message list

void VTMsgDetialViewController::viewDidLoad() {
  leftButtonStatus = 2;
  leftCustomButtonImage = "arrow_back";
  if (titleStr().empty()) setTitleStr("我的消息");
  VTBaseViewController::viewDidLoad();
  view()->backgroundColor = account::kListGrey;
  const auto& screen = kit::ui::Screen::main();
  // With no messages the picture takes the table's place and mainTableView stays null.
  if (dataArr.empty()) {
    const double W = screen.width(), H = account::layoutHeight();
    emptyView = kit::ui::make<kit::ui::ImageView>(kit::ui::Image::imageNamed("MsgEmpty"));
    // Sizes are scaled from a layout 750 wide and 1334 high. At a width of 375 the picture is 140
    // wide and starts at 187.5 - 70 = 117.5, which centres it; its height follows the width too,
    // so it stays square.
    emptyView->setFrame(Rect(W / 2 - 140 * W / 750, 280 * H / 1334, 280 * W / 750, 280 * W / 750));
    view()->addSubview(emptyView);
    return;
  }
  mainTableView = account::makeListTable(this, this);
  view()->addSubview(mainTableView);
}

void VTMsgDetialViewController::viewWillAppear(bool animated) {
  VTBaseViewController::viewWillAppear(animated);
  Common::recordPagepathWithTitle(kPagePath);
  MainViewController::setTabbarHidden(this, true);
}

std::shared_ptr<kit::ui::TableViewCell> VTMsgDetialViewController::cellForRowAtIndexPath(kit::ui::TableView* table,
                                                                                         const IndexPath& indexPath) {
  auto cell = std::dynamic_pointer_cast<VTMsgDetialTableViewCell>(
      table->dequeueReusableCellWithIdentifier(VTMsgDetialTableViewCell::kReuseIdentifier));
  if (!cell) cell = std::make_shared<VTMsgDetialTableViewCell>();
  // Set on every pass, for new and reused cells, since the button does nothing without it.
  cell->delegate = this;
  cell->initWithContentView(dataArr.at(indexPath.row), titleStr());
  return cell;
}

void VTMsgDetialViewController::baseBackButtonClick() {
  // The box loads again here so that its dots follow what the server now holds as read.
  if (auto box = delegate.lock()) box->refreshTableview();
  VTBaseViewController::baseBackButtonClick();
}

// The screens the messages lead to, by class name, made by the makers their
// areas installed (the order list with its state).
void VTMsgDetialViewController::push(const std::string& name, const std::string& stateStr) {
  auto& screens = PushScreens::shared();
  std::shared_ptr<kit::ui::ViewController> screen;
  if (name == "VTPersonMyOrderViewController") screen = screens.myOrders(stateStr);
  else if (name == "VTCertificateAuthorityViewController") screen = screens.certificateAuthority();
  else if (name == "VTCertificationStateViewController") screen = screens.certificationState();
  else if (name == "VTMyCourseListViewController") screen = screens.myCourseList();
  // A name not listed above, or a maker that returns nothing, still gives a screen to push, so the
  // navigation controller is never handed null.
  if (!screen) screen = std::make_shared<neighbours::StandInPushedScreen>(name);
  if (auto* nav = navigationController()) nav->pushViewController(screen, true);
}

void VTMsgDetialViewController::showTab(long index) {
  auto keep = sharedAs<VTMsgDetialViewController>();  // popping releases the screen
  // Both are looked up first, while this screen is still on its stack; the pop at the end takes it
  // off.
  auto* main = MainViewController::of(this);
  auto* nav = navigationController();
  if (main) {
    // This screen hid the tab bar when it appeared, so it must be shown again before the tab
    // changes.
    MainViewController::setTabbarHidden(this, false);
    main->selectedTabByIndex(index);
    if (index == 1 && main->MainViewControllers.size() > 1)
      if (auto tabNav = std::dynamic_pointer_cast<kit::ui::NavigationController>(main->MainViewControllers[1]))
        tabNav->popToRootViewControllerAnimated(true);
  }
  if (nav) nav->popToRootViewControllerAnimated(false);
}

// The message's type number picks the target. Text that is not a number becomes 0 and opens
// nothing, like any number without a case. The second argument matters only for case 1, where it
// picks the state passed to the order list.
void VTMsgDetialViewController::gotoLookDetial(const VTMessageBoxModel& message, const std::string& type) {
  const int64_t kind = kit::Value(message.type).intOr(0);
  switch (kind) {
    case 1:
      if (type == "pay") push("VTPersonMyOrderViewController", "-1");
      else if (type == "dismiss") push("VTPersonMyOrderViewController", "0");
      return;
    case 3: return showTab(1);
    case 4: case 5: case 6: case 9: return push("VTCertificateAuthorityViewController");
    case 7: return push("VTPersonMyOrderViewController", "0");
    case 8: return showTab(3);
    case 10: case 11: case 12: return push("VTPersonMyOrderViewController", "1");
    case 13: return push("VTCertificationStateViewController");
    case 14: case 15: case 16: case 17: return push("VTMyCourseListViewController");
    default: return;
  }
}

}  // namespace app
