#pragma once
// VTCourseMainViewController: the root of the course tab ("课程"). It asks the
// server once for the course index of the current store (Singleton::sid) and
// shows one grouped table: the course special topics (pictures that open their
// web page) and a short list of courses (each opens the course detail), with a
// "更多" button to the full course list. Only the no-network view's refresh asks
// again; the tab does not reload when shown.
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
#include "kit/foundation/Value.h"
#include "kit/ui/TableView.h"

namespace app {

// A course special topic: the topic's picture across the row.
class VTCourseTopTableViewCell : public kit::ui::TableViewCell {
 public:
  using kit::ui::TableViewCell::TableViewCell;
  static constexpr double kRowHeight = 118;
  void VTCourseTopTableViewCellConfigWithData(const VTSpecialList_Model& data, const kit::ui::IndexPath& indexPath);
};

// A course of the tab: picture, name, teacher, store and price per hour.
class VTCourseBottomTableViewCell : public kit::ui::TableViewCell {
 public:
  using kit::ui::TableViewCell::TableViewCell;
  static constexpr double kRowHeight = 120;
  void VTCourseBottomTableViewCellConfigWithData(const VTCourseList_Model& data, const kit::ui::IndexPath& indexPath);
};

class VTCourseMainViewController : public TabRootScreen,
                                   public kit::ui::TableViewDataSource,
                                   public kit::ui::TableViewDelegate {
 public:
  static inline const std::string kTitle = "课程";
  static inline const std::string kPagePath = "课程首页";
  static constexpr double kHeaderHeight = 30;
  static constexpr double kFooterGap = 10;
  static constexpr double kNoHeight = 0.01;

  std::shared_ptr<kit::ui::TableView> mainTableView;
  std::vector<VTSpecialList_Model> specialArray;
  std::vector<VTCourseList_Model> courseArray;

  VTCourseMainViewController();
  void viewDidLoad() override;

  // Sends the course index request of the current store.
  void courseMianDataRequest();
  void reload() override { courseMianDataRequest(); }
  // The "更多" button: the full course list.
  void moreButtonClick();

  // Table data source
  long numberOfSectionsInTableView(kit::ui::TableView* table) override { return 2; }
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
  void courseMianDataReply(const std::optional<kit::Value>& reply);
  bool sectionIsEmpty(long section) const;
};

}  // namespace app
