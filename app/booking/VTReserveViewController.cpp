/*
 * Runs the booking form as a table drawn from one shared `choice` plus the room, device and
 * per-date adjustment state. Loading prepares the state, builds the views and then requests the
 * room types, whose reply supplies the ids and devices sent on submission. Rows push choosers,
 * which answer through the reset methods; new dates, week days, times or room counts also discard
 * the per-date adjustments. Paying passes the start-time rule and the login before the request
 * goes out, and the reply code leads to the confirmation, a shortage alert or a message. The
 * shortage alert and the device footer both open the per-date adjustment.
 */
#include "app/booking/VTReserveViewController.h"

#include "app/booking/VTOrderConfirmationViewController.h"
#include "app/discovery/DiscoveryScale.h"
#include "app/discovery/LoginGate.h"
#include "app/discovery/NeighbourScreens.h"
#include "app/foundation/Common.h"
#include "app/foundation/MainViewController.h"
#include "app/foundation/ScreenRequest.h"
#include "app/foundation/VTTools.h"
#include "kit/foundation/Clock.h"
#include "kit/ui/Application.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ProgressOverlay.h"

namespace app {

using namespace kit::ui;

namespace {

const Color kAccent = Color::rgb(30, 180, 130);
const Color kSubtitleGrey = Color::rgb(153, 153, 153);
// Read by fixed index: 0 to 2 follow ChoiceRow, 3 is the room-count row and 4 the device row, so
// the order must stay in step with the cell builders.
const std::vector<std::string> kRowIcons = {"reserve_moon_icon", "reserve_week_icon", "reserve_time_icon",
                                            "reserve_classroom_icon", "reserve_equipment_icon"};
// Monday comes first because weekRowTitle pairs index i here with entry i of `choosedWeekArr`.
const std::vector<std::string> kWeekNames = {"周一", "周二", "周三", "周四", "周五", "周六", "周日"};
constexpr double kStepperWidth = 100, kStepperHeight = 28;
constexpr double kHeaderHeight = 12, kNoHeight = 0.1, kFooterHeight = 50;
// Notes are measured at 14 but drawn at 13, so the row height comes from slightly larger text than
// the label shows. Both sizes are scaled by screenWidth() / kDesignWidth.
constexpr double kNotesFontSize = 13, kNotesMeasureFontSize = 14, kNotesMargin = 12;

// These values are the table's section indexes. The notes must stay last: without them the table
// reports three sections, which drops index 3 and leaves the others unmoved.
enum Section : long { kChoiceSection = 0, kRoomSection = 1, kDeviceSection = 2, kNotesSection = 3 };
// Also used unchanged as the argument of pushChooser, so a new row number must not collide with
// the value the device section passes there.
enum ChoiceRow : long { kDateRow = 0, kWeekRow = 1, kTimeRow = 2 };

// The device's zone as it is now, as the calendar screens the form opens read
// it: kept from the first form, it left the form's days in a zone the device
// had left while the per-date screens counted in the new one.
kit::TimeZone zone() { return kit::TimeZone::device(); }

std::string dayText(kit::WallTime date) { return Common::convertDateToStr(date, "yyyy年MM月dd日"); }

// Accepts null. It clears the view of overlays in one go because the date row and the per-date
// hand-off both put theirs on the same navigation view.
void hideOverlays(View* view) {
  if (view) ProgressOverlay::hideAllOn(view, true);
}

}  // namespace

// ---- Row cell

VTSelectTableViewCell::VTSelectTableViewCell() : TableViewCell(TableViewCellStyle::Default, "VTSelectTableViewCell") {
  iconView = make<ImageView>();
  titleLab = make<Label>();
  titleLab->textColor = kAccent;
  titleLab->font = Font::systemFontOfSize(15);
  contentLab = make<Label>();
  contentLab->textColor = kSubtitleGrey;
  contentLab->font = Font::systemFontOfSize(12);
  contentView()->addSubview(iconView);
  contentView()->addSubview(titleLab);
  contentView()->addSubview(contentLab);
  backgroundColor = Color::whiteColor();
}

void VTSelectTableViewCell::setCellWith(const std::string& image, const std::string& title,
                                        const std::string& content) {
  iconView->image = Image::imageNamed(image);
  titleLab->setText(title);
  contentLab->setText(content);
}

// Positions are centred on the row height: at 70 the icon starts at y 23, the title spans 13 to 35
// and the subtitle 37 to 55. The subtitle ends 120 before the right edge, which clears the room
// stepper, whose left edge lies 115 from it.
void VTSelectTableViewCell::layoutSubviews() {
  TableViewCell::layoutSubviews();
  const double h = bounds().height(), w = bounds().width();
  iconView->setFrame(Rect(15, (h - 24) / 2, 24, 24));
  titleLab->setFrame(Rect(54, h / 2 - 22, w - 54 - 15, 22));
  contentLab->setFrame(Rect(54, h / 2 + 2, w - 54 - 120, 18));
}

// ---- Load and appearance

kit::WallTime VTReserveViewController::now() const { return kit::Clock::wallClockNow(); }

// Order matters. The title and left-button fields are in place before the base class loads, the
// notes are measured before the table can ask for their height, and the table exists before the
// request whose handlers reload it.
void VTReserveViewController::viewDidLoad() {
  setTitleStr(schoolDetail ? schoolDetail->name : std::string());
  leftButtonStatus = 2;
  leftCustomButtonImage = "arrow_back";
  VTBaseViewController::viewDidLoad();
  view()->backgroundColor = Color::rgb(245, 245, 245);
  // The device list has to start empty because roomTypesArrived appends to it, while it clears the
  // room list itself.
  allDeviceArr.clear();
  selfRoomInfoDic.clear();
  selfAlreadyChangeArr.clear();
  sid = schoolDetail ? schoolDetail->sid : std::string();
  isMeetingRoom = classDetail && classDetail->is_meeting == "1";
  roomNumber = 1;
  // The opening hours feed the default time span in the row, the time chooser and the per-date
  // screen. Without a store, `choice` keeps the values it was created with.
  if (schoolDetail) {
    choice.storeStartTime = schoolDetail->start_time;
    choice.storeEndTime = schoolDetail->end_time;
  }
  initPayButton();
  measureNotes();
  initTableView();
  requestRoomTypes();
}

// The login state is checked on each appearance, so coming back from a successful login takes the
// button away and a later logout brings it back.
void VTReserveViewController::viewWillAppear(bool animated) {
  VTBaseViewController::viewWillAppear(animated);
  MainViewController::setTabbarHidden(this, true);
  if (auto* nav = navigationController()) nav->setNavigationBarHidden(true);
  Common::recordPagepathWithTitle(kPagePath);
  if (VTTools::isLoggedIn()) {
    if (loginButton) loginButton->removeFromSuperview();
    return;
  }
  // Created once and kept in the member after removal, so a later logout can add the same button
  // again.
  if (!loginButton) {
    loginButton = make<Button>(Rect(screenWidth() - 60, kStatusBarHeight, 50, kBarButtonSize));
    loginButton->setTitle("登录");
    loginButton->setTitleColor(Color::whiteColor());
    loginButton->titleLabel()->font = Font::systemFontOfSize(kBarButtonFontSize);
    loginButton->addTarget(this, &VTReserveViewController::loginButtonClick, ControlEvent::TouchUpInside);
  }
  if (naviView) naviView->addSubview(loginButton);
}

// Overlays shown before a push sit on the navigation view, not on this form, so they would stay
// over the next screen. They are removed here, once the form has gone from view; with no
// navigation controller there is nothing to clear.
void VTReserveViewController::viewDidDisappear(bool animated) {
  VTBaseViewController::viewDidDisappear(animated);
  if (auto* nav = navigationController()) hideOverlays(nav->view().get());
}

void VTReserveViewController::loginButtonClick() { LoginGate::present(*this, ""); }

void VTReserveViewController::initPayButton() {
  payButton = make<Button>(Rect(0, screenHeight() - kPayButtonHeight, screenWidth(), kPayButtonHeight));
  payButton->backgroundColor = kAccent;
  payButton->setTitle("立即支付");
  payButton->setTitleColor(Color::whiteColor());
  payButton->titleLabel()->font = Font::systemFontOfSize(20);
  // The form owns the button and the button owns this closure. A strong capture would close that
  // cycle and keep a popped form alive, so the closure locks a weak pointer and does nothing if
  // the form is gone.
  std::weak_ptr<Responder> weak = weak_from_this();
  payButton->addAction(
      [weak](Control&) {
        if (auto self = std::static_pointer_cast<VTReserveViewController>(weak.lock()))
          self->reservationWitnData(kSubmitTag);
      },
      ControlEvent::TouchUpInside);
  view()->addSubview(payButton);
}

void VTReserveViewController::initTableView() {
  tableView = make<TableView>(Rect(0, kNaviHeight, screenWidth(), screenHeight() - kNaviHeight - kPayButtonHeight),
                              TableViewStyle::Grouped);
  tableView->rowHeight = kRowHeight;
  tableView->separatorStyle = TableViewCellSeparatorStyle::None;
  tableView->backgroundColor = Color::clear();
  tableView->dataSource = static_cast<TableViewDataSource*>(this);  // the table lives in our view
  tableView->delegate = static_cast<TableViewDelegate*>(this);
  view()->addSubview(tableView);
}

// With no notes this returns early, leaving the heights at zero and the toggle off. The width must
// match the label width in notesCell, or the measured line breaks would differ from the drawn
// ones.
void VTReserveViewController::measureNotes() {
  if (!hasNotes()) return;
  const double width = screenWidth() * (1 - kNotesMargin / kDesignWidth);
  const double fontSize = screenWidth() * kNotesMeasureFontSize / kDesignWidth;
  notesHeight_ = Common::getLabelHeightWith(schoolDetail->instruction, width, fontSize);
  // One character under the same width and font gives the height of a single line, the unit for
  // the collapsed height.
  noteLineHeight_ = Common::getLabelHeightWith("一", width, fontSize);
  // The half point absorbs rounding in the measured heights. With a line height of 20 the limit is
  // 60.5: three lines (60) get no toggle, four (80) do. A line height of zero switches the toggle
  // off instead of making any text count as too long.
  isShowMoreBrifeBtn_ = noteLineHeight_ > 0 && notesHeight_ > kNoteLines * noteLineHeight_ + 0.5;
}

// ---- The room-type request

void VTReserveViewController::requestRoomTypes() {
  kit::net::Fields body = {{"action", "type_rooms"},
                           {"type", classDetail ? classDetail->class_id : std::string()},
                           {"sid", sid}};
  request::post<VTReserveViewController>(
      *this, kScheduleApi, body, nullptr,
      [](VTReserveViewController& self, const kit::Value& reply) {
        self.roomTypesArrived(reply);
        self.tableView->reloadData();
      },
      [](VTReserveViewController& self) {
        Common::ShowHUD(self.view(), "数据请求失败");
        self.tableView->reloadData();
      });
}

// Called before the full reload in requestRoomTypes, so the rows are redrawn from the lists filled
// here.
void VTReserveViewController::roomTypesArrived(const kit::Value& r) {
  // Set first so that a reply with another code, or one without a room array, leaves a limit of
  // one room. A room array replaces it with its size: five ids give 5, an empty array gives 0.
  maxRoomNumber = 1;
  if (replyInteger(r["code"]) == 1) {
    if (r["data"].isArray()) {
      allRoomArr.clear();
      // An id that is not a string is kept as its JSON text, so a numeric 12 is stored as "12".
      for (const auto& room : r["data"].items()) allRoomArr.push_back(room.textOr(room.toJson()));
      maxRoomNumber = static_cast<long>(allRoomArr.size());
    }
    if (r["device"].isArray()) {
      // An entry that cannot be read becomes a blank record instead of being skipped, which keeps
      // positions equal to those in the reply. Counts are matched to devices by index.
      for (const auto& device : r["device"].items())
        allDeviceArr.push_back(records::fromJson<VTNoFreeDevice_Model>(device).value_or(VTNoFreeDevice_Model{}));
    }
  }
  // The stepper takes its limits when its cell is built, so the row has to be rebuilt for the new
  // maximum to apply.
  tableView->reloadRowsAtIndexPaths({IndexPath::indexPathForRow(0, kRoomSection)}, TableViewRowAnimation::None);
}

// ---- What the choosers hand back

void VTReserveViewController::resetData() {
  // Emptying this also changes later steps: the submission then carries no adjusted days, and
  // goToSomeOneChange falls back to a booking generated from `choice`.
  selfRoomInfoDic.clear();
  selfAlreadyChangeArr.clear();
}

// The dates go into `choice` before the week days are derived, since those depend on the range. An
// earlier week-day pick is overwritten by the days of the new range, as it may name days the range
// no longer holds.
void VTReserveViewController::resetDate(kit::WallTime startDate, kit::WallTime endDate) {
  resetData();
  choice.startDate = startDate;
  choice.endDate = endDate;
  weekArr = choice.effectiveWeekArr(now(), zone());
  canChooseWeekArr = weekArr;
  choice.choosedWeekArr = BookingChoice::weekListOfRange(weekArr);
  tableView->reloadData();
}

void VTReserveViewController::resetWeek(const RepeatWeek& week) {
  resetData();
  choice.choosedWeekArr = week;
  tableView->reloadData();
}

// The four parts are stored together, so after a save neither the row nor the chooser falls back
// to the opening hours for any of them.
void VTReserveViewController::resetTime(const std::string& startHour, const std::string& startMinute,
                                        const std::string& endHour, const std::string& endMinute) {
  resetData();
  choice.startHour = startHour;
  choice.startMinute = startMinute;
  choice.endHour = endHour;
  choice.endMinute = endMinute;
  tableView->reloadData();
}

// Unlike the date, week, time and room-count changes, this keeps the per-date adjustments. The
// counts must be in the order of `allDeviceArr`, because the row text and the request pair the two
// lists by index.
void VTReserveViewController::resetDevice(const std::vector<long>& counts) {
  devideNumberArr = counts;
  tableView->reloadData();
}

// No reload is needed because no row text reads these two fields. The changed days are handed back
// to the per-date screen when the user opens it again.
void VTReserveViewController::resetAllDayChooseData(const BookingDictionary& booking,
                                                    const std::vector<std::string>& alreadyChange) {
  selfRoomInfoDic = booking;
  selfAlreadyChangeArr = alreadyChange;
}

void VTReserveViewController::resetReserveViewData() { resetData(); }

// ---- Row texts

std::string VTReserveViewController::dateRowTitle() const {
  return dayText(choice.effectiveStartDate(now(), zone())) + "-" + dayText(choice.effectiveEndDate(now(), zone()));
}

// A chosen week of 1,0,1,0,0,0,0 reads " 周一 周三", with a leading space; a week with no day set
// gives an empty text. With no choice at all, the next two days are named.
std::string VTReserveViewController::weekRowTitle() const {
  if (choice.choosedWeekArr) {
    std::string out;
    for (size_t i = 0; i < kWeekNames.size(); ++i)
      if ((*choice.choosedWeekArr)[i] == 1) out += " " + kWeekNames[i];
    return out;
  }
  // Read once so that both names count from the same instant, even around midnight. On a Friday
  // they are Saturday and Sunday.
  const auto t = now();
  return Common::weekdayStringFromDate(CalendarCommon::addDays(t, 1, zone()), zone()) + " " +
         Common::weekdayStringFromDate(CalendarCommon::addDays(t, 2, zone()), zone());
}

std::string VTReserveViewController::timeRowTitle() const {
  // One way of writing a span, chosen or not, the way the time chooser writes
  // its times: the row does not change its look when the user saves the span
  // it already showed.
  auto span = [](const std::string& startHour, const std::string& startMinute, const std::string& endHour,
                 const std::string& endMinute) {
    // For example, "9", "00", "21" and "30" read "9 : 00 — 21 : 30".
    return startHour + " : " + startMinute + " — " + endHour + " : " + endMinute;
  };
  // One chosen part is enough to take this branch; parts still missing are written as empty text,
  // not filled from the opening hours.
  if (choice.startHour || choice.startMinute || choice.endHour || choice.endMinute)
    return span(choice.startHour.value_or(""), choice.startMinute.value_or(""), choice.endHour.value_or(""),
                choice.endMinute.value_or(""));
  auto part = [](const std::string& time, const char* type) { return CalendarCommon::getStartTimeOrEndTime(time, type); };
  // The span the form sends when nothing is chosen: from the opening, whole hours.
  const auto [endHour, endMinute] = choice.effectiveEndParts();
  return span(part(choice.storeStartTime, "hour"), part(choice.storeStartTime, "minute"), endHour, endMinute);
}

// Zero counts are left out: devices A, B and C with counts 2, 0 and 1 give " Ax2 Cx1". If nothing
// remains, the placeholder text is shown.
std::string VTReserveViewController::deviceRowTitle() const {
  std::string out;
  // Bounded by both lists because the counts stay empty until the device chooser is first opened,
  // even when devices have already arrived.
  for (size_t i = 0; i < allDeviceArr.size() && i < devideNumberArr.size(); ++i)
    if (devideNumberArr[i] != 0) out += " " + allDeviceArr[i].name + "x" + std::to_string(devideNumberArr[i]);
  return out.empty() ? "可选设备" : out;
}

// A true result also guarantees that `schoolDetail` is set, which measureNotes relies on when it
// reads the text.
bool VTReserveViewController::hasNotes() const { return schoolDetail && !schoolDetail->instruction.empty(); }

// ---- Table data source

long VTReserveViewController::numberOfSectionsInTableView(TableView*) { return hasNotes() ? 4 : 3; }

long VTReserveViewController::numberOfRowsInSection(TableView*, long section) {
  return section == kChoiceSection ? 3 : 1;
}

// Builds a new cell on each call instead of reusing one, so reloading is all it takes to bring a
// row in line with the form state.
std::shared_ptr<TableViewCell> VTReserveViewController::cellForRowAtIndexPath(TableView*, const IndexPath& path) {
  if (path.section == kNotesSection) return notesCell();
  if (path.section == kRoomSection) return roomCountCell();
  auto cell = std::make_shared<VTSelectTableViewCell>();
  if (path.section == kDeviceSection) {
    cell->setCellWith(kRowIcons[4], deviceRowTitle(), "可选设备 (每间)");
    return cell;
  }
  switch (path.row) {
    case kDateRow: cell->setCellWith(kRowIcons[0], dateRowTitle(), "选择教室的使用日期范围"); break;
    case kWeekRow: cell->setCellWith(kRowIcons[1], weekRowTitle(), "选择每周几上课，可多选"); break;
    default: cell->setCellWith(kRowIcons[2], timeRowTitle(), "选择几点到几点"); break;
  }
  return cell;
}

std::shared_ptr<TableViewCell> VTReserveViewController::roomCountCell() {
  auto cell = std::make_shared<VTSelectTableViewCell>();
  cell->setCellWith(kRowIcons[3], isMeetingRoom ? "会议室数量" : "课室数量",
                    isMeetingRoom ? "开会所需会议室数量" : "上课所需课室数量");
  // Built from the current limit and number each time, because a reload replaces the stepper and
  // the number has to survive in `roomNumber`. Before the reply arrives the limit is still unset.
  const auto settings = StepperSettings::roomCount(maxRoomNumber, roomNumber);
  roomStepper = make<NumberStepper>(Rect(screenWidth() - kStepperWidth - 15, (kRowHeight - kStepperHeight) / 2,
                                         kStepperWidth, kStepperHeight));
  roomStepper->minimum = settings.minimum;
  roomStepper->maximum = settings.maximum;
  roomStepper->setValue(settings.value);
  roomStepper->setLocked(settings.locked);
  roomStepper->outOfRangeTitle = "提示";
  roomStepper->outOfRangeMessage = "超出最大范围";
  roomStepper->outOfRangeButton = "知道了";
  roomStepper->textField()->tag = kRoomSection + 100;
  std::weak_ptr<Responder> weak = weak_from_this();
  // Assigned after setValue, so filling in the current number does not pass through this handler
  // and discard the adjustments. A change by the user does discard them, since they were made for
  // the earlier room count.
  roomStepper->valueChanged = [weak](const std::string& value) {
    auto self = std::static_pointer_cast<VTReserveViewController>(weak.lock());
    if (!self) return;
    self->resetData();
    self->roomNumber = intValue(value);
  };
  cell->contentView()->addSubview(roomStepper);
  return cell;
}

std::shared_ptr<TableViewCell> VTReserveViewController::notesCell() {
  auto cell = std::make_shared<TableViewCell>();
  // Asks the height method directly so the label and its row agree. That method ignores the table
  // argument and returns a value on both paths, so the null table and the dereference hold.
  auto label = make<Label>(Rect(kNotesMargin / 2, 0, screenWidth() * (1 - kNotesMargin / kDesignWidth),
                                *heightForRowAtIndexPath(nullptr, IndexPath::indexPathForRow(0, kNotesSection))));
  label->textColor = kSubtitleGrey;
  label->font = Font::systemFontOfSize(screenWidth() * kNotesFontSize / kDesignWidth);
  label->numberOfLines = isShowMoreBrifeBtn_ && !brifeBtnStatus ? kNoteLines : 0;
  label->setText(schoolDetail ? schoolDetail->instruction : std::string());
  cell->contentView()->addSubview(label);
  return cell;
}

// ---- Table delegate

std::optional<double> VTReserveViewController::heightForRowAtIndexPath(TableView*, const IndexPath& path) {
  if (path.section != kNotesSection) return kRowHeight;
  // On a screen as wide as the design, with lines of 20, collapsed notes take 3 * 20 + 12 = 72.
  // Six lines expanded take 120 + 12 = 132.
  const double shown = isShowMoreBrifeBtn_ && !brifeBtnStatus ? kNoteLines * noteLineHeight_ : notesHeight_;
  return shown + screenWidth() * kNotesMargin / kDesignWidth;
}

std::optional<double> VTReserveViewController::heightForHeaderInSection(TableView*, long section) {
  return section == kNotesSection ? kNoHeight : kHeaderHeight;
}

// Must agree with viewForFooterInSection: the full height goes to the sections that get a button
// there, the device section and notes long enough to need the toggle.
std::optional<double> VTReserveViewController::heightForFooterInSection(TableView*, long section) {
  if (section == kDeviceSection) return kFooterHeight;
  if (section == kNotesSection && isShowMoreBrifeBtn_) return kFooterHeight;
  return kNoHeight;
}

std::shared_ptr<View> VTReserveViewController::viewForFooterInSection(TableView*, long section) {
  std::weak_ptr<Responder> weak = weak_from_this();
  if (section == kDeviceSection) {
    auto button = make<Button>(Rect(0, 0, screenWidth(), kFooterHeight));
    button->setTitle("若有个别日期需要单独调整可选择");
    button->setTitleColor(kAccent);
    button->titleLabel()->font = Font::systemFontOfSize(14);
    auto arrow = make<ImageView>(Rect(screenWidth() - 30, (kFooterHeight - 15) / 2, 15, 15));
    arrow->image = Image::imageNamed("more_btn_icon");
    button->addSubview(arrow);
    button->addAction(
        [weak](Control&) {
          if (auto self = std::static_pointer_cast<VTReserveViewController>(weak.lock()))
            self->goToSomeOneChange(kOpenedByUser);
        },
        ControlEvent::TouchUpInside);
    return button;
  }
  if (section != kNotesSection || !isShowMoreBrifeBtn_) return nullptr;
  auto toggle = make<Button>(Rect(screenWidth() - 90, 0, 80, kFooterHeight));
  toggle->setTitle(brifeBtnStatus ? "收起" : "显示全部");
  toggle->setTitleColor(kAccent);
  toggle->addAction(
      [weak](Control&) {
        auto self = std::static_pointer_cast<VTReserveViewController>(weak.lock());
        if (!self) return;
        // Flipped before the reload, because the row height, the label's line limit and the toggle
        // title are read from this flag while the section is rebuilt.
        self->brifeBtnStatus = !self->brifeBtnStatus;
        self->tableView->reloadSections({kNotesSection}, TableViewRowAnimation::None);
      },
      ControlEvent::TouchUpInside);
  return toggle;
}

void VTReserveViewController::didSelectRowAtIndexPath(TableView* table, const IndexPath& path) {
  table->deselectRowAtIndexPath(path, true);
  if (path.section == kChoiceSection) pushChooser(path.row);
  // Multiplied by ten to give 20, which lands in the last branch of pushChooser. The bare section
  // value is 2, the same as kTimeRow, and would open the time chooser.
  if (path.section == kDeviceSection) pushChooser(kDeviceSection * 10);
}

// Hands the chooser the effective values, so it opens on what the row displays even when the user
// has picked nothing. Without a navigation controller it does nothing.
void VTReserveViewController::pushChooser(long which) {
  auto* nav = navigationController();
  if (!nav) return;
  const auto t = now();
  std::shared_ptr<ViewController> chooser;
  if (which == kDateRow) {
    // Stays up during the push and is taken down by viewDidDisappear.
    ProgressOverlay::showOn(nav->view().get(), true);
    auto dates = std::make_shared<VTDateChooseViewController>();
    dates->delegate = static_cast<VTDateChooseViewControllerDelegate*>(this);  // the form lies below it
    dates->startDate = choice.effectiveStartDate(t, zone());
    dates->endDate = choice.effectiveEndDate(t, zone());
    chooser = dates;
  } else if (which == kWeekRow) {
    // Worked out again on opening because, with no dates chosen, the range depends on the current
    // day.
    weekArr = choice.effectiveWeekArr(t, zone());
    auto week = std::make_shared<VTWeekChooseViewController>();
    week->delegate = static_cast<VTWeekChooseViewControllerDelegate*>(this);  // the form lies below it
    week->canChooseArr = weekArr;
    week->isSelectedArr = choice.choosedWeekArr;
    chooser = week;
  } else if (which == kTimeRow) {
    auto time = std::make_shared<VTTimeChooseViewController>();
    time->delegate = static_cast<VTTimeChooseViewControllerDelegate*>(this);  // the form lies below it
    time->roomStartTime = choice.storeStartTime;
    time->roomEndTime = choice.storeEndTime;
    // The fallbacks apply part by part: a chosen hour is kept even if the minute still comes from
    // the opening time.
    time->chooseStartHour = choice.startHour.value_or(CalendarCommon::getStartTimeOrEndTime(choice.storeStartTime, "hour"));
    time->chooseStartMinute =
        choice.startMinute.value_or(CalendarCommon::getStartTimeOrEndTime(choice.storeStartTime, "minute"));
    // Unchosen, the end is the one the form would send: whole hours from the opening.
    const auto [endHour, endMinute] = choice.effectiveEndParts();
    time->chooseEndHour = choice.endHour.value_or(endHour);
    time->chooseEndMinute = choice.endMinute.value_or(endMinute);
    chooser = time;
  } else {
    // The first opening gives each known device a count of zero so the two lists line up by index.
    // Counts from an earlier visit are kept.
    if (!allDeviceArr.empty() && devideNumberArr.empty()) devideNumberArr.assign(allDeviceArr.size(), 0);
    auto devices = std::make_shared<VTDeviceChooseViewController>();
    devices->delegate = static_cast<VTDeviceChooseViewControllerDelegate*>(this);  // the form lies below it
    devices->deiceArr = allDeviceArr;
    devices->choosedDeviceNumberArr = devideNumberArr;
    chooser = devices;
  }
  if (chooser) nav->pushViewController(chooser, true);
}

// ---- Submission

void VTReserveViewController::alert(const std::string& title, const std::string& message) {
  std::make_shared<AlertView>(title, message, nullptr, "确定")->show();
}

// The start-time rule comes first, so a booking that is too soon is refused before the user is
// asked to log in or anything is sent. It looks at the adjusted days as well as at `choice`.
void VTReserveViewController::reservationWitnData(const std::string& tag) {
  if (startIsTooSoon(choice, selfRoomInfoDic, now(), zone())) {
    alert("提示", "课室开始使用时间必须晚于预订时间30分钟以上");
    return;
  }
  if (!checkLogin(tag)) return;
  requestLoadWayOne(tag);
}

// Returns false as soon as the login screen is presented, without waiting for its result, so the
// caller has to stop there.
bool VTReserveViewController::checkLogin(const std::string& tag) {
  if (VTTools::isLoggedIn()) return true;
  LoginGate::present(*this, tag);
  return false;
}

void VTReserveViewController::requestLoadWayOne(const std::string&) {
  // Absent and empty differ here: no `room_info` means the days were not adjusted and the booking
  // may go on, while an empty one means the adjustment left no day to book.
  if (selfRoomInfoDic.room_info && selfRoomInfoDic.room_info->empty()) {
    alert("提示", "至少需要预订一天");
    return;
  }
  ScheduleStep2Input input;
  input.uid = VTTools::uid();
  input.sid = sid;
  input.roomIds = allRoomArr;
  input.roomCount = roomNumber;
  // Devices with a zero count are included too. If the device chooser was never opened, the count
  // list is empty and no devices are sent.
  for (size_t i = 0; i < allDeviceArr.size() && i < devideNumberArr.size(); ++i)
    input.devices.push_back({allDeviceArr[i].id, devideNumberArr[i]});
  input.adjusted = selfRoomInfoDic;
  kit::Value devices;
  // Kept as a member because the per-date screen receives the last body sent. The same call fills
  // `devices`, so it must run before that value is stored.
  requestDic = scheduleStep2Body(choice, input, now(), zone(), &devices);
  deviceStrDic = devices;
  request::post<VTReserveViewController>(
      *this, kScheduleApi, *requestDic, view().get(),
      [](VTReserveViewController& self, const kit::Value& reply) { self.scheduleReplyArrived(reply); });
}

void VTReserveViewController::scheduleReplyArrived(const kit::Value& reply) {
  // Taken as text so that a numeric 1 and the string "1" match the same branch.
  const std::string code = reply["code"].textOr(reply["code"].toJson());
  if (code == "1") {
    const kit::Value& id = reply["order2_id"];
    auto confirmation = NeighbourScreens::make("VTOrderConfirmationViewController",
                                               kit::Value::object({{"order2Id", id.textOr(id.toJson())}}));
    if (auto* nav = navigationController()) nav->pushViewController(confirmation, true);
  } else if (code == Shortage::kRoomCode) {
    // Entries of an earlier shortage are dropped before the new reply is read, so if it yields no
    // shortage, no alert appears and no stale entries remain.
    notEnoughArr.clear();
    notEnoughtType = Shortage::kRoomType;
    if (auto shortage = Shortage::rooms(reply)) showShortage(*shortage);
  } else if (code == Shortage::kDeviceCode) {
    notEnoughArr.clear();
    notEnoughtType = Shortage::kDeviceType;
    showShortage(Shortage::devices(reply));
  } else if (code == "40003") {
    Common::ShowHUD(view(), "请求异常，请重新预订");
  } else if (auto message = reply["msg"].text(); message && !message->empty()) {
    // A booking the server refused (dates out of order, hours outside the
    // opening times, more rooms than the store has): the user is told why.
    Common::ShowHUD(view(), *message);
  }
}

void VTReserveViewController::showShortage(const Shortage& shortage) {
  // Stored before the alert shows, because goToSomeOneChange reads the entries later, when the
  // user picks the adjustment button.
  notEnoughArr = shortage.entries;
  std::make_shared<AlertView>("", shortage.message(), static_cast<AlertViewDelegate*>(this), "重新预订",
                              std::vector<std::string>{"个别日期调整"})
      ->show();
}

// Index 1 is the added "个别日期调整" button. Any other index leaves the form as it is, ready for new
// choices.
void VTReserveViewController::clickedButtonAtIndex(AlertView*, long buttonIndex) {
  if (buttonIndex == 1) goToSomeOneChange(kAfterShortage);
}

void VTReserveViewController::goToSomeOneChange(int status) {
  auto* nav = navigationController();
  if (!nav) return;
  ProgressOverlay::showOn(nav->view().get(), true);
  const auto t = now();
  // After a shortage, days already adjusted become the source, so the user continues from the
  // booking that fell short. Otherwise the source is generated anew from the current choice and
  // room count.
  if (status == kAfterShortage && selfRoomInfoDic.room_info && !selfRoomInfoDic.room_info->empty())
    sourceRoomInfoDic = selfRoomInfoDic;
  else
    sourceRoomInfoDic.room_info = generateReferenceBooking(choice, roomNumber, t, zone());
  // At most one of these lists is filled: the shortage entries after a shortage, or the days
  // changed earlier when the user opens the screen.
  kit::Value shortEntries = kit::Value::array(), changed = kit::Value::array();
  if (status == kAfterShortage)
    for (const auto& entry : notEnoughArr) shortEntries.append(entry);
  if (status == kOpenedByUser)
    for (const auto& day : selfAlreadyChangeArr) changed.append(day);
  // Adjusted days win over the source. When the user reopens the screen after changes,
  // `mysourceDic` therefore holds the generated booking and `roomInfoDic` the adjusted one; with
  // no changes both hold the same days.
  const BookingDictionary& shown = selfRoomInfoDic.empty() ? sourceRoomInfoDic : selfRoomInfoDic;
  kit::Value request = kit::Value::array();  // the last body sent, as [key, value] pairs in order
  // Before any submission there is no body, and the list stays empty.
  for (const auto& [key, value] : requestDic.value_or(kit::net::Fields{}))
    request.append(kit::Value::array({key, value}));
  auto screen = NeighbourScreens::make(
      "VTSingleChangeViewController",
      kit::Value::object({{"startDate", CalendarCommon::getDateStr(choice.effectiveStartDate(t, zone()), zone())},
                          {"endDate", CalendarCommon::getDateStr(choice.effectiveEndDate(t, zone()), zone())},
                          {"status", status},
                          {"maxNumber", static_cast<int64_t>(allRoomArr.size())},
                          {"roomStartTime", choice.storeStartTime},
                          {"roomEndTime", choice.storeEndTime},
                          {"alreadyChangeArr", changed},
                          {"notEnoughArr", shortEntries},
                          {"notEnoughtType", notEnoughtType.value_or("")},
                          {"mysourceDic", roomInfoToJson(sourceRoomInfoDic.room_info.value_or(RoomInfo{}))},
                          {"classRoomTypeName", classDetail ? classDetail->desc : std::string()},
                          {"start_time", choice.effectiveStartTime()},
                          {"end_time", choice.effectiveEndTime()},
                          {"sid", sid},
                          {"room_count", static_cast<int64_t>(roomNumber)},
                          {"room_id", caculateRoomString(allRoomArr)},
                          {"roomInfoDic", roomInfoToJson(shown.room_info.value_or(RoomInfo{}))},
                          {"requestDic", request}}));
  nav->pushViewController(screen, true);
}

}  // namespace app
