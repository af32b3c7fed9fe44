#pragma once
// VTCertificateAuthorityViewController: "机构详情", the organisation the user
// belongs to: its showcase strip, logo ring, name and tags, introduction and
// members. A member can leave (optionally blacklisting the organisation); the
// administrator - whoever the last organisation reply says administers it -
// also edits pictures, tags and introduction, adds members and transfers the
// right. The editors save on their own and report back; the page mirrors
// their results without asking the server again.
//
// As administrator the page fills the organisation's edit request
// (EditRequest::shareAuthorityDic) from each reply. Lists are replaced when
// their reply arrives, never emptied while the table may still ask for rows.
// Pushed by the personal centre and push routing; owned by the navigation
// stack. Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/account/VTPersonResetViewController.h"
#include "app/foundation/OrganisationRecords.h"
#include "app/foundation/StoreRecords.h"
#include "app/foundation/VTBaseViewController.h"
#include "app/foundation/VTShareView.h"
#include "app/foundation/WJInfiniteScrollView.h"
#include "app/organisation/VTAddMemberViewController.h"
#include "app/organisation/VTAuthorityMienViewController.h"
#include "app/organisation/VTChangeMsgLabelViewController.h"
#include "app/organisation/VTTeacherInfomationViewController.h"
#include "app/organisation/VTTransferPowerViewController.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/TableView.h"

namespace app {

class VTCertificateAuthorityViewController : public VTBaseViewController,
                                             public VTChangeMsgLabelViewControllerDelegate,
                                             public VTPersonResetViewControllerDelegate,
                                             public VTAuthorityMienViewControllerDelegate,
                                             public VTTeacherInfomationViewControllerDelegate,
                                             public VTAddMemberViewControllerDelegate,
                                             public VTTransferPowerViewControllerDelegate,
                                             public VTSelectViewDelegate,
                                             public WJInfiniteScrollViewDataSource,
                                             public WJInfiniteScrollViewDelegate,
                                             private kit::ui::AlertViewDelegate,
                                             private kit::ui::TableViewDataSource,
                                             private kit::ui::TableViewDelegate {
 public:
  enum ButtonTag : int { kTagsEdit = 20, kInfoEdit = 30, kExit = 40, kTransfer = 50, kAddMember = 60 };
  static constexpr long kExitOption = 1001, kExitAndBlacklist = 1002;
  static constexpr double kRing = 100, kRingLine = 5, kTitleBar = 44, kMemberRow = 60, kFooter = 80;

  std::string identity;    // "2" administrator, "1" member (a reply only raises it)
  std::string order_flag;  // passed to the viewer's own member detail

  bool isEdit = false;
  std::shared_ptr<kit::ui::TableView> mainTableView;
  std::vector<VTPicModel> imageArr;
  std::vector<std::string> markArr;
  std::string authorityName, authorityHeadUrl, briefInfo;
  std::vector<VTMemberListModel> teacherListArr;
  double briefSectionHeight = 20;
  std::vector<VTTagModel> allTagsArr;
  std::optional<VTAuthorityCertificationInfoModel> infoModel;
  std::shared_ptr<kit::ui::Button> backBtn;
  std::shared_ptr<VTSelectView> exitSheet;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void refreshNoWiFiView() override;
  void getBaseData();
  void editBouttonClick(kit::ui::Button* sender);
  void scrollViewTapAction();
  void headTap();
  void backButtonClick();

  // Editors and the screens opened from the page
  void resetNewInfoMsg(const std::string& kind, const std::vector<std::string>& list) override;
  void getNewValue(const std::string& value) override;
  void resetNewHeadPic(const VTPicModel& picture) override;
  void resetNewHeadPicArr(const std::vector<VTPicModel>& pictures) override;
  void resetMemberList() override;
  void resetVTCertificateAuthorityViewController() override { getBaseData(); }
  void setIdentity(const std::string& value) override { identity = value; }
  // Exit sheet
  bool respondsToBtnClickAtIndex() const override { return true; }
  void btnClick(VTSelectView* sheet, long tag) override;
  // Picture strip
  long numberOfImagesInScrollView(WJInfiniteScrollView*) override;
  std::string imageUrlInInfiniteScrollView(WJInfiniteScrollView*, long index) override;
  void didScrollToIndex(WJInfiniteScrollView*, long) override {}

 private:
  void takeOrganisation(const kit::Value& reply);
  void takeMembers(const kit::Value& reply, bool wholeTable);
  void setBaseUI();
  void initNaviController();
  std::shared_ptr<kit::ui::View> headView();
  std::shared_ptr<kit::ui::View> titleBar(const std::string& title, int editTag, const std::string& icon,
                                          const std::string& text);
  std::shared_ptr<kit::ui::Button> smallButton(const kit::ui::Rect& frame, const std::string& icon,
                                               const std::string& title, int tag);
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
  void scrollViewDidScroll(kit::ui::ScrollView* scrollView) override;
};

}  // namespace app
