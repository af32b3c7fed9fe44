#pragma once
// VTReleaseTabViewController: the store list ("选择门店") or the teacher list
// ("授课老师") of course publishing, fetched again at every appearance. A tap
// marks the row, reports the store or teacher to the delegate, remembers the
// row in Singleton for the next list of that kind and pops. With isSetBool the
// remembered row is marked when the list arrives (when the list has it). Pushed
// by the publishing steps; the delegate is weak. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/CourseRecords.h"
#include "app/foundation/MyCourseRecords.h"
#include "app/foundation/VTBaseViewController.h"
#include "kit/ui/TableView.h"
#include "kit/ui/Weak.h"

namespace app {

class VTReleaseTabViewControllerDelegate {
 public:
  virtual ~VTReleaseTabViewControllerDelegate() = default;
  // Each list reports to its own operation; an opener answers the one it opens.
  virtual void selectNewVaule(const VTReleaseCourseSModel& store) {}
  virtual void selectTeachVaule(const VTSchoolTeachingModel& teacher) {}
};

class VTReleaseTabViewController : public VTBaseViewController,
                                   private kit::ui::TableViewDataSource,
                                   private kit::ui::TableViewDelegate {
 public:
  static inline const std::string kStores = "选择门店", kTeachers = "授课老师";
  static constexpr double kStoreRowHeight = 69, kTeacherRowHeight = 60, kHeaderHeight = 12;

  std::string titleIdentfierStr;
  bool isSetBool = false;
  kit::ui::Weak<VTReleaseTabViewControllerDelegate> delegate;
  std::shared_ptr<kit::ui::TableView> mainTableview;
  std::vector<VTReleaseCourseSModel> stores;
  std::vector<VTSchoolTeachingModel> teachers;
  // One mark per row of the list shown.
  std::vector<bool> SNameBool;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void initWithData();
  bool isStoreList() const { return titleIdentfierStr == kStores; }

 private:
  long rowCount() const;
  void takeReply(const kit::Value& reply, long remembered);
  // Table data source
  long numberOfRowsInSection(kit::ui::TableView*, long) override { return rowCount(); }
  std::shared_ptr<kit::ui::TableViewCell> cellForRowAtIndexPath(kit::ui::TableView* table,
                                                                const kit::ui::IndexPath& indexPath) override;
  // Table delegate
  std::optional<double> heightForRowAtIndexPath(kit::ui::TableView*, const kit::ui::IndexPath&) override;
  std::optional<double> heightForHeaderInSection(kit::ui::TableView*, long) override { return kHeaderHeight; }
  void didSelectRowAtIndexPath(kit::ui::TableView* table, const kit::ui::IndexPath& indexPath) override;
};

}  // namespace app
