/*
 * Holds two screens that each show a web page under a green title bar drawn by the screen itself.
 * The activity page makes a new web view at each appearance, loads its address only if that is an
 * allowed page, and watches the requests for a link that asks for registration. The advertisement
 * page makes its web view once at load and again on a refresh, and covers it with a no-network
 * view when the stored network state says there is no connection. Both hide the tab bar and the
 * system navigation bar.
 */
#include "app/discovery/VTActivityViewController.h"

#include "app/discovery/DiscoveryScale.h"
#include "app/discovery/H5Link.h"
#include "app/discovery/LoginGate.h"
#include "app/foundation/Common.h"
#include "app/foundation/DefaultsKeys.h"
#include "app/foundation/MainViewController.h"
#include "app/foundation/VTCommonWebViewController.h"
#include "app/foundation/VTFont.h"
#include "app/foundation/VTTools.h"
#include "kit/ui/Image.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ProgressOverlay.h"

namespace app {

using namespace kit::ui;

// ---- Activity page

void VTActivityViewController::viewDidLoad() {
  view()->backgroundColor = Color::whiteColor();
  auto bar = make<View>(Rect(0, 0, screenWidth(), kBarHeight));
  bar->backgroundColor = Color::hex(0x1EB482);
  view()->addSubview(bar);
  backButton = make<Button>(Rect(0, 20, 44, 44));
  backButton->setBackgroundImage(Image::imageNamed("arrow_back"));
  backButton->addTarget(this, &VTActivityViewController::goBack, ControlEvent::TouchUpInside);
  backButton->isBackControl = true;
  bar->addSubview(backButton);
  activityLabel = make<Label>(Rect(50, 20, screenWidth() - 100, 44));
  activityLabel->textColor = Color::whiteColor();
  activityLabel->textAlignment = TextAlignment::Center;
  activityLabel->font = VTFont::systemFontOfSize(18);
  // Read once here, so banTitleStr has to be set before the view loads.
  activityLabel->setText(banTitleStr);
  bar->addSubview(activityLabel);
  MainViewController::setTabbarHidden(this, true);
}

std::optional<std::string> VTActivityViewController::pageAddress() const {
  // Activity addresses come from outside; only pages we trust are shown, and
  // the user's id goes to our own host only.
  if (!VTCommonWebViewController::isAllowedPage(theUrl)) return std::nullopt;
  return VTCommonWebViewController::addressWithUid(theUrl, VTTools::uid());
}

void VTActivityViewController::viewWillAppear(bool animated) {
  ViewController::viewWillAppear(animated);
  // Every screen hides the system bar in its will-appear step.
  if (auto* nav = navigationController()) nav->setNavigationBarHidden(true);
  Common::recordPagepathWithTitle(kPagePath);
  // The previous web view goes first, or the pages would pile up each time the screen comes back,
  // for example after the login screen closes.
  if (webView_) webView_->removeFromSuperview();
  webView_ = make<WebView>(Rect(0, kBarHeight, screenWidth(), screenHeight() - kBarHeight));
  webView_->backgroundColor = Color::whiteColor();
  webView_->delegate = static_cast<WebViewDelegate*>(this);  // the web view lives in our view
  view()->addSubview(webView_);
  // With no address the white, empty web view stays.
  if (auto address = pageAddress()) webView_->loadRequest({*address});
}

// Looks at each request but refuses none. A link with a query replaces linkParameters whatever its
// host; one without a query leaves the earlier values. Only a link of the own host with
// "register=register" also opens the login screen, and its page still loads.
bool VTActivityViewController::shouldStartLoadWithRequest(WebView*, const URLRequest& request,
                                                          WebViewNavigationType) {
  const H5Link link = H5Link::parse(request.url);
  if (link.hasQuery) {
    linkParameters = link.query;
    if (link.ownHost && link.query.value("register") == "register") gotoRegistVC();
  }
  return true;
}

void VTActivityViewController::gotoRegistVC() { LoginGate::present(*this, ""); }

// Popping may drop the last other reference to this screen, while getNewMark is a member read
// afterwards. The local shared pointer keeps the screen alive until the callback has returned.
void VTActivityViewController::goBack() {
  auto keep = sharedAs<ViewController>();
  if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
  if (getNewMark) getNewMark();
}

// ---- Advertisement page

void VTAdsWebViewController::viewDidLoad() {
  view()->backgroundColor = Color::whiteColor();
  barView = make<View>(Rect(0, 0, screenWidth(), kBarHeight));
  barView->backgroundColor = Color::hex(0x1EB482);
  view()->addSubview(barView);
  auto back = make<Button>(Rect(0, 20, 44, 44));
  back->setBackgroundImage(Image::imageNamed("arrow_back"));
  back->addTarget(this, &VTAdsWebViewController::backButtonClick, ControlEvent::TouchUpInside);
  back->isBackControl = true;
  barView->addSubview(back);
  titleLabel = make<VTCustomLabel>(Rect(50, 20, screenWidth() - 100, 44));
  titleLabel->setText(titleStr);
  titleLabel->textColor = Color::whiteColor();
  titleLabel->textAlignment = TextAlignment::Center;
  titleLabel->font = VTFont::systemFontOfSize(18);
  barView->addSubview(titleLabel);
  // Comes last because initWebView takes its top edge from barView's frame.
  initWebView();
}

// Used both for the first load and for a retry, so it throws away any earlier web view and starts
// again from urlStr. The request skips the local cache, so a retry asks for the page anew.
void VTAdsWebViewController::initWebView() {
  if (webView_) {
    webView_->removeFromSuperview();
    webView_.reset();
  }
  const double top = barView->frame().maxY();
  webView_ = make<WebView>(Rect(0, top, screenWidth(), screenHeight() - top));
  webView_->backgroundColor = Color::whiteColor();
  webView_->scalesPageToFit = true;
  webView_->delegate = static_cast<WebViewDelegate*>(this);  // the web view lives in our view
  webView_->loadRequest({urlStr, URLRequestCachePolicy::ReloadIgnoringLocalCacheData});
  view()->addSubview(webView_);
  // The new web view was just added on top, so a no-network view that is already showing has to be
  // raised above it again.
  if (noWiFiView) view()->bringSubviewToFront(noWiFiView.get());
}

void VTAdsWebViewController::viewWillAppear(bool animated) {
  ViewController::viewWillAppear(animated);
  Common::recordPagepathWithTitle(kPagePath);
  MainViewController::setTabbarHidden(this, true);
  if (auto* nav = navigationController()) nav->setNavigationBarHidden(true);
  // A missing value counts as connected: only the stored text kNotReachable brings up the cover.
  // The state is read at each appearance, not followed while the screen is showing.
  const auto network = VTTools::oobjectForkey(keys::isNetwork);
  if (network && network->textOr("") == keys::kNotReachable) {
    // Keeps a second appearance without network from stacking another cover.
    if (!noWiFiView) {
      noWiFiView = make<VTNoWiFiView>(Rect(0, kBarHeight, screenWidth(), screenHeight() - kBarHeight));
      noWiFiView->delegate = static_cast<VTNoWiFiViewDelegate*>(this);
      view()->addSubview(noWiFiView);
    }
  } else if (noWiFiView) {
    noWiFiView->removeFromSuperview();
    noWiFiView.reset();
  }
}

void VTAdsWebViewController::backButtonClick() {
  if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}

// Drops the cover and loads again without reading the network state; the next appearance checks
// that.
void VTAdsWebViewController::refreshNoWiFiView() {
  if (noWiFiView) {
    noWiFiView->removeFromSuperview();
    noWiFiView.reset();
  }
  initWebView();
}

void VTAdsWebViewController::didFailLoadWithError(WebView*, const std::string&) {
  // Clears the progress overlays on this view, so a failed load does not leave one spinning.
  ProgressOverlay::hideAllOn(view().get(), true);
}

}  // namespace app
