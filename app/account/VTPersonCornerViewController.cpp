/*
 * Shows the user's followed teachers as a web page and steps in when that page asks for the
 * teacher list. Each appearance replaces the web view and composes the address that a later
 * refresh loads again, so refreshing relies on an earlier appearance. Requests from the page pass
 * through the delegate method, which keeps their query, may switch tab and leave the screen, and
 * answers whether the load may go on.
 */
#include "app/account/VTPersonCornerViewController.h"

#include "app/foundation/Common.h"
#include "app/foundation/DefaultsKeys.h"
#include "app/foundation/MainViewController.h"
#include "app/foundation/VTCommonWebViewController.h"
#include "app/foundation/VTTools.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/net/Http.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"

namespace app {

void VTPersonCornerViewController::viewDidLoad() {
  leftButtonStatus = 2;
  leftCustomButtonImage = "arrow_back";
  setTitleStr("我的关注");
  VTBaseViewController::viewDidLoad();
}

void VTPersonCornerViewController::viewWillAppear(bool animated) {
  VTBaseViewController::viewWillAppear(animated);
  MainViewController::setTabbarHidden(this, true);
  const auto& screen = kit::ui::Screen::main();
  if (webView) webView->removeFromSuperview();
  webView = kit::ui::make<kit::ui::WebView>(
      kit::ui::Rect(0, kNaviHeight, screen.width(), screen.height() - kNaviHeight));
  // Escaping keeps the id a single query value: an id of "a&b" is sent as "a%26b" and cannot start
  // a second parameter.
  pageURL = VTCommonWebViewController::h5Base() + "myfavorite.html?uid=" + kit::net::percentEscape(VTTools::uid());
  // Set before loadRequest so that the first load is also put to shouldStartLoadWithRequest.
  webView->delegate = this;
  view()->addSubview(webView);
  webView->loadRequest(kit::ui::URLRequest{pageURL, kit::ui::URLRequestCachePolicy::ReloadIgnoringLocalCacheData});
  Common::recordPagepathWithTitle(kPagePath);
  if (kit::UserDefaults::standard().string(keys::isNetwork) == keys::kNotReachable) showNoWiFiView();
}

void VTPersonCornerViewController::refreshNoWiFiView() {
  removeNoWiFiView();
  webView->loadRequest(kit::ui::URLRequest{pageURL});
}

bool VTPersonCornerViewController::shouldStartLoadWithRequest(kit::ui::WebView*, const kit::ui::URLRequest& request,
                                                              kit::ui::WebViewNavigationType) {
  lastQuery = Common::dictionaryFromQuery(request.query(), TextEncoding::UTF8);
  if (lastQuery.value("teacherdetail") == "teacherdetail") gotoNextViewControler(request.url, lastQuery.value("tid"));
  // Needs the key and the value to match, as in "?teacherlist=teacherlist". This branch does not
  // return, so the host check below still decides the result.
  if (lastQuery.value("teacherlist") == "teacherlist") {
    auto keep = sharedAs<VTPersonCornerViewController>();  // popping releases the screen
    MainViewController::setTabbarHidden(this, false);
    if (auto* tabs = MainViewController::of(this)) tabs->selectedTabByIndex(kTeacherTab);
    if (auto* nav = navigationController()) nav->popToRootViewControllerAnimated(false);
  }
  // Pages load from our own and the allowed hosts only.
  return VTCommonWebViewController::isAllowedPage(request.url);
}

}  // namespace app
