#pragma once
// VTMyCourseDetailViewController: "课程详情", one published course in three
// cells: the review state (with the reason of a refusal), the schedule (name,
// dates, store and lesson times, collapsed to three behind "更多时间") and the
// course (teacher, seats, price, description, pictures, and by state the
// delete and edit buttons or the cancel button). Each cell rebuilds its content
// whole at every configuration and stores its height in Singleton. A cancel
// turns the band grey at once; leaving after a delete or cancel tells the
// course list to reload. Pushed by the course list, its delegate (weak). Main
// thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/foundation/MyCourseRecords.h"
#include "app/foundation/VTBaseViewController.h"
#include "app/organisation/VTMyCourseListViewController.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/TableView.h"
#include "kit/ui/Weak.h"

namespace app {

class VTMyCourseDetailMiddleTableViewCellDelegate {
 public:
  virtual ~VTMyCourseDetailMiddleTableViewCellDelegate() = default;
  virtual void sendIsMoreButtonClicked(bool clicked) = 0;
};

class VTMyCourseDetailBottomTableViewCellDelegate {
 public:
  virtual ~VTMyCourseDetailBottomTableViewCellDelegate() = default;
  virtual void sendDeleteCourseId(const std::string& courseId) = 0;
  virtual void sendCancelCourseId(const std::string& courseId) = 0;
  virtual void teacherButtonClicked() = 0;
  virtual void sendMyCourseDetailModel(const VTMyCourseDetail_Model& model, const std::string& comeFrom) = 0;
};

class VTMyCourseDetailTopTableViewCell : public kit::ui::TableViewCell {
 public:
  using kit::ui::TableViewCell::TableViewCell;
  static inline const std::string kFixedReason = "你必须要清晰的填写各种信息，以及图片要好好上传。";
  std::shared_ptr<kit::ui::View> band;
  void VTMyCourseDetailTopTableViewCellConfigWithData(const VTMyCourseDetail_Model& model);
};

class VTMyCourseDetailMiddleTableViewCell : public kit::ui::TableViewCell {
 public:
  using kit::ui::TableViewCell::TableViewCell;
  static constexpr size_t kCollapsedEntries = 3;
  kit::ui::Weak<VTMyCourseDetailMiddleTableViewCellDelegate> delegate;
  std::shared_ptr<kit::ui::View> _classTimeBGView;
  std::shared_ptr<kit::ui::Button> moreButton;
  void VTMyCourseDetailMiddleTableViewCellConfigWithData(const VTMyCourseDetail_Model& model, bool isMoreButtonClicked);
  void moreButtonClick();
};

class VTMyCourseDetailBottomTableViewCell : public kit::ui::TableViewCell {
 public:
  using kit::ui::TableViewCell::TableViewCell;
  kit::ui::Weak<VTMyCourseDetailBottomTableViewCellDelegate> delegate;
  std::optional<VTMyCourseDetail_Model> _myCourseDetailModel;
  void VTMyCourseDetailBottomTableViewCellConfigWithData(const VTMyCourseDetail_Model& model);
  void teacherButtonClick();
  void deleteButtonClick();
  void editButtonClick();
  void cancelCourseButtonClick();

 private:
  double pictureBand(double top);
  double actionBar(double top, int status);
};

class VTMyCourseDetailViewController : public VTBaseViewController,
                                       public VTMyCourseDetailMiddleTableViewCellDelegate,
                                       public VTMyCourseDetailBottomTableViewCellDelegate,
                                       private kit::ui::AlertViewDelegate,
                                       private kit::ui::TableViewDataSource,
                                       private kit::ui::TableViewDelegate {
 public:
  static constexpr double kTopHeight = 160, kMidHeight = 315, kBottomHeight = 480;
  static constexpr std::chrono::milliseconds kBackDelay{1000};

  std::string courseId;
  kit::ui::Weak<VTMyCourseDetailViewControllerDelegate> delegate;
  std::shared_ptr<kit::ui::TableView> myCourseDetailTableView;
  std::vector<VTMyCourseDetail_Model> myCourseDetailArray;
  bool isMoreButtonClicked = false;
  std::string deleteCourseId, cancelCourseId;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void baseBackButtonClick() override;
  void refreshNoWiFiView() override;
  void myCourseDetailDataRequest();
  void reloadTable();

  // Cells
  void sendIsMoreButtonClicked(bool clicked) override;
  void sendDeleteCourseId(const std::string& id) override;
  void sendCancelCourseId(const std::string& id) override;
  void teacherButtonClicked() override;
  void sendMyCourseDetailModel(const VTMyCourseDetail_Model& model, const std::string& comeFrom) override;

 private:
  void clickedButtonAtIndex(kit::ui::AlertView* alert, long buttonIndex) override;
  long numberOfSectionsInTableView(kit::ui::TableView*) override { return 3; }
  long numberOfRowsInSection(kit::ui::TableView*, long) override { return 1; }
  std::shared_ptr<kit::ui::TableViewCell> cellForRowAtIndexPath(kit::ui::TableView* table,
                                                                const kit::ui::IndexPath& indexPath) override;
  std::optional<double> heightForRowAtIndexPath(kit::ui::TableView*, const kit::ui::IndexPath& indexPath) override;
  std::optional<double> heightForHeaderInSection(kit::ui::TableView*, long) override { return 0.01; }
  std::optional<double> heightForFooterInSection(kit::ui::TableView*, long section) override;
  std::shared_ptr<kit::ui::View> viewForFooterInSection(kit::ui::TableView*, long section) override;
  void didSelectRowAtIndexPath(kit::ui::TableView* table, const kit::ui::IndexPath& ip) override {
    table->deselectRowAtIndexPath(ip, true);
  }
};

}  // namespace app
