#pragma once
// VTHomeContentView: one store page of the home tab. A picture header with the
// store's distance, address and features, and under it a table of the store's
// classrooms (two unless expanded), the recommended courses and one row of
// recommended teachers. The page decides nothing: it reports every tap to its
// delegate (the home screen).
//
// The header and the classroom cell are shared with the store detail screen;
// both come from the interface file "VTHomeContent" (header at index 0,
// classroom cell 1, course cell 2, the home top bar last). Views own their
// subviews; delegates are weak. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/CourseRecords.h"
#include "app/foundation/StoreRecords.h"
#include "app/foundation/VTRightImageButton.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TableViewCell.h"
#include "kit/ui/Weak.h"

namespace app {

inline const std::string kHomeContentInterface = "VTHomeContent";
// Registers the builder of the interface file "VTHomeContent" (once).
void registerHomeContentInterface();

// Distance text of a store: "0m" without a distance, "%.1fkm" above one
// kilometre, else whole metres.
std::string distanceText(const VTSchoolDetail& store);

// ---- Header

class VTHomeContentHeader;

class VTHomeContentHeaderDelegate {
 public:
  virtual ~VTHomeContentHeaderDelegate() = default;
  virtual void didClickDistanceInHomeContentHeader(VTHomeContentHeader* header) {}
  virtual void didClickPicturesInHomeContentHeader(VTHomeContentHeader* header) {}
  virtual void didClickHomeContentHeader(VTHomeContentHeader* header) {}
};

class VTHomeContentHeader : public kit::ui::View {
 public:
  static constexpr double kMaxCoverAlpha = 0.8;
  static constexpr double kSeperatorLineStop = 8;
  static constexpr double kTopAddressHeight = 50;
  // The shade behind the picture's white texts: its picture and height.
  static inline const std::string kShadeImage = "banner_shade";
  static constexpr double kShadeHeight = 100;

  explicit VTHomeContentHeader(const kit::ui::Rect& frame = kit::ui::Rect());
  // The first object of the interface file "VTHomeContent".
  static std::shared_ptr<VTHomeContentHeader> homeContentHeader();

  const std::shared_ptr<VTSchoolDetail>& schoolDetail() const { return schoolDetail_; }
  void setSchoolDetail(std::shared_ptr<VTSchoolDetail> store);
  bool showSeperatorLine() const { return !seperatorLine->hidden; }
  void setShowSeperatorLine(bool show) { seperatorLine->hidden = !show; }
  double seperatorLineY() const { return seperatorLineY_; }
  void setSeperatorLineY(double y);
  bool showTopAddress() const { return !topAddressCategoryView->hidden; }
  // The bar carries the picture's address and features, so while it shows
  // theirs step back rather than peek out from under it cut in half.
  void setShowTopAddress(bool show);
  // The bar rides on the table's content: its lower edge follows the content's
  // top edge (header coordinates) until it reaches the middle of the header.
  void setContentTop(double top);
  void setHideDistanceButton(bool hide) { distanceButton->hidden = hide; }
  void setHideBottomAddressButton(bool hide) { bottomAddressButton->hidden = hide; }
  void setCoverAlpha(double alpha) { cover->alpha = alpha; }

  kit::ui::Weak<VTHomeContentHeaderDelegate> delegate;

  // Outlets, owned by this view's tree.
  std::shared_ptr<kit::ui::ImageView> imageView;
  std::shared_ptr<kit::ui::ImageView> shade;  // under the white texts
  std::shared_ptr<kit::ui::View> cover;
  std::shared_ptr<kit::ui::Button> distanceButton;
  std::shared_ptr<kit::ui::Button> picCollection;
  std::shared_ptr<kit::ui::View> topAddressCategoryView;
  std::shared_ptr<kit::ui::Button> topAddressButton;
  std::shared_ptr<kit::ui::Label> topStoreFeatures;
  std::shared_ptr<kit::ui::View> seperatorLine;
  std::shared_ptr<kit::ui::Button> bottomAddressButton;
  std::shared_ptr<kit::ui::Label> storeFeatures;

  void distanceButtonClick();
  void picCollectionClick();
  void awakeFromNib() override;
  void layoutSubviews() override;
  void touchesBegan(const kit::ui::Touch& touch) override;

 private:
  void placeTopAddress();

  std::shared_ptr<VTSchoolDetail> schoolDetail_;
  double seperatorLineY_ = 0;
  double contentTop_ = 0;  // 0: the content lies at its rest position, the header's foot
};

// ---- Classroom cell

class VTHomeContentViewClassCell;

class VTHomeContentViewClassCellDelegate {
 public:
  virtual ~VTHomeContentViewClassCellDelegate() = default;
  virtual void didOrderClassInHomeContentViewClassCell(VTHomeContentViewClassCell* cell) {}
};

class VTHomeContentViewClassCell : public kit::ui::TableViewCell {
 public:
  static inline const std::string kIdentifier = "VTHomeContentViewClassCell";
  explicit VTHomeContentViewClassCell(const std::string& reuseIdentifier = kIdentifier);
  static std::shared_ptr<VTHomeContentViewClassCell> cellWithTableView(kit::ui::TableView* table);

