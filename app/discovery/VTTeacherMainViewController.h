#pragma once
// VTTeacherMainViewController: the root of the teacher tab ("老师"). It loads
// the teacher index once and shows a grouped table of three sections: teacher
// special topics (each opens its web page), organisation teachers and personal
// teachers (each opens the teacher detail); a "更多" button opens the full list
// of that kind. Only the no-network view's refresh asks again.
//
// Created once by the root tab bar and kept for the life of the process. The
// screen owns its lists; the table and the placeholder are owned by its view.
// Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/foundation/CourseRecords.h"
#include "app/foundation/TabRootScreen.h"
#include "kit/ui/TableView.h"

namespace app {

class VTTeacherMainViewController : public TabRootScreen,
                                    public kit::ui::TableViewDataSource,
                                    public kit::ui::TableViewDelegate {
 public:
  static inline const std::string kTitle = "老师";
  static inline const std::string kPagePath = "老师首页";
  static constexpr int kOrganisationMoreTag = 10;
  static constexpr int kPersonalMoreTag = 20;
  static constexpr double kToastTop = 400;

  std::vector<VTTeacherSpecialModel> specialArray;
  std::vector<VTTeacherRecommend_Model> organizationArray;
  std::vector<VTTeacherRecommend_Model> personalArray;
  std::shared_ptr<kit::ui::TableView> mainTableView;  // made on the first successful reply

  VTTeacherMainViewController();
  void viewDidLoad() override;

  void getTeacherMainData();
  void reload() override { getTeacherMainData(); }
  void setTable();
  void moreButtonClick(kit::ui::Button* sender);

  // Table data source
  long numberOfSectionsInTableView(kit::ui::TableView* table) override { return 3; }
  long numberOfRowsInSection(kit::ui::TableView* table, long section) override;
  std::shared_ptr<kit::ui::TableViewCell> cellForRowAtIndexPath(kit::ui::TableView* table,
                                                                const kit::ui::IndexPath& indexPath) override;
  // Table delegate
  std::optional<double> heightForRowAtIndexPath(kit::ui::TableView* table, const kit::ui::IndexPath& indexPath) override;
  std::optional<double> heightForHeaderInSection(kit::ui::TableView* table, long section) override;
  std::shared_ptr<kit::ui::View> viewForHeaderInSection(kit::ui::TableView* table, long section) override;
  std::optional<double> heightForFooterInSection(kit::ui::TableView* table, long section) override;
  std::shared_ptr<kit::ui::View> viewForFooterInSection(kit::ui::TableView* table, long section) override;
  void didSelectRowAtIndexPath(kit::ui::TableView* table, const kit::ui::IndexPath& indexPath) override;

 private:
  const std::vector<VTTeacherRecommend_Model>* teachersOf(long section) const;
};

}  // namespace app
