/*
 * Draws a calendar with one table row for each month and turns taps into reports. The two load
 * methods choose the mode and store its data; rebuild() combines that data with the months built
 * at construction into grids_, from which the table takes its row count, heights and cells. A tap
 * comes back through chooseDate(), which in range mode changes the selection, rebuilds and then
 * reports, and in marks mode only reports. A change to the mode, marks or selection shows only
 * after rebuild().
 */
#include "app/booking/HLCalendarView.h"

#include "app/booking/rules/CalendarCommon.h"
#include "app/discovery/DiscoveryScale.h"
#include "kit/ui/ImageView.h"

namespace app {

using namespace kit::ui;

namespace {

const std::vector<std::string> kWeekHeader = {"周日", "周一", "周二", "周三", "周四", "周五", "周六"};
constexpr double kMargin = 10;

Color colorOf(DayNumberColor c) {
  switch (c) {
    case DayNumberColor::Grey: return Color::rgb(187, 188, 185);
    case DayNumberColor::Blue: return Color::rgb(0, 160, 233);
    case DayNumberColor::Green: return Color::rgb(30, 180, 130);
    case DayNumberColor::White: return Color::whiteColor();
    default: return Color::blackColor();
  }
}

Color backgroundOf(DayBackground b) {
  switch (b) {
    case DayBackground::LightGreen: return Color::rgb(110, 210, 180);
    case DayBackground::Green: return Color::rgb(30, 180, 130);
    default: return Color::whiteColor();
  }
}

// The marks of marks mode, as small pictures along the foot of the day.
void addMarks(Button& button, const DayCellState& s) {
  // With a side of 48 a mark is 12 wide and lies at y 34; the first starts at x 18, the next at
  // 24, so neighbours overlap by half. A mark that is not shown takes up no place.
  const double side = button.bounds().width(), mark = side / 4;
  double x = (side - mark) / 2;
  for (const auto& [shown, image] : {std::pair{s.selectedView, "reserve_schoose_icon"},
                                     std::pair{s.alreadyUsedView, "reserve_sban_icon"},
                                     std::pair{s.alreadyChangeView, "reserve_sadjustment_icon"}}) {
    if (!shown) continue;
    auto view = make<ImageView>(Rect(x, side - mark - 2, mark, mark));
    view->image = Image::imageNamed(image);
    // The mark lies on top of the button and must let touches through, or a tap on it would not
    // choose the day.
    view->userInteractionEnabled = false;
    button.addSubview(view);
    x += mark / 2;
  }
}

}  // namespace

// firstDate sets the months and also stays as now_ for the marks grids, so a view kept past
// midnight goes on with its old day.
HLCalendarView::HLCalendarView(const Rect& frame, kit::WallTime firstDate, const kit::TimeZone& zone)
    : View(frame), zone_(zone), now_(firstDate), months_(CalendarMonths::build(firstDate, zone)) {
  backgroundColor = Color::clear();
  tableView = make<TableView>(bounds());
  tableView->separatorStyle = TableViewCellSeparatorStyle::None;
  tableView->backgroundColor = Color::clear();
  tableView->dataSource = static_cast<TableViewDataSource*>(this);  // the table lives in this view
  tableView->delegate = static_cast<TableViewDelegate*>(this);
  addSubview(tableView);
  // Starts in range mode with nothing chosen, so the table has rows even before a load method is
  // called.
  grids_ = RangeGrid::build(months_, std::nullopt, std::nullopt, zone_);
}

// A screen 375 wide gives (375 - 20) / 7, about 50.7 points a day.
double HLCalendarView::daySide() const { return (screenWidth() - 2 * kMargin) / 7; }

// The strip serves twice, for the title and for the week header. A height of 667 gives 38 points;
// 480 is counted as 568 and gives about 32.4.
double HLCalendarView::headerStrip() const {
  double h = screenHeight();
  if (h == 480) h = 568;
  return h * 76 / 1334;
}

void HLCalendarView::loadDatasCheckIn(std::optional<kit::WallTime> checkIn, std::optional<kit::WallTime> checkOut) {
  marksMode_ = false;
  selection_ = RangeSelection(checkIn, checkOut);
  rebuild();
}

void HLCalendarView::loadDatasCanclickStart(kit::WallTime start, kit::WallTime end,
                                            const std::vector<std::string>& chooseArr,
                                            const std::vector<std::string>& alreadyChange,
                                            const std::vector<std::string>& notEnough) {
  marksMode_ = true;
  marksStart_ = start;
  marksEnd_ = end;
  // The short days go second and the adjusted ones third, the reverse of this method's parameters.
  // All three have the same type, so the compiler would not notice a swap.
  marks_ = {MarksGrid::keysOf(chooseArr), MarksGrid::keysOf(notEnough), MarksGrid::keysOf(alreadyChange)};
  rebuild();
}

void HLCalendarView::rebuild() {
  grids_ = marksMode_ ? MarksGrid::build(months_, marksStart_, marksEnd_, marks_, now_, zone_)
                      : RangeGrid::build(months_, selection_.checkInTime, selection_.checkOutTime, zone_);
  tableView->reloadData();
}

// Returns whether the tap was accepted. dayKey is the full key in seconds, not the day number
// stored in a button's tag.
bool HLCalendarView::chooseDate(int64_t dayKey) {
  if (marksMode_) {
    // Marks mode looks in the grids because only they know which days are enabled; the empty
    // places before and after a month are skipped.
    for (const auto& grid : grids_)
      for (const auto& c : grid.cells)
        if (c && c->tag == dayKey && c->enabled) {
          if (selectADate) selectADate(c->day->dayDate);
          return true;
        }
    return false;
  }
  // Range mode looks in the months and leaves it to press() to accept or refuse the day. The
  // pointer stays valid through the call, since months_ is not changed here.
  const HLDayModel* day = nullptr;
  for (const auto& m : months_.arrayMonths)
    for (const auto& d : m.daysArray)
      if (d.dayKey == dayKey) day = &d;
  if (!day) return false;
  if (!selection_.press(*day, months_.todayKey, zone_)) return false;
  rebuild();
  // Reporting after the rebuild lets the owner read the new grids() and selection() inside its
  // callback.
  if (block && selection_.checkInTime)
    block(*selection_.checkInTime, selection_.checkOutTime.value_or(*selection_.checkInTime));
  return true;
}

std::optional<double> HLCalendarView::heightForRowAtIndexPath(TableView*, const IndexPath& path) {
  const auto& grid = grids_.at(static_cast<size_t>(path.row));
  // At 375 x 667 a month of five weeks takes 2 * 38 + 5 * 50.7, about 330 points.
  return 2 * headerStrip() + daySide() * grid.weekRows;
}

std::shared_ptr<TableViewCell> HLCalendarView::cellForRowAtIndexPath(TableView*, const IndexPath& path) {
  // A new cell is made for each request, so no buttons of another month can be left in it.
  auto cell = std::make_shared<TableViewCell>();
  cell->selectionStyle = TableViewCellSelectionStyle::None;
  const auto& grid = grids_.at(static_cast<size_t>(path.row));
  const double strip = headerStrip(), side = daySide(), w = screenWidth();
  auto title = make<Label>(Rect(0, 0, w, strip));
  title->textAlignment = TextAlignment::Center;
  title->setText(std::to_string(grid.month->worldYear) + " 年 " + std::to_string(grid.month->worldMoth) + " 月 ");
  cell->contentView()->addSubview(title);
  for (size_t i = 0; i < kWeekHeader.size(); ++i) {
    auto label = make<Label>(Rect(kMargin + side * static_cast<double>(i), strip, side, strip));
    label->textAlignment = TextAlignment::Center;
    label->font = Font::systemFontOfSize(13);
    label->setText(kWeekHeader[i]);
    cell->contentView()->addSubview(label);
  }
  // The button actions hold the view weakly: the view owns the table that holds the buttons, and a
  // strong pointer would close a cycle.
  std::weak_ptr<Responder> weak = weak_from_this();
  for (size_t i = 0; i < grid.cells.size(); ++i) {
    // An empty place draws nothing but still counts in i, which keeps the days under their
    // weekdays: i = 9 is column 2 of the second week.
    if (!grid.cells[i]) continue;
    const DayCellState& s = *grid.cells[i];
    const double x = kMargin + side * static_cast<double>(i % 7), y = 2 * strip + side * static_cast<double>(i / 7);
    auto button = make<Button>(Rect(x, y, side, side));
    // The division brings the key down to a small number: 1,728,000,000 seconds become day 20,000.
    button->tag = static_cast<int>(s.tag / CalendarCommon::kSecondsPerDay);  // days since 1970 fit a tag
    button->backgroundColor = backgroundOf(s.background);
    button->setTitle(std::to_string(s.day->worldDay));
    button->setTitleColor(colorOf(s.color));
    button->titleLabel()->font = Font::fontWithName("Helvetica-Light", 14);
    button->setEnabled(s.enabled);
    // A range's ends: the mark fills the day behind its number, which stays
    // whole and centred, white on it (a picture beside the title would
    // squeeze the number out).
    if (s.firstDayImage) button->setBackgroundImage(Image::imageNamed("order_startchoose_btn"));
    if (s.lastDayImage) button->setBackgroundImage(Image::imageNamed("order_endchoose_btn"));
    addMarks(*button, s);
    // The action captures the full key, so the tap does not depend on the shortened tag.
    const int64_t key = s.tag;
    button->addAction(
        [weak, key](Control&) {
          if (auto self = std::static_pointer_cast<HLCalendarView>(weak.lock())) self->chooseDate(key);
        },
        ControlEvent::TouchUpInside);
    cell->contentView()->addSubview(button);
  }
  return cell;
}

}  // namespace app
