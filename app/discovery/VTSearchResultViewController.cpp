/*
 * Loads the server's results page into a web view that is built anew at each appearance and for
 * each further search, and turns certain links of that page into native screens. Keyword, type and
 * position live in members: the opener sets the first two, and the appearance step reads the
 * position before it starts the load. Return in the search box replaces the keyword and takes the
 * same load path. Links arrive through the web view's delegate call, and all ways back run through
 * one routine that also restores the bars.
 */
#include "app/discovery/VTSearchResultViewController.h"

#include <cstdio>

#include "app/discovery/DiscoveryScale.h"
#include "app/discovery/H5Link.h"
#include "app/discovery/NeighbourScreens.h"
#include "app/discovery/VTCourseDetailViewController.h"
#include "app/discovery/VTTeacherDetailViewController.h"
#include "app/foundation/Common.h"
#include "app/foundation/DefaultsKeys.h"
#include "app/foundation/MainViewController.h"
#include "app/foundation/Singleton.h"
#include "app/foundation/VTTools.h"
#include "kit/foundation/Url.h"
#include "kit/ui/NavigationController.h"

namespace app {

using kit::ui::Color;
using kit::ui::Rect;

namespace {

// A position stored as text, read as the single-precision number the page expects.
double storedCoordinate(const std::string& key) {
  // A missing position counts as 0. The pass through float keeps about seven significant digits,
  // so a stored 31.230416 reaches the page as 31.230415.
  auto value = VTTools::oobjectForkey(key);
  return value ? static_cast<double>(static_cast<float>(value->doubleOr(0))) : 0.0;
}

std::string sixDecimals(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%f", value);
  return text;
}

}  // namespace

VTSearchResultViewController::VTSearchResultViewController() {
  leftButtonStatus = 2;
  leftCustomButtonImage = "arrow_back";
  rightButtonStatus = 1;
  rightCustomButtonTitle = "取消";
}

VTSearchResultViewController::~VTSearchResultViewController() {
  // The observer block holds a bare pointer to this screen, so it has to be gone before the screen
  // is.
  kit::NotificationCenter::defaultCenter().removeObserver(this);
}

void VTSearchResultViewController::viewDidLoad() {
  VTBaseViewController::viewDidLoad();
  // The notification comes from whichever text field changed, so the sender is compared with this
  // screen's own field before the clear button is updated.
  kit::NotificationCenter::defaultCenter().addObserver(
      this, kit::ui::TextField::kTextDidChangeNotification, [this](const kit::Notification& n) {
        if (searchBox && n.sender == searchBox->searchTextField.get()) searchBox->textFieldDidChanged();
      });
  view()->backgroundColor = Color::whiteColor();
  initNaviController();
}

void VTSearchResultViewController::initNaviController() {
  const double W = screenWidth();
  // The box leaves 40 points on the left and 54 on the right for the bar's buttons: on a screen
  // 375 wide it is 281 wide. The keyword is copied into the field once, here, so the opener must
  // set it before the view loads.
  searchBox = std::make_shared<VTSearchBox>(Rect(40, 28, W - 40 - 54, 28), this);
  searchBox->searchTextField->setText(keyword);
  naviView->addSubview(searchBox);
}

void VTSearchResultViewController::viewWillAppear(bool animated) {
  VTBaseViewController::viewWillAppear(animated);
  Common::recordPagepathWithTitle(kPagePath);
  MainViewController::setTabbarHidden(this, true);
  if (auto* nav = navigationController()) nav->setNavigationBarHidden(true);
  // The position is read first because the block below takes it from the members when it builds
  // the address.
  readPosition();
  NoConnection([this] { initSearchWebViewWithKeyWord(keyword, type, latitude, longitude); }, {});
}

void VTSearchResultViewController::viewWillDisappear(bool animated) {
  VTBaseViewController::viewWillDisappear(animated);
  // This takes the page off the screen only; the member keeps the object until the next appearance
  // replaces it.
  if (webView) webView->removeFromSuperview();
}

void VTSearchResultViewController::readPosition() {
  latitude = storedCoordinate(keys::latitude);
  longitude = storedCoordinate(keys::longitude);
}

std::string VTSearchResultViewController::searchPageURL(const std::string& keyword, const std::string& type,
                                                        double latitude, double longitude) {
  // The keyword and type go in as query values, so "&", "=", "?" or "#" typed by
  // the user cannot change the page's query.
  kit::OrderedDictionary query;
  query.set("keyword", keyword);
  query.set("type", type);
  // Both coordinates go out with six decimals, so a position that was never stored is sent as
  // 0.000000.
  query.set("lat", sixDecimals(latitude));
  query.set("lng", sixDecimals(longitude));
  query.set("newpic", "1");
  return h5Page("search.html", query);
}

void VTSearchResultViewController::initSearchWebViewWithKeyWord(const std::string& keyword, const std::string& type,
                                                                double latitude, double longitude) {
  // The earlier web view is taken out first, otherwise each new search would leave another one in
  // the view tree.
  if (webView) {
    webView->removeFromSuperview();
    webView.reset();
  }
  webView = kit::ui::make<kit::ui::WebView>(Rect(0, kNaviHeight, screenWidth(), screenHeight() - kNaviHeight));
  webView->backgroundColor = Color::whiteColor();
  webView->scalesPageToFit = true;
  // The delegate is set before the load starts, so that the first request passes the link check
  // too.
  webView->delegate = this;
  view()->addSubview(webView);
  webView->loadRequest({searchPageURL(keyword, type, latitude, longitude),
                        kit::ui::URLRequestCachePolicy::ReloadIgnoringLocalCacheData});
}

bool VTSearchResultViewController::shouldStartLoadWithRequest(kit::ui::WebView*, const kit::ui::URLRequest& request,
                                                               kit::ui::WebViewNavigationType) {
  // Pages of other hosts are shown, but never open the application's screens.
  const H5Link link = H5Link::parse(request.url);
  if (!link.ownHost) return true;
  auto* nav = navigationController();
  if (!nav) return true;
  // Query and fragment are looked at one after the other, not as alternatives, so one link can
  // trigger an action from each.
  if (link.hasQuery) {
    const auto& items = link.query;
    if (items.value("classroom") == "classroom") {
      nav->pushViewController(NeighbourScreens::make("VTClassRoomViewController",
                                                     kit::Value::object({{"ComeFromStr", "SearchView"},
                                                                         {"SchoolId", items.value("sid")},
                                                                         {"ScholName", items.value("title")},
                                                                         {"Address", items.value("address")},
                                                                         {"Tags", items.value("tags")}})),
                              true);
    }
    if (items.value("action") == "hangout") backToTabRoot(true);
  }
  if (link.hasFragment) {
    const auto& items = link.fragment;
    if (!items.empty()) {
      // Only the first pair of the fragment counts: "cid=12&tid=7" opens course 12 and the tid is
      // not looked at.
      const auto& [key, value] = items.entries().front();
      if (key == "cid") {
        auto detail = std::make_shared<VTCourseDetailViewController>();
        detail->courseId = value;
        nav->pushViewController(detail, true);
      } else if (key == "tid") {
        auto detail = std::make_shared<VTTeacherDetailViewController>();
        detail->teacherId = value;
        nav->pushViewController(detail, true);
      }
    }
  }
  // The web view follows the link even when a native screen was opened for it.
  return true;
}

// With root, search and results stacked, going back one step leads to the search page and the bars
// stay hidden. With only root and results the count is 2, so the same step reaches the root and
// both bars return.
void VTSearchResultViewController::backToTabRoot(bool toRoot) {
  view()->endEditing(true);
  auto* nav = navigationController();
  if (!nav) return;
  // Only the tab's root shows the tab bar; the search page under the results keeps it hidden.
  const bool toTabRoot = toRoot || nav->viewControllers().size() <= 2;
  // The system bar is shown before the pop: the root hides it again as it
  // comes up, as on the phone, where its will-appear step runs after this.
  if (toTabRoot) nav->setNavigationBarHidden(false);
  if (toRoot)
    nav->popToRootViewControllerAnimated(true);
  else
    nav->popViewControllerAnimated(true);
  // The top screen is asked for after the pop, so that it is the one being returned to and not
  // this one.
  if (toTabRoot) MainViewController::setTabbarHidden(nav->topViewController(), false);
}

void VTSearchResultViewController::baseBackButtonClick() { backToTabRoot(false); }

void VTSearchResultViewController::rightCustomButtonClick(kit::ui::Button*) { backToTabRoot(true); }

void VTSearchResultViewController::refreshNoWiFiView() {
  removeNoWiFiView();
  // The retry searches for what the field holds now, which may differ from the last keyword sent.
  // The position is the one read at the last appearance.
  keyword = searchBox->searchTextField->text();
  initSearchWebViewWithKeyWord(keyword, type, latitude, longitude);
}

bool VTSearchResultViewController::textFieldShouldBeginEditing(kit::ui::TextField*) {
  searchBox->forkButton->hidden = false;
  return true;
}

bool VTSearchResultViewController::textFieldShouldReturn(kit::ui::TextField* field) {
  // The keyboard goes down even for an empty text, which then leaves the results as they are.
  // Other text enters the history before the connection check, while the keyword changes only
  // inside the block; a search that does not run therefore keeps the old keyword.
  field->resignFirstResponder();
  const std::string text = field->text();
  if (Common::isEmptyOrNull(std::optional<std::string>(text))) return true;
  saveSearchHistoryDataWithText(text);
  NoConnection(
      [this, text] {
        keyword = text;
        initSearchWebViewWithKeyWord(keyword, type, latitude, longitude);
      },
      {});
  return true;
}

}  // namespace app
