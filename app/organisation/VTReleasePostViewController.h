#pragma once
// VTReleasePostViewController: "发布课程", the second publishing step: the
// course name, price per hour, seats, teacher, description and up to 8
// pictures, each set through its editor, the teacher list or the picture road,
// then published with `publish_course` (the first missing value stops it with
// its alert). On success the result page follows; a refusal shows the
// server's message. Opened by the first step with the store and lesson plan;
// editing a course, it starts from the course's values and its store. Pushed by
// the first step; its editors report back through the delegates. Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/foundation/MyCourseRecords.h"
#include "app/foundation/VTBaseViewController.h"
#include "app/foundation/VTShareView.h"
#include "app/organisation/VTAuthorityMienDetailViewController.h"
#include "app/organisation/VTReleaseInfoViewController.h"
#include "app/organisation/VTReleaseSetViewController.h"
#include "app/organisation/VTReleaseTabViewController.h"
#include "kit/device/ImagePicker.h"
#include "kit/ui/TableView.h"

namespace app {

class VTReleasePostViewController : public VTBaseViewController,
                                    public VTReleaseTabViewControllerDelegate,
                                    public VTReleaseSetViewControllerDelegate,
                                    public VTReleaseInfoViewControllerDelegate,
                                    public VTAuthorityMienDetailViewControllerDelegate,
                                    public VTSelectViewDelegate,
                                    public kit::device::ImagePickerControllerDelegate,
                                    private kit::ui::TableViewDataSource,
                                    private kit::ui::TableViewDelegate {
 public:
  static constexpr double kRowHeight = 69, kHeaderHeight = 12, kPostHeight = 49;
  static constexpr long kSheetTag = 200;

  std::string ComeFrom;
  std::optional<VTMyCourseList_Model> listModel;
  std::optional<VTMyCourseDetail_Model> detailModel;
  std::optional<std::string> sid;
  std::optional<std::string> courseInfo;

  std::optional<std::string> courseNameStr, coursePriceStr, courseCountStr, courseTeacherUID, courseDescStr;
  std::string courseTeacherStr;
  std::vector<std::string> courseImageArr;
  std::string picStr;
  std::shared_ptr<VTSelectView> imageSelectView;
  std::shared_ptr<kit::ui::TableView> mainTableview;
  std::shared_ptr<kit::ui::Button> postButton;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void postCourseClick();
  void getPicUrl();
  void pictureTapped(kit::ui::Button* sender);
  void postPictureData(const std::shared_ptr<kit::ui::Image>& image);

  // Editors, lists and the viewer
  void getDetialContent(const std::string& value, const kit::ui::IndexPath& indexPath) override;
  void selectTeachVaule(const VTSchoolTeachingModel& teacher) override;
  void getInfoContent(const std::string& text) override;
  void resetNewImageArr(const std::vector<std::string>& images) override;
  // Picture-source sheet
  bool respondsToBtnClickAtIndex() const override { return true; }
  void btnClick(VTSelectView* sheet, long tag) override;
  // Picker
  void didFinishPickingImage(kit::device::ImagePickerController* picker, const std::shared_ptr<kit::ui::Image>& image,
                             const kit::device::ImagePickerEditingInfo& editingInfo) override;
  void imagePickerControllerDidCancel(kit::device::ImagePickerController* picker) override;

 private:
  void setEditCourseData();
  // Table data source
  long numberOfSectionsInTableView(kit::ui::TableView*) override { return 3; }
  long numberOfRowsInSection(kit::ui::TableView*, long section) override;
  std::shared_ptr<kit::ui::TableViewCell> cellForRowAtIndexPath(kit::ui::TableView* table,
                                                                const kit::ui::IndexPath& indexPath) override;
  // Table delegate
  std::optional<double> heightForRowAtIndexPath(kit::ui::TableView*, const kit::ui::IndexPath& indexPath) override;
  std::optional<double> heightForHeaderInSection(kit::ui::TableView*, long) override { return kHeaderHeight; }
  std::optional<double> heightForFooterInSection(kit::ui::TableView*, long) override { return 0.1; }
  void didSelectRowAtIndexPath(kit::ui::TableView* table, const kit::ui::IndexPath& indexPath) override;
};

}  // namespace app
