#pragma once
// VTCompanyViewController: the online-watch entry. The user types a booked
// classroom's video password; the screen asks the application server for the
// live-view access data, tries a test login to the venue's video platform with
// them, and opens the live view, or the status page when the live view has not
// started, has ended, or the platform is out of reach. Wrong passwords are
// counted across launches in the user defaults: after the fifth wrong answer
// the entry locks for 86,400 s (times kept to the minute). A help button opens
// the help page.
//
// The test login and logout block, so they run on the live platform queue;
// the answer comes back on the main queue to a screen held weakly. Main thread.
#include <cstdint>
#include <memory>
#include <string>

#include "app/foundation/VTBaseViewController.h"
#include "app/liveview/VTPlayModel.h"
#include "kit/foundation/Clock.h"
#include "kit/ui/AnimatedLoginButton.h"
#include "kit/ui/Label.h"
#include "kit/ui/TextField.h"

namespace app::liveview {

class VTCompanyViewController : public VTBaseViewController, public kit::ui::TextFieldDelegate {
 public:
  static inline const std::string kTitle = "在线陪读";
  static inline const std::string kPagePath = "在线陪读首页";
  static inline const std::string kSureTitle = "确  定";
  static inline const std::string kNetworkFailure = "网络加载失败，请检查连接";
  static inline const std::string kWrongFormat = "密码错误，你还有%d次输入机会";
  static inline const std::string kLockedFormat = "密码输入错误次数超过5次，请%@后再试";
  static inline const std::string kLockStarted = "密码输入错误次数超过5次，请23小时后再试";
  static inline const std::string kOver = "结束了";
  // Stored keys of the attempt count and its two times.
  static inline const std::string kPasswordTimeKey = "passwordTime";
  static inline const std::string kTimeDateKey = "TimeDate";
  static inline const std::string kCurrentDateKey = "currentDate";
  static inline const std::string kDateFormat = "yyyy-MM-dd HH:mm";
  static constexpr int64_t kWindowSeconds = 86400;
  static constexpr int64_t kMaxAttempts = 5;
  static constexpr int64_t kLocked = 6;
  static constexpr size_t kMinPasswordLength = 5;
  static constexpr double kRevertDelay = 1.5;
  static constexpr double kCheckDelay = 1.0;

  int64_t passwordTime = 1;
  bool flag = false;
  std::shared_ptr<kit::ui::AnimatedLoginButton> sureBtn;
  std::shared_ptr<kit::ui::View> passBakView;
  std::shared_ptr<kit::ui::TextField> passFiled;
  std::shared_ptr<kit::ui::Label> tipsLabel;
  std::shared_ptr<kit::ui::Button> helpButton;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  // Text field delegate
  bool shouldChangeCharactersInRange(kit::ui::TextField* field, kit::ui::TextRange range,
                                     const std::string& replacement) override;
  bool textFieldShouldReturn(kit::ui::TextField* field) override;

  // A touch on the screen outside the field ends editing (the keyboard goes).
  void touchesBegan(const kit::ui::Touch& touch) override;

  void gotohelpVC();
  void sureBtnClick();
  void fixPassWord();
  // The current local time as "yyyy-MM-dd HH:mm".
  static std::string getCurrentDate();
  // What is left of the 86,400 s window that began at the stored time.
  static std::string getUTCFormateDate(const std::string& stored);
  // The remaining-time text of a number of seconds left.
  static std::string remainingText(int64_t secondsLeft);

 private:
  void sendPassword(const std::string& password);
  void onlineWatchReply(const std::string& password, const kit::Value& reply);
  void testLogin(const std::string& password, const VTPlayModel& model);
  void rightPassword();
  void wrongPassword();
  void openStatus(const std::string& state, const std::string& password, const VTPlayModel& model);
  void openLiveView(const std::string& password, const VTPlayModel& model);
  void setSureEnabled(bool enabled);

  // A confirmation is under way, from the tap on "确  定" until its answer is
  // shown (the tip under the field, an alert, or the page it opens): taps
  // meanwhile confirm nothing more.
  bool confirming_ = false;
};

}  // namespace app::liveview
