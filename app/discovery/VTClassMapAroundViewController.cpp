/*
 * Shows a store's web map page and turns a button press inside it into a driving route.
 * shouldStartLoadWithRequest spots the press in the requested link, showRouteChoice rebuilds
 * mapsApps_ and lists it after one fixed row, and clickedButtonAtIndex turns the chosen row back
 * into a route. The destination helpers read either schoolDetail or the coordinate texts,
 * depending on comeFrom, so the opener must fill the matching set before a route is asked for.
 */
#include "app/discovery/VTClassMapAroundViewController.h"

#include <cstdio>
#include <cstdlib>

#include "app/discovery/DiscoveryScale.h"
#include "app/discovery/H5Link.h"
#include "app/foundation/Common.h"
#include "app/foundation/DefaultsKeys.h"
#include "app/foundation/MainViewController.h"
#include "app/foundation/ReplyRecord.h"
#include "app/foundation/VTTools.h"
#include "kit/device/Location.h"
#include "kit/foundation/Settings.h"
#include "kit/ui/Application.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ProgressOverlay.h"

namespace app {

using namespace kit::ui;

namespace {

// Text that does not start with a number, the empty text included, gives 0 and raises no error.
double decimal(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

// A missing entry and one that cannot be read as a number both give 0, which openWebRoute relies
// on to tell that no position is stored.
double defaultsNumber(const std::string& key) {
  auto v = VTTools::oobjectForkey(key);
  return v ? records::readNumber(*v).value_or(0) : 0;
}

// Gives six digits after the point and no exponent, so 31.5 becomes "31.500000".
std::string sixDecimals(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%f", value);
  return buffer;
}

}  // namespace

VTClassMapAroundViewController::VTClassMapAroundViewController() = default;

// Fills a new screen from the link's two coordinate pairs, "to" for the Baidu route and "to_g" for
// the others. The result can be null, so callers test it before pushing.
std::shared_ptr<VTClassMapAroundViewController> VTClassMapAroundViewController::mapForLink(
    const std::string& url, const kit::OrderedDictionary& query) {
  const auto to = coordinatePair(query.value("to"));
  const auto toG = coordinatePair(query.value("to_g"));
  // A link without both coordinate pairs cannot route anywhere.
  if (!to || !toG) return nullptr;
  auto map = std::make_shared<VTClassMapAroundViewController>();
  map->aroundUrl = url;
  map->headTitleStr = query.value("title");
  // These pairs hold the longitude first, while destination() and baiduDestination() return the
  // latitude first.
  map->lng_bd = to->first;
  map->lat_bd = to->second;
  map->lng_gd = toG->first;
  map->lat_gd = toG->second;
  map->address = query.value("address");
  // This tag makes the destination helpers read the texts set above; schoolDetail stays null for a
  // link.
  map->comeFrom = kStoreDetail;
  return map;
}

void VTClassMapAroundViewController::viewDidLoad() {
  leftButtonStatus = 2;
  leftCustomButtonImage = "arrow_back";
  setTitleStr(headTitleStr);
  VTBaseViewController::viewDidLoad();
  mapsApps_.clear();
  initWithUI();
}

void VTClassMapAroundViewController::initWithUI() {
  webView_ = make<WebView>(Rect(0, kNaviHeight, screenWidth(), screenHeight() - kNaviHeight));
  webView_->delegate = static_cast<WebViewDelegate*>(this);  // the web view lives in our view
  webView_->backgroundColor = Color::rgb(241, 241, 241);
  view()->addSubview(webView_);
  // Loading comes last, once the delegate is set, so that the first request already passes through
  // shouldStartLoadWithRequest.
  webView_->loadRequest({aroundUrl, URLRequestCachePolicy::ReloadIgnoringLocalCacheData});
}

void VTClassMapAroundViewController::viewWillAppear(bool animated) {
  VTBaseViewController::viewWillAppear(animated);
  MainViewController::setTabbarHidden(this, true);
  Common::recordPagepathWithTitle(kPagePath);
}

// Brings the tab bar back, which viewWillAppear had hidden, before the screen is popped.
void VTClassMapAroundViewController::baseBackButtonClick() {
  MainViewController::setTabbarHidden(this, false);
  if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}

// Web view delegate

bool VTClassMapAroundViewController::shouldStartLoadWithRequest(WebView*, const URLRequest& request,
                                                                WebViewNavigationType) {
  const H5Link link = H5Link::parse(request.url);
  if (link.hasFragment && link.ownHost && link.fragment.value("clickbtn") == "clickbtn") {
    // Only a refusal leads to the alert; any other status goes straight to the route choice.
    if (kit::device::LocationManager::authorizationStatus() == kit::device::AuthorizationStatus::Denied) {
      auto alert = std::make_shared<AlertView>(
          "打开定位开关", "定位服务未开启，请进入系统【设置】>【隐私】>【定位服务】中打开开关，并允许【Vantiro】使用定位服务",
          static_cast<AlertViewDelegate*>(this), "取消", std::vector<std::string>{"立即开启"});
      alert->show();
    } else {
      showRouteChoice();
    }
  }
  // The link is followed in every case, also when it has just opened the alert or the route sheet.
  return true;
}

// The spinner covers the page, never the bar, so that back always answers; a
// page that never finishes (its map script waits for a map kit that is not
// here) keeps what it shows and the spinner stops after kSpinnerLimit.
void VTClassMapAroundViewController::webViewDidStartLoad(WebView*) {
  // A page may start loading more than once, so an earlier spinner is removed before a new one is
  // shown.
  ProgressOverlay::hideAllOn(webView_.get(), false);
  ProgressOverlay::showOn(webView_.get(), true)->hide(true, kSpinnerLimitSeconds);
}

void VTClassMapAroundViewController::webViewDidFinishLoad(WebView*) { ProgressOverlay::hideAllOn(webView_.get(), true); }

void VTClassMapAroundViewController::didFailLoadWithError(WebView*, const std::string&) {
  ProgressOverlay::hideAllOn(webView_.get(), true);
}

// Routes

std::pair<double, double> VTClassMapAroundViewController::destination() const {
  // Returns latitude, then longitude. The record is used only when the tag matches and the pointer
  // is set; otherwise the texts are used, so a null schoolDetail is not dereferenced.
  if (comeFrom == kMainView && schoolDetail) return {decimal(schoolDetail->lat), decimal(schoolDetail->lng)};
  return {decimal(lat_gd), decimal(lng_gd)};
}

// Keeps Baidu's coordinates apart from those of destination(): the two systems are offset from
// each other, so mixing them would move the store on the map.
std::pair<double, double> VTClassMapAroundViewController::baiduDestination() const {
  if (comeFrom == kMainView && schoolDetail) return {decimal(schoolDetail->lat_bd), decimal(schoolDetail->lng_bd)};
  return {decimal(lat_bd), decimal(lng_bd)};
}

std::string VTClassMapAroundViewController::destinationName() const {
  if (comeFrom == kMainView && schoolDetail) return schoolDetail->address;
  return address;
}

// Clears the list first so that repeated presses add no duplicates. The order of the entries here
// is the order of the rows in the sheet.
void VTClassMapAroundViewController::availableMapsApps() {
  mapsApps_.clear();
  auto& app = Application::shared();
  if (app.canOpenURL("baidumap://")) {
    const auto [lat, lng] = baiduDestination();
    kit::OrderedDictionary query;
    query.set("origin", "{{" + kMyPosition + "}}");
    // Latitude comes first here: 31.2 and 121.5 give "latlng:31.200000,121.500000|name=" and then
    // the store's address.
    query.set("destination", "latlng:" + sixDecimals(lat) + "," + sixDecimals(lng) + "|name=" + destinationName());
    query.set("mode", "driving");
    // Must name the system that baiduDestination() delivers.
    query.set("coord_type", "bd09ll");
    mapsApps_.push_back({"百度地图", "baidumap://map/direction?" + kit::queryString(query)});
  }
  if (app.canOpenURL("iosamap://")) {
    const auto [lat, lng] = destination();
    kit::OrderedDictionary query;
    query.set("sourceApplication", kAppName);
    query.set("sid", "BGVIS1");
    query.set("slat", sixDecimals(defaultsNumber(keys::latitude)));
    query.set("slon", sixDecimals(defaultsNumber(keys::longitude)));
    query.set("sname", kMyPosition);
    query.set("did", "BGVIS2");
    query.set("dlat", sixDecimals(lat));
    query.set("dlon", sixDecimals(lng));
    query.set("dname", destinationName());
    query.set("dev", "0");
    query.set("m", "0");
    query.set("t", "0");
    mapsApps_.push_back({"高德地图", "iosamap://path?" + kit::queryString(query)});
  }
}

// Row 0 is the system or web map and row n is mapsApps_[n - 1]. With only Amap installed, row 1 is
// therefore mapsApps_[0].
void VTClassMapAroundViewController::showRouteChoice() {
  availableMapsApps();
  std::vector<std::string> titles{systemMapsInstalled() ? kSystemMapsTitle : kWebMapTitle};
  for (const auto& app : mapsApps_) titles.push_back("使用" + app.name + "导航");
  auto sheet = std::make_shared<ActionSheet>("", static_cast<ActionSheetDelegate*>(this), "取消", "", titles);
  sheet->showInView(view().get());
}

bool VTClassMapAroundViewController::systemMapsInstalled() {
  return Application::shared().canOpenURL(kSystemMapsScheme + "://");
}

void VTClassMapAroundViewController::openSystemMapsRoute() {
  // The system maps: driving directions from here to the store, traffic shown.
  const auto [lat, lng] = destination();
  kit::OrderedDictionary query;
  query.set("saddr", "Current Location");
  // Latitude first, unlike the web route, which puts the longitude first.
  query.set("daddr", sixDecimals(lat) + "," + sixDecimals(lng));
  query.set("q", destinationName());
  query.set("dirflg", "d");
  query.set("t", "m");
  query.set("traffic", "1");
  Application::shared().openURL(kSystemMapsScheme + "://?" + kit::queryString(query));
}

// A desktop's browser takes the web map's driving route, both ends named: the
// stored position (as the Amap route starts) and the store, in the
// coordinates Amap takes. Without a stored position the web map asks the
// browser where the user is, rather than starting at 0, 0.
void VTClassMapAroundViewController::openWebRoute() {
  const std::string base = kit::Settings::shared().string(kWebRouteSetting, "");
  if (base.empty()) return Common::ShowHUD(view(), kWebRouteNotConfigured);
  const auto [lat, lng] = destination();
  const double fromLat = defaultsNumber(keys::latitude), fromLng = defaultsNumber(keys::longitude);
  // One non-zero coordinate is enough, so a stored position on the equator still counts; only 0
  // for both means unknown.
  const bool fromKnown = fromLat != 0 || fromLng != 0;
  kit::OrderedDictionary query;
  if (fromKnown) query.set("from", sixDecimals(fromLng) + "," + sixDecimals(fromLat) + "," + kMyPosition);
  // Longitude first: 121.5 and 31.2 give "121.500000,31.200000," followed by the name.
  query.set("to", sixDecimals(lng) + "," + sixDecimals(lat) + "," + destinationName());
  query.set("mode", "car");
  query.set("coordinate", "gaode");
  query.set("callnative", "0");
  query.set("src", kAppName);
  Application::OpenURLOptions options;
  options.title = kWebMapName + "：" + (fromKnown ? kMyPosition + " → " : std::string()) + destinationName();
  // The configured address may already have a query: "route" is continued with "?" and "route?v=1"
  // with "&".
  Application::shared().openURL(base + (base.find('?') == std::string::npos ? "?" : "&") + kit::queryString(query),
                                options, nullptr);
}

// Undoes the row numbering of showRouteChoice, so mapsApps_ must not change while the sheet is
// open. An index outside the rows starts nothing, and the sheet is dismissed in every case.
void VTClassMapAroundViewController::clickedButtonAtIndex(ActionSheet* sheet, long index) {
  auto& app = Application::shared();
  if (index == 0) {
    if (systemMapsInstalled()) openSystemMapsRoute();
    else openWebRoute();
  } else if (index >= 1 && index <= static_cast<long>(mapsApps_.size())) {
    const std::string& url = mapsApps_[index - 1].url;
    if (app.canOpenURL(url)) app.openURL(url);
  }
  if (sheet) sheet->dismissWithClickedButtonIndex(index, true);
}

// Index 1 is the button that opens the settings; any other index leaves things as they are.
void VTClassMapAroundViewController::clickedButtonAtIndex(AlertView*, long index) {
  if (index != 1) return;
  auto& app = Application::shared();
  if (app.canOpenURL(kLocationSettingsURL)) app.openURL(kLocationSettingsURL);
}

}  // namespace app
