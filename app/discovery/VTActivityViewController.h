#pragma once
// Two small web-page screens shown full screen without the tab bar:
// - VTActivityViewController, an activity page: loads its address, with the
//   logged-in user's id added when the page is our own, and lets the page send
//   a visitor to the login screen (a link with register=register). Only pages
//   of the API host or the allowed hosts ("api.allowed_hosts") are loaded.
// - VTAdsWebViewController, an advertisement page under its own green bar,
//   covered by the no-network view while the device is offline.
// Both are plain screens a caller creates, fills and pushes. Each owns its web
// view through its view tree. Main thread only.
#include <functional>
#include <memory>
#include <string>

#include "app/foundation/VTCustomLabel.h"
#include "app/foundation/VTNoWiFiView.h"
#include "kit/foundation/Url.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/WebView.h"

namespace app {

class VTActivityViewController : public kit::ui::ViewController, private kit::ui::WebViewDelegate {
 public:
  static inline const std::string kPagePath = "良师活动页";
  static constexpr double kBarHeight = 64;

  std::string theUrl;       // set by the opener; its text already carries a query
  std::string banTitleStr;  // set by the opener
  // Told after the screen has been popped, when set.
  std::function<void()> getNewMark;
  kit::OrderedDictionary linkParameters;

  std::shared_ptr<kit::ui::Label> activityLabel;
  std::shared_ptr<kit::ui::Button> backButton;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  // The address the page is loaded from; nothing when its host is not allowed.
  std::optional<std::string> pageAddress() const;
  void gotoRegistVC();
  void goBack();
  const std::shared_ptr<kit::ui::WebView>& webView() const { return webView_; }

 private:
  bool shouldStartLoadWithRequest(kit::ui::WebView* view, const kit::ui::URLRequest& request,
                                  kit::ui::WebViewNavigationType type) override;
  std::shared_ptr<kit::ui::WebView> webView_;
};

class VTAdsWebViewController : public kit::ui::ViewController,
                               private kit::ui::WebViewDelegate,
                               public VTNoWiFiViewDelegate {
 public:
  static inline const std::string kPagePath = "首页-广告页";
  static constexpr double kBarHeight = 64;

  std::string urlStr;    // set by the opener
  std::string titleStr;  // set by the opener

  std::shared_ptr<kit::ui::View> barView;
  std::shared_ptr<VTCustomLabel> titleLabel;
  std::shared_ptr<VTNoWiFiView> noWiFiView;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void initWebView();
  void backButtonClick();
  void refreshNoWiFiView() override;
  const std::shared_ptr<kit::ui::WebView>& webView() const { return webView_; }

 private:
  void didFailLoadWithError(kit::ui::WebView* view, const std::string& error) override;
  std::shared_ptr<kit::ui::WebView> webView_;
};

}  // namespace app
