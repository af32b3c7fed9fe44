#pragma once
// VTCommonWebViewController: one H5 page in a web view under the screen's own
// bar: special topics (with a share button whose texts come from the server
// with type "-1" and the topic's special_id), the invoice-information page
// (with a button that saves the form's picture to the photo album), and any
// other page. Links whose fragment is "subject_c=<id>" or "subject_t=<id>" open
// a course or teacher detail.
//
// The page and every link it follows must be http(s), with no user part, on our
// own host (the API base's) or on the allow-list of the setting
// "api.allowed_hosts"; anything else is not loaded. The detail screens belong to a higher layer, which installs the
// factories that make them; unset, such links open nothing. Main thread only.
#include <functional>
#include <memory>
#include <string>

#include "app/foundation/VTBaseViewController.h"
#include "app/foundation/VTShareFlow.h"
#include "kit/ui/WebView.h"

namespace app {

class VTCommonWebViewController : public VTBaseViewController, public kit::ui::WebViewDelegate {
 public:
  static inline const std::string kCourseSpecial = "CourseSpecial";
  static inline const std::string kTeacherSpecial = "TeacherSpecial";
  static inline const std::string kInvoiceTitle = "增值税专用发票信息采集表";
  static inline const std::string kSpecialPagePath = "专题页";
  static inline const std::string kSavedText = "图片下载成功，并保存至手机相册";
  static inline const std::string kSaveFailedText = "图片下载失败，请检查网络链接";
  static constexpr std::chrono::seconds kPictureTimeout{15};

  using DetailFactory = std::function<std::shared_ptr<kit::ui::ViewController>(const std::string& id)>;
  // Make the course detail for a courseId and the teacher detail for a teacherId.
  static DetailFactory& courseDetailFactory();
  static DetailFactory& teacherDetailFactory();

  // The H5 base: the API root followed by "h5_v6/".
  static std::string h5Base();
  // Whether a page address may be loaded: the application's one rule for
  // addresses (ApiBaseSwitch::isAllowedUrl).
  static bool isAllowedPage(const std::string& url);
  // The page address with the user's `uid` added to its query, only when the
  // page is on our own host (other hosts never learn the user's id) and a user
  // is given; the address unchanged otherwise.
  static std::string addressWithUid(const std::string& url, const std::string& uid);

  std::string comeFrom;
  std::string webURL;
  std::string naviTitleStr;
  std::string specialId;

  std::shared_ptr<kit::ui::WebView> webView;
  bool isCanGobBack = false;
  std::shared_ptr<kit::ui::Button> rightButton;  // share or save; absent on other pages
  // The share panel, the share texts and the hidden share picture live here.
  std::shared_ptr<VTShareFlow> shareFlow;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void initWebView();
  void refreshNoWiFiView() override;
  void baseBackButtonClick() override;
  void rightButtonClick();
  // The album's answer to the save: an error, or none.
  void didFinishSaving(const std::optional<std::string>& error);

  // Web view delegate
  bool shouldStartLoadWithRequest(kit::ui::WebView* view, const kit::ui::URLRequest& request,
                                  kit::ui::WebViewNavigationType type) override;
  void webViewDidFinishLoad(kit::ui::WebView* view) override;
  void didFailLoadWithError(kit::ui::WebView* view, const std::string& error) override;

 private:
  bool isSpecial() const { return comeFrom == kCourseSpecial || comeFrom == kTeacherSpecial; }
};

}  // namespace app
