#pragma once
// VTCourseListViewController: the full course list ("更多课程"), five courses a
// page, each page appended below, with two drop-down filters above it: the
// store (a district on the left, its stores on the right) and the sort order.
// A store or sort choice starts again from the first page and keeps the other
// filter; pull-to-refresh starts again too. A row opens the course detail.
//
// Opened by the course tab (no store) and by a venue page (`morecourse_sid`).
// The screen owns its rows and filter state; the table, menu and refresh
// controls are owned by its view. Late replies after the screen is gone are
// dropped. Main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/foundation/CourseRecords.h"
#include "app/foundation/StoreRecords.h"
#include "app/foundation/VTBaseViewController.h"
#include "kit/foundation/Value.h"
#include "kit/ui/DropDownMenu.h"
#include "kit/ui/RefreshControls.h"
#include "kit/ui/TableView.h"

namespace app {

// A course row of the list and of the teacher detail.
class VTCourseListTableViewCell : public kit::ui::TableViewCell {
 public:
  using kit::ui::TableViewCell::TableViewCell;
  void VTCourseListTableViewCellConfigWithData(const VTCourseListOne_Model& data, const kit::ui::IndexPath& indexPath);
};

class VTCourseListViewController : public VTBaseViewController,
                                   public kit::ui::TableViewDataSource,
                                   public kit::ui::TableViewDelegate,
                                   public kit::ui::DropDownMenuDataSource,
                                   public kit::ui::DropDownMenuDelegate {
 public:
  static inline const std::string kTitle = "更多课程";
  static inline const std::string kPagePath = "课程列表页";
  static constexpr int64_t kPageSize = 5;
  static constexpr double kMenuHeight = 40;

  // One district of the store column with its stores.
  struct DistrictEntry {
    VTAreaSchool title;
    std::vector<schoolList> data;
  };

  std::optional<std::string> morecourse_sid;  // set by a venue page before the push
  std::vector<VTCourseListOne_Model> courseListArray;
  std::shared_ptr<kit::ui::TableView> courseListTableView;
  std::shared_ptr<kit::ui::ListPaging> paging;  // the list's pages, its header and footer
  std::shared_ptr<kit::ui::DropDownMenu> menu;
  std::string selectedSid;
  std::string dist_id;
  std::string orderPrice = "0";
  std::string lng_g, lat_g;
  std::vector<DistrictEntry> menuData1;
  std::vector<std::string> menuData2;
  long currentData1Index = 0;
  long currentData1SelectedIndex = 0;
  long currentData2Index = 0;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  void courseListDataRequest();
  void initWithMenuData();
  void initDropDownMenuTopView();
  void initCourseListTableView();

  // Table data source
  long numberOfRowsInSection(kit::ui::TableView* table, long section) override;
  std::shared_ptr<kit::ui::TableViewCell> cellForRowAtIndexPath(kit::ui::TableView* table,
                                                                const kit::ui::IndexPath& indexPath) override;
  // Table delegate
  std::optional<double> heightForRowAtIndexPath(kit::ui::TableView* table, const kit::ui::IndexPath& indexPath) override;
  void didSelectRowAtIndexPath(kit::ui::TableView* table, const kit::ui::IndexPath& indexPath) override;

  // Drop-down menu data source
  long numberOfColumnsInMenu(kit::ui::DropDownMenu* menu) override { return 2; }
  long numberOfRowsInColumn(kit::ui::DropDownMenu* menu, long column, long leftOrRight, long leftRow) override;
  std::string titleForRowAtIndexPath(kit::ui::DropDownMenu* menu, const kit::ui::MenuIndexPath& indexPath) override;
  std::string titleForColumn(kit::ui::DropDownMenu* menu, long column) override;
  double widthRatioOfLeftColumn(kit::ui::DropDownMenu* menu, long column) override;
  bool haveRightTableViewInColumn(kit::ui::DropDownMenu* menu, long column) override { return column == 0; }
  long currentLeftSelectedRow(kit::ui::DropDownMenu* menu, long column) override;
  // Drop-down menu delegate
  void didSelectRowAtIndexPath(kit::ui::DropDownMenu* menu, const kit::ui::MenuIndexPath& indexPath) override;

 private:
  void readStoredPosition();
  void districtReply(const std::optional<kit::Value>& reply);
  void requestPage(const kit::ui::PageRequest& request);
  void pageReply(const std::optional<kit::Value>& reply, const kit::ui::PageRequest& request);
  void pageFailed(const kit::ui::PageRequest& request);
};

}  // namespace app
