#pragma once
// OrderWebScreen: the shared body of the order area's H5 screens (an order's
// log, refund amounts and classroom fees; the coupon list and rules): a white
// web view under the bar that loads one address of the H5 base. Addresses are
// built from escaped components; the page and every link it follows must be
// on our own host or an allowed one, anything else is not loaded.
//
// Owned by the navigation stack; the web view is its child. Main thread only.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/foundation/VTBaseViewController.h"
#include "kit/ui/WebView.h"

namespace app {

class OrderWebScreen : public VTBaseViewController, public kit::ui::WebViewDelegate {
 public:
  using Query = std::vector<std::pair<std::string, std::string>>;
  // The H5 base followed by the page name and a query whose values are each escaped.
  static std::string h5Address(const std::string& page, const Query& query);

  std::shared_ptr<kit::ui::WebView> webView;

  // Web view delegate
  bool shouldStartLoadWithRequest(kit::ui::WebView* view, const kit::ui::URLRequest& request,
                                  kit::ui::WebViewNavigationType type) override;

 protected:
  // Puts a new web view in place of the last one and loads the address (nothing for an empty one).
  void loadPage(const std::string& address, bool ignoreCache);
};

}  // namespace app
