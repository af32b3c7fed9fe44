#pragma once
// VTSearchResultViewController: the results of a search, the server's page
// "search.html" in a web view under the screen's own bar, which repeats the
// search box so that the user can search again here. Links of the page open
// the venue page, the course detail or the teacher detail, or return to the
// tab's root screen; only links of the application's own host do so.
//
// Opened by the search screen with `keyword` and `type`. The page is loaded
// afresh each time the screen comes up (also on coming back from a screen a
// link opened). The web view is owned by the screen's view. Main thread only.
#include <memory>
#include <string>

#include "app/discovery/VTSearchViewController.h"
#include "app/foundation/VTBaseViewController.h"
#include "kit/ui/TextField.h"
#include "kit/ui/WebView.h"

namespace app {

class VTSearchResultViewController : public VTBaseViewController,
                                     public kit::ui::TextFieldDelegate,
                                     public kit::ui::WebViewDelegate {
 public:
  static inline const std::string kPagePath = "搜索结果页";

  std::string keyword;
  std::string type;
  std::shared_ptr<kit::ui::WebView> webView;
  std::shared_ptr<VTSearchBox> searchBox;
  double latitude = 0;
  double longitude = 0;

  VTSearchResultViewController();
  ~VTSearchResultViewController() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  // The results page's address for a keyword, type and position.
  static std::string searchPageURL(const std::string& keyword, const std::string& type, double latitude,
                                   double longitude);
  // Replaces the web view with a new one loading the results page.
  void initSearchWebViewWithKeyWord(const std::string& keyword, const std::string& type, double latitude,
                                    double longitude);
  void saveSearchHistoryDataWithText(const std::string& text) { VTSearchViewController::saveSearchHistoryDataWithText(text); }
  void initNaviController();

  void baseBackButtonClick() override;
  void rightCustomButtonClick(kit::ui::Button* sender) override;
  void refreshNoWiFiView() override;

  // Text field delegate
  bool textFieldShouldBeginEditing(kit::ui::TextField* field) override;
  bool textFieldShouldReturn(kit::ui::TextField* field) override;
  // Web view delegate: the link protocol; every load goes ahead.
  bool shouldStartLoadWithRequest(kit::ui::WebView* view, const kit::ui::URLRequest& request,
                                  kit::ui::WebViewNavigationType type) override;

 private:
  void readPosition();
  void backToTabRoot(bool toRoot);
};

}  // namespace app