  const VTClassDetail& classDetail() const { return classDetail_; }
  void setClassDetail(const VTClassDetail& detail);
  bool disableOrder() const { return disableOrder_; }
  void setDisableOrder(bool disable);
  kit::ui::IndexPath indexPath;
  kit::ui::Weak<VTHomeContentViewClassCellDelegate> delegate;

  std::shared_ptr<kit::ui::ImageView> classImageView;
  std::shared_ptr<kit::ui::Button> classContentNumber;
  std::shared_ptr<kit::ui::Label> classType, weekdayPrice, weekendPrice, weekdayNameLabel, weekendNameLabel;
  // The unit after each price's slash ("¥60/" then "小时", as the room's page
  // reads: the row names its weekday and weekend prices, not a lowest one).
  std::shared_ptr<kit::ui::Label> weekdayUnit, weekendUnit;
  static inline const std::string kPriceUnit = "小时";
  std::shared_ptr<kit::ui::Button> orderButton;

  void order();
  void awakeFromNib() override;
  void layoutSubviews() override;

 private:
  VTClassDetail classDetail_;
  bool disableOrder_ = false;
};

// ---- Course cell

class VTHomeContentViewCourseCell;

class VTHomeContentViewCourseCellDelegate {
 public:
  virtual ~VTHomeContentViewCourseCellDelegate() = default;
  virtual void didOrderClassInHomeContentViewCourseCell(VTHomeContentViewCourseCell* cell) {}
};

class VTHomeContentViewCourseCell : public kit::ui::TableViewCell {
 public:
  static inline const std::string kIdentifier = "VTHomeContentViewCourseCell";
  explicit VTHomeContentViewCourseCell(const std::string& reuseIdentifier = kIdentifier);
  static std::shared_ptr<VTHomeContentViewCourseCell> cellWithTableView(kit::ui::TableView* table);

  const VTCourseDetail& courseDetail() const { return courseDetail_; }
  void setCourseDetail(const VTCourseDetail& detail);
  kit::ui::IndexPath indexPath;
  kit::ui::Weak<VTHomeContentViewCourseCellDelegate> delegate;

  std::shared_ptr<kit::ui::ImageView> courseImageView;
  std::shared_ptr<kit::ui::Label> courseName, courseTeacherName, courseStoreName, coursePrice;
  // The unit after the price's slash ("¥120.00/" then "课时", as the venue page reads).
  std::shared_ptr<kit::ui::Label> priceUnit;
  static inline const std::string kPriceUnit = "课时";

  void orderCourse();
  void awakeFromNib() override;
  void layoutSubviews() override;

 private:
  VTCourseDetail courseDetail_;
};

// ---- Teacher card and teacher row

// One recommended teacher: picture, name on a dark band, course and organisation.
class VTTeacherView : public kit::ui::View {
 public:
  explicit VTTeacherView(const kit::ui::Rect& frame = kit::ui::Rect());
  // The last object of the interface file "VTTeacherView".
  static std::shared_ptr<VTTeacherView> teacherView();

  const VTTeacherDetail& teacherRecommendModel() const { return teacherRecommendModel_; }
  void setTeacherRecommendModel(const VTTeacherDetail& teacher);

  std::shared_ptr<kit::ui::ImageView> teacherHeader;
  std::shared_ptr<kit::ui::Button> teacherName;
  std::shared_ptr<kit::ui::Label> teacherAgency;
  std::shared_ptr<kit::ui::Label> teacherCourse;

  void awakeFromNib() override;
  void layoutSubviews() override;

 private:
  VTTeacherDetail teacherRecommendModel_;
};

class VTRecommendTeacherTableViewCell;

class VTRecommendTeacherTableViewCellDelegate {
 public:
  virtual ~VTRecommendTeacherTableViewCellDelegate() = default;
  virtual void didSelectRowAtIndex(VTRecommendTeacherTableViewCell* cell, long index) {}
};

class VTRecommendTeacherTableViewCell : public kit::ui::TableViewCell {
 public:
  static inline const std::string kIdentifier = "VTRecommendTeacherTableViewCell";
  static constexpr double kSingleItemWidth = 200;
  static constexpr double kSingleRowHeight = 252;
  static constexpr double kMargin = 12;
  static constexpr double kCardExtraHeight = 50;
  static constexpr double kRowExtraHeight = 52;

