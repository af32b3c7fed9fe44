#pragma once
// The pages beside the live view: VTCompanyApproveViewController, the status
// page the entry opens when the live view cannot be shown (not started, started
// but the venue's platform out of reach, or ended), with its start reminder
// and its way to the Wi-Fi authentication; and VTCompanyHelpViewController,
// the entry's help page. Requests go through the application's API client;
// replies come back on the main queue to pages held weakly. Main thread only.
#include <array>
#include <memory>
#include <optional>
#include <string>

#include "app/foundation/VTBaseViewController.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/Switch.h"

namespace app::liveview {

class VTCompanyApproveViewController : public VTBaseViewController, public kit::ui::AlertViewDelegate {
 public:
  static inline const std::string kNotStarted = "视频未开始";
  static inline const std::string kStarted = "视频已经开始";
  static inline const std::string kEnded = "视频已经结束";
  static inline const std::string kRemindOn = "加入提醒成功";
  static inline const std::string kRemindOff = "取消提醒成功";
  static inline const std::string kBannerText = "请连接陪读课室所在门店的Wi-Fi并登录认证后进行刷新";
  static inline const std::string kWifiAlert = "请连接课室所在门店Wi-Fi并认证";
  static inline const std::string kNoUserPhone = "111";
  // The Wi-Fi check host's root (shared with the personal centre).
  static inline const std::string kWifiBaseSetting = "account.wifi_check_base";
  static constexpr double kBannerSeconds = 3.0;
  static constexpr double kBannerAnimation = 0.5;
  static constexpr double kRowY = 89, kRowHeight = 50;
  static constexpr int kEndedRowTag = 300;

  std::shared_ptr<kit::ui::View> tipsView, headBackView;
  std::shared_ptr<kit::ui::Label> msgLabel, tipLabel;
  bool user = false;
  std::shared_ptr<kit::ui::Switch> switchButton;
  std::shared_ptr<kit::ui::Button> clickButton;
  std::string getUrlStr;
  int64_t wifiType = 0;
  std::string phoneNumStr;
  std::string endTime, startTime, endDate, state, oid, passWord;
  std::optional<std::string> hasRemember;
  // The page path this state recorded.
  std::string pagePath;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void initWithUI();
  void initWithTipsView();
  void resetUI();
  // Reads the reminder state; with showOutcome 1 the outcome is told.
  void initWithData(int showOutcome);
  void addRemindBtnClick();
  void getTipsView(const std::string& text);
  void initWithWifiData();
  void clickBtnSomething();
  void gobackVC();
  void canCelTipsViewBtnClick() {}

  // Alert delegate
  void clickedButtonAtIndex(kit::ui::AlertView* alert, long buttonIndex) override;

  // "930" -> "9:30", "1430" -> "14:30"; other lengths stay.
  static std::string shortTime(const std::string& text);

 private:
  void setReminder(bool on, bool tell);
};

class VTCompanyHelpViewController : public VTBaseViewController {
 public:
  static inline const std::string kTitle = "在线陪读帮助页";
  std::array<std::shared_ptr<kit::ui::View>, 5> bootems;  // bootem1 to bootem5

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
};

}  // namespace app::liveview
