#pragma once
// VTMyselfViewController: the personal information page. Four groups: avatar
// and nickname; the organisation blacklist and the visibility of the user's
// teacher profile; login and pay passwords; phone, e-mail, contacts, outside
// account bindings and the logout button. The page itself changes the avatar
// (picture sheet, camera or album, upload, save), switches the visibility and
// logs out; every other row opens the screen that edits its item. Each
// appearance reloads the profile.
//
// Pushed by the personal centre for a logged-in user; the stack owns it. Its
// two row types are in this unit. Replies after it has gone are dropped.
// Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/foundation/Value.h"
#include "app/foundation/OrganisationRecords.h"
#include "app/foundation/VTBaseViewController.h"
#include "kit/device/ImagePicker.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Switch.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TableViewCell.h"

namespace app {

// A title and a rounded picture (the avatar row).
class VTPersonMyselfHTableViewCell : public kit::ui::TableViewCell {
 public:
  static inline const std::string kReuseIdentifier = "VTPersonMyselfHTableViewCell";
  VTPersonMyselfHTableViewCell();
  static std::shared_ptr<VTPersonMyselfHTableViewCell> GetCellWithTableView(kit::ui::TableView* table,
                                                                            const std::string& headTipLabel,
                                                                            const std::string& image);
  std::shared_ptr<kit::ui::Label> headTipLabel;
  std::shared_ptr<kit::ui::ImageView> headImageView;
};

// A title, a detail text and an arrow.
class VTPersonMyselfNTableViewCell : public kit::ui::TableViewCell {
 public:
  static inline const std::string kReuseIdentifier = "VTPersonMyselfNTableViewCell";
  explicit VTPersonMyselfNTableViewCell(const std::string& reuseIdentifier = kReuseIdentifier);
  static std::shared_ptr<VTPersonMyselfNTableViewCell> GetCellWithTableView(
      kit::ui::TableView* table, const std::string& headTipLabel, const std::string& detail, long row,
      const std::string& reuseIdentifier = kReuseIdentifier);
  std::shared_ptr<kit::ui::Label> headTipLabel, detailTipLabel;
  std::shared_ptr<kit::ui::ImageView> arrow;
  std::vector<std::shared_ptr<kit::ui::ImageView>> accountIcons;  // the binding row's three icons
};

class VTMyselfViewController : public VTBaseViewController,
                               private kit::ui::TableViewDataSource,
                               private kit::ui::TableViewDelegate,
                               private kit::ui::AlertViewDelegate,
                               private kit::device::ImagePickerControllerDelegate {
 public:
  static inline const std::string kPagePath = "个人中心-个人信息页";
  static inline const std::string kUploadFailedTip = "更新失败";
  static inline const std::string kLoggedOutTip = "帐号已退出";
  static constexpr int kCameraTag = 110, kAlbumTag = 111, kCancelTag = 112, kLogoutAlertTag = 11;
  static constexpr size_t kExtensionLength = 4;

  VTPersonMsg personMsgModel;
  bool isPhone = true;
  std::string blackCountStr;
  std::string isShow;  // "1" visible to all users, "0" to the organisation only
  std::shared_ptr<kit::ui::Image> headImage;
  std::string pic_id;
  const std::vector<std::string> headTopArr{"头像", "昵称", "性别", "手机号", "邮箱", "联系人信息", "第三方账号绑定"};

  std::shared_ptr<kit::ui::TableView> tableView;
  std::shared_ptr<kit::ui::Label> headTitleLabel, tipsLabel;
  std::shared_ptr<kit::ui::Switch> mySwitch;
  std::shared_ptr<kit::ui::View> picBackView, picContentView;
  std::shared_ptr<kit::ui::Button> logoutButton;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void touchesBegan(const kit::ui::Touch& touch) override;
  void initWithData();
  void initWithUI();
  void refreshNoWiFiView() override;

  // Actions
  void initTipsView(int kind);
  void pictureBtnClick(kit::ui::Button* sender);
  void takePhoto();
  void LocalPhoto();
  void postPictureData();
  void endTipsView();
  void isShowMyTeacherMsg();
  void outRegistBtnClick();
  void logoutWithUId(const std::string& uid);
  // Whether an outside-account field counts as bound (absent counts).
  static bool isBound(const kit::Value& field);

  // The screens the rows open (the wiring links the areas' screens; unset, a
  // titled stand-in is pushed): the blacklist and the contact list.
  using ScreenMaker = std::function<std::shared_ptr<kit::ui::ViewController>(const std::string& name)>;
  static ScreenMaker& screenMaker();

 private:
  // Table data source
  long numberOfSectionsInTableView(kit::ui::TableView*) override { return 4; }
  long numberOfRowsInSection(kit::ui::TableView* table, long section) override;
  std::shared_ptr<kit::ui::TableViewCell> cellForRowAtIndexPath(kit::ui::TableView* table,
                                                                const kit::ui::IndexPath& indexPath) override;
  // Table delegate
  std::optional<double> heightForRowAtIndexPath(kit::ui::TableView* table, const kit::ui::IndexPath& indexPath) override;
  std::optional<double> heightForHeaderInSection(kit::ui::TableView* table, long section) override;
  void didSelectRowAtIndexPath(kit::ui::TableView* table, const kit::ui::IndexPath& indexPath) override;
  // Alert delegate
  void clickedButtonAtIndex(kit::ui::AlertView* alert, long buttonIndex) override;
  // Image picker delegate
  void didFinishPickingImage(kit::device::ImagePickerController* picker, const std::shared_ptr<kit::ui::Image>& image,
                             const kit::device::ImagePickerEditingInfo& editingInfo) override;
  void imagePickerControllerDidCancel(kit::device::ImagePickerController* picker) override;

  std::shared_ptr<kit::ui::TableViewCell> teacherVisibilityCell(kit::ui::TableView* table);
  std::shared_ptr<kit::ui::TableViewCell> logoutCell(kit::ui::TableView* table);
  std::shared_ptr<kit::ui::TableViewCell> accountCell(kit::ui::TableView* table, long row);
  void profileReply(const kit::Value& reply);
  void hideOverlay();
  void uploadReply(const kit::Value& reply);
  void uploadFailed();
  void saveReply(const kit::Value& reply);
  void visibilityReply(const kit::Value& reply);
  void visibilityFailed();
  void setVisibility(const std::string& value);
  void logoutReply(const kit::Value& reply);
  void popToCentre();
  void openPicker(kit::device::ImagePickerSourceType source);
  void push(const std::shared_ptr<kit::ui::ViewController>& screen);
  void toast(const std::string& text);
  double rowHeight() const;

  kit::Value profile_;  // the last profile's data, for the fields whose absence matters
};

}  // namespace app
