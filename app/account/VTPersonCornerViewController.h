#pragma once
// VTPersonCornerViewController: the follows as the site's H5 page in a web
// view, made afresh at each appearance. Links that name the teacher list send
// the user to the teacher tab; others load as the page asks, from allowed
// hosts only. The user's id goes into the page's query escaped.
//
// No screen opens it today; whoever pushes it owns it through its stack.
// Main thread only.
#include <memory>
#include <string>

#include "app/foundation/VTBaseViewController.h"
#include "kit/foundation/Url.h"
#include "kit/ui/WebView.h"

namespace app {

class VTPersonCornerViewController : public VTBaseViewController, public kit::ui::WebViewDelegate {
 public:
  static inline const std::string kPagePath = "个人中心-我的关注";
  static constexpr long kTeacherTab = 2;

  std::shared_ptr<kit::ui::WebView> webView;
  std::string pageURL;
  kit::OrderedDictionary lastQuery;  // of the last address asked for

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void refreshNoWiFiView() override;
  // Does nothing: the page navigates by itself.
  void gotoNextViewControler(const std::string&, const std::string&) {}

  // Web view delegate
  bool shouldStartLoadWithRequest(kit::ui::WebView* view, const kit::ui::URLRequest& request,
                                  kit::ui::WebViewNavigationType type) override;
};

}  // namespace app
