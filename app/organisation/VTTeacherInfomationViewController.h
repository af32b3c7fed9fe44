#pragma once
// VTTeacherInfomationViewController: one teacher's profile - name, mobile,
// avatar, sex, introduction, tags and showcase pictures ("老师风采") - for the
// user's own teacher profile and for a member of the organisation. Edit mode
// (the viewer administers the organisation, or may publish) saves each change
// at once with `edit_teacher_info`; view mode masks a member who keeps the
// profile private. The administrator can also remove another member.
//
// The teacher's edit request (EditRequest::shareDic) is started afresh for this
// teacher when the screen loads and filled from the profile once it arrives;
// a change enters it only after the server accepted it. Pushed by the personal
// centre, the organisation page, the transfer page and a published course; the
// delegate (weak) hears of removed members and saved names and avatars. Main
// thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/account/VTPersonResetViewController.h"
#include "app/foundation/StoreRecords.h"
#include "app/foundation/VTBaseViewController.h"
#include "app/foundation/VTShareView.h"
#include "app/organisation/VTAuthorityMienDetailViewController.h"
#include "app/organisation/VTChangeMsgLabelViewController.h"
#include "kit/device/ImagePicker.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/TableView.h"
#include "kit/ui/Weak.h"

namespace app {

class VTTeacherInfomationViewControllerDelegate {
 public:
  virtual ~VTTeacherInfomationViewControllerDelegate() = default;
  virtual void resetMemberList() = 0;
};

class VTTeacherInfomationViewController : public VTBaseViewController,
                                          public VTPersonResetViewControllerDelegate,
                                          public VTChangeMsgLabelViewControllerDelegate,
                                          public VTAuthorityMienDetailViewControllerDelegate,
                                          public VTSelectViewDelegate,
                                          public kit::device::ImagePickerControllerDelegate,
                                          private kit::ui::AlertViewDelegate,
                                          private kit::ui::TableViewDataSource,
                                          private kit::ui::TableViewDelegate {
 public:
  static inline const std::string kOwnTitle = "个人老师资料";
  static constexpr int kAvatar = 1, kShowcase = 2;
  static constexpr long kSexSheet = 100, kPictureSheet = 200;
  static constexpr std::chrono::milliseconds kBackDelay{1000};

  // Set by the opener.
  std::string vctTitle, changer_id, org_auth, myIdentity, order_flag, phoneNumber, comeFrom;
  bool isShowInfo = false;
  bool isShowFootAlert = false;
  kit::ui::Weak<VTTeacherInfomationViewControllerDelegate> delegate;

  // The profile shown.
  std::string name, headUrl, sex, briefInfo;
  std::vector<std::string> markArr;
  std::vector<VTTagModel> allMarkArr;
  std::vector<std::string> teacherImageArr;
  double teacherBriefHight = 20;
  bool isEdit = false;
  int photoType = 0;
  bool loaded = false;
  std::shared_ptr<VTSelectView> sexSelectView, imageSelectView;
  std::shared_ptr<kit::ui::TableView> mainTableView;
  std::shared_ptr<kit::ui::Button> moveButton;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void refreshNoWiFiView() override;
  void getData();
  bool isOwnProfile() const;
  bool detailsOpen() const;
  // The showcase row's height for the current pictures and mode.
  double showcaseHeight() const;
  void ImageBtnClick(kit::ui::Button* sender);
  void moveBtnClick();
  void resetSexToBackground(const std::string& value);
  void postPictureData(const std::shared_ptr<kit::ui::Image>& image);
  void backButtonClick();

  // Editors and viewer
  void getNewValue(const std::string& value) override;
  void resetNewInfoMsg(const std::string& kind, const std::vector<std::string>& list) override;
  void resetNewImageArr(const std::vector<std::string>& images) override;
  // Sheets
  bool respondsToBtnClickAtIndex() const override { return true; }
  void btnClick(VTSelectView* sheet, long tag) override;
  // Picker
  void didFinishPickingImage(kit::device::ImagePickerController* picker, const std::shared_ptr<kit::ui::Image>& image,
                             const kit::device::ImagePickerEditingInfo& editingInfo) override;
  void imagePickerControllerDidCancel(kit::device::ImagePickerController* picker) override;

 private:
  void takeProfile(const kit::Value& reply);
  void saveField(const std::string& key, const std::string& value,
                 std::function<void(VTTeacherInfomationViewController&)> accepted, bool toastFailure);
  void setImage(kit::ui::TableViewCell& cell);
  double briefHeight(bool anyMode) const;
  // Alert delegate
  void clickedButtonAtIndex(kit::ui::AlertView* alert, long buttonIndex) override;
  // Table data source
  long numberOfSectionsInTableView(kit::ui::TableView*) override { return 3; }
  long numberOfRowsInSection(kit::ui::TableView*, long section) override;
  std::shared_ptr<kit::ui::TableViewCell> cellForRowAtIndexPath(kit::ui::TableView* table,
                                                                const kit::ui::IndexPath& indexPath) override;
  // Table delegate
  std::optional<double> heightForRowAtIndexPath(kit::ui::TableView*, const kit::ui::IndexPath& indexPath) override;
  std::optional<double> heightForHeaderInSection(kit::ui::TableView*, long section) override;
  std::shared_ptr<kit::ui::View> viewForHeaderInSection(kit::ui::TableView*, long section) override;
  std::optional<double> heightForFooterInSection(kit::ui::TableView*, long section) override;
  std::shared_ptr<kit::ui::View> viewForFooterInSection(kit::ui::TableView*, long section) override;
  void didSelectRowAtIndexPath(kit::ui::TableView* table, const kit::ui::IndexPath& indexPath) override;
};

}  // namespace app
