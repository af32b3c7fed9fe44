/*
 * Keeps the lesson plan in two forms: the optional date, time and week-mark fields hold what was
 * really chosen, and setArr holds the three texts the rows show. A field left empty means the
 * default, which is worked out where it is read, so the choosers and the plan text fall back in
 * the same way. Delegate methods update the fields and setArr, then reload the table.
 * schoolNameStr is the switch: while it is empty the rows stay locked and gotoNextVC refuses. The
 * plan text is built from the fields and not from setArr.
 */
#include "app/organisation/VTReleaseHomeViewController.h"

#include "app/booking/rules/CalendarCommon.h"
#include "app/discovery/DiscoveryScale.h"
#include "app/foundation/Common.h"
#include "app/foundation/MainViewController.h"
#include "app/organisation/OrgRules.h"
#include "app/organisation/OrgViews.h"
#include "app/organisation/ReleaseCells.h"
#include "app/organisation/VTReleasePostViewController.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ProgressOverlay.h"

namespace app {

using namespace kit::ui;
using namespace organisation;

namespace {

// One icon for each row of the second section, in the same order as orginArr and setArr: dates,
// week days, time. Keep the three lists in step.
const char* const kIcons[] = {"reserve_moon_icon", "reserve_week_icon", "reserve_time_icon"};

// The day format of the plan text, the same one setEditCourseData parses. rangeText has its own
// format, meant only for the row.
std::string dayText(kit::WallTime t) { return Common::convertDateToStr(t, "yyyy-MM-dd"); }

// weekText and repeatOfMarks are given a vector here, while the choice is kept as a fixed-size
// RepeatWeek.
std::vector<int> marksOf(const RepeatWeek& week) { return std::vector<int>(week.begin(), week.end()); }

}  // namespace

// Calendar days, not 24-hour steps: a day of 25 hours (or a skipped midnight)
// would otherwise make tomorrow and the day after one date.
kit::WallTime VTReleaseHomeViewController::tomorrow() const {
  return CalendarCommon::addDays(kit::Dates::now(), 1, kit::TimeZone::device());
}
kit::WallTime VTReleaseHomeViewController::dayAfterTomorrow() const {
  return CalendarCommon::addDays(kit::Dates::now(), 2, kit::TimeZone::device());
}

void VTReleaseHomeViewController::viewDidLoad() {
  standardBar(*this, "发布课程");
  VTBaseViewController::viewDidLoad();
  MainViewController::setTabbarHidden(this, true);
  view()->backgroundColor = kPageGrey;
  orginArr = {"上课的日期范围", "每周几上课,可多选", "几点到几点上课"};
  // Starts with no row texts; they arrive with a store or an edited course, and the setters
  // enlarge the list to three before writing by index.
  setArr.clear();
  const double w = screenWidth(), h = screenHeight();
  mainTableview = table(Rect(0, kNaviHeight, w, h - kNaviHeight - kNextHeight), TableViewStyle::Plain,
                        static_cast<TableViewDataSource*>(this), static_cast<TableViewDelegate*>(this));
  view()->addSubview(mainTableview);
  nextButton = greenButton(Rect(0, h - kNextHeight, w, kNextHeight), "下一步", 16, 0);
  nextButton->addTarget(this, &VTReleaseHomeViewController::gotoNextVC, ControlEvent::TouchUpInside);
  view()->addSubview(nextButton);
  // Comes last because it reloads mainTableview, which must exist by then.
  setEditCourseData();
}

void VTReleaseHomeViewController::viewWillAppear(bool animated) {
  VTBaseViewController::viewWillAppear(animated);
  NoConnection(nullptr, nullptr);
  Common::recordPagepathWithTitle("发布课程第一步");
}

std::string VTReleaseHomeViewController::rangeText(kit::WallTime first, kit::WallTime last) const {
  return Common::convertDateToStr(first, "yyyy年MM月dd日") + "--" + Common::convertDateToStr(last, "yyyy年MM月dd日");
}

// Shared by the edit set-up, a change of dates and the opening of the week chooser, so all three
// derive the days from a range in the same way.
std::vector<std::string> VTReleaseHomeViewController::sortedWeekArr(kit::WallTime first, kit::WallTime last) const {
  auto days = CalendarCommon::getWeekArr(first, last, kit::TimeZone::device());
  return CalendarCommon::returnNewArr(days);
}

// Fills the fields from the course being edited. ComeFrom names the source and the matching model
// must be present as well; otherwise nothing is touched and the screen starts as for a new course,
// with its rows locked.
void VTReleaseHomeViewController::setEditCourseData() {
  std::optional<VTListCourseInfo_Model> plan;
  if (ComeFrom == kFromList && listModel) {
    schoolNameStr = listModel->school_name;
    schoolStartTime = listModel->school_start_time;
    schoolEndTime = listModel->school_end_time;
    plan = listModel->course_info;
  } else if (ComeFrom == kFromDetail && detailModel) {
    // A detail without a school is read through a default model, so the three lines below need no
    // check of their own.
    const auto school = detailModel->school.value_or(VTSchool_Model{});
    schoolNameStr = school.name;
    schoolStartTime = school.school_start_time;
    schoolEndTime = school.school_end_time;
    plan = detailModel->course_info;
  } else {
    return;
  }
  const auto p = plan.value_or(VTListCourseInfo_Model{});
  // Both dates must be set before setEditRepeatStr, which derives the days of the range from them.
  startDate = Common::convertStrToDate(p.start_date, "yyyy-MM-dd");
  endDate = Common::convertStrToDate(p.end_date, "yyyy-MM-dd");
  setEditRepeatStr(p.repeat);
  // A missing time leaves hour and minute unset, and caculateCourseInfoString then uses the
  // store's hours. A present one is turned into text first, because the splitter works on text.
  auto parts = [](const std::optional<double>& t, std::optional<std::string>& hour, std::optional<std::string>& minute) {
    if (!t) return;
    const std::string text = kit::formatNumber(*t);
    hour = CalendarCommon::getStartTimeOrEndTime(text, "hour");
    minute = CalendarCommon::getStartTimeOrEndTime(text, "minute");
  };
  parts(p.start_time, startHour, startMinute);
  parts(p.end_time, endHour, endMinute);
  // The middle text stays empty here because setWeekStr, called next, writes it from the marks.
  setArr = {rangeText(startDate.value_or(tomorrow()), endDate.value_or(dayAfterTomorrow())), "",
            startHour.value_or("") + " : " + startMinute.value_or("") + " \u2014 " + endHour.value_or("") + " : " +
                endMinute.value_or("")};
  setWeekStr();
  mainTableview->reloadData();
}

// Turns the stored repeat text into marks set against the days of the range. The marks must not
// outnumber the slots of RepeatWeek, since the copy follows their length; slots beyond them stay
// 0.
void VTReleaseHomeViewController::setEditRepeatStr(const std::string& repeat) {
  weekArr = sortedWeekArr(startDate.value_or(tomorrow()), endDate.value_or(dayAfterTomorrow()));
  canChooseWeekArr = weekArr;
  const auto marks = marksOfRepeat(repeat, weekArr);
  RepeatWeek week{};
  std::copy(marks.begin(), marks.end(), week.begin());
  choosedWeekArr = week;
}

// Derives the second row's text from choosedWeekArr, so call it after each change of the marks.
// Without marks the text is empty.
void VTReleaseHomeViewController::setWeekStr() {
  if (setArr.size() < 3) setArr.resize(3);
  setArr[1] = choosedWeekArr ? weekText(marksOf(*choosedWeekArr)) : "";
}

// Empties the choices so that every reader falls back to its default. Store fields and setArr are
// left alone; selectNewVaule overwrites them right after.
void VTReleaseHomeViewController::resetData() {
  startDate.reset();
  endDate.reset();
  startHour.reset();
  startMinute.reset();
  endHour.reset();
  endMinute.reset();
  choosedWeekArr.reset();
}

// Stores the new shop's data but writes the default dates and hours only into setArr. The choice
// fields stay empty, so the plan takes the range from the default days and the times from
// schoolStartTime and schoolEndTime. Setting schoolNameStr unlocks the other rows.
void VTReleaseHomeViewController::selectNewVaule(const VTReleaseCourseSModel& store) {
  resetData();
  schoolNameStr = store.name;
  schoolStartTime = store.start_time;
  schoolEndTime = store.end_time;
  schoolID = store.sid;
  const auto first = tomorrow(), second = dayAfterTomorrow();
  setArr = {rangeText(first, second), Common::weekdayStringFromDate(first) + "  " + Common::weekdayStringFromDate(second),
            setGoodTimeStr(store.start_time) + "--" + setGoodTimeStr(store.end_time)};
  mainTableview->reloadData();
}

// A new range rebuilds the marks from its own days, so week days picked earlier are dropped; the
// chosen times stay. The marks must be replaced before setWeekStr reads them.
void VTReleaseHomeViewController::resetDate(kit::WallTime first, kit::WallTime last) {
  startDate = first;
  endDate = last;
  if (setArr.size() < 3) setArr.resize(3);
  setArr[0] = rangeText(first, last);
  weekArr = sortedWeekArr(first, last);
  canChooseWeekArr = weekArr;
  choosedWeekArr = BookingChoice::weekListOfRange(canChooseWeekArr);
  setWeekStr();
  mainTableview->reloadData();
}

// Replaces only the marks; the range and the days offered for it stay as they are.
void VTReleaseHomeViewController::resetWeek(const RepeatWeek& week) {
  choosedWeekArr = week;
  setWeekStr();
  mainTableview->reloadData();
}

// Keeps the parts as given, since the plan later joins them without a separator. With "9", "30",
// "11" and "00" the row shows "9 : 30 — 11 : 00" and the plan receives "930" and "1100".
void VTReleaseHomeViewController::resetTime(const std::string& sh, const std::string& sm, const std::string& eh,
                                            const std::string& em) {
  startHour = sh;
  startMinute = sm;
  endHour = eh;
  endMinute = em;
  if (setArr.size() < 3) setArr.resize(3);
  setArr[2] = sh + " : " + sm + " \u2014 " + eh + " : " + em;
  mainTableview->reloadData();
}

// Prefers the chosen marks; when repeatOfMarks yields nothing for them, control falls through to
// the default below.
std::string VTReleaseHomeViewController::getRepeatWeekString() const {
  if (choosedWeekArr)
    if (auto repeat = repeatOfMarks(marksOf(*choosedWeekArr))) return *repeat;
  // Nothing chosen (or a stored plan marking no day): the week days of the default range, in day order.
  const auto zone = kit::TimeZone::device();
  // Each weekday text is read as a number and raised by one: texts reading 1 and 2 give "2,3".
  const long a = intValue(CalendarCommon::weekdayStringFromDate(tomorrow(), zone)) + 1;
  const long b = intValue(CalendarCommon::weekdayStringFromDate(dayAfterTomorrow(), zone)) + 1;
  return std::to_string(a) + "," + std::to_string(b);
}

// Each value falls back separately, so a plan may mix chosen dates with the store's hours. The
// hour decides for the whole time: without it the minute is ignored and the store's time is used
// unchanged.
std::string VTReleaseHomeViewController::caculateCourseInfoString() const {
  return courseInfoText(dayText(startDate.value_or(tomorrow())), dayText(endDate.value_or(dayAfterTomorrow())),
                        getRepeatWeekString(), startHour ? *startHour + startMinute.value_or("") : schoolStartTime,
                        endHour ? *endHour + endMinute.value_or("") : schoolEndTime);
}

// Without a store each row gets the title-only cell; with one, the cell that shows a value and its
// title. The remainder by 3 keeps the index inside the three icons and titles, and a row that
// setArr does not reach shows an empty value.
std::shared_ptr<TableViewCell> VTReleaseHomeViewController::cellForRowAtIndexPath(TableView* table,
                                                                                   const IndexPath& indexPath) {
  const auto row = static_cast<size_t>(indexPath.row);
  std::shared_ptr<TableViewCell> cell;
  if (!schoolNameStr) {
    cell = indexPath.section == 0
               ? VTRelesaseOrginTableViewCell::GetCellWithTableView(table, "course_add_icon", "上课门店")
               : VTRelesaseOrginTableViewCell::GetCellWithTableView(table, kIcons[row % 3], orginArr[row % 3]);
  } else if (indexPath.section == 0) {
    cell = VTReleaseSetTableViewCell::GetCellWithTableView(table, "course_add_icon", *schoolNameStr, "上课门店");
  } else {
    cell = VTReleaseSetTableViewCell::GetCellWithTableView(table, kIcons[row % 3],
                                                           row < setArr.size() ? setArr[row] : "", orginArr[row % 3]);
  }
  // Only the first two of the three rows get a line. It starts at 68 and is 1 high, which fills
  // the last point of the 69-point row.
  if (indexPath.section == 1 && row < 2) cell->contentView()->addSubview(Common::getSeparateLineImageView(Rect(12, 68, screenWidth() - 12, 1)));
  return cell;
}

void VTReleaseHomeViewController::didSelectRowAtIndexPath(TableView* table, const IndexPath& indexPath) {
  table->deselectRowAtIndexPath(indexPath, true);
  auto* nav = navigationController();
  if (!nav) return;
  if (indexPath.section == 0) {
    auto list = std::make_shared<VTReleaseTabViewController>();
    list->titleIdentfierStr = VTReleaseTabViewController::kStores;
    list->delegate = static_cast<VTReleaseTabViewControllerDelegate*>(this);
    // Tells the list whether a store has already been chosen.
    list->isSetBool = schoolNameStr.has_value();
    return nav->pushViewController(list, true);
  }
  // The other choosers need the store's data, so they open only after the first row has been
  // answered.
  if (!schoolNameStr) return tip("请先选择上课的门店");
  if (indexPath.row == 0) {
    ProgressOverlay::showOn(nav->view().get(), true);
    auto dates = std::make_shared<VTDateChooseViewController>();
    dates->delegate = static_cast<VTDateChooseViewControllerDelegate*>(this);
    dates->startDate = startDate.value_or(tomorrow());
    dates->endDate = endDate.value_or(dayAfterTomorrow());
    nav->pushViewController(dates, true);
    ProgressOverlay::hideAllOn(nav->view().get(), true);
  } else if (indexPath.row == 1) {
    // Worked out again on each opening, because choosing a store resets the dates without
    // refreshing weekArr.
    weekArr = sortedWeekArr(startDate.value_or(tomorrow()), endDate.value_or(dayAfterTomorrow()));
    auto week = std::make_shared<VTWeekChooseViewController>();
    week->delegate = static_cast<VTWeekChooseViewControllerDelegate*>(this);
    week->canChooseArr = weekArr;
    week->isSelectedArr = choosedWeekArr;
    nav->pushViewController(week, true);
  } else {
    auto time = std::make_shared<VTTimeChooseViewController>();
    time->delegate = static_cast<VTTimeChooseViewControllerDelegate*>(this);
    time->roomStartTime = schoolStartTime;
    time->roomEndTime = schoolEndTime;
    // Each part not yet chosen is taken from the store's hours: the start from its opening time,
    // the end from its closing time.
    time->chooseStartHour = startHour.value_or(CalendarCommon::getStartTimeOrEndTime(schoolStartTime, "hour"));
    time->chooseStartMinute = startMinute.value_or(CalendarCommon::getStartTimeOrEndTime(schoolStartTime, "minute"));
    time->chooseEndHour = endHour.value_or(CalendarCommon::getStartTimeOrEndTime(schoolEndTime, "hour"));
    time->chooseEndMinute = endMinute.value_or(CalendarCommon::getStartTimeOrEndTime(schoolEndTime, "minute"));
    nav->pushViewController(time, true);
  }
}

// Only the store is required, as everything else has a default. The fields are set before the push
// because the second step reads ComeFrom and the models while loading. The plan is a snapshot:
// each tap builds a new screen with the choice of that moment.
void VTReleaseHomeViewController::gotoNextVC() {
  if (!schoolNameStr) return tip("请选择上课的门店");
  auto post = std::make_shared<VTReleasePostViewController>();
  post->ComeFrom = ComeFrom;
  post->listModel = listModel;
  post->detailModel = detailModel;
  // An empty schoolID leaves sid unset, so the next screen has none unless the edited course
  // supplies it.
  if (!schoolID.empty()) post->sid = schoolID;
  post->courseInfo = caculateCourseInfoString();
  if (auto* nav = navigationController()) nav->pushViewController(post, true);
}

}  // namespace app
