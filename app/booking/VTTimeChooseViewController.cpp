/*
 * Lets the user pick a start and an end time from wheels in a sheet that slides up over a two-row
 * table. openSheet gives a new sheet its hours and type, setStartView positions the wheels, and
 * didSelectRow records the picked parts in the sheet. Confirming passes them to returnChooseTime,
 * which stores them on the screen and redraws the rows; a new start also adjusts the end and opens
 * the end sheet. An empty choose field means that nothing has been picked yet. The sheet's type
 * and times must be set before setStartView, because the wheel lists are computed from them.
 */
#include "app/booking/VTTimeChooseViewController.h"

#include <algorithm>
#include <cstdlib>

#include "app/booking/rules/CalendarCommon.h"
#include "app/discovery/DiscoveryScale.h"
#include "app/foundation/Common.h"
#include "app/foundation/MainViewController.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/NavigationController.h"

namespace app {

using namespace kit::ui;

namespace {

const Color kTimeAccent = Color::rgb(30, 180, 130);
constexpr double kSheetUnits = 546, kBarUnits = 80, kTitleBottomUnits = 210, kWheelTop = 218, kWheelBottom = 496;
constexpr double kDim = 0.85;

// Scales a length from a layout 1334 units tall to the screen height. On a 667-point screen the
// 546-unit sheet is 273 points tall; on a 480-point screen it is 546 * 568 / 1334, about 232.
double units(double n) {
  double h = screenHeight();
  if (h == 480) h = 568;  // the small phone is drawn as the 568-point one
  return n * h / 1334;
}

std::string timePart(const std::string& time, const char* type) { return CalendarCommon::getStartTimeOrEndTime(time, type); }

// The row of a wheel for a time part as a row of the screen shows it: the row
// of the same number (a compact time's "08" is the wheel's "8"), else the
// nearest one, so that a sheet opens on what its row shows or as close to it
// as the wheel allows. No part given: the first row.
long nearestRow(const std::vector<std::string>& list, const std::string& item) {
  // For an empty list the 0 names no real row, so a caller that indexes the list has to rule that
  // case out itself.
  if (list.empty() || item.empty()) return 0;
  const long wanted = intValue(item);
  long best = 0;
  // The strict comparison keeps the earlier row on a tie: 9 against "8" and "10" gives row 0.
  for (size_t i = 1; i < list.size(); ++i)
    if (std::labs(intValue(list[i]) - wanted) < std::labs(intValue(list[static_cast<size_t>(best)]) - wanted))
      best = static_cast<long>(i);
  return best;
}

}  // namespace

// ---- Sheet

VTChooseTimePickerView::VTChooseTimePickerView(const Rect& frame) : View(frame) {
  backgroundColor = Color::clear();
  const double w = frame.width(), h = frame.height();
  auto above = make<View>(Rect(0, 0, w, h - units(kSheetUnits)));
  above->addGestureRecognizer(std::make_shared<TapGestureRecognizer>([this](GestureRecognizer& tap) {
    // The point is read and the callback copied before closing starts, so the running callback
    // stays alive even if the sheet that held it is let go.
    const Point at = tap.locationInView(nullptr);
    auto told = tappedAbove;  // the screen may replace this sheet
    cancelTheChoose();
    if (told) told(at);
  }));
  addSubview(above);
  // The sheet starts with its top at the bottom edge, out of sight. setStartView slides it up and
  // cancelTheChoose returns it to this position.
  sheet_ = make<View>(Rect(0, h, w, units(kSheetUnits)));
  sheet_->backgroundColor = Color::whiteColor();
  auto bar = make<View>(Rect(0, 0, w, units(kBarUnits)));
  bar->backgroundColor = Color::rgb(240, 240, 240);
  // Both buttons take 180/750 of the width: on a 375-point screen that is 90 points, so the right
  // one starts at 285.
  auto button = [&](const std::string& title, double x, void (VTChooseTimePickerView::*action)()) {
    auto b = make<Button>(Rect(x, 0, w * 180 / 750, units(kBarUnits)));
    b->setTitle(title);
    b->setTitleColor(Color::blackColor());
    b->titleLabel()->font = Font::fontWithName("HelveticaNeue-UltraLight", 15);
    b->addTarget(this, action, ControlEvent::TouchUpInside);
    bar->addSubview(b);
  };
  button("取消", 0, &VTChooseTimePickerView::cancelTheChoose);
  button("确定", w - w * 180 / 750, &VTChooseTimePickerView::sureBtnClick);
  sheet_->addSubview(bar);
  nameLabel = make<Label>(Rect(0, units(kBarUnits), w, units(kTitleBottomUnits - kBarUnits)));
  nameLabel->textAlignment = TextAlignment::Center;
  nameLabel->font = Font::fontWithName("HelveticaNeue-UltraLight", 15);
  sheet_->addSubview(nameLabel);
  // The wheels cover units 218 to 496 of the sheet, which leaves 50 of its 546 units free below
  // them.
  m_pickerView = make<PickerView>(Rect(0, units(kWheelTop), w, units(kWheelBottom - kWheelTop)));
  m_pickerView->dataSource = static_cast<PickerViewDataSource*>(this);  // the wheels live in our sheet
  m_pickerView->delegate = static_cast<PickerViewDelegate*>(this);
  sheet_->addSubview(m_pickerView);
  addSubview(sheet_);
}

// The list is rebuilt on each call from the current fields. For an end it depends on the chosen
// start, so chooseStartHour and chooseStartMinute must be filled in before an end sheet asks for
// its rows.
std::vector<std::string> VTChooseTimePickerView::hours() const {
  if (chooseType == kStart) return CalendarCommon::getStartHourArr(startTime, endTime);
  return CalendarCommon::getEndHourArr(chooseStartHour, roomEndTime, chooseStartMinute, endTime);
}

// Start minutes depend on the hour on the wheel, with the opening hour standing in until one is
// chosen. End minutes depend on the start minute alone, so turning the end hour never changes
// them.
std::vector<std::string> VTChooseTimePickerView::minutes() const {
  if (chooseType == kStart)
    return CalendarCommon::getStartMinuteArr(chooseStartHour.empty() ? startTime : chooseStartHour, roomStartTime,
                                             endTime, roomEndTime);
  return CalendarCommon::getEndMinuteArr(chooseStartMinute);
}

long VTChooseTimePickerView::numberOfRowsInComponent(PickerView*, long component) {
  // Component 1 is the fixed colon between the hour wheel (0) and the minute wheel (2), hence its
  // single row.
  if (component == 1) return 1;
  return static_cast<long>(component == 0 ? hours().size() : minutes().size());
}

std::optional<std::string> VTChooseTimePickerView::titleForRow(PickerView*, long row, long component) {
  if (component == 1) return chooseType == kStart ? ":" : " :";
  const auto list = component == 0 ? hours() : minutes();
  // The list may have changed since the picker counted its rows, so a row outside it gets no title
  // instead of an invalid access.
  if (row < 0 || static_cast<size_t>(row) >= list.size()) return std::nullopt;
  return list[static_cast<size_t>(row)];
}

// Records the picked row in the field that matches the wheel and the sheet type. The colon and
// rows outside the list are ignored. setStartView also calls this directly, so the fields match
// the wheels even if the user confirms without turning one.
void VTChooseTimePickerView::didSelectRow(PickerView* picker, long row, long component) {
  const auto list = component == 0 ? hours() : minutes();
  if (component == 1 || row < 0 || static_cast<size_t>(row) >= list.size()) return;
  const std::string& item = list[static_cast<size_t>(row)];
  if (component == 0 && chooseType == kStart) {
    chooseStartHour = item;
    // A new start hour can bring a different minute list. The minute wheel is reloaded and put
    // back on its first row, and the stored minute follows it; otherwise a minute of the previous
    // hour could be handed back.
    picker->reloadComponent(2);
    picker->selectRow(0, 2, false);
    const auto first = minutes();
    chooseStartMinute = first.empty() ? std::string() : first.front();
  } else if (component == 0) {
    chooseEndHour = item;
  } else if (chooseType == kStart) {
    chooseStartMinute = item;
  } else {
    chooseEndMinute = item;
  }
}

// Needs chooseType, the opening hours and, for an end, the chosen start to be set already. The
// sheet must also have its final bounds, since the slide is computed from them.
void VTChooseTimePickerView::setStartView(const std::string& hour, const std::string& minute) {
  nameLabel->setText(chooseType == kStart ? "请选择开始时间" : "请选择结束时间");
  const auto hourList = hours();
  const long hourRow = nearestRow(hourList, hour);
  // The start sheet's minutes are those of the hour it opens on.
  if (chooseType == kStart) chooseStartHour = hourList.empty() ? std::string() : hourList[static_cast<size_t>(hourRow)];
  m_pickerView->reloadAllComponents();
  // Worked out before the hour is reported below, but applied after it, because reporting a start
  // hour resets the minute wheel to row 0. With minutes "00" and "30" and a wanted "30", the wheel
  // goes to row 0 and then to row 1, and "30" is what stays stored.
  const long minuteRow = nearestRow(minutes(), minute);
  m_pickerView->selectRow(hourRow, 0, false);
  didSelectRow(m_pickerView.get(), hourRow, 0);
  m_pickerView->selectRow(minuteRow, 2, false);
  didSelectRow(m_pickerView.get(), minuteRow, 2);
  View::animateWithDuration(kShowDuration, [this] {
    sheet_->setFrame(Rect(0, bounds().height() - sheet_->frame().height(), bounds().width(), sheet_->frame().height()));
    backgroundColor = Color(0, 0, 0, kDim);
  });
}

void VTChooseTimePickerView::sureBtnClick() {
  // Closing starts before the delegate is told, because confirming a start makes the screen open
  // the end sheet at once. Without a delegate the sheet just closes.
  cancelTheChoose();
  auto* d = delegate.get();
  if (!d) return;
  if (chooseType == kStart) {
    // Empty parts fall back to the opening hour and the first minute on the wheel.
    const auto list = minutes();
    d->returnChooseTime(chooseStartHour.empty() ? startTime : chooseStartHour,
                        !chooseStartMinute.empty() ? chooseStartMinute : (list.empty() ? "" : list.front()), kStart);
    return;
  }
  const auto list = hours();
  // No end hour left after this start: nothing is handed back.
  if (chooseEndHour.empty() && list.empty()) return;
  // The end minute defaults to the start minute, which keeps the span at whole hours: a start at 9
  // : 30 gives an end at some hour : 30.
  d->returnChooseTime(chooseEndHour.empty() ? list.front() : chooseEndHour,
                      chooseEndMinute.empty() ? chooseStartMinute : chooseEndMinute, kEnd);
}

void VTChooseTimePickerView::cancelTheChoose() {
  // The completion block holds this reference, so the sheet outlives the slide even if the screen
  // has already replaced its own pointer to it.
  auto self = sharedAs<View>();
  View::animateWithDuration(
      kHideDuration,
      [this] {
        sheet_->setFrame(Rect(0, bounds().height(), bounds().width(), sheet_->frame().height()));
        backgroundColor = Color::clear();
      },
      [self](bool) { self->removeFromSuperview(); });
}

// ---- Screen

void VTTimeChooseViewController::viewDidLoad() {
  leftButtonStatus = 2;
  leftCustomButtonImage = "arrow_back";
  rightButtonStatus = 1;
  rightCustomButtonTitle = "保存";
  setTitleStr("上课时间");
  VTBaseViewController::viewDidLoad();
  view()->backgroundColor = Color::rgb(242, 243, 243);
  // If either time is missing both are replaced, so the rows never pair a given time with an
  // opening or closing one.
  if (startTime.empty() || endTime.empty()) {
    startTime = roomStartTime;
    endTime = roomEndTime;
  }
  tableView = make<TableView>(Rect(0, kNaviHeight, screenWidth(), screenHeight() - kNaviHeight));
  tableView->rowHeight = 50;
  tableView->scrollEnabled = false;
  tableView->backgroundColor = Color::clear();
  tableView->dataSource = static_cast<TableViewDataSource*>(this);  // the table lives in our view
  tableView->delegate = static_cast<TableViewDelegate*>(this);
  view()->addSubview(tableView);
}

void VTTimeChooseViewController::viewWillAppear(bool animated) {
  VTBaseViewController::viewWillAppear(animated);
  MainViewController::setTabbarHidden(this, true);
  Common::recordPagepathWithTitle(kPagePath);
}

// Row 0 is the start and any other row the end. Hour and minute fall back separately, so a chosen
// hour can stand beside the minute of the stored time.
std::pair<std::string, std::string> VTTimeChooseViewController::shownParts(long row) const {
  const std::string& time = row == 0 ? startTime : endTime;
  const std::string& hour = row == 0 ? chooseStartHour : chooseEndHour;
  const std::string& minute = row == 0 ? chooseStartMinute : chooseEndMinute;
  return {hour.empty() ? timePart(time, "hour") : hour, minute.empty() ? timePart(time, "minute") : minute};
}

std::string VTTimeChooseViewController::rowTime(long row) const {
  const auto [hour, minute] = shownParts(row);
  return hour + " : " + minute;
}

std::shared_ptr<TableViewCell> VTTimeChooseViewController::cellForRowAtIndexPath(TableView*, const IndexPath& path) {
  auto cell = std::make_shared<TableViewCell>(TableViewCellStyle::Value1);
  cell->selectionStyle = TableViewCellSelectionStyle::None;
  cell->textLabel()->setText(path.row == 0 ? "上课开始时间" : "上课结束时间");
  cell->detailTextLabel()->setText(rowTime(path.row));
  cell->detailTextLabel()->textColor = kTimeAccent;
  return cell;
}

void VTTimeChooseViewController::didSelectRowAtIndexPath(TableView*, const IndexPath& path) { openSheet(path.row); }

// Builds a new sheet each time and drops the screen's reference to the previous one, which may
// still be sliding out.
void VTTimeChooseViewController::openSheet(long row) {
  sheet = make<VTChooseTimePickerView>(view()->bounds());
  sheet->delegate = static_cast<VTChooseTimePickerViewDelegate*>(this);  // the sheet lives in our view
  // A tap on a row through the dim area opens that row's sheet.
  std::weak_ptr<VTTimeChooseViewController> weak = sharedAs<VTTimeChooseViewController>();
  // The screen owns the sheet and the sheet owns this callback, so a strong capture would keep
  // both alive forever. A tap that hits no row only closes the sheet.
  sheet->tappedAbove = [weak](Point at) {
    auto self = weak.lock();
    if (!self) return;
    if (auto path = self->tableView->indexPathForRowAtPoint(self->tableView->convertPointFrom(at, nullptr)))
      self->openSheet(path->row);
  };
  sheet->roomStartTime = roomStartTime;
  sheet->roomEndTime = roomEndTime;
  sheet->endTime = timePart(roomEndTime, "hour");
  view()->addSubview(sheet);
  if (row == 0) {
    sheet->chooseType = VTChooseTimePickerView::kStart;
    sheet->startTime = timePart(roomStartTime, "hour");
    const auto [hour, minute] = shownParts(0);
    sheet->setStartView(hour, minute);
    return;
  }
  sheet->chooseType = VTChooseTimePickerView::kEnd;
  const bool chosen = !chooseStartHour.empty();
  sheet->chooseStartHour = chosen ? chooseStartHour : timePart(roomStartTime, "hour");
  sheet->chooseStartMinute = chosen ? chooseStartMinute : timePart(roomStartTime, "minute");
  // Also after a new start: the end its row still shows, or the nearest end
  // the new start allows.
  const auto [hour, minute] = shownParts(1);
  sheet->setStartView(hour, minute);
}

// Expects the new start to be stored already. It asks for end hours with the same four arguments
// the end sheet will use, so both agree on what is allowed.
void VTTimeChooseViewController::endFollowsStart() {
  const auto ends =
      CalendarCommon::getEndHourArr(chooseStartHour, roomEndTime, chooseStartMinute, timePart(roomEndTime, "hour"));
  // With no end hour available there is nothing to move to, and the end stays as it was.
  if (ends.empty()) return;
  const auto [hour, minute] = shownParts(1);
  const long endHour = intValue(hour);
  // Both parts must fit. If the start is 10 : 30 and the hours are "11" and "12", a shown end of
  // 11 : 00 fails on the minute and becomes 11 : 30, while 9 : 30 fails on the hour and also
  // becomes 11 : 30.
  const bool fits = intValue(minute) == intValue(chooseStartMinute) &&
                    std::any_of(ends.begin(), ends.end(), [endHour](const std::string& e) { return intValue(e) == endHour; });
  if (fits) return;
  chooseEndHour = ends[static_cast<size_t>(nearestRow(ends, hour))];
  chooseEndMinute = chooseStartMinute;
}

void VTTimeChooseViewController::returnChooseTime(const std::string& hour, const std::string& minute, int type) {
  if (type == VTChooseTimePickerView::kStart) {
    chooseStartHour = hour;
    chooseStartMinute = minute;
    // The end is settled before the reload so that both rows show the new pair, and before
    // openSheet, which opens the end wheels on what the end row shows.
    endFollowsStart();
    tableView->reloadData();
    openSheet(1);
    return;
  }
  chooseEndHour = hour;
  chooseEndMinute = minute;
  tableView->reloadData();
}

void VTTimeChooseViewController::rightCustomButtonClick(Button*) {
  if (auto* d = delegate.get())
    d->resetTime(chooseStartHour.empty() ? timePart(roomStartTime, "hour") : chooseStartHour,
                 chooseStartMinute.empty() ? timePart(roomStartTime, "minute") : chooseStartMinute,
                 chooseEndHour.empty() ? timePart(roomEndTime, "hour") : chooseEndHour,
                 chooseEndMinute.empty() ? timePart(roomEndTime, "minute") : chooseEndMinute);
  if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}

}  // namespace app
