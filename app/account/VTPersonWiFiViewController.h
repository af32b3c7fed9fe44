#pragma once
// VTPersonWiFiViewController ("认证WiFi"): probes whether the device reaches the
// internet, then shows either the site's Wi-Fi check page, told the user's
// phone number and the probe's result, or (with `wifiType` 2) the address its
// caller got from the server. Probe and page load afresh at every appearance.
//
// The probe runs asynchronously with its own time-out; the page waits for it,
// the main loop never does. Pages load only from allowed hosts, and the phone
// number is escaped into the query. Pushed by the personal centre, whose stack
// owns it. Main thread only.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/foundation/VTBaseViewController.h"
#include "kit/ui/WebView.h"

namespace app {

class VTPersonWiFiViewController : public VTBaseViewController, public kit::ui::WebViewDelegate {
 public:
  static inline const std::string kProbeSetting = "app.wifi_probe_url";
  static inline const std::string kCheckPage = "h5/wifi_check.html";
  static constexpr int64_t kCallerPageType = 2;
  static constexpr std::chrono::seconds kProbeTimeout{10};

  int64_t wifiType = 0;
  std::string getUrlStr;
  std::string phoneNum;
  std::string urlStr;                      // the check page built by the screen
  std::optional<std::string> wifiState;    // "wifi" or "no" once a probe got an HTTP answer
  std::shared_ptr<kit::ui::WebView> mainWebView;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void initWithH5UI();
  void refreshNoWiFiView() override { initWithH5UI(); }
  // The check page's address for a phone number and a probe result.
  static std::string checkPageAddress(const std::string& phone, const std::optional<std::string>& state);

  // Web view delegate
  void webViewDidFinishLoad(kit::ui::WebView* view) override;
  void didFailLoadWithError(kit::ui::WebView* view, const std::string& error) override;

 private:
  void probeAnswered(int status);
  void loadPage();
  uint64_t probeGeneration_ = 0;  // a newer probe makes an older answer stale
};

}  // namespace app
