#pragma once
// VTXieYiViewController: one fixed document of the H5 site in a web view: the
// user agreement, or (with `titleIdentfir` set, e.g. "机构认证") the
// organisation-certification information under that title. The page loads
// once, when the view loads, and only from an allowed host.
//
// Pushed by registration, the more page and the personal centre; the pushing
// stack owns it. Main thread only.
#include <memory>
#include <string>

#include "app/foundation/VTBaseViewController.h"
#include "kit/ui/WebView.h"

namespace app {

class VTXieYiViewController : public VTBaseViewController {
 public:
  static inline const std::string kAgreementTitle = "Vantiro用户协议";
  static inline const std::string kAgreementPage = "useragent.html";
  static inline const std::string kCertifyPage = "certifyInfo.html";

  std::string titleIdentfir;  // set: the certification information under this title
  std::shared_ptr<kit::ui::WebView> webView;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void refreshNoWiFiView() override { removeNoWiFiView(); }
};

}  // namespace app
