/*
 * Shows two web pages below the screen's bar, each from an address the opener sets beforehand. The
 * surroundings screen builds its web view on every appearance and inspects the page's links
 * through the delegate. The gallery builds its web view once, in viewDidLoad, and sets no
 * delegate, so its links are not examined.
 */
#include "app/discovery/VTClassMoreAroundingViewController.h"

#include "app/discovery/DiscoveryScale.h"
#include "app/discovery/H5Link.h"
#include "app/discovery/VTClassMapAroundViewController.h"
#include "app/foundation/Common.h"
#include "app/foundation/MainViewController.h"
#include "kit/ui/NavigationController.h"

namespace app {

using namespace kit::ui;

// ---- Surroundings

void VTClassMoreAroundingViewController::viewDidLoad() {
  leftButtonStatus = 2;
  leftCustomButtonImage = "arrow_back";
  setTitleStr("周边环境");
  VTBaseViewController::viewDidLoad();
}

void VTClassMoreAroundingViewController::viewWillAppear(bool animated) {
  VTBaseViewController::viewWillAppear(animated);
  MainViewController::setTabbarHidden(this, true);
  Common::recordPagepathWithTitle(kPagePath);
  initWithUI();
}

void VTClassMoreAroundingViewController::initWithUI() {
  // viewWillAppear runs again after a pushed map is closed; without this removal the old web views
  // would pile up in the view.
  if (webView_) webView_->removeFromSuperview();
  webView_ = make<WebView>(Rect(0, kNaviHeight, screenWidth(), screenHeight() - kNaviHeight));
  webView_->backgroundColor = Color::whiteColor();
  webView_->delegate = static_cast<WebViewDelegate*>(this);  // the web view lives in our view
  view()->addSubview(webView_);
  webView_->loadRequest({arroundUrl, URLRequestCachePolicy::ReloadIgnoringLocalCacheData});
}

bool VTClassMoreAroundingViewController::shouldStartLoadWithRequest(WebView*, const URLRequest& request,
                                                                    WebViewNavigationType) {
  const H5Link link = H5Link::parse(request.url);
  // Links to other hosts or without a query are followed and leave linkParameters as it was.
  if (!link.ownHost || !link.hasQuery) return true;
  linkParameters = link.query;
  // mapForLink gives null when a coordinate pair is missing; then no screen is pushed and the page
  // just follows the link.
  if (link.query.value("trapmap") == "trapmap")
    if (auto map = VTClassMapAroundViewController::mapForLink(request.url, link.query))
      if (auto* nav = navigationController()) nav->pushViewController(map, true);
  return true;
}

// ---- Picture gallery

void VTClassroomPicViewController::viewDidLoad() {
  leftButtonStatus = 2;
  leftCustomButtonImage = "arrow_back";
  setTitleStr("门店图集照片");
  VTBaseViewController::viewDidLoad();
  view()->backgroundColor = Color::whiteColor();
  if (auto* nav = navigationController()) nav->setNavigationBarHidden(true);
  // Replaces the title set before the base call, and comes before initCustomNaviView.
  setTitleStr(nameTextStr + "图集");
  initCustomNaviView();
  initWithUI();
}

void VTClassroomPicViewController::initWithUI() {
  webView_ = make<WebView>(Rect(0, kNaviHeight, screenWidth(), screenHeight() - kNaviHeight));
  view()->addSubview(webView_);
  webView_->loadRequest({picUrl, URLRequestCachePolicy::ReloadIgnoringLocalCacheData});
}

void VTClassroomPicViewController::viewWillAppear(bool animated) {
  VTBaseViewController::viewWillAppear(animated);
  MainViewController::setTabbarHidden(this, true);
  Common::recordPagepathWithTitle(kPagePath);
}

}  // namespace app
