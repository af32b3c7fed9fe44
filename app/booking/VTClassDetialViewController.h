#pragma once
// VTClassDetialViewController: one room type of a store as the server's HTML5
// page, full screen under a transparent bar with the store's name and a back
// button. Once the page has loaded it offers the way into booking: "预    订"
// opens the booking form for a store that takes bookings, a grey
// "即将开放预订" bar does nothing for the others, and pages opened from an
// order (`detail` set) offer neither. The page loads only addresses of our
// own API host or an allowed host.
//
// Pushed by the store lists and the order pages; owned by the navigation
// stack; the web view calls back only while the screen lives. Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "app/foundation/StoreRecords.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/WebView.h"

namespace app {

class VTClassDetialViewController : public kit::ui::ViewController, private kit::ui::WebViewDelegate {
 public:
  static inline const std::string kPagePath = "课室详情页";
  static constexpr double kTopHeight = 64;
  static constexpr double kReserveHeight = 49;

  // Set by the opener.
  std::string theUrl;
  std::string schoolName;
  std::string sid;
  std::string typeID;
  std::shared_ptr<VTSchoolDetail> schoolDetail;
  std::shared_ptr<VTClassDetail> classDetail;
  std::optional<std::string> detail;  // set (the order pages give ""): no reserve button

  std::shared_ptr<kit::ui::WebView> webView;
  std::shared_ptr<kit::ui::Button> reserveButton;  // after the page loaded, unless `detail` is set
  std::shared_ptr<kit::ui::Label> titleLabel;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void backButtonClick();
  void reserveButtonClick();

 private:
  // Web view delegate
  bool shouldStartLoadWithRequest(kit::ui::WebView* view, const kit::ui::URLRequest& request,
                                  kit::ui::WebViewNavigationType type) override;
  void webViewDidFinishLoad(kit::ui::WebView* view) override;

  void requestRoomTypeInfo();
  void addReserveButton();
};

}  // namespace app
