#pragma once
// HLCalendarView: the booking calendar, a table of the twelve months shown,
// each row a month title, the week header and 42 day buttons drawn from the
// calendar model (CalendarMonths). In range mode (RangeGrid) a tap goes to the
// range selection; every accepted tap rebuilds the grids and reports (first,
// last), or (first, first) after a first day alone. In marks mode (MarksGrid)
// the days of a booking carry their rented, short and adjusted marks and a tap
// on a day of the adjustment window reports that day. The owner embeds the
// view and keeps it through its view tree. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/booking/rules/CalendarModel.h"
#include "kit/ui/Button.h"
#include "kit/ui/TableView.h"

namespace app {

class HLCalendarView : public kit::ui::View,
                       private kit::ui::TableViewDataSource,
                       private kit::ui::TableViewDelegate {
 public:
  using Report = std::function<void(kit::WallTime first, kit::WallTime last)>;

  HLCalendarView(const kit::ui::Rect& frame, kit::WallTime firstDate, const kit::TimeZone& zone);

  // Range mode with a preset range (the first tap starts a new one).
  void loadDatasCheckIn(std::optional<kit::WallTime> checkIn, std::optional<kit::WallTime> checkOut);
  // Marks mode: the booking's range (the window reaches a week beyond both
  // ends) and its rental, adjusted and short days as day strings.
  void loadDatasCanclickStart(kit::WallTime start, kit::WallTime end, const std::vector<std::string>& chooseArr,
                              const std::vector<std::string>& alreadyChange, const std::vector<std::string>& notEnough);
  // A tap on the day with this day key (as a day button's tag holds it).
  bool chooseDate(int64_t dayKey);

  Report block;                                   // range mode
  std::function<void(kit::WallTime day)> selectADate;  // marks mode
  const CalendarMonths& months() const { return months_; }
  const RangeSelection& selection() const { return selection_; }
  const std::vector<MonthGrid>& grids() const { return grids_; }
  std::shared_ptr<kit::ui::TableView> tableView;

 private:
  // Table data source
  long numberOfRowsInSection(kit::ui::TableView*, long) override { return static_cast<long>(grids_.size()); }
  std::shared_ptr<kit::ui::TableViewCell> cellForRowAtIndexPath(kit::ui::TableView* table,
                                                                const kit::ui::IndexPath& indexPath) override;
  // Table delegate
  std::optional<double> heightForRowAtIndexPath(kit::ui::TableView* table,
                                                const kit::ui::IndexPath& indexPath) override;

  double daySide() const;
  double headerStrip() const;

  void rebuild();

  kit::TimeZone zone_;
  kit::WallTime now_;
  CalendarMonths months_;
  bool marksMode_ = false;
  kit::WallTime marksStart_, marksEnd_;
  MarksGrid::Marks marks_;
  RangeSelection selection_;
  std::vector<MonthGrid> grids_;
};

}  // namespace app
