#pragma once
// VTMoreSchoolListVC ("全部门店"): every store of the platform, ten at a time in
// the search host's order, with a district filter in the top bar. Pull-to-
// refresh starts again at page 1; the load-more footer asks for the next page
// and shows only after a full page. A row opens the store detail screen.
//
// VTMoreSchoolCell is its row. The screen owns its rows and, through its view
// tree, its views; requests call back into it weakly. Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/foundation/StoreRecords.h"
#include "app/foundation/VTBaseViewController.h"
#include "kit/ui/DropDownMenu.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/RefreshControls.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TableViewCell.h"

namespace app {

class VTMoreSchoolCell : public kit::ui::TableViewCell {
 public:
  static inline const std::string kIdentifier = "VTMoreSchoolCell";
  explicit VTMoreSchoolCell(const std::string& reuseIdentifier = kIdentifier);

  void resetCellUIWith(const VTSchoolDetail& store);
  void awakeFromNib() override;
  void layoutSubviews() override;

  std::shared_ptr<kit::ui::ImageView> schoolImageView;
  std::shared_ptr<kit::ui::Label> nameLabel, descriptionLabel, locationLabel, distanceLabel;
};

class VTMoreSchoolListVC : public VTBaseViewController,
                           private kit::ui::TableViewDataSource,
                           private kit::ui::TableViewDelegate,
                           private kit::ui::DropDownMenuDataSource,
                           private kit::ui::DropDownMenuDelegate {
 public:
  static inline const std::string kPagePath = "门店列表页";
  static constexpr int64_t kPageSize = 10;
  static constexpr double kRowHeight = 87;
  static inline const std::string kAllDistricts = "-1";

  std::shared_ptr<kit::ui::TableView> tableView;
  std::vector<VTSchoolDetail> moreSchoolListArray;
  std::optional<std::string> distID;
  std::shared_ptr<kit::ui::ListPaging> paging;  // the list's pages, its header and footer
  // The page that the next load-more asks for (1 for the first page).
  int64_t currentPage() const { return paging ? paging->pagesShown() + 1 : 1; }
  std::shared_ptr<kit::ui::View> noDataView;
  std::vector<VTAreaSchool> areaList;
  long selectedArea = 0;
  std::shared_ptr<kit::ui::DropDownMenu> menu;
  std::shared_ptr<kit::ui::Label> menuTitleLabel;
  std::shared_ptr<kit::ui::ImageView> arrowImageView;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void layoutTableView();
  void addNodataView();
  void initBasciView();
  void loadData();
  void loadMoreData();
  void loadAreaSchoolList();
  void refreshNoWiFiView() override;

 private:
  void requestPage(const kit::ui::PageRequest& request);
  void pageArrived(const kit::ui::PageRequest& request, const std::vector<VTSchoolDetail>& rows);
  void pageFailed(const kit::ui::PageRequest& request);

  // Table data source
  long numberOfRowsInSection(kit::ui::TableView* table, long section) override;
  std::shared_ptr<kit::ui::TableViewCell> cellForRowAtIndexPath(kit::ui::TableView* table,
                                                                const kit::ui::IndexPath& indexPath) override;
  // Table delegate
  void didSelectRowAtIndexPath(kit::ui::TableView* table, const kit::ui::IndexPath& indexPath) override;
  // District menu data source
  long numberOfRowsInColumn(kit::ui::DropDownMenu* menu, long column, long leftOrRight, long leftRow) override;
  std::string titleForRowAtIndexPath(kit::ui::DropDownMenu* menu, const kit::ui::MenuIndexPath& indexPath) override;
  std::string titleForColumn(kit::ui::DropDownMenu* menu, long column) override;
  long currentLeftSelectedRow(kit::ui::DropDownMenu* menu, long column) override { return selectedArea; }
  // District menu delegate
  void didSelectRowAtIndexPath(kit::ui::DropDownMenu* menu, const kit::ui::MenuIndexPath& indexPath) override;
  void didSelectwithShow(kit::ui::DropDownMenu* menu, bool shown) override;
};

}  // namespace app
