/*
 * Shows a room type's web page and adds the booking button once the page has loaded. viewDidLoad()
 * builds the views and starts the load last, when the delegate that rules on addresses is in
 * place; webViewDidFinishLoad() then adds the button, which passes the store and the room type on
 * to the booking form. The opener must set theUrl, schoolName and typeID before the view loads,
 * because they are read only then.
 */
#include "app/booking/VTClassDetialViewController.h"

#include "app/booking/VTReserveViewController.h"
#include "app/discovery/DiscoveryScale.h"
#include "app/foundation/ScreenRequest.h"
#include "app/foundation/Common.h"
#include "app/foundation/MainViewController.h"
#include "app/foundation/VTCommonWebViewController.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/NavigationController.h"

namespace app {

using namespace kit::ui;

namespace {
const Color kAccent = Color::rgb(30, 180, 130);
const Color kClosedGrey = Color::rgb(204, 204, 204);
constexpr double kBackSide = 44, kBackX = 12, kBackY = 20, kTitleHeight = 42, kTitleFont = 18;
}  // namespace

void VTClassDetialViewController::viewDidLoad() {
  ViewController::viewDidLoad();
  if (auto* nav = navigationController()) nav->setNavigationBarHidden(true);
  MainViewController::setTabbarHidden(this, true);
  requestRoomTypeInfo();
  view()->backgroundColor = Color::whiteColor();
  webView = make<WebView>(Rect(0, 0, screenWidth(), screenHeight()));
  webView->delegate = static_cast<WebViewDelegate*>(this);  // the web view lives in our view
  webView->backgroundColor = Color::whiteColor();
  webView->scrollView()->bounces = false;
  view()->addSubview(webView);
  auto top = make<ImageView>(Rect(0, 0, screenWidth(), kTopHeight));
  top->image = Image::imageNamed("top_shadow");
  // The back button lies inside this image view, which must take touches itself for the button to
  // receive them.
  top->userInteractionEnabled = true;
  auto back = make<Button>(Rect(kBackX, kBackY, kBackSide, kBackSide));
  back->setImage(Image::imageNamed("room_back"));
  back->addTarget(this, &VTClassDetialViewController::backButtonClick, ControlEvent::TouchUpInside);
  back->isBackControl = true;
  top->addSubview(back);
  titleLabel = make<Label>(Rect(0, 0, screenWidth(), kTitleHeight));
  // A label 42 high centred at y 42 spans 21 to 63, within the bar's 64 points and level with the
  // back button, which spans 20 to 64.
  titleLabel->setCenter(Point(screenWidth() / 2, kTitleHeight));
  titleLabel->textAlignment = TextAlignment::Center;
  titleLabel->textColor = Color::whiteColor();
  titleLabel->font = Font::systemFontOfSize(kTitleFont);
  titleLabel->setText(schoolName);
  top->addSubview(titleLabel);
  // Added after the web view so that the bar lies over the page.
  view()->addSubview(top);
  // Skipping the local cache makes each opening fetch the page anew.
  webView->loadRequest({theUrl, URLRequestCachePolicy::ReloadIgnoringLocalCacheData});
}

void VTClassDetialViewController::viewWillAppear(bool animated) {
  ViewController::viewWillAppear(animated);
  Common::recordPagepathWithTitle(kPagePath);
}

void VTClassDetialViewController::requestRoomTypeInfo() {
  // Nothing on the page depends on the reply; it only tells the server the type was looked at.
  request::post<VTClassDetialViewController>(*this, VTReserveViewController::kScheduleApi,
                                             {{"action", "room_type_info"}, {"room_type", typeID}}, nullptr, nullptr);
}

bool VTClassDetialViewController::shouldStartLoadWithRequest(WebView*, const URLRequest& request,
                                                             WebViewNavigationType) {
  // A false answer stops the load. The rule is the one VTCommonWebViewController offers, so a
  // change there also changes which pages open here.
  return VTCommonWebViewController::isAllowedPage(request.url);
}

void VTClassDetialViewController::webViewDidFinishLoad(WebView*) {
  // A page can finish loading more than once, for example after a link is followed; testing
  // reserveButton keeps a second button from being stacked on the first.
  if (detail || reserveButton) return;
  addReserveButton();
}

void VTClassDetialViewController::addReserveButton() {
  // A screen without a store record counts as closed.
  const bool open = schoolDetail && schoolDetail->school_type == "1";
  // On a screen 667 high the button starts at 618 and covers the last 49 points of the page, which
  // has the full height.
  reserveButton = make<Button>(Rect(0, screenHeight() - kReserveHeight, screenWidth(), kReserveHeight));
  reserveButton->setTitle(open ? "预    订" : "即将开放预订");
  reserveButton->setTitleColor(Color::whiteColor());
  reserveButton->titleLabel()->font = Font::systemFontOfSize(17);
  reserveButton->backgroundColor = open ? kAccent : kClosedGrey;
  if (open)
    reserveButton->addTarget(this, &VTClassDetialViewController::reserveButtonClick, ControlEvent::TouchUpInside);
  view()->addSubview(reserveButton);
}

void VTClassDetialViewController::reserveButtonClick() {
  auto form = std::make_shared<VTReserveViewController>();
  // The form receives the same record objects, not copies of them.
  form->schoolDetail = schoolDetail;
  form->classDetail = classDetail;
  if (auto* nav = navigationController()) nav->pushViewController(form, true);
}

void VTClassDetialViewController::backButtonClick() {
  if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}

}  // namespace app
