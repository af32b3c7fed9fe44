/*
 * Builds H5 addresses and shows one at a time in a fresh web view below the navigation bar. Page
 * loads are then let through or stopped by their URL alone.
 */
#include "app/orders/OrderWebScreen.h"

#include "app/booking/BookingScale.h"
#include "app/foundation/VTCommonWebViewController.h"
#include "kit/foundation/Url.h"

namespace app {

using namespace kit::ui;

// Only values are escaped, so the page name and keys must already be fit for an address. The first
// pair follows "?", later ones "&"; an empty query adds neither.
std::string OrderWebScreen::h5Address(const std::string& page, const Query& query) {
  std::string out = VTCommonWebViewController::h5Base() + page;
  char sep = '?';
  for (const auto& [key, value] : query) {
    out += sep + key + "=" + kit::percentEncode(value, kit::UrlComponent::QueryItem);
    sep = '&';
  }
  return out;
}

bool OrderWebScreen::shouldStartLoadWithRequest(WebView*, const URLRequest& request, WebViewNavigationType) {
  return VTCommonWebViewController::isAllowedPage(request.url);
}

void OrderWebScreen::loadPage(const std::string& address, bool ignoreCache) {
  // Subclasses may load repeatedly; without this the old web views would pile up under the new
  // one.
  if (webView) webView->removeFromSuperview();
  webView = make<WebView>(Rect(0, kNaviHeight, screenWidth(), screenHeight() - kNaviHeight));
  webView->backgroundColor = Color::white(1);
  webView->scalesPageToFit = true;
  webView->delegate = static_cast<WebViewDelegate*>(this);  // the web view lives in our view
  if (!address.empty())
    webView->loadRequest({address, ignoreCache ? URLRequestCachePolicy::ReloadIgnoringLocalCacheData
                                               : URLRequestCachePolicy::UseProtocolCachePolicy});
  view()->addSubview(webView);
}

}  // namespace app
