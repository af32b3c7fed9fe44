/*
 * Shows a web page under the screen's bar and turns certain links into native screens. The first
 * address and each later request pass isAllowedPage; shouldStartLoadWithRequest then reads the
 * fragment, which may push a detail screen and also decides how the back button behaves. When a
 * load finishes, the page's own title goes into the bar, and that title together with comeFrom
 * decides whether a save or share button is present. Saving runs through a download and then the
 * photo album, both answering through weak references to the screen.
 */
#include "app/foundation/VTCommonWebViewController.h"

#include <algorithm>

#include "app/foundation/ApiBaseSwitch.h"
#include "app/foundation/Common.h"
#include "app/foundation/MainViewController.h"
#include "app/foundation/Singleton.h"
#include "kit/device/PhotoAlbum.h"
#include "kit/foundation/Settings.h"
#include "kit/foundation/Url.h"
#include "kit/net/HttpSession.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ProgressOverlay.h"
#include "kit/ui/Screen.h"

namespace app {

using namespace kit::ui;

VTCommonWebViewController::DetailFactory& VTCommonWebViewController::courseDetailFactory() {
  // One factory for the whole process, made empty on the first call. It is returned by reference
  // so that a caller can assign it.
  static DetailFactory factory;
  return factory;
}

VTCommonWebViewController::DetailFactory& VTCommonWebViewController::teacherDetailFactory() {
  static DetailFactory factory;
  return factory;
}

std::string VTCommonWebViewController::h5Base() { return Singleton::shareSingleton().requestHttpURL + "h5_v6/"; }

bool VTCommonWebViewController::isAllowedPage(const std::string& url) { return ApiBaseSwitch::isAllowedUrl(url); }

std::string VTCommonWebViewController::addressWithUid(const std::string& url, const std::string& uid) {
  auto page = kit::Url::parse(url);
  auto own = kit::Url::parse(Singleton::shareSingleton().requestHttpURL);
  // Hosts are compared whole, so a subdomain of the API host counts as another host and gets no
  // uid. An address that fails to parse is returned as it came.
  if (uid.empty() || !page.ok() || !own.ok() || page->host.empty() || page->host != own->host) return url;
  kit::Url out = page.value();
  auto items = out.queryItems();
  items.set("uid", uid);
  out.setQueryItems(items);
  return out.toString();
}

void VTCommonWebViewController::viewDidLoad() {
  // The button fields and title have to be set before the base's viewDidLoad, which builds the bar
  // from them.
  leftButtonStatus = 2;
  leftCustomButtonImage = "arrow_back";
  setTitleStr(naviTitleStr);
  VTBaseViewController::viewDidLoad();
  isCanGobBack = false;
  shareFlow = std::make_shared<VTShareFlow>(this, "-1", [this] {
    // specialId is read when the block runs, so a value set after viewDidLoad is still used.
    return kit::net::Fields{{"special_id", specialId}};
  });
  initWebView();
}

void VTCommonWebViewController::viewWillAppear(bool animated) {
  VTBaseViewController::viewWillAppear(animated);
  if (auto* main = MainViewController::of(this); main && main->tabbarView) main->tabbarView->hidden = true;
  if (auto* nav = navigationController()) nav->setNavigationBarHidden(true);
  // Called for its placeholder alone: offline it appears, otherwise it is removed. The page load
  // itself was started by initWebView.
  NoConnection(nullptr, nullptr);
}

void VTCommonWebViewController::initWebView() {
  // A retry replaces the web view and starts again from webURL, so the old view's page history is
  // not carried over.
  if (webView) {
    webView->removeFromSuperview();
    webView.reset();
  }
  const Size s = Screen::main().bounds().size;
  webView = std::make_shared<WebView>(Rect(0, kNaviHeight, s.width, s.height - kNaviHeight));
  webView->backgroundColor = Color::whiteColor();
  webView->scalesPageToFit = true;
  webView->scrollView()->bounces = false;
  // Set ahead of loadRequest so that the first load also reports to this screen.
  webView->delegate = this;  // the web view lives in this screen's view
  // A refused address leaves a blank white web view; the view is still added.
  if (isAllowedPage(webURL)) webView->loadRequest({webURL, URLRequestCachePolicy::ReloadIgnoringLocalCacheData});
  view()->addSubview(webView);
}

void VTCommonWebViewController::refreshNoWiFiView() {
  removeNoWiFiView();
  initWebView();
}

void VTCommonWebViewController::baseBackButtonClick() {
  // Steps back inside the page history when the last allowed request had no fragment; in other
  // cases the whole screen is popped.
  if (isCanGobBack && webView && webView->canGoBack()) return webView->goBack();
  if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}

bool VTCommonWebViewController::shouldStartLoadWithRequest(WebView*, const URLRequest& request,
                                                           WebViewNavigationType) {
  // A page may send the user only to hosts we trust.
  if (!isAllowedPage(request.url)) return false;
  // Set again on each allowed request and cleared below for one with a fragment, so the flag
  // describes the latest request.
  isCanGobBack = true;
  const std::string fragment = request.fragment();
  if (!fragment.empty()) {
    isCanGobBack = false;
    const auto pairs = Common::dictionaryFromQuery(fragment, TextEncoding::UTF8);
    if (pairs.size() >= 1) {
      // Just the first pair counts. "subject_c=12" gives key "subject_c" and value "12", so the
      // course factory is called with "12"; an unknown key picks no factory.
      const auto& [key, value] = *pairs.begin();
      DetailFactory* factory = key == "subject_c"   ? &courseDetailFactory()
                               : key == "subject_t" ? &teacherDetailFactory()
                                                    : nullptr;
      if (factory && *factory) {
        if (auto screen = (*factory)(value); screen && navigationController())
          navigationController()->pushViewController(screen, true);
      }
    }
  }
  // The web view follows the link even when a detail screen was pushed over it.
  return true;
}

void VTCommonWebViewController::webViewDidFinishLoad(WebView* view) {
  const std::string title = view->stringByEvaluatingJavaScriptFromString("document.title");
  // Changes the label but not the stored title. rightButtonClick later compares this label's text
  // with kInvoiceTitle.
  if (titleLabel) titleLabel->setText(title);
  Common::recordPagepathWithTitle(isSpecial() ? kSpecialPagePath : title);

  const bool invoice = title == kInvoiceTitle;
  const bool needsButton = invoice || isSpecial();
  if (needsButton && !rightButton) {
    const double W = Screen::main().bounds().size.width;
    rightButton = std::make_shared<Button>(Rect(W - kBarButtonSize, kStatusBarHeight, kBarButtonSize, kBarButtonSize));
    rightButton->setBackgroundImage(Image::imageNamed(invoice ? "save_btn_icon" : "share_btn_icon"));
    rightButton->addTarget(this, &VTCommonWebViewController::rightButtonClick, ControlEvent::TouchUpInside);
    (naviView ? naviView : this->view())->addSubview(rightButton);
  } else if (!needsButton && rightButton) {
    // The same web view can move from a page that needs the button to one that does not, so it is
    // taken away again.
    rightButton->removeFromSuperview();
    rightButton.reset();
  }
}

void VTCommonWebViewController::didFailLoadWithError(WebView*, const std::string&) {
  ProgressOverlay::hideAllOn(view().get(), true);
}

void VTCommonWebViewController::rightButtonClick() {
  if (titleLabel && titleLabel->text() == kInvoiceTitle) {
    ProgressOverlay::showOn(view().get(), true);
    // The download can outlast the screen. A weak pointer neither keeps a popped screen alive nor
    // reaches a destroyed one; each callback locks it anew.
    auto weak = std::weak_ptr<ViewController>(std::static_pointer_cast<ViewController>(shared_from_this()));
    kit::net::HttpSession session({.timeout = kPictureTimeout});
    session.get(h5Base() + "imgs/varexcel.gif", {}, [weak](const kit::net::HttpResult& r) {
      auto screen = std::static_pointer_cast<VTCommonWebViewController>(weak.lock());
      if (!screen) return;
      ProgressOverlay::hideAllOn(screen->view().get(), true);
      // An empty body counts as a failure, so no empty picture goes to the album.
      if (!r.ok() || r.response.body.empty()) return screen->didFinishSaving("download failed");
      kit::device::PhotoAlbum::shared().writeImageData(r.response.body, [weak](const std::optional<std::string>& e) {
        if (auto s = std::static_pointer_cast<VTCommonWebViewController>(weak.lock())) s->didFinishSaving(e);
      });
    });
    return;
  }
  if (isSpecial()) shareFlow->openPanel();
}

void VTCommonWebViewController::didFinishSaving(const std::optional<std::string>& error) {
  const double H = Screen::main().bounds().size.height;
  // Just the presence of an error matters; its text is not shown to the user.
  Common::initAlterView(error ? kSaveFailedText : kSavedText, view().get(), H - 150);
}

}  // namespace app
