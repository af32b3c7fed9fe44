#pragma once
// VTReleaseHomeViewController: "发布课程", the first publishing step: the store,
// the range of dates, the week days and the daily time of the lessons, chosen
// with the store list and the booking choosers. It sends nothing itself: "下一步"
// turns the choice into the lesson plan (course_info) and opens the second step.
// Until a store is chosen only the titles show and the other rows are locked;
// choosing a store shows the defaults (tomorrow and the day after, their week
// days, the store's hours), and choosing another store returns to them. Opened
// for a new course or, with a course of the list or of a detail, to edit it.
// Pushed by its openers; choosers report back through the delegates. Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/booking/VTDateChooseViewController.h"
#include "app/booking/VTTimeChooseViewController.h"
#include "app/booking/VTWeekChooseViewController.h"
#include "app/booking/rules/BookingRules.h"
#include "app/booking/rules/CalendarCommon.h"
#include "app/foundation/MyCourseRecords.h"
#include "app/foundation/VTBaseViewController.h"
#include "app/organisation/VTReleaseTabViewController.h"
#include "kit/foundation/Dates.h"
#include "kit/ui/TableView.h"

namespace app {

class VTReleaseHomeViewController : public VTBaseViewController,
                                    public VTReleaseTabViewControllerDelegate,
                                    public VTDateChooseViewControllerDelegate,
                                    public VTWeekChooseViewControllerDelegate,
                                    public VTTimeChooseViewControllerDelegate,
                                    private kit::ui::TableViewDataSource,
                                    private kit::ui::TableViewDelegate {
 public:
  static inline const std::string kFromList = "MyCourseList", kFromDetail = "MyCourseDetail";
  static constexpr double kRowHeight = 69, kHeaderHeight = 12, kNextHeight = 49;

  std::string ComeFrom;
  std::optional<VTMyCourseList_Model> listModel;
  std::optional<VTMyCourseDetail_Model> detailModel;

  std::shared_ptr<kit::ui::TableView> mainTableview;
  std::shared_ptr<kit::ui::Button> nextButton;
  std::vector<std::string> orginArr;
  std::vector<std::string> setArr;
  std::optional<std::string> schoolNameStr;
  std::string schoolID, schoolStartTime, schoolEndTime;
  std::optional<kit::WallTime> startDate, endDate;
  std::vector<std::string> weekArr, canChooseWeekArr;
  std::optional<RepeatWeek> choosedWeekArr;
  std::optional<std::string> startHour, startMinute, endHour, endMinute;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void gotoNextVC();
  // The lesson plan's JSON text of the current choice.
  std::string caculateCourseInfoString() const;
  std::string getRepeatWeekString() const;

  // Store list
  void selectNewVaule(const VTReleaseCourseSModel& store) override;
  // Choosers
  void resetDate(kit::WallTime startDate, kit::WallTime endDate) override;
  void resetWeek(const RepeatWeek& week) override;
  void resetTime(const std::string& startHour, const std::string& startMinute, const std::string& endHour,
                 const std::string& endMinute) override;

 private:
  void setEditCourseData();
  void setEditRepeatStr(const std::string& repeat);
  void setWeekStr();
  void resetData();
  std::string rangeText(kit::WallTime first, kit::WallTime last) const;
  std::vector<std::string> sortedWeekArr(kit::WallTime first, kit::WallTime last) const;
  kit::WallTime tomorrow() const;
  kit::WallTime dayAfterTomorrow() const;
  // Table data source
  long numberOfSectionsInTableView(kit::ui::TableView*) override { return 2; }
  long numberOfRowsInSection(kit::ui::TableView*, long section) override { return section == 0 ? 1 : 3; }
  std::shared_ptr<kit::ui::TableViewCell> cellForRowAtIndexPath(kit::ui::TableView* table,
                                                                const kit::ui::IndexPath& indexPath) override;
  // Table delegate
  std::optional<double> heightForRowAtIndexPath(kit::ui::TableView*, const kit::ui::IndexPath&) override {
    return kRowHeight;
  }
  std::optional<double> heightForHeaderInSection(kit::ui::TableView*, long) override { return kHeaderHeight; }
  std::optional<double> heightForFooterInSection(kit::ui::TableView*, long) override { return 0.1; }
  void didSelectRowAtIndexPath(kit::ui::TableView* table, const kit::ui::IndexPath& indexPath) override;
};

}  // namespace app
