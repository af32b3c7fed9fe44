/*
 * Shows a web page whose address can carry the result of a WiFi probe. Each time the screen has
 * appeared, the configured probe address is requested, its status becomes wifiState, and a new web
 * view loads either the opener's page or the check page built from phone number and state. The
 * progress overlay put up on load stays until the page finishes, fails or is refused.
 */
#include "app/account/VTPersonWiFiViewController.h"

#include "app/foundation/ApiBaseSwitch.h"
#include "app/foundation/Common.h"
#include "app/foundation/MainViewController.h"
#include "app/foundation/VTCommonWebViewController.h"
#include "kit/foundation/Settings.h"
#include "kit/net/HttpSession.h"
#include "kit/ui/ProgressOverlay.h"
#include "kit/ui/Screen.h"

namespace app {

void VTPersonWiFiViewController::viewDidLoad() {
  leftButtonStatus = 2;
  leftCustomButtonImage = "arrow_back";
  setTitleStr("认证WiFi");
  VTBaseViewController::viewDidLoad();
  MainViewController::setTabbarHidden(this, true);
  kit::ui::ProgressOverlay::showOn(view().get(), true);
  view()->backgroundColor = kit::ui::Color::whiteColor();
}

void VTPersonWiFiViewController::viewWillAppear(bool animated) {
  VTBaseViewController::viewWillAppear(animated);
  Common::recordPagepathWithTitle("个人中心-WiFi认证");
  NoConnection(nullptr, nullptr);
}

void VTPersonWiFiViewController::viewDidAppear(bool animated) {
  VTBaseViewController::viewDidAppear(animated);
  initWithH5UI();
}

std::string VTPersonWiFiViewController::checkPageAddress(const std::string& phone,
                                                         const std::optional<std::string>& state) {
  // Both values are escaped so that characters such as "&" cannot break the query. Phone 123 with
  // state "wifi" ends in "?tel=123&nw=wifi"; without a state, "nw=" stays empty.
  return ApiBaseSwitch::builtInBase() + kCheckPage + "?tel=" + kit::net::percentEscape(phone) +
         "&nw=" + kit::net::percentEscape(state.value_or(""));
}

void VTPersonWiFiViewController::initWithH5UI() {
  const std::string probe = kit::Settings::shared().string(kProbeSetting, "");
  // Raised before the early return, so a probe still under way from an earlier appearance is
  // outdated even when no new one is sent.
  const uint64_t generation = ++probeGeneration_;
  if (probe.empty()) return loadPage();  // no probe configured: the page loads with the last result
  kit::net::SessionConfig config;
  config.timeout = kProbeTimeout;
  config.validateStatus = false;
  std::weak_ptr<VTPersonWiFiViewController> weak = sharedAs<VTPersonWiFiViewController>();  // expired: gone
  kit::net::HttpSession(config).get(probe, {}, [weak, generation](const kit::net::HttpResult& result) {
    auto self = weak.lock();
    // Only the newest probe may load the page; a late answer to an older one would otherwise
    // replace the newer state and reload.
    if (!self || generation != self->probeGeneration_) return;
    self->probeAnswered(result.response.status);
  });
}

void VTPersonWiFiViewController::probeAnswered(int status) {
  // 200 means "wifi" and any other non-zero status, such as 302 or 404, means "no". Status 0 keeps
  // the previous state.
  if (status != 0) wifiState = status == 200 ? "wifi" : "no";
  loadPage();
}

void VTPersonWiFiViewController::loadPage() {
  const auto& screen = kit::ui::Screen::main();
  // The old web view is removed first, so repeated appearances do not stack views.
  if (mainWebView) mainWebView->removeFromSuperview();
  mainWebView = kit::ui::make<kit::ui::WebView>(
      kit::ui::Rect(0, kNaviHeight, screen.width(), screen.height() - kNaviHeight));
  mainWebView->backgroundColor = kit::ui::Color::whiteColor();
  std::string address = getUrlStr;
  // urlStr keeps the built address; it is not set for the opener's own page.
  if (wifiType != kCallerPageType) address = urlStr = checkPageAddress(phoneNum, wifiState);
  mainWebView->delegate = this;
  view()->addSubview(mainWebView);
  // Checked for both kinds of address. The overlay is hidden here because no load starts, so no
  // delegate call would do it.
  if (!VTCommonWebViewController::isAllowedPage(address)) {
    kit::ui::ProgressOverlay::hideAllOn(view().get(), true);
    return;  // not a host of ours: nothing is loaded
  }
  // Skips the local cache so that the page is fetched anew on each load.
  mainWebView->loadRequest(
      kit::ui::URLRequest{address, kit::ui::URLRequestCachePolicy::ReloadIgnoringLocalCacheData});
}

void VTPersonWiFiViewController::webViewDidFinishLoad(kit::ui::WebView*) {
  kit::ui::ProgressOverlay::hideAllOn(view().get(), true);
}

// A failed load must also clear the overlay, or it would stay over the page.
void VTPersonWiFiViewController::didFailLoadWithError(kit::ui::WebView*, const std::string&) {
  kit::ui::ProgressOverlay::hideAllOn(view().get(), true);
}

}  // namespace app
