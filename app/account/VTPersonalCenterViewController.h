#pragma once
// VTPersonalCenterViewController: the root of the fourth tab, the user's own.
// A stretching header (avatar, name, organisation-certification button) over a
// grouped list of six sections: teacher profile and organisation, courses,
// orders with the order-state strip, wallet and coupons and follows, Wi-Fi and
// live view and reminders, and "更多". Each appearance loads the profile
// ("getInfo") for a logged-in user and keeps three of its values in the user
// defaults; a reply whose code is not "1" changes nothing. Every entry that
// needs a user opens the login gate while nobody is logged in.
//
// Made once by the tab bar and kept for the life of the process; its cells are
// in this unit. Requests are not cancelled when it is left: their replies find
// it through a weak reference. Main thread only.
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/OrganisationRecords.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TableViewCell.h"
#include "kit/ui/ViewController.h"

namespace app {

// The order-state strip: three buttons (awaiting payment, in progress,
// completed) and the badge of unpaid orders over the first.
class VTPersonOrderStateTableViewCell : public kit::ui::TableViewCell {
 public:
  static inline const std::string kReuseIdentifier = "VTPersonOrderStateTableViewCell";
  static constexpr double kHeight = 65;
  VTPersonOrderStateTableViewCell();
  // Lays the strip out for the unpaid-order count (text): one set of buttons
  // and one badge, shown only when the count is above 0.
  void initWithFram(const std::string& countNumStr);
  // The pictures of the three states ("for_the_payment", "order_ongoing",
  // "order_completed"), each centred in its third, under the buttons.
  std::vector<std::shared_ptr<kit::ui::ImageView>> stateImages;
  std::shared_ptr<kit::ui::Button> onPayButton, onUseButton, theEndButton;
  std::shared_ptr<kit::ui::Label> badge;
};

class VTPersonalCenterViewController : public kit::ui::ViewController,
                                       private kit::ui::TableViewDataSource,
                                       private kit::ui::TableViewDelegate {
 public:
  static inline const std::string kPagePath = "个人中心首页";
  static inline const std::string kLoginTag = "UserCenter";
  static inline const std::string kReloadNotification = "ReloadUserCenterVC";
  static inline const std::string kWalletErrorNotification = "initQvoPayError";
  static inline const std::string kWalletErrorTip = "因网络或信号原因,页面加载失败,请稍后再试";
  static inline const std::string kLoggedOutName = "登录/注册";
  static inline const std::string kLoggedOutPhone = "111";
  static constexpr double kRowHeight = 48;
  static constexpr long kSectionCount = 6;

  // The screens the entries open, by index (see gotoNextViewControllerWithIndex).
  enum Destination {
    kOrders = 0, kCoupons = 1, kFollows = 2, kReminders = 3, kMyCourses = 4, kReleaseCourse = 5,
    kReleaseCourseToo = 6, kLiveView = 7, kTeacherInfo = 8, kTeacherIncomplete = 9, kOrganisation = 10, kWifi = 11
  };

  VTPersonMsg personMsgModel;
  std::array<std::string, 6> personArr;
  std::string countNumStr;
  std::string phoneNumStr = kLoggedOutPhone;
  int64_t wifiType = 0;
  std::string getUrlStr;

  // Views, owned by the screen's view.
  std::shared_ptr<kit::ui::TableView> tableView;
  std::shared_ptr<kit::ui::ImageView> backgroundView;
  std::shared_ptr<kit::ui::ImageView> avatarView;
  std::shared_ptr<kit::ui::Label> nameLabel;
  std::shared_ptr<kit::ui::Button> certificationButton;
  std::shared_ptr<kit::ui::Button> selfBtn;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  void initWithData();
  void reloadUserCenterVC() { initWithData(); }
  void initQvoPayError();
  long isShowInstitutions() const;
  static std::string getRemindTime(const std::string& remerber, int64_t isVaule);
  void gotoNextViewControllerWithIndex(int index);
  void gotoRegistViewController();

  // Actions
  void gotoMyselfVCBtnClick(kit::ui::Button* sender);
  void certificationButtonClick(kit::ui::Button* sender);
  void onPayBtnClick(kit::ui::Button* sender);
  void onUseBtnClick(kit::ui::Button* sender);
  void theEndBtnClick(kit::ui::Button* sender);

  // The screens this one opens, made afresh per call (the wiring links the
  // areas' real screens; unset or empty, this area's own screens and titled stand-ins).
  using ScreenMaker = std::function<std::shared_ptr<kit::ui::ViewController>(int index,
                                                                              VTPersonalCenterViewController& from)>;
  static ScreenMaker& destinationMaker();

 private:
  // Table data source
  long numberOfSectionsInTableView(kit::ui::TableView*) override { return kSectionCount; }
  long numberOfRowsInSection(kit::ui::TableView* table, long section) override;
  std::shared_ptr<kit::ui::TableViewCell> cellForRowAtIndexPath(kit::ui::TableView* table,
                                                                const kit::ui::IndexPath& indexPath) override;
  // Table delegate
  std::optional<double> heightForRowAtIndexPath(kit::ui::TableView* table, const kit::ui::IndexPath& indexPath) override;
  std::optional<double> heightForHeaderInSection(kit::ui::TableView* table, long section) override;
  std::shared_ptr<kit::ui::View> viewForHeaderInSection(kit::ui::TableView* table, long section) override;
  void didSelectRowAtIndexPath(kit::ui::TableView* table, const kit::ui::IndexPath& indexPath) override;
  // Scroll view delegate: the header stretches when pulled, the header button shrinks as it goes.
  void scrollViewDidScroll(kit::ui::ScrollView* scrollView) override;

  void initWithUI();
  void initWithWiFiData();
  void profileReply(const kit::Value& reply);
  void showLoggedOut();
  void organisationRowTapped();
  void walletRowTapped(bool balance);
  void openOrders(const std::string& stateStr);
  void push(const std::shared_ptr<kit::ui::ViewController>& screen);

  kit::ui::Rect headerFrame_;  // the background's frame before the latest pull
  double headerHeight_ = 0;    // the background's first height
  std::vector<kit::ObserverToken> observers_;  // removed with the screen
};

}  // namespace app
