#pragma once
// VTMoreTeacherListViewController: all teachers of one kind, organisation
// teachers ("更多机构老师") or personal teachers ("更多个人老师"), five a page,
// with pull-to-refresh and load-more. The title the opener sets is both the bar
// title and the kind. A row opens the teacher detail.
//
// Opened by the teacher tab's "更多" buttons. The screen owns its rows; the
// table and refresh controls are owned by its view. Late replies after the
// screen is gone are dropped. Main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/foundation/CourseRecords.h"
#include "app/foundation/VTBaseViewController.h"
#include "kit/foundation/Value.h"
#include "kit/ui/RefreshControls.h"
#include "kit/ui/TableView.h"

namespace app {

class VTMoreTeacherListViewController : public VTBaseViewController,
                                        public kit::ui::TableViewDataSource,
                                        public kit::ui::TableViewDelegate {
 public:
  static inline const std::string kOrganisationTitle = "更多机构老师";
  static inline const std::string kPersonalTitle = "更多个人老师";
  static constexpr int64_t kPageSize = 5;
  static constexpr double kToastTop = 400;

  std::string viewControllerTitle;
  std::vector<VTTeacherRecommend_Model> teacherArray;
  std::shared_ptr<kit::ui::TableView> teacherListTableView;
  std::shared_ptr<kit::ui::ListPaging> paging;  // the list's pages, its header and footer

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  void getTeacherListData();
  void initTeacherListTableView();
  void refreshNoWiFiView() override;

  // Table data source
  long numberOfRowsInSection(kit::ui::TableView* table, long section) override;
  std::shared_ptr<kit::ui::TableViewCell> cellForRowAtIndexPath(kit::ui::TableView* table,
                                                                const kit::ui::IndexPath& indexPath) override;
  // Table delegate
  std::optional<double> heightForRowAtIndexPath(kit::ui::TableView* table, const kit::ui::IndexPath& indexPath) override;
  void didSelectRowAtIndexPath(kit::ui::TableView* table, const kit::ui::IndexPath& indexPath) override;

 private:
  void requestPage(const kit::ui::PageRequest& request);
  void pageReply(const std::optional<kit::Value>& reply, const kit::ui::PageRequest& request);
};

}  // namespace app
