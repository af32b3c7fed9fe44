#pragma once
// VTMyCourseListViewController: "我的课程", the courses the user published,
// five to a page, further pages appended at the bottom; a row opens the
// course's detail, a refused course can be deleted (after a confirmation) or
// edited in the publishing steps. The paging offset moves on only when a page
// arrived, and a reload from the first page replaces the list when its reply
// comes, so a failed page is asked again and nothing is shown twice. Pushed by
// the personal centre, the message box and push routing. Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/foundation/MyCourseRecords.h"
#include "app/foundation/VTBaseViewController.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/TableView.h"
#include "kit/ui/Weak.h"

namespace app {

class VTMyCourseListTableViewCellDelegate {
 public:
  virtual ~VTMyCourseListTableViewCellDelegate() = default;
  virtual void sendCourseId(const std::string& courseId, long index, const std::string& comeFrom) = 0;
  virtual void sendMyCourseListModel(const VTMyCourseList_Model& model, const std::string& comeFrom) = 0;
};

// A row of the list: store, review state, picture, name, dates, price and
// hours; for a refused course the "删除" and "编辑" buttons. It stores its
// height in Singleton's cellHeight.
class VTMyCourseListTableViewCell : public kit::ui::TableViewCell {
 public:
  using kit::ui::TableViewCell::TableViewCell;
  kit::ui::Weak<VTMyCourseListTableViewCellDelegate> delegate;
  std::vector<VTMyCourseList_Model> myCourseListArray;
  void setMyCourseListArray(const std::vector<VTMyCourseList_Model>& list) { myCourseListArray = list; }
  void VTMyCourseListTableViewCellConfigWithData(const VTMyCourseList_Model& model, const kit::ui::IndexPath& indexPath);
  // The height the row of that course at that position lays itself out to.
  static double heightFor(const VTMyCourseList_Model& model, long row);
  void deleteButtonClick(kit::ui::Button* sender);
  void editButtonClick(kit::ui::Button* sender);

 private:
  std::optional<VTMyCourseList_Model> myCourseListModel;
};

class VTMyCourseDetailViewControllerDelegate {
 public:
  virtual ~VTMyCourseDetailViewControllerDelegate() = default;
  virtual void reloadMyCourseListData() = 0;
};

class VTMyCourseListViewController : public VTBaseViewController,
                                     public VTMyCourseListTableViewCellDelegate,
                                     public VTMyCourseDetailViewControllerDelegate,
                                     private kit::ui::AlertViewDelegate,
                                     private kit::ui::TableViewDataSource,
                                     private kit::ui::TableViewDelegate {
 public:
  static constexpr long kPageSize = 5;
  static constexpr double kStartRowHeight = 190;

  long listCount = 0;  // offset of the last page that arrived
  std::vector<VTMyCourseList_Model> myCourseListArray;
  std::shared_ptr<kit::ui::TableView> myCourseListTableView;
  std::shared_ptr<kit::ui::View> noDataView;
  std::string deleteCourseId;
  long deleteCourseIndex = 0;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void refreshNoWiFiView() override;
  // Asks for the page at the offset; the first page replaces the list.
  void myCourseListDataRequest(long offset);
  void headerRefresh() { myCourseListDataRequest(0); }
  void footerLoadMore() { myCourseListDataRequest(listCount + kPageSize); }

  // Cells and the detail
  void sendCourseId(const std::string& courseId, long index, const std::string& comeFrom) override;
  void sendMyCourseListModel(const VTMyCourseList_Model& model, const std::string& comeFrom) override;
  void reloadMyCourseListData() override { myCourseListDataRequest(0); }

 private:
  void takePage(const kit::Value& reply, long offset);
  void courseAction(const std::string& action, const std::string& courseId, long index);
  void clickedButtonAtIndex(kit::ui::AlertView* alert, long buttonIndex) override;
  long numberOfRowsInSection(kit::ui::TableView*, long) override { return static_cast<long>(myCourseListArray.size()); }
  std::shared_ptr<kit::ui::TableViewCell> cellForRowAtIndexPath(kit::ui::TableView* table,
                                                                const kit::ui::IndexPath& indexPath) override;
  std::optional<double> heightForRowAtIndexPath(kit::ui::TableView*, const kit::ui::IndexPath&) override;
  void didSelectRowAtIndexPath(kit::ui::TableView* table, const kit::ui::IndexPath& indexPath) override;
};

}  // namespace app
