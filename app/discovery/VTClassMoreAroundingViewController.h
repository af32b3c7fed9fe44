#pragma once
// VTClassMoreAroundingViewController: the surroundings of a venue, an HTML5
// page named by the venue page's "around" link, loaded afresh on every
// appearance. Its map links (trapmap=trapmap) open the map with the route
// choice, as the venue page's do. Main thread only; the web view belongs to
// the screen's view tree.
#include <memory>
#include <string>

#include "app/foundation/VTBaseViewController.h"
#include "kit/foundation/Url.h"
#include "kit/ui/WebView.h"

namespace app {

class VTClassMoreAroundingViewController : public VTBaseViewController, private kit::ui::WebViewDelegate {
 public:
  static inline const std::string kPagePath = "周边环境页";

  std::string arroundUrl;  // set by the opener
  kit::OrderedDictionary linkParameters;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void initWithUI();
  const std::shared_ptr<kit::ui::WebView>& webView() const { return webView_; }

 private:
  bool shouldStartLoadWithRequest(kit::ui::WebView* view, const kit::ui::URLRequest& request,
                                  kit::ui::WebViewNavigationType type) override;
  std::shared_ptr<kit::ui::WebView> webView_;
};

// VTClassroomPicViewController: the picture gallery of a store, the HTML5 page
// picdes.html, with the title "<store>图集". The page has no link protocol.
class VTClassroomPicViewController : public VTBaseViewController {
 public:
  static inline const std::string kPagePath = "门店图集页";

  std::string picUrl;       // set by the opener
  std::string nameTextStr;  // set by the opener

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void initWithUI();
  const std::shared_ptr<kit::ui::WebView>& webView() const { return webView_; }

 private:
  std::shared_ptr<kit::ui::WebView> webView_;
};

}  // namespace app
