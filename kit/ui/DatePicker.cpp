#include "kit/ui/DatePicker.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "kit/foundation/Clock.h"
#include "kit/foundation/Dates.h"
#include "kit/ui/Label.h"

namespace kit::ui {

namespace {

constexpr long kSecondsPerDay = 24 * 60 * 60;
constexpr int kHoursPerDay = 24, kMinutesPerHour = 60, kMonthsPerYear = 12;

// What a column of a mode holds.
enum class Column { Year, Month, Day, DayOfWindow, Hour, Minute, Hours, Minutes };

struct ColumnLayout {
  Column column;
  double share;  // of the control's width
};

// The columns of each mode, left to right.
std::vector<ColumnLayout> ColumnsOf(DatePickerMode mode) {
  switch (mode) {
    case DatePickerMode::Date:
      return {{Column::Year, 0.4}, {Column::Month, 0.3}, {Column::Day, 0.3}};
    case DatePickerMode::Time:
      return {{Column::Hour, 0.5}, {Column::Minute, 0.5}};
    case DatePickerMode::DateAndTime:
      return {{Column::DayOfWindow, 0.5}, {Column::Hour, 0.25}, {Column::Minute, 0.25}};
    case DatePickerMode::CountDownTimer:
      return {{Column::Hours, 0.5}, {Column::Minutes, 0.5}};
  }
  return {};
}

std::string Text(const char* format, int value) {
  char text[32];
  snprintf(text, sizeof text, format, value);
  return text;
}

}  // namespace

// The wheels' data source and delegate: the rows of each column and the date
// they make together, in the device's zone.
class DatePicker::Columns : public PickerViewDataSource, public PickerViewDelegate {
 public:
  explicit Columns(DatePicker* owner) : owner_(owner) {}

  void rebuild() { layout_ = ColumnsOf(owner_->mode_); }

  // Moves the day wheel's window to hold day (whole days of the zone's
  // calendar, as the start of each day); true when it moved.
  bool holdDay(WallTime day) {
    const TimeZone zone = TimeZone::device();
    const WallTime start = Dates::startOfDay(day, zone);
    if (dayCount_ > 0 && start >= firstDay_ && start < dayAt(dayCount_)) return false;
    WallTime first = start - std::chrono::seconds(kDaysEachWay * kSecondsPerDay);
    WallTime last = start + std::chrono::seconds(kDaysEachWay * kSecondsPerDay);
    if (owner_->minimumDate) first = std::max(first, Dates::startOfDay(*owner_->minimumDate, zone));
    if (owner_->maximumDate) last = std::min(last, Dates::startOfDay(*owner_->maximumDate, zone));
    firstDay_ = first;
    // Rounded as a day's row is: across a change of the zone's offset the
    // days between are an hour more or less than whole.
    const long between = static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(last - first).count());
    dayCount_ = std::max(1L, (between + kSecondsPerDay / 2) / kSecondsPerDay + 1);
    return true;
  }

  // The row of each column that shows d.
  std::vector<long> rowsOf(WallTime d) const {
    const DateComponents c = Dates::components(d, TimeZone::device());
    std::vector<long> rows;
    for (const ColumnLayout& l : layout_) {
      switch (l.column) {
        case Column::Year: rows.push_back(c.year - firstYear()); break;
        case Column::Month: rows.push_back(c.month - 1); break;
        case Column::Day: rows.push_back(c.day - 1); break;
        case Column::DayOfWindow: rows.push_back(dayRowOf(d)); break;
        case Column::Hour: rows.push_back(c.hour); break;
        case Column::Minute: rows.push_back(c.minute / interval()); break;
        case Column::Hours: rows.push_back(static_cast<long>(owner_->countDownDuration) / 3600); break;
        case Column::Minutes: rows.push_back(static_cast<long>(owner_->countDownDuration) % 3600 / 60 / interval()); break;
      }
    }
    return rows;
  }

