#pragma once
// The "more" page and the about page of the personal centre. More: call the
// hotline (a "tel:" address loaded in an invisible web view, so the system asks
// before dialling), write a feedback mail, read about the product, the invoice
// information and the user agreement. About: the version, feedback as a Weibo
// post and the application's store page.
//
// Whether mail can go is asked without holding the page (the desktop may
// take seconds to say); until then the composer's spinner covers the page
// below its bar. The hotline, the feedback mailbox and the product's mobile
// site are settings; without the hotline its entry says so, without the others the
// entries do nothing. "检查新版本" asks the API for the newest version and tells
// the answer (a newer version also opens the store page). Pushed by the
// personal centre, whose stack owns them. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/foundation/VTBaseViewController.h"
#include "kit/device/MessageComposer.h"
#include "kit/foundation/Value.h"
#include "kit/ui/Label.h"
#include "kit/ui/WebView.h"

namespace app {

class VTPersonMoreAboutViewController : public VTBaseViewController,
                                        private kit::device::MailComposeViewControllerDelegate {
 public:
  static inline const std::string kHotlineSetting = "app.hotline";
  static inline const std::string kHotlineNotConfigured = "客服电话未配置";
  static inline const std::string kFeedbackMailSetting = "app.feedback_mail";
  static inline const std::string kMailSubject = "Vantiro用户反馈邮件";
  // The feedback mail's body prompt (drawn while the body is empty).
  static inline const std::string kMailBody = "请输入邮件内容";
  // The application's logo: shown on the about page, attached to the feedback mail.
  static inline const std::string kLogoImage = "logo";
  static inline const std::string kLogoAttachmentName = "Vantiro";

  std::shared_ptr<kit::ui::WebView> phoneWebView;  // never in the window; replaced per call

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  // Actions
  void callPhone(kit::ui::Button* sender);
  void sendMail(kit::ui::Button* sender);
  void sendEmailAction();
  void gotoAboutVantiroDesk(kit::ui::Button* sender);
  void taxPolicyClick(kit::ui::Button* sender);
  void gotoXieyiBtnClick(kit::ui::Button* sender);

 private:
  // Mail composer delegate
  void didFinishWithResult(kit::device::MailComposeViewController* controller, kit::device::MailComposeResult result,
                           const std::optional<std::string>& error) override;
};

class VTPersonAboutMyselfViewController : public VTBaseViewController {
 public:
  static inline const std::string kShareTopics = "#Vantiro意见反馈##Vantiro|分时出租#";
  static inline const std::string kMobileSiteSetting = "app.mobile_site_url";
  static inline const std::string kStoreSetting = "app.store_url";
  static inline const std::string kVersionSetting = "app.version";
  static inline const std::string kVersionSystemId = "1";
  static inline const std::string kUpToDate = "已是最新版本";
  static inline const std::string kNewVersionPrefix = "发现新版本";
  static inline const std::string kVersionCheckFailed = "网络错误,请检查网络连接";
  // A refusal without a message of its own: not taken for "up to date".
  static inline const std::string kVersionCheckRefused = "检查新版本失败";

  std::shared_ptr<kit::ui::Label> theVersonLabel;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void commentVantirodesk(kit::ui::Button* sender);
  void getNewBeta(kit::ui::Button* sender);

 private:
  void versionAnswered(const std::optional<kit::Value>& reply);
};

}  // namespace app
