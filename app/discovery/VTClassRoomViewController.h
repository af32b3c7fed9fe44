#pragma once
// VTClassRoomViewController: the venue (store) page. The server's HTML5 page
// classroomdetail.html in a web view under the screen's bar, with a share
// button. The page talks back through the links it asks to load: a map link
// opens the map with the route choice, an "around" link the surroundings page,
// an "error" action closes the screen, and fragment keys open a course, a
// store's course list or a teacher. Only links of the application's own hosts
// open screens; the web view follows every link as well, so the page is built
// afresh whenever the screen comes up.
//
// The screen owns its web view (through its view tree) and its share flow.
// Main thread only.
#include <memory>
#include <string>

#include "app/foundation/StoreRecords.h"
#include "app/foundation/VTBaseViewController.h"
#include "app/foundation/VTShareFlow.h"
#include "kit/foundation/Url.h"
#include "kit/ui/WebView.h"

namespace app {

class VTClassRoomViewController : public VTBaseViewController, private kit::ui::WebViewDelegate {
 public:
  static inline const std::string kPagePath = "场地详情页";
  static inline const std::string kMainView = "MainView";
  static inline const std::string kShareType = "1";

  VTClassRoomViewController();

  // Set by the opener.
  std::string SchoolId;
  std::string ScholName;
  std::string Tags;
  std::string Address;
  std::string ComeFromStr;
  std::shared_ptr<VTSchoolDetail> schoolDetail;

  // The share subject, fixed when the screen loads.
  std::string shareSid, shareName, shareAddress, shareTags;
  // The query of the last link with one.
  kit::OrderedDictionary linkParameters;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void initWithH5UI();
  // The venue page's address.
  std::string venuePageURL() const;
  void rightCustomButtonClick(kit::ui::Button* sender) override;
  void refreshNoWiFiView() override;

  const std::shared_ptr<kit::ui::WebView>& webView() const { return webView_; }
  const std::shared_ptr<VTShareFlow>& shareFlow() const { return shareFlow_; }

 private:
  // Web view delegate
  bool shouldStartLoadWithRequest(kit::ui::WebView* view, const kit::ui::URLRequest& request,
                                  kit::ui::WebViewNavigationType type) override;
  void push(const std::shared_ptr<kit::ui::ViewController>& screen);

  std::shared_ptr<kit::ui::WebView> webView_;
  std::shared_ptr<VTShareFlow> shareFlow_;
};

}  // namespace app
