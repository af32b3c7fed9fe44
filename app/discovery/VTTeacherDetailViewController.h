#pragma once
// VTTeacherDetailViewController: one teacher ("老师详情"): a picture carousel
// with the teacher's avatar, name, sex, organisation and tags, the
// introduction, and the courses the teacher has opened (each opens the course
// detail). The bar is transparent over the pictures and turns white while the
// page scrolls; its follow button follows or unfollows the teacher for a
// logged-in user.
//
// Openers set `teacherId` and push it. The screen owns the reply's values; the
// table, bar buttons and no-network view are owned by its view. Replies that
// come back after the screen is gone are dropped. Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/discovery/DetailScreen.h"
#include "app/foundation/CourseRecords.h"
#include "kit/foundation/Value.h"
#include "kit/ui/TableView.h"

namespace app {

class VTTeacherDetailViewController : public DetailScreen {
 public:
  static inline const std::string kTitle = "老师详情";
  static inline const std::string kPagePath = "老师详情页";

  std::string teacherId;

  std::optional<VTTeacherList> teacher;  // the last successful reply
  std::vector<std::string> tagArr;
  double introduceHeight = 0;
  std::vector<VTCourseListOne_Model> courseArr;

  VTTeacherDetailViewController();

  void getTeacherDetailData();
  void reload() override { getTeacherDetailData(); }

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

  // Carousel data source
  long numberOfImagesInScrollView(WJInfiniteScrollView* view) override;
  std::string imageUrlInInfiniteScrollView(WJInfiniteScrollView* view, long index) override;

  // Section 0's header: carousel, avatar, name, sex, organisation and tags.
  std::shared_ptr<kit::ui::View> headView();
  // The title bar of section 1 or 2.
  std::shared_ptr<kit::ui::View> setOtherHeadView(long section);

 protected:
  std::string detailId() const override { return teacherId; }
  // A teacher the reply did not bring is shared by an empty name.
  kit::net::Fields shareFields() const override;

 private:
  void detailReply(const std::optional<kit::Value>& reply);
};

}  // namespace app