  // The date the selected rows make (the seconds of the current date kept
  // out: a wheel's date starts on its minute).
  WallTime dateOfRows(PickerView& picker) const {
    const TimeZone zone = TimeZone::device();
    DateComponents c = Dates::components(owner_->date_, zone);
    c.second = 0;
    c.millisecond = 0;
    for (size_t i = 0; i < layout_.size(); ++i) {
      const long row = picker.selectedRowInComponent(static_cast<long>(i));
      if (row < 0) continue;
      switch (layout_[i].column) {
        case Column::Year: c.year = firstYear() + static_cast<int>(row); break;
        case Column::Month: c.month = static_cast<int>(row) + 1; break;
        case Column::Day: c.day = static_cast<int>(row) + 1; break;
        case Column::DayOfWindow: {
          const DateComponents day = Dates::components(dayAt(row), zone);
          c.year = day.year;
          c.month = day.month;
          c.day = day.day;
          break;
        }
        case Column::Hour: c.hour = static_cast<int>(row); break;
        case Column::Minute: c.minute = static_cast<int>(row) * interval(); break;
        case Column::Hours:
        case Column::Minutes: break;
      }
    }
    // A day past the end of its new month is the month's last.
    c.day = std::min(c.day, Dates::daysInMonth(c.year, c.month));
    return Dates::fromComponents(c, zone).value_or(owner_->date_);
  }

  // The count-down the selected rows make (seconds).
  double durationOfRows(PickerView& picker) const {
    double seconds = 0;
    for (size_t i = 0; i < layout_.size(); ++i) {
      const long row = std::max(0L, picker.selectedRowInComponent(static_cast<long>(i)));
      if (layout_[i].column == Column::Hours) seconds += row * 3600.0;
      if (layout_[i].column == Column::Minutes) seconds += row * interval() * 60.0;
    }
    return seconds;
  }

  // Picker data source
  long numberOfComponentsInPickerView(PickerView*) override { return static_cast<long>(layout_.size()); }
  long numberOfRowsInComponent(PickerView*, long component) override {
    if (component < 0 || component >= static_cast<long>(layout_.size())) return 0;
    switch (layout_[static_cast<size_t>(component)].column) {
      case Column::Year: return 2 * kYearsEachWay + 1;
      case Column::Month: return kMonthsPerYear;
      case Column::Day: {
        const DateComponents c = Dates::components(owner_->date_, TimeZone::device());
        return Dates::daysInMonth(c.year, c.month);
      }
      case Column::DayOfWindow: return dayCount_;
      case Column::Hour:
      case Column::Hours: return kHoursPerDay;
      case Column::Minute:
      case Column::Minutes: return (kMinutesPerHour + interval() - 1) / interval();
    }
    return 0;
  }

  // Picker delegate
  std::optional<std::string> titleForRow(PickerView*, long row, long component) override {
    if (component < 0 || component >= static_cast<long>(layout_.size())) return std::nullopt;
    switch (layout_[static_cast<size_t>(component)].column) {
      case Column::Year: return Text("%d年", firstYear() + static_cast<int>(row));
      case Column::Month: return Text("%d月", static_cast<int>(row) + 1);
      case Column::Day: return Text("%d日", static_cast<int>(row) + 1);
      case Column::DayOfWindow: return dayTitle(dayAt(row));
      case Column::Hour: return Text("%02d", static_cast<int>(row));
      case Column::Minute: return Text("%02d", static_cast<int>(row) * interval());
      case Column::Hours: return Text("%d 小时", static_cast<int>(row));
      case Column::Minutes: return Text("%d 分钟", static_cast<int>(row) * interval());
    }
    return std::nullopt;
  }
  std::shared_ptr<View> viewForRow(PickerView* picker, long row, long component,
                                   const std::shared_ptr<View>&) override {
    auto label = std::make_shared<Label>();
    label->textAlignment = TextAlignment::Center;
    label->font = Font::systemFontOfSize(kRowFontSize);
    label->adjustsFontSizeToFitWidth = true;
    label->setText(titleForRow(picker, row, component).value_or(""));
    return label;
  }
  std::optional<double> widthForComponent(PickerView* picker, long component) override {
    if (component < 0 || component >= static_cast<long>(layout_.size())) return std::nullopt;
    return picker->bounds().width() * layout_[static_cast<size_t>(component)].share;
  }
  void didSelectRow(PickerView*, long, long) override { owner_->wheelTurned(); }

