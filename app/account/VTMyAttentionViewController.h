#pragma once
// The follows screen: the teachers and courses the user follows, on two pages
// of a section bar ("老师", "课程"), five entries per request with a load-more
// footer. An entry can be unfollowed in place; a tap opens the teacher's or the
// course's detail. Each appearance with a network reloads both lists from the
// start.
//
// Pushed by the personal centre, whose stack owns it. The pages show the
// screen's own lists (not copies); the cells and pages point back weakly.
// Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "kit/foundation/Value.h"
#include "app/account/MultiSectionSwitchView.h"
#include "app/foundation/FollowRecords.h"
#include "app/foundation/VTBaseViewController.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/RefreshControls.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TableViewCell.h"

namespace app {

class VTAttentionItemTableViewCell;

class VTAttentionItemTableViewCellDelegate {
 public:
  virtual ~VTAttentionItemTableViewCellDelegate() = default;
  // The world unfollowed the entry (a teacher's or course's id) that the
  // cell's button was tapped for; the cell (nullptr once it is gone) may show
  // another entry by now.
  virtual void didDeselectInAttentionItemTableViewCell(VTAttentionItemTableViewCell* cell,
                                                      const std::string& entryId) = 0;
};

// One followed teacher or course with its unfollow button; the tag is its row.
// The button acts for the entry the cell shows (a reused cell's button is
// another intent for each entry), and its answer is the entry's.
class VTAttentionItemTableViewCell : public kit::ui::TableViewCell {
 public:
  static inline const std::string kReuseIdentifier = "VTAttentionItemTableViewCell";
  VTAttentionItemTableViewCell();
  void setTeacher(const VTAttentionTeacherListResult& teacher);
  void setCourse(const VTAttentionCourseListResult& course);
  void clickAttentionBtn(kit::ui::Button* sender);

  std::shared_ptr<kit::ui::ImageView> headerImageView, teacherSexImageView;
  std::shared_ptr<kit::ui::Label> detailLabel, CourseOrTimeLabel, hideTeacherInfoLabel, courseNameLabel,
      courseStateLabel, teacherNameLabel, teacherTagLabel;
  std::shared_ptr<kit::ui::View> teacherNameSuperView;
  std::shared_ptr<kit::ui::Button> attentionButton;
  double imageAspect = 1;           // the picture's width over its height
  double teacherTagLeftConstant = 12;
  VTAttentionTeacherListResult teacher;
  VTAttentionCourseListResult course;
  long type = 0;  // 0 teacher, 1 course
  kit::ui::Weak<VTAttentionItemTableViewCellDelegate> delegate;

 private:
  // The id of the entry shown (a teacher's or a course's).
  std::string entryId() const { return type == 0 ? teacher.teacher_id : course.course_id; }
};

class VTAttentionListView;

class VTAttentionListViewDelegate {
 public:
  virtual ~VTAttentionListViewDelegate() = default;
  virtual void didPullupInAttentionListView(VTAttentionListView* view) = 0;
  virtual void attentionListViewDidSelectRowAtIndex(VTAttentionListView* view, long index) = 0;
};

// One page: the list, its load-more footer and the empty picture.
class VTAttentionListView : public MultiSectionSwitchContentView,
                            public VTAttentionItemTableViewCellDelegate,
                            private kit::ui::TableViewDataSource,
                            private kit::ui::TableViewDelegate {
 public:
  static constexpr double kRowHeight = 104;
  VTAttentionListView(const kit::ui::Rect& frame, long type);
  // The screen's list this page shows and edits (the screen owns it and outlives the page's use).
  void setDataSource(std::vector<VTAttentionTeacherListResult>* teachers,
                     std::vector<VTAttentionCourseListResult>* courses);
  void reloadData();
  void endRefreshing();
  void setFooterHidden(bool hidden);
  void reloadMore();
  size_t count() const;
  void layoutSubviews() override;
  void didDeselectInAttentionItemTableViewCell(VTAttentionItemTableViewCell* cell,
                                              const std::string& entryId) override;

  std::shared_ptr<kit::ui::TableView> tableView;
  std::shared_ptr<kit::ui::View> noDataView;
  std::shared_ptr<kit::ui::ImageView> imageV;
  std::shared_ptr<kit::ui::LoadMoreFooter> footer;
  long type = 0;
  bool footerHidden = false;
  kit::ui::Weak<VTAttentionListViewDelegate> delegate;

 private:
  // Table data source
  long numberOfRowsInSection(kit::ui::TableView*, long) override { return static_cast<long>(count()); }
  std::shared_ptr<kit::ui::TableViewCell> cellForRowAtIndexPath(kit::ui::TableView* table,
                                                                const kit::ui::IndexPath& indexPath) override;
  // Table delegate
  std::optional<double> heightForRowAtIndexPath(kit::ui::TableView*, const kit::ui::IndexPath&) override {
    return kRowHeight;
  }
  void didSelectRowAtIndexPath(kit::ui::TableView* table, const kit::ui::IndexPath& indexPath) override;

  void afterRemoval();
  std::vector<VTAttentionTeacherListResult>* teachers_ = nullptr;  // owned by the screen
  std::vector<VTAttentionCourseListResult>* courses_ = nullptr;    // owned by the screen
};

class VTMyAttentionViewController : public VTBaseViewController,
                                    public VTAttentionListViewDelegate,
                                    public MultiSectionSwitchViewDelegate {
 public:
  static inline const std::string kPagePath = "个人中心-我的关注";
  static constexpr long kPageSize = 5;

  std::shared_ptr<MultiSectionSwitchView> switchView;
  std::vector<VTAttentionTeacherListResult> attentionTeacherList;
  std::vector<VTAttentionCourseListResult> attentionCourseList;
  std::shared_ptr<VTAttentionListView> attentionTeacherView, attentionCourseView;
  long teacherDataCount = 0, courseDataCount = 0;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void initBody();
  void initData();
  void reloadTeacherData();
  void reloadCourseData();
  void refreshNoWiFiView() override;

  // List page delegate
  void didPullupInAttentionListView(VTAttentionListView* view) override;
  void attentionListViewDidSelectRowAtIndex(VTAttentionListView* view, long index) override;
  // Section bar delegate
  std::shared_ptr<MultiSectionSwitchContentView> contentViewAtIndex(MultiSectionSwitchView* view, long index) override;

 private:
  void reload(long kind);
  VTAttentionListView& page(long kind);
};

}  // namespace app
