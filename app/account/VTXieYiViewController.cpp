/*
 * Sets up a web view below the navigation bar and points it at one of two pages under the H5 base
 * address, chosen by whether titleIdentfir is empty at the moment the view loads; setting it later
 * changes nothing. Each appearance then hides the tab bar and puts up the no-network view if the
 * stored network state reads unreachable.
 */
#include "app/account/VTXieYiViewController.h"

#include "app/foundation/Common.h"
#include "app/foundation/DefaultsKeys.h"
#include "app/foundation/MainViewController.h"
#include "app/foundation/VTCommonWebViewController.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/Screen.h"

namespace app {

void VTXieYiViewController::viewDidLoad() {
  leftButtonStatus = 2;
  leftCustomButtonImage = "arrow_back";
  setTitleStr(kAgreementTitle);
  VTBaseViewController::viewDidLoad();
  const auto& screen = kit::ui::Screen::main();
  webView = kit::ui::make<kit::ui::WebView>(
      kit::ui::Rect(0, kNaviHeight, screen.width(), screen.height() - kNaviHeight));
  webView->backgroundColor = kit::ui::Color::whiteColor();
  std::string address = VTCommonWebViewController::h5Base();
  if (!titleIdentfir.empty()) {
    address += kCertifyPage;
    setTitleStr(titleIdentfir);
    initCustomNaviView();
    Common::recordPagepathWithTitle("个人中心-机构认证");
  } else {
    address += kAgreementPage;
    Common::recordPagepathWithTitle("用户协议");
  }
  // The complete address is checked, page name included. When it is refused, the web view is still
  // added but stays empty.
  if (VTCommonWebViewController::isAllowedPage(address)) webView->loadRequest(kit::ui::URLRequest{address});
  view()->addSubview(webView);
}

void VTXieYiViewController::viewWillAppear(bool animated) {
  VTBaseViewController::viewWillAppear(animated);
  MainViewController::setTabbarHidden(this, true);
  if (kit::UserDefaults::standard().string(keys::isNetwork) == keys::kNotReachable) showNoWiFiView();
}

}  // namespace app
