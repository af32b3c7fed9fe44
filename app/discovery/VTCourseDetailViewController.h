#pragma once
// VTCourseDetailViewController: one course ("课程详情"): picture carousel with the
// price per hour and the first lesson time, a summary (name, lessons, seats,
// store), the description and the lesson times (each folding after four lines
// or rows), and the course's teacher. The follow button follows or unfollows the
// course (logged-in users only); the store opens its venue page and the teacher
// row the teacher detail. The bar is transparent over the pictures and turns
// white while the page scrolls.
//
// Openers set `courseId` and push it. The screen owns the reply's values; the
// table, bar buttons and no-network view are owned by its view. Replies that
// come back after the screen is gone are dropped. Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/discovery/DetailScreen.h"
#include "app/foundation/CourseRecords.h"
#include "app/foundation/StoreRecords.h"
#include "kit/foundation/Value.h"
#include "kit/ui/TableView.h"

namespace app {

// A lesson time row: one label across the row (the heading row or a lesson).
class VTTimeListTableViewCell : public kit::ui::TableViewCell {
 public:
  static constexpr double kRowHeight = 36;
  VTTimeListTableViewCell(kit::ui::TableViewCellStyle style, std::string reuseIdentifier);
  std::shared_ptr<kit::ui::Label> timeLabel;
  std::shared_ptr<kit::ui::Label> alertLabel;  // part of the row's layout; shows nothing
  // "n  time   state": lesson n (1-based row) with its state's colours.
  void setCellWith(const VTTimeListModel& model, const kit::ui::IndexPath& index);
};

// The course's teacher: photo, name, sex, first tag, organisation and courses.
class VTTeacherIntroduceTableViewCell : public kit::ui::TableViewCell {
 public:
  using kit::ui::TableViewCell::TableViewCell;
  static constexpr double kRowHeight = 120;
  void setCell(const VTTeacherList& teacher);
};

class VTCourseDetailViewController : public DetailScreen {
 public:
  static inline const std::string kTitle = "课程详情";
  static inline const std::string kPagePath = "课程详情页";
  static constexpr int kBriefButtonTag = 10;
  static constexpr int kCourseButtonTag = 20;
  static constexpr size_t kFoldedLines = 4;
  static constexpr size_t kFoldedRows = 4;

  std::string courseId;

  // Reply values.
  std::vector<std::string> imageArr;
  std::vector<VTTimeListModel> timeListArr;
  std::string price;
  std::optional<VTTeacherList> teacherIntroduce;
  std::optional<VTSchoolMessageModel> schoolModel;
  std::string remainCount, totalCount, desc, dateSection, courseName;
  std::shared_ptr<kit::ui::Label> descLabel;
  double height = 0;
  double briefSectionHeight = 0;
  bool isShowMoreBrifeBtn = false, brifeBtnStatus = false;
  bool isShowMoreCourseBtn = false, courseBtnStatus = false;

  VTCourseDetailViewController();

  void getCourseDetailData();
  void reload() override { getCourseDetailData(); }
  void addressBtnClick();
  void openOrClose(kit::ui::Button* sender);

  // Table data source
  long numberOfSectionsInTableView(kit::ui::TableView* table) override;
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

 protected:
  std::string detailId() const override { return courseId; }
  // A store or teacher the reply did not bring is shared by an empty name.
  kit::net::Fields shareFields() const override;

 private:
  void detailReply(const std::optional<kit::Value>& reply);
  bool showsTeacher() const;
  long shownLessonRows() const;
  double shownDescHeight() const;
  std::shared_ptr<kit::ui::View> headView();
  std::shared_ptr<kit::ui::View> sectionTitleView(const std::string& title);
  std::shared_ptr<kit::ui::View> expandFooter(int tag, bool expanded);
  std::shared_ptr<kit::ui::TableViewCell> summaryCell();
};

}  // namespace app
