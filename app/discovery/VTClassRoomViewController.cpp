/*
 * Shows a store's web page and turns the links it requests into native screens. viewDidLoad fixes
 * the title and the share subject, and each viewWillAppear replaces the web view and loads the
 * address from venuePageURL. From then on shouldStartLoadWithRequest reads each requested link and
 * pushes or pops screens through the navigation controller. The opener must set the store's fields
 * before the screen loads.
 */
#include "app/discovery/VTClassRoomViewController.h"

#include "app/discovery/DiscoveryScale.h"
#include "app/discovery/H5Link.h"
#include "app/discovery/VTClassMapAroundViewController.h"
#include "app/discovery/VTClassMoreAroundingViewController.h"
#include "app/discovery/VTCourseDetailViewController.h"
#include "app/discovery/VTCourseListViewController.h"
#include "app/discovery/VTTeacherDetailViewController.h"
#include "app/foundation/Common.h"
#include "app/foundation/DefaultsKeys.h"
#include "app/foundation/MainViewController.h"
#include "app/foundation/VTTools.h"
#include "kit/ui/NavigationController.h"

namespace app {

using namespace kit::ui;

namespace {
// A stored position text; empty when none is stored.
std::string storedText(const std::string& key) {
  auto v = VTTools::oobjectForkey(key);
  return v ? v->textOr("") : std::string();
}
}  // namespace

VTClassRoomViewController::VTClassRoomViewController() = default;

void VTClassRoomViewController::viewDidLoad() {
  leftButtonStatus = 2;
  leftCustomButtonImage = "arrow_back";
  setTitleStr(!ScholName.empty() ? ScholName : (schoolDetail ? schoolDetail->name : std::string()));
  rightButtonStatus = 2;
  rightCustomButtonImage = "share_btn_icon";
  VTBaseViewController::viewDidLoad();
  // The record supplies the share subject only when the tag matches and the pointer is set;
  // otherwise the opener's separate texts do.
  if (ComeFromStr == kMainView && schoolDetail) {
    shareSid = schoolDetail->sid;
    shareName = schoolDetail->name;
    shareAddress = schoolDetail->address;
    shareTags = schoolDetail->tags;
  } else {
    shareSid = SchoolId;
    shareName = ScholName;
    shareAddress = Address;
    shareTags = Tags;
  }
  // The lambda holds its own copy of these fields, so later changes to shareSid and the others do
  // not reach the share flow.
  const kit::net::Fields subject{
      {"sid", shareSid}, {"school_name", shareName}, {"address", shareAddress}, {"tags", shareTags}, {"newpic", "1"}};
  shareFlow_ = std::make_shared<VTShareFlow>(this, kShareType, [subject] { return subject; });
}

void VTClassRoomViewController::viewWillAppear(bool animated) {
  VTBaseViewController::viewWillAppear(animated);
  MainViewController::setTabbarHidden(this, true);
  initWithH5UI();
  Common::recordPagepathWithTitle(kPagePath);
  const auto network = VTTools::oobjectForkey(keys::isNetwork);
  // Checked after the page is built, so that the no-network view is added over the new web view.
  if (network && network->textOr("") == keys::kNotReachable) showNoWiFiView();
}

// The page gets SchoolId even when the share subject comes from schoolDetail, so an opener using
// the record has to set SchoolId as well. For store 12 the address ends in
// "classroomdetail.html?&sid=12" plus the position and device.
std::string VTClassRoomViewController::venuePageURL() const {
  kit::OrderedDictionary query;
  query.set("sid", SchoolId);
  // A position never stored goes to the page as an empty value.
  query.set("lng", storedText(keys::longitude));
  query.set("lat", storedText(keys::latitude));
  query.set("device", "ios");
  return h5Base() + "classroomdetail.html?&" + kit::queryString(query);
}

void VTClassRoomViewController::initWithH5UI() {
  if (webView_) webView_->removeFromSuperview();
  webView_ = make<WebView>(Rect(0, kNaviHeight, screenWidth(), screenHeight() - kNaviHeight));
  webView_->backgroundColor = Color::whiteColor();
  webView_->delegate = static_cast<WebViewDelegate*>(this);  // the web view lives in our view
  view()->addSubview(webView_);
  // The new web view was added on top, so a no-network view that is already showing has to be
  // raised above it again.
  if (noWiFiView) view()->bringSubviewToFront(noWiFiView.get());
  webView_->loadRequest({venuePageURL(), URLRequestCachePolicy::ReloadIgnoringLocalCacheData});
}

void VTClassRoomViewController::rightCustomButtonClick(Button*) {
  if (shareFlow_) shareFlow_->openPanel();
}

// Takes the cover away before loading again and does not look at the stored network state.
void VTClassRoomViewController::refreshNoWiFiView() {
  removeNoWiFiView();
  initWithH5UI();
}

void VTClassRoomViewController::push(const std::shared_ptr<ViewController>& screen) {
  if (auto* nav = navigationController()) nav->pushViewController(screen, true);
}

// Web view delegate

bool VTClassRoomViewController::shouldStartLoadWithRequest(WebView*, const URLRequest& request,
                                                           WebViewNavigationType) {
  const H5Link link = H5Link::parse(request.url);
  // Pages of other hosts are followed, never turned into our screens.
  if (!link.ownHost) return true;
  // Query and fragment are handled one after the other, so a link with both "around=around" and
  // "cid=5" in its fragment pushes two screens, the course on top.
  if (link.hasQuery) {
    linkParameters = link.query;
    // The first match wins: a map link whose coordinates are missing opens nothing and is not
    // tried as an "around" link.
    if (link.query.value("trapmap") == "trapmap") {
      if (auto map = VTClassMapAroundViewController::mapForLink(request.url, link.query)) push(map);
    } else if (link.query.value("around") == "around") {
      auto around = std::make_shared<VTClassMoreAroundingViewController>();
      around->arroundUrl = request.url;
      push(around);
    } else if (link.query.value("action") == "error") {
      if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
    }
  }
  if (link.hasFragment) {
    const auto& f = link.fragment;
    // The keys are tried in a fixed order, so "cid=5&tid=9" opens course 5 and ignores the
    // teacher.
    if (auto cid = f.get("cid")) {
      auto course = std::make_shared<VTCourseDetailViewController>();
      course->courseId = *cid;
      push(course);
    } else if (auto sid = f.get("morecourse_sid")) {
      auto courses = std::make_shared<VTCourseListViewController>();
      courses->morecourse_sid = *sid;
      push(courses);
    } else if (auto tid = f.get("tid")) {
      auto teacher = std::make_shared<VTTeacherDetailViewController>();
      teacher->teacherId = *tid;
      push(teacher);
    }
  }
  return true;
}

}  // namespace app