  explicit VTRecommendTeacherTableViewCell(const std::string& reuseIdentifier = kIdentifier);
  static std::shared_ptr<VTRecommendTeacherTableViewCell> cellWithTableView(kit::ui::TableView* table);
  // Height of the row for that many teachers on the current screen.
  static double rowHeightForTeachers(size_t count);

  const std::vector<VTTeacherDetail>& teachers() const { return teachers_; }
  void setTeachers(const std::vector<VTTeacherDetail>& teachers);
  long column = 2;
  kit::ui::Weak<VTRecommendTeacherTableViewCellDelegate> delegate;

  void clickTeacher(kit::ui::GestureRecognizer* recognizer);
  void layoutSubviews() override;

 private:
  long shownCount() const;
  std::vector<VTTeacherDetail> teachers_;
};

// ---- The page

class VTHomeContentView;

class VTHomeContentViewDelegate {
 public:
  virtual ~VTHomeContentViewDelegate() = default;
  virtual void didClickHomeContentView(VTHomeContentView* view) {}
  virtual void didClickDistanceInHomeContentView(VTHomeContentView* view) {}
  virtual void didClickPicturesInHomeContentView(VTHomeContentView* view) {}
  virtual void didSelectRowAtIndexPath(VTHomeContentView* view, const kit::ui::IndexPath& indexPath) {}
  virtual void didOrderItemRowAtIndexPath(VTHomeContentView* view, const kit::ui::IndexPath& indexPath) {}
  virtual void didSelectTeacherAtIndex(VTHomeContentView* view, long index) {}
};

class VTHomeContentView : public kit::ui::View,
                          private kit::ui::TableViewDataSource,
                          private kit::ui::TableViewDelegate,
                          private VTHomeContentHeaderDelegate,
                          private VTHomeContentViewClassCellDelegate,
                          private VTHomeContentViewCourseCellDelegate,
                          private VTRecommendTeacherTableViewCellDelegate {
 public:
  static constexpr long kFoldedClassCount = 2;
  static constexpr double kTopAddressThreshold = 50;

  explicit VTHomeContentView(const kit::ui::Rect& frame = kit::ui::Rect());

  const std::shared_ptr<VTSchoolDetail>& schoolDetail() const { return schoolDetail_; }
  // Passes the store to the header and reloads the table.
  void setSchoolDetail(std::shared_ptr<VTSchoolDetail> store);
  std::vector<VTCourseDetail> course_recommend;
  std::vector<VTTeacherDetail> teacher_recommend;
  bool expandClassList = false;

  kit::ui::Weak<VTHomeContentViewDelegate> delegate;

  // Owned by this view's tree.
  std::shared_ptr<VTHomeContentHeader> header;
  std::shared_ptr<kit::ui::TableView> tableView;
  std::shared_ptr<kit::ui::Button> storeButton;

  void expandClassListClick(kit::ui::Button* sender);
  void storeButtonClick();
  void layoutSubviews() override;

 private:
  double headerHeight() const;
  long classRowCount() const;

  // Table data source
  long numberOfSectionsInTableView(kit::ui::TableView* table) override { return 3; }
  long numberOfRowsInSection(kit::ui::TableView* table, long section) override;
  std::shared_ptr<kit::ui::TableViewCell> cellForRowAtIndexPath(kit::ui::TableView* table,
                                                                const kit::ui::IndexPath& indexPath) override;
  // Table delegate
  std::optional<double> heightForRowAtIndexPath(kit::ui::TableView* table, const kit::ui::IndexPath& indexPath) override;
  std::optional<double> heightForHeaderInSection(kit::ui::TableView* table, long section) override;
  std::optional<double> heightForFooterInSection(kit::ui::TableView* table, long section) override;
  std::shared_ptr<kit::ui::View> viewForHeaderInSection(kit::ui::TableView* table, long section) override;
  std::shared_ptr<kit::ui::View> viewForFooterInSection(kit::ui::TableView* table, long section) override;
  void didSelectRowAtIndexPath(kit::ui::TableView* table, const kit::ui::IndexPath& indexPath) override;
  void scrollViewDidScroll(kit::ui::ScrollView* scrollView) override;

  // Header delegate
  void didClickDistanceInHomeContentHeader(VTHomeContentHeader* header) override;
  void didClickPicturesInHomeContentHeader(VTHomeContentHeader* header) override;
  void didClickHomeContentHeader(VTHomeContentHeader* header) override;
  // Cell delegates
  void didOrderClassInHomeContentViewClassCell(VTHomeContentViewClassCell* cell) override;
  void didOrderClassInHomeContentViewCourseCell(VTHomeContentViewCourseCell* cell) override;
  void didSelectRowAtIndex(VTRecommendTeacherTableViewCell* cell, long index) override;

  std::shared_ptr<kit::ui::View> titledSectionHeader(const std::string& title) const;

  std::shared_ptr<VTSchoolDetail> schoolDetail_;
};

}  // namespace app