 private:
  int interval() const { return std::clamp(owner_->minuteInterval, 1, kMinutesPerHour); }
  int firstYear() const {
    return std::max(Dates::kFirstYear, Dates::components(Clock::wallClockNow(), TimeZone::device()).year - kYearsEachWay);
  }
  WallTime dayAt(long row) const {
    // Whole days from the first, each taken at its own start (a zone's day
    // is not always 24 hours long): noon of the day, then its start.
    const WallTime noon = firstDay_ + std::chrono::seconds(row * kSecondsPerDay + kSecondsPerDay / 2);
    return Dates::startOfDay(noon, TimeZone::device());
  }
  long dayRowOf(WallTime d) const {
    const auto from = std::chrono::duration_cast<std::chrono::seconds>(Dates::startOfDay(d, TimeZone::device()) -
                                                                       firstDay_);
    // Rounded: a day of 23 or 25 hours moves the start by an hour.
    const long row = static_cast<long>((from.count() + kSecondsPerDay / 2) / kSecondsPerDay);
    return std::clamp(row, 0L, std::max(0L, dayCount_ - 1));
  }
  std::string dayTitle(WallTime day) const {
    const TimeZone zone = TimeZone::device();
    const DateComponents c = Dates::components(day, zone);
    const DateComponents today = Dates::components(Clock::wallClockNow(), zone);
    if (c.year == today.year && c.month == today.month && c.day == today.day) return "今天";
    const std::string date = Text("%d月", c.month) + Text("%d日", c.day);
    if (c.year != today.year) return Text("%d年", c.year) + date;
    return date + " " + Dates::weekdayName(c.weekday);
  }

  DatePicker* owner_;  // owns us
  std::vector<ColumnLayout> layout_;
  WallTime firstDay_{};
  long dayCount_ = 0;
};

DatePicker::DatePicker(const Rect& frame)
    : Control(frame), date_(Clock::wallClockNow()), columns_(std::make_unique<Columns>(this)) {
  wheels_ = std::make_shared<PickerView>(Rect(0, 0, frame.width(), frame.height()));
  wheels_->backgroundColor = Color::clear();
  // Both live as long as this control: it owns the data source and holds the
  // wheels as its subview.
  wheels_->dataSource = static_cast<PickerViewDataSource*>(columns_.get());
  wheels_->delegate = static_cast<PickerViewDelegate*>(columns_.get());
  addSubview(wheels_);
  columns_->rebuild();
  showDate();
}

DatePicker::~DatePicker() {
  wheels_->dataSource = nullptr;
  wheels_->delegate = nullptr;
}

void DatePicker::setDatePickerMode(DatePickerMode mode) {
  mode_ = mode;
  columns_->rebuild();
  wheels_->reloadAllComponents();
  showDate();
}

DatePicker::Date DatePicker::clamp(Date d) const {
  if (minimumDate && d < *minimumDate) d = *minimumDate;
  if (maximumDate && d > *maximumDate) d = *maximumDate;
  return d;
}

void DatePicker::setDate(Date d, bool) {
  date_ = clamp(d);
  showDate();
}

void DatePicker::userSetDate(Date d) {
  if (!enabled()) return;
  date_ = clamp(d);
  showDate();
  sendActionsForControlEvents(ControlEvent::ValueChanged);
}

void DatePicker::showDate() {
  const bool moved = mode_ == DatePickerMode::DateAndTime && columns_->holdDay(date_);
  // The day wheel's rows, and the days of the month, follow the date.
  if (moved || mode_ == DatePickerMode::Date) wheels_->reloadAllComponents();
  const std::vector<long> rows = columns_->rowsOf(date_);
  for (size_t c = 0; c < rows.size(); ++c) wheels_->selectRow(rows[c], static_cast<long>(c), false);
}

void DatePicker::wheelTurned() {
  if (!enabled()) {
    showDate();  // a disabled control keeps its date
    return;
  }
  if (mode_ == DatePickerMode::CountDownTimer) {
    countDownDuration = columns_->durationOfRows(*wheels_);
    sendActionsForControlEvents(ControlEvent::ValueChanged);
    return;
  }
  userSetDate(columns_->dateOfRows(*wheels_));
}

void DatePicker::layoutSubviews() { wheels_->setFrame(bounds()); }

std::string DatePicker::describeState() const {
  return " date=" + formatDate(date_, "yyyy-MM-dd HH:mm").valueOr("?");
}

}  // namespace kit::ui
