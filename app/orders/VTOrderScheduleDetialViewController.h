#pragma once
// VTOrderScheduleDetialViewController ("课程明细"): the lessons of a course
// order grouped by state: to come ("【未完成】"), held ("【已完成】") and
// refunded ("【已退单】"), each lesson with its day, time and classroom. A
// course header comes first; the groups fill from the first good reply. While
// lessons are still to come every lesson row offers a share button (which
// does nothing yet). A refused or failed request shows the header alone.
//
// Pushed by the course order detail; owned by the navigation stack; requests
// hold it weakly. Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/foundation/MyCourseRecords.h"
#include "app/foundation/VTBaseViewController.h"
#include "kit/ui/TableView.h"

namespace app {

class VTOrderScheduleDetialViewController : public VTBaseViewController,
                                            private kit::ui::TableViewDataSource,
                                            private kit::ui::TableViewDelegate {
 public:
  static constexpr double kLessonHeight = 68;

  // Set by the opener.
  std::string orderId, SnameStr, courseTimes;

  std::optional<VTScheduleDetialModel> dataModel;
  long sectionCount = 0;
  std::vector<std::string> sectionArr;
  std::vector<std::vector<VTSD_Model>> allDataArr;
  std::vector<VTSD_Model> nocompleteArr, completeArr, removeArr;
  std::shared_ptr<kit::ui::TableView> mainTableview;

  static std::string setGoodTimeStr(const std::string& time);

  void viewDidLoad() override;
  void baseBackButtonClick() override;
  void initWithData();
  void getGoodState();
  void shareRoomDetialClick(kit::ui::Button*) {}  // sharing a lesson's classroom is not offered

 private:
  // Table data source
  long numberOfSectionsInTableView(kit::ui::TableView*) override { return sectionCount + 1; }
  long numberOfRowsInSection(kit::ui::TableView*, long) override { return 1; }
  std::shared_ptr<kit::ui::TableViewCell> cellForRowAtIndexPath(kit::ui::TableView* table,
                                                                const kit::ui::IndexPath& indexPath) override;
  // Table delegate
  std::optional<double> heightForRowAtIndexPath(kit::ui::TableView*, const kit::ui::IndexPath& indexPath) override;
  std::optional<double> heightForHeaderInSection(kit::ui::TableView*, long section) override {
    return section == 0 ? 68 : 40;
  }
  std::optional<double> heightForFooterInSection(kit::ui::TableView*, long section) override {
    return section == 0 ? 0.1 : 12;
  }
  std::shared_ptr<kit::ui::View> viewForHeaderInSection(kit::ui::TableView*, long section) override;
  std::shared_ptr<kit::ui::View> viewForFooterInSection(kit::ui::TableView*, long section) override;
};

}  // namespace app
