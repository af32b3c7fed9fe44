/*
 * Draws the reminder settings and sends each change to the user API as soon as it is made.
 * Requests go out through account::post, and each reply comes back to a member function that
 * updates labels, flags and switches. The settings screen reads the profile on every appearance,
 * so a lead time picked on the pushed list shows up when that list pops. Picker rows, the chosen
 * period and the saved row text are linked by row index: a row's number is its value. The view
 * tree is built once on load and must exist before the appearance steps fill it.
 */
#include "app/account/VTPersonSetMindViewController.h"

#include <cstdio>

#include "app/account/AccountRequests.h"
#include "app/foundation/Common.h"
#include "app/foundation/DefaultsKeys.h"
#include "app/foundation/MainViewController.h"
#include "app/foundation/OrganisationRecords.h"
#include "app/foundation/VTFont.h"
#include "app/foundation/VTTools.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"

namespace app {

using kit::ui::Color;
using kit::ui::Rect;

namespace {
// Height of one settings band in points; the switch and label offsets in buildRows are worked out
// from it.
constexpr double kReminderRowHeight = 50;
// Picker columns. Column 1 is missing here because it only holds the fixed ":" between hour and
// minute.
constexpr long kHourColumn = 0, kMinuteColumn = 2, kLengthColumn = 3;
constexpr std::chrono::milliseconds kPickerOutDelay{100};

// Formats up to two numbers into a fixed buffer; snprintf cuts off anything beyond 31 characters.
// A pattern with a single placeholder may be used too, since a surplus argument is ignored.
std::string printf2(const char* pattern, long a, long b) {
  char text[32];
  std::snprintf(text, sizeof text, pattern, a, b);
  return text;
}

// The hour of a saved time by its length (2200 -> "22", 805 -> "8", 0 -> "0").
std::string savedHour(const std::string& t) {
  // The last two digits are the minute, so four digits leave a two-digit hour and three leave one.
  // Midnight written as "000" also gives "0".
  if (t.size() == 4) return t.substr(0, 2);
  if (t.size() == 3) return t.substr(0, 1);
  return t;
}
}  // namespace

// ---- Period

std::string DisturbPeriod::text() const {
  // The end reuses the start's minute because the length is in whole hours.
  const std::string start = printf2("%ld:%02ld", hour, minute), end = printf2("%ld:%02ld", endHour(), minute);
  // A sum of 24 already counts as the next day: 14:00 plus 10 hours ends at "次日0:00". The default
  // 22 + 10 = 32 gives "次日8:00", while 9:30 plus 2 stays on the same day.
  return hour + length < 24 ? "每日" + start + "-" + end : "每日" + start + "-次日" + end;
}

// The minute keeps its two digits so that the hour can be split off again by length: 8:05 becomes
// "805", and 0:05 becomes "005".
std::string DisturbPeriod::beginField() const { return printf2("%ld%02ld", hour, minute); }
std::string DisturbPeriod::endField() const { return printf2("%ld%02ld", endHour(), minute); }

// Rebuilds the row text from the two saved fields. "2200" and "800" give minute "00", and since
// 800 is less than 2200 the end falls on the next day: "每日22:00-次日8:00".
std::string DisturbPeriod::savedText(const std::string& btime, const std::string& etime) {
  // A single digit such as "0" holds no minute part, so "00" stands in. The end shows the same
  // minute, as a period has only one.
  const std::string minute = btime.size() == 1 ? "00" : btime.substr(btime.size() - 2);
  const bool nextDay = kit::Value(etime).intOr(0) < kit::Value(btime).intOr(0);
  return "每日" + savedHour(btime) + ":" + minute + (nextDay ? "-次日" : "-") + savedHour(etime) + ":" + minute;
}

// ---- Settings screen

void VTPersonSetMindViewController::viewDidLoad() {
  // Runs once per screen. buildRows must finish here, because viewWillAppear then reloads the
  // picker and styles the switches.
  leftButtonStatus = 2;
  leftCustomButtonImage = "arrow_back";
  setTitleStr("提醒设置");
  VTBaseViewController::viewDidLoad();
  view()->backgroundColor = account::kListGrey;
  buildRows();
}

// Lays the rows out from top to bottom with one running y, then puts the picker overlay above
// them. The lambdas only capture locals by reference and are not kept after this method returns.
void VTPersonSetMindViewController::buildRows() {
  const double W = kit::ui::Screen::main().width();
  auto row = [&](double y, const std::string& title) {
    auto band = kit::ui::make<kit::ui::View>(Rect(0, y, W, kReminderRowHeight));
    band->backgroundColor = Color::whiteColor();
    auto label = kit::ui::make<kit::ui::Label>(Rect(12, 0, 160, kReminderRowHeight));
    label->setText(title);
    band->addSubview(label);
    view()->addSubview(band);
    return band;
  };
  auto toggle = [&](const std::shared_ptr<kit::ui::View>& band) {
    // Centred in the 50-point band (9.5 + 31 + 9.5), with its right edge 12 points from the screen
    // edge, in line with the detail labels.
    auto s = kit::ui::make<kit::ui::Switch>(Rect(W - 63, 9.5, 51, 31));
    band->addSubview(s);
    return s;
  };
  auto detailRow = [&](const std::shared_ptr<kit::ui::View>& band, std::shared_ptr<kit::ui::Label>& label,
                       void (VTPersonSetMindViewController::*action)(kit::ui::Button*)) {
    label = kit::ui::make<kit::ui::Label>(Rect(W - 232, 0, 220, kReminderRowHeight));
    label->textAlignment = kit::ui::TextAlignment::Right;
    label->textColor = Color::grayColor();
    band->addSubview(label);
    // The clear button is added after the labels and covers the whole band, so a tap anywhere on
    // the row reaches it. It is returned so that the row can be disabled later.
    auto button = kit::ui::make<kit::ui::Button>(Rect(0, 0, W, kReminderRowHeight));
    button->addTarget(this, action, kit::ui::ControlEvent::TouchUpInside);
    band->addSubview(button);
    return button;
  };
  // Each step adds the row height plus a gap: 1 point inside a group, 10 between groups. The order
  // of these statements is therefore the order on screen.
  double y = kNaviHeight + 10;
  systemSwitch = toggle(row(y, "系统消息"));
  orderSwitch = toggle(row(y += kReminderRowHeight + 1, "订单消息"));
  companySwitch = toggle(row(y += kReminderRowHeight + 10, "直播提醒"));
  companBtn = detailRow(row(y += kReminderRowHeight + 1, "提醒时间"), remindTimeLabel, &VTPersonSetMindViewController::setRemindClick);
  distrbutionBtn =
      detailRow(row(y += kReminderRowHeight + 10, "免打扰时段"), noRemindTimeLabel, &VTPersonSetMindViewController::onRemindClick);

  // The overlay spans the screen and is added last, so it lies over the rows while shown. Its bar
  // starts at H - 260 and is 44 high, ending exactly where the picker begins at H - 216.
  const double H = kit::ui::Screen::main().height();
  headBackview = kit::ui::make<kit::ui::View>(Rect(0, 0, W, H));
  headBackview->backgroundColor = Color::white(0, 0.3);
  view()->addSubview(headBackview);
  tipsTimeLabel = kit::ui::make<kit::ui::Label>(Rect(12, H - 260, W - 100, 44));
  tipsTimeLabel->backgroundColor = Color::whiteColor();
  sureBtn = kit::ui::make<kit::ui::Button>(Rect(W - 88, H - 260, 88, 44));
  sureBtn->setTitle("确定");
  sureBtn->setTitleColor(account::kBrandGreen);
  sureBtn->addTarget(this, &VTPersonSetMindViewController::sureBtnClick, kit::ui::ControlEvent::TouchUpInside);
  datePickView = kit::ui::make<kit::ui::PickerView>(Rect(0, H - 216, W, 216));
  datePickView->backgroundColor = Color::whiteColor();
  datePickView->dataSource = static_cast<kit::ui::PickerViewDataSource*>(this);
  datePickView->delegate = static_cast<kit::ui::PickerViewDelegate*>(this);
  // The views have different types, so each pointer is cast to the common base to form one list.
  for (auto v : {static_cast<std::shared_ptr<kit::ui::View>>(tipsTimeLabel),
                 static_cast<std::shared_ptr<kit::ui::View>>(sureBtn),
                 static_cast<std::shared_ptr<kit::ui::View>>(datePickView)})
    headBackview->addSubview(v);
}

// Runs on every appearance, including the return from the lead-time list. initWithUI sets the live
// switch from its flag, and profileReply later sets it from the server's value.
void VTPersonSetMindViewController::viewWillAppear(bool animated) {
  VTBaseViewController::viewWillAppear(animated);
  initWithData();
  GetPersonInformation();
  initWithUI();
  if (kit::UserDefaults::standard().string(keys::isNetwork) == keys::kNotReachable) showNoWiFiView();
  Common::recordPagepathWithTitle(kPagePath);
}

// Fills the picker columns so that index and value agree: hours 0 to 23, minutes 00 to 59, lengths
// 0 to 24. didSelectRow depends on this and stores row numbers directly as the period.
void VTPersonSetMindViewController::initWithData() {
  // Cleared first because this runs on each appearance; otherwise the columns would grow and the
  // index would no longer equal the value.
  hoursArr.clear();
  minArr.clear();
  laterArr.clear();
  for (int h = 0; h < 24; ++h) hoursArr.push_back(std::to_string(h));
  for (int m = 0; m < 60; ++m) minArr.push_back(printf2("%02ld", m, 0));
  for (int l = 0; l <= 24; ++l) laterArr.push_back(std::to_string(l) + "小时  ");
  datePickView->reloadAllComponents();
}

// Puts the overlay into its closed state, hidden and fully transparent, so that the next
// showPicker fades in from zero.
void VTPersonSetMindViewController::initWithUI() {
  MainViewController::setTabbarHidden(this, true);
  headBackview->hidden = true;
  headBackview->alpha = 0;
  for (auto& s : {systemSwitch, orderSwitch, companySwitch}) {
    s->onTintColor = account::kBrandGreen;
    // Old targets go before new ones are added, since this runs on each appearance. The system and
    // order handlers invert a flag, so two calls for one tap would cancel each other out.
    s->removeAllTargets();
  }
  systemSwitch->addTarget(this, &VTPersonSetMindViewController::systemSwitchClick, kit::ui::ControlEvent::ValueChanged);
  orderSwitch->addTarget(this, &VTPersonSetMindViewController::orderSwitchClick, kit::ui::ControlEvent::ValueChanged);
  companySwitch->addTarget(this, &VTPersonSetMindViewController::companyBtnClick, kit::ui::ControlEvent::ValueChanged);
  systemSwitch->setOn(is_sys_remerber);
  orderSwitch->setOn(is_order_remerber);
  companySwitch->setOn(is_remerber);
}

void VTPersonSetMindViewController::tip(const std::string& text) {
  Common::initAlterView(text, view().get(), kit::ui::Screen::main().height() - 200);
}

void VTPersonSetMindViewController::GetPersonInformation() {
  account::post(*this, account::kUserApi, {{"action", "getInfo"}, {"uid", VTTools::uid()}},
                &VTPersonSetMindViewController::profileReply);
}

// Takes the saved period and the live reminder from the profile. A reply without a data object
// leaves the screen as it was.
void VTPersonSetMindViewController::profileReply(const kit::Value& reply) {
  const kit::Value& data = reply["data"];
  if (!data.isObject()) return;
  noRemindTimeStr = DisturbPeriod::savedText(data["trouble_btime"].textOr(""), data["trouble_etime"].textOr(""));
  noRemindTimeLabel->setText(noRemindTimeStr);
  // Kept even while the reminder is off, so liveReply can show the lead time on switching on
  // without another fetch.
  companTimeStr = reminderLeadText(data["remerber"].textOr(""));
  const bool live = data["is_remerber"].textOr("") == "1";
  companySwitch->setOn(live);
  remindTimeLabel->setText(live ? companTimeStr : kLiveOff);
  companBtn->setEnabled(live);
  // Comes last because it reads the live switch set above and may replace the period text.
  setDisturbTimeTips();
}

// With all three reminders off there is nothing to silence, so the period row shows kAllOff and
// cannot be opened. noRemindTimeStr is untouched, which lets the row regain its period once one
// reminder is on.
void VTPersonSetMindViewController::setDisturbTimeTips() {
  const bool allOff = !is_sys_remerber && !is_order_remerber && !companySwitch->isOn();
  noRemindTimeLabel->setText(allOff ? kAllOff : noRemindTimeStr);
  distrbutionBtn->setEnabled(!allOff);
}

// ---- Switches

void VTPersonSetMindViewController::systemSwitchClick() {
  // The flag changes before the request, so the new value is what gets sent; switchReply turns it
  // back if the server refuses.
  is_sys_remerber = !is_sys_remerber;
  account::post(*this, account::kUserApi,
                {{"action", "is_sys_remerber"}, {"uid", VTTools::uid()}, {"is_remerber", is_sys_remerber ? "1" : "0"}},
                &VTPersonSetMindViewController::systemReply);
}

void VTPersonSetMindViewController::orderSwitchClick() {
  is_order_remerber = !is_order_remerber;
  account::post(*this, account::kUserApi,
                {{"action", "is_order_remerber"}, {"uid", VTTools::uid()}, {"is_remerber", is_order_remerber ? "1" : "0"}},
                &VTPersonSetMindViewController::orderReply);
}

// Shared by the system and order switches. For example, a tap turns the flag from false to true
// and sends "1"; a refusal makes both flag and switch false again.
void VTPersonSetMindViewController::switchReply(const kit::Value& reply, bool system) {
  tip(reply["msg"].textOr(""));
  if (!account::succeeded(reply)) {
    // Flag and switch go back together, so the next tap sends what the switch shows.
    bool& flag = system ? is_sys_remerber : is_order_remerber;
    flag = !flag;
    (system ? systemSwitch : orderSwitch)->setOn(flag);
  }
  setDisturbTimeTips();
}

// Unlike the other two, this handler sends the position of the switch itself and does not invert a
// flag.
void VTPersonSetMindViewController::companyBtnClick() { isRemerberInitWithData(companySwitch->isOn() ? "1" : "0"); }

void VTPersonSetMindViewController::isRemerberInitWithData(const std::string& value) {
  // The reply handler receives only the reply, so the requested value is remembered here for
  // liveReply.
  livePending_ = value;
  account::post(*this, account::kUserApi, {{"action", "is_remerber"}, {"uid", VTTools::uid()}, {"is_remerber", value}},
                &VTPersonSetMindViewController::liveReply);
}

// Only a successful reply changes the lead-time row: it can be opened while the reminder is on,
// and shows kLiveOff otherwise.
void VTPersonSetMindViewController::liveReply(const kit::Value& reply) {
  tip(reply["msg"].textOr(""));
  if (account::succeeded(reply)) {
    const bool on = livePending_ == "1";
    companBtn->setEnabled(on);
    remindTimeLabel->setText(on ? companTimeStr : kLiveOff);
  }
  setDisturbTimeTips();
}

void VTPersonSetMindViewController::setRemindClick(kit::ui::Button*) {
  if (auto* nav = navigationController()) nav->pushViewController(std::make_shared<VTPersonRemindViewController>(), true);
}

// ---- Period picker

long VTPersonSetMindViewController::numberOfRowsInComponent(kit::ui::PickerView*, long component) {
  // The counts come from the lists filled in initWithData; the separator column has its single ":"
  // row.
  switch (component) {
    case kHourColumn: return static_cast<long>(hoursArr.size());
    case 1: return 1;
    case kMinuteColumn: return static_cast<long>(minArr.size());
    case kLengthColumn: return static_cast<long>(laterArr.size());
    default: return 0;
  }
}

std::optional<double> VTPersonSetMindViewController::widthForComponent(kit::ui::PickerView*, long component) {
  static constexpr double kWidths[] = {40, 10, 40, 180};
  // Always holds a value, 0 for an unknown column, and viewForRow relies on that when it
  // dereferences the result.
  return component >= 0 && component < 4 ? kWidths[component] : 0;
}

std::shared_ptr<kit::ui::View> VTPersonSetMindViewController::viewForRow(kit::ui::PickerView* picker, long row,
                                                                         long component,
                                                                         const std::shared_ptr<kit::ui::View>&) {
  // Makes a fresh label for each request and ignores the view offered for reuse. The column must
  // be 0 to 3, as it indexes the tag table directly.
  auto label = kit::ui::make<kit::ui::Label>(Rect(0, 0, *widthForComponent(picker, component), 35));
  label->font = kit::ui::Font::systemFontOfSize(18);
  label->textAlignment = component == kLengthColumn ? kit::ui::TextAlignment::Right : kit::ui::TextAlignment::Center;
  // This local hides the member of the same name. The separator is left out, so ":" never takes
  // the highlight colour.
  const bool chosen = component != 1 && picker->selectedRowInComponent(component) == row;
  label->textColor = chosen ? account::kBrandGreen : Color::white(0.2);
  static constexpr int kTags[] = {100, 0, 200, 300};
  label->tag = kTags[component];
  const std::vector<std::string>* column = component == kHourColumn     ? &hoursArr
                                           : component == kMinuteColumn ? &minArr
                                           : component == kLengthColumn ? &laterArr
                                                                        : nullptr;
  label->setText(column ? column->at(static_cast<size_t>(row)) : ":");
  return label;
}

// Reads all three columns from the picker and ignores the row and column passed in, so one call
// brings the whole period up to date. Rows 22, 0 and 10 give "每日22:00-次日8:00".
void VTPersonSetMindViewController::didSelectRow(kit::ui::PickerView* picker, long, long) {
  chosen.hour = picker->selectedRowInComponent(kHourColumn);
  chosen.minute = picker->selectedRowInComponent(kMinuteColumn);
  chosen.length = picker->selectedRowInComponent(kLengthColumn);
  tipsTimeLabel->setText(chosen.text());
}

void VTPersonSetMindViewController::onRemindClick(kit::ui::Button*) {
  // The picker opens at the default period, 22:00 for 10 hours, and not at the saved one.
  const DisturbPeriod start;
  datePickView->selectRow(start.hour, kHourColumn, false);
  datePickView->selectRow(start.minute, kMinuteColumn, false);
  datePickView->selectRow(start.length, kLengthColumn, false);
  // Called by hand so that chosen and the bar text already match the columns, even if the user
  // confirms without turning one.
  for (long c : {kHourColumn, kMinuteColumn, kLengthColumn})
    didSelectRow(datePickView.get(), datePickView->selectedRowInComponent(c), c);
  showPicker(true);
}

// Fades the overlay in or out. It must be unhidden before fading in, and is hidden only once the
// fade-out has ended, or the animation would not be seen.
void VTPersonSetMindViewController::showPicker(bool shown) {
  if (shown) headBackview->hidden = false;
  std::weak_ptr<kit::ui::View> back = headBackview;  // expired: the screen went
  kit::ui::View::animateWithDuration(
      kPickerFade, [back, shown] { if (auto b = back.lock()) b->alpha = shown ? 1 : 0; },
      [back, shown](bool) { if (auto b = back.lock(); b && !shown) b->hidden = true; });
}

// A touch that reaches the screen while the overlay is open closes it without sending the period.
void VTPersonSetMindViewController::touchesBegan(const kit::ui::Touch&) {
  if (!headBackview->hidden) showPicker(false);
}

void VTPersonSetMindViewController::sureBtnClick(kit::ui::Button*) {
  // The delayed close holds the screen weakly, so it neither keeps a popped screen alive nor
  // touches one that is gone.
  std::weak_ptr<VTPersonSetMindViewController> weak = sharedAs<VTPersonSetMindViewController>();  // expired: gone
  kit::RunLoop::main().postAfter(kPickerOutDelay, [weak] {
    if (auto self = weak.lock()) self->showPicker(false);
  });
  // Sent at once, without waiting for the overlay to close. The default period goes out as "2200"
  // and "800".
  account::post(*this, account::kUserApi,
                {{"action", "set_trouble_time"},
                 {"uid", VTTools::uid()},
                 {"trouble_btime", chosen.beginField()},
                 {"trouble_etime", chosen.endField()}},
                &VTPersonSetMindViewController::periodReply);
}

// A refusal leaves the row with its former text. On success the string is updated as well as the
// label, because setDisturbTimeTips rewrites the label from that string.
void VTPersonSetMindViewController::periodReply(const kit::Value& reply) {
  if (!account::succeeded(reply)) return;
  tip(reply["msg"].textOr(""));
  noRemindTimeStr = chosen.text();
  noRemindTimeLabel->setText(noRemindTimeStr);
}

// ---- Lead-time list

VTPersonRemindTableViewCell::VTPersonRemindTableViewCell()
    : kit::ui::TableViewCell(kit::ui::TableViewCellStyle::Default, kReuseIdentifier) {
  const double W = kit::ui::Screen::main().width();
  headTitleLabel = kit::ui::make<kit::ui::Label>(Rect(12, 0, 200, 48));
  // 14 points above and below centre the 20-point mark on the 48-point title.
  stateImage = kit::ui::make<kit::ui::ImageView>(Rect(W - 36, 14, 20, 20));
  contentView()->addSubview(headTitleLabel);
  contentView()->addSubview(stateImage);
  theSwitch = std::make_shared<kit::ui::Switch>(Rect());
}

// Sets the image for both states, since a reused cell still carries the mark of its previous row.
void VTPersonRemindTableViewCell::contentCellforRow(long row, bool chosen) {
  stateImage->image = kit::ui::Image::imageNamed(chosen ? "order_choose_btn" : "ahead_time_remind");
  theSwitch->tag = static_cast<int>(100 + row);
}

void VTPersonRemindViewController::viewDidLoad() {
  leftButtonStatus = 2;
  leftCustomButtonImage = "arrow_back";
  setTitleStr("直播提醒");
  VTBaseViewController::viewDidLoad();
  MainViewController::setTabbarHidden(this, true);
  if (auto* nav = navigationController()) nav->setNavigationBarHidden(true);
  view()->backgroundColor = Color::rgb(236, 234, 240);
  // A title's index is its row and also its slot in kMinutes and changeUse, so all three must keep
  // the same order: row 5, "提前1小时", matches "60".
  dataArr = {"打开设置提醒时间", "视频开始时提醒", "提前5分钟", "提前10分钟", "提前15分钟",
             "提前1小时",       "提前2小时",       "提前1天",   "提前2天"};
  const auto& screen = kit::ui::Screen::main();
  myTableView = kit::ui::make<kit::ui::TableView>(Rect(0, 65, screen.width(), screen.height() - 65),
                                                  kit::ui::TableViewStyle::Plain);
  myTableView->setTableFooterView(kit::ui::make<kit::ui::View>(Rect()));
  myTableView->dataSource = this;
  myTableView->delegate = this;
  view()->addSubview(myTableView);
  // Comes after the table is built, because the reply reloads it.
  initWithRemberSettheBool(true);
}

void VTPersonRemindViewController::viewWillAppear(bool animated) {
  VTBaseViewController::viewWillAppear(animated);
  Common::recordPagepathWithTitle(kPagePath);
}

// With check true the reply sets both the on/off slot and the lead time. With false it only marks
// the lead time and leaves slot 0 as the caller set it.
void VTPersonRemindViewController::initWithRemberSettheBool(bool check) {
  account::post(*this, account::kUserApi, {{"action", "getInfo"}, {"uid", VTTools::uid()}},
                check ? &VTPersonRemindViewController::checkedInfoReply : &VTPersonRemindViewController::uncheckedInfoReply);
}

void VTPersonRemindViewController::infoReply(const kit::Value& reply, bool check) {
  const kit::Value& data = reply["data"];
  if (!data.isObject()) return;
  if (check) {
    // While the reminder is off no lead time is marked, even if the profile holds one.
    changeUse[0] = data["is_remerber"].textOr("") == "1";
    if (changeUse[0]) setRemindTime(data["remerber"].textOr(""));
  } else {
    setRemindTime(data["remerber"].textOr(""));
  }
  myTableView->reloadData();
}

// Marks the slot whose minutes match exactly: "1440" marks slot 7. A value not in the table marks
// nothing. It never clears a slot, so older marks must be gone before the call. Starting at 1
// keeps the on/off slot out of the match.
void VTPersonRemindViewController::setRemindTime(const std::string& minutes) {
  for (size_t slot = 1; slot < kMinutes.size(); ++slot)
    if (minutes == kMinutes[slot]) changeUse[slot] = true;
}

// Row 0 turns the reminder on or off; rows 1 to 8 choose a lead time, and only while it is on. Any
// other tap sends nothing.
void VTPersonRemindViewController::changeStateClick(long row) {
  timeStr.clear();
  if (row == 0) {
    if (changeUse[0]) {
      // Switching off also clears the lead-time marks, so the fetch after switching on again
      // starts from an empty set.
      changeUse.fill(false);
      isRemerberInitWithData("0");
    } else {
      isRemerberInitWithData("1");
      changeUse[0] = true;
      initWithRemberSettheBool(false);
    }
  } else if (changeUse[0] && row < 9) {
    // Leaves exactly one lead time marked and also clears slot 9, which has no row. Row 3 marks
    // slot 3 and sends "10".
    for (size_t slot = 1; slot < changeUse.size(); ++slot) changeUse[slot] = slot == static_cast<size_t>(row);
    timeStr = kMinutes[static_cast<size_t>(row)];
    initWithData();
  }
  myTableView->reloadData();
}

void VTPersonRemindViewController::isRemerberInitWithData(const std::string& value) {
  livePending_ = value;
  account::post(*this, account::kUserApi, {{"action", "is_remerber"}, {"uid", VTTools::uid()}, {"is_remerber", value}},
                &VTPersonRemindViewController::liveSwitchReply);
}

void VTPersonRemindViewController::liveSwitchReply(const kit::Value& reply) {
  if (!account::succeeded(reply)) return;
  // Nine rows match the nine titles; with the reminder off only row 0 remains.
  tableCount = livePending_ == "1" ? 9 : 1;
  myTableView->reloadData();
}

// Sends timeStr, which changeStateClick must have set from the tapped row beforehand.
void VTPersonRemindViewController::initWithData() {
  account::post(*this, account::kUserApi, {{"action", "modifyTime"}, {"uid", VTTools::uid()}, {"time", timeStr}},
                &VTPersonRemindViewController::timeReply);
}

// Success returns to the settings screen, whose next appearance fetches the profile and shows the
// new lead time. A refusal shows the server's message and stays here.
void VTPersonRemindViewController::timeReply(const kit::Value& reply) {
  if (account::succeeded(reply)) {
    if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
    return;
  }
  Common::initAlterView(reply["msg"].textOr(""), view().get(), kit::ui::Screen::main().height() / 2);
}

std::shared_ptr<kit::ui::TableViewCell> VTPersonRemindViewController::cellForRowAtIndexPath(
    kit::ui::TableView* table, const kit::ui::IndexPath& indexPath) {
  // Row 0 gets a plain empty cell; its title in dataArr is not shown.
  if (indexPath.row == 0) return std::make_shared<kit::ui::TableViewCell>(kit::ui::TableViewCellStyle::Default, "");
  auto cell = std::dynamic_pointer_cast<VTPersonRemindTableViewCell>(
      table->dequeueReusableCellWithIdentifier(VTPersonRemindTableViewCell::kReuseIdentifier));
  // The cast gives null both when no cell is waiting and when it has another type; either way a
  // new one is made.
  if (!cell) cell = std::make_shared<VTPersonRemindTableViewCell>();
  cell->headTitleLabel->setText(dataArr.at(static_cast<size_t>(indexPath.row)));
  cell->contentCellforRow(indexPath.row, changeUse.at(static_cast<size_t>(indexPath.row)));
  return cell;
}

std::optional<double> VTPersonRemindViewController::heightForRowAtIndexPath(kit::ui::TableView*,
                                                                            const kit::ui::IndexPath& indexPath) {
  // Row 0 is kept almost flat, so the list appears to start with row 1.
  if (indexPath.row == 0) return 0.1;
  // Scales with the layout height: 667 gives 114 * 667 / 1334 = 57 points.
  return 114 * account::layoutHeight() / 1334;
}

void VTPersonRemindViewController::didSelectRowAtIndexPath(kit::ui::TableView* table,
                                                           const kit::ui::IndexPath& indexPath) {
  table->deselectRowAtIndexPath(indexPath, true);
  changeStateClick(indexPath.row);
}

}  // namespace app
