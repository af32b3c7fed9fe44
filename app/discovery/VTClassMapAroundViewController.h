#pragma once
// VTClassMapAroundViewController: a store on the server's HTML5 map page, shown
// under the screen's own bar. When the page's navigation button is pressed
// (a link whose fragment holds clickbtn=clickbtn) the screen offers driving
// routes to the store: the system maps always, Baidu Maps and Amap when they
// are installed, each started by its URL. With location access refused it
// first offers the system's location settings instead.
//
// Openers set the title, the page and either the store record (tag "MainView")
// or the coordinates of a map link (tag "StoreDetail"). The screen owns its web
// view through its view tree. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/StoreRecords.h"
#include "app/foundation/VTBaseViewController.h"
#include "kit/foundation/Url.h"
#include "kit/ui/ActionSheet.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/WebView.h"

namespace app {

class VTClassMapAroundViewController : public VTBaseViewController,
                                       private kit::ui::WebViewDelegate,
                                       private kit::ui::ActionSheetDelegate,
                                       private kit::ui::AlertViewDelegate {
 public:
  static inline const std::string kPagePath = "地图导航页";
  // The longest the page's spinner turns.
  static constexpr double kSpinnerLimitSeconds = 8;
  static inline const std::string kMainView = "MainView";
  static inline const std::string kStoreDetail = "StoreDetail";
  static inline const std::string kAppName = "Vantiro";
  static inline const std::string kMyPosition = "我的位置";
  static inline const std::string kLocationSettingsURL = "prefs:root=LOCATION_SERVICES";
  // The system maps are reached through this scheme's directions address.
  static inline const std::string kSystemMapsScheme = "maps";
  static inline const std::string kSystemMapsTitle = "使用苹果地图导航";
  // Where the system has no maps: the web map's route address (a setting),
  // taking from= and to= as "longitude,latitude,name".
  static inline const std::string kWebRouteSetting = "app.web_route_url";
  static inline const std::string kWebMapTitle = "使用网页地图导航";
  static inline const std::string kWebMapName = "网页地图";
  static inline const std::string kWebRouteNotConfigured = "网页地图未配置";

  struct MapsApp {
    std::string name;
    std::string url;
  };

  VTClassMapAroundViewController();

  // Set by the opener.
  std::string headTitleStr;
  std::string aroundUrl;
  std::string comeFrom;
  std::shared_ptr<VTSchoolDetail> schoolDetail;
  std::string lat_bd, lng_bd, lat_gd, lng_gd, address;

  // The map screen of a page link whose query has trapmap=trapmap, or nothing
  // when its `to` or `to_g` does not hold a longitude and a latitude.
  static std::shared_ptr<VTClassMapAroundViewController> mapForLink(const std::string& url,
                                                                    const kit::OrderedDictionary& query);

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void baseBackButtonClick() override;
  void initWithUI();
  // Rebuilds the installed route applications.
  void availableMapsApps();
  const std::vector<MapsApp>& mapsApps() const { return mapsApps_; }
  const std::shared_ptr<kit::ui::WebView>& webView() const { return webView_; }

 private:
  // Web view delegate
  bool shouldStartLoadWithRequest(kit::ui::WebView* view, const kit::ui::URLRequest& request,
                                  kit::ui::WebViewNavigationType type) override;
  void webViewDidStartLoad(kit::ui::WebView* view) override;
  void webViewDidFinishLoad(kit::ui::WebView* view) override;
  void didFailLoadWithError(kit::ui::WebView* view, const std::string& error) override;
  // Action sheet delegate
  void clickedButtonAtIndex(kit::ui::ActionSheet* sheet, long buttonIndex) override;
  // Alert delegate
  void clickedButtonAtIndex(kit::ui::AlertView* alert, long buttonIndex) override;

  void showRouteChoice();
  // Whether the system has its own maps (a phone does, a desktop does not).
  static bool systemMapsInstalled();
  void openSystemMapsRoute();
  void openWebRoute();
  // Destination of the Amap and system-maps routes, and its name.
  std::pair<double, double> destination() const;
  std::pair<double, double> baiduDestination() const;
  std::string destinationName() const;

  std::shared_ptr<kit::ui::WebView> webView_;
  std::vector<MapsApp> mapsApps_;
};

}  // namespace app
