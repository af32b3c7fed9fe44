#include "app/wiring/AreaScreens.h"

#include <algorithm>
#include <cmath>

#include "app/account/VTMessageBoxViewController.h"
#include "app/account/VTMyselfViewController.h"
#include "app/account/VTPersonalCenterViewController.h"
#include "app/account/VTRegisterViewController.h"
#include "app/booking/VTReserveViewController.h"
#include "app/discovery/CourseScreens.h"
#include "app/discovery/LoginGate.h"
#include "app/discovery/NeighbourScreens.h"
#include "app/discovery/VTClassRoomViewController.h"
#include "app/discovery/VTCourseDetailViewController.h"
#include "app/discovery/VTCourseMainViewController.h"
#include "app/discovery/VTHomeViewController.h"
#include "app/discovery/VTTeacherDetailViewController.h"
#include "app/discovery/VTTeacherMainViewController.h"
#include "app/foundation/AFServer.h"
#include "app/foundation/MainViewController.h"
#include "app/foundation/PushScreens.h"
#include "app/foundation/VTCommonWebViewController.h"
#include "app/liveview/LiveScreens.h"
#include "app/orders/OrderScreens.h"
#include "app/orders/VTInitializeQvoPay.h"
#include "app/organisation/OrganisationScreens.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/render/Pictures.h"
#include "kit/ui/Application.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/TabBarController.h"
#include "kit/ui/Window.h"
#include "wallet/pay/PayScreens.h"

namespace app {

namespace {

// Tab order of the root tab bar.
enum TabIndex : size_t { kHomeTab = 0, kCourseTab = 1, kTeacherTab = 2, kMineTab = 3 };

std::shared_ptr<kit::ui::ViewController> makeTabRoot(size_t index) {
  switch (index) {
    case kHomeTab: return std::make_shared<VTHomeViewController>();
    case kCourseTab: return std::make_shared<VTCourseMainViewController>();
    case kTeacherTab: return std::make_shared<VTTeacherMainViewController>();
    case kMineTab: return std::make_shared<VTPersonalCenterViewController>();
    default: return nullptr;
  }
}

std::shared_ptr<kit::ui::ViewController> makeCourseDetail(const std::string& courseId) {
  auto screen = std::make_shared<VTCourseDetailViewController>();
  screen->courseId = courseId;
  return screen;
}

std::shared_ptr<kit::ui::ViewController> makeTeacherDetail(const std::string& teacherId) {
  auto screen = std::make_shared<VTTeacherDetailViewController>();
  screen->teacherId = teacherId;
  return screen;
}

void installNamedScreens() {
  installCourseScreens();
  installBookingScreens();
  installOrderScreens();
  installOrganisationScreens();
  // The profile settings open the order area's contact list and the organisation's blacklist by name.
  VTMyselfViewController::screenMaker() = [](const std::string& name) -> std::shared_ptr<kit::ui::ViewController> {
    return name == "VTUserCenterContactListController" ? NeighbourScreens::make(name, kit::Value::object())
                                                        : organisationScreen(name);
  };
  liveview::installLiveScreens();
  VTPersonalCenterViewController::destinationMaker() = [](int index, VTPersonalCenterViewController& from) {
    return index == VTPersonalCenterViewController::kLiveView ? liveview::makeOnlineWatchEntry()
                                                              : organisationDestination(index, from);
  };
  NeighbourScreens::setFactory("VTClassRoomViewController", [](const kit::Value& properties) {
    auto screen = std::make_shared<VTClassRoomViewController>();
    screen->ComeFromStr = properties["ComeFromStr"].textOr("");
    screen->SchoolId = properties["SchoolId"].textOr("");
    screen->ScholName = properties["ScholName"].textOr("");
    screen->Address = properties["Address"].textOr("");
    screen->Tags = properties["Tags"].textOr("");
    return screen;
  });
  NeighbourScreens::setFactory("VTMessageBoxViewController",
                               [](const kit::Value&) { return std::make_shared<VTMessageBoxViewController>(); });
  NeighbourScreens::setFactory("VTCommonWebViewController", [](const kit::Value& properties) {
    auto screen = std::make_shared<VTCommonWebViewController>();
    screen->webURL = properties["webURL"].textOr("");
    screen->naviTitleStr = properties["naviTitleStr"].textOr("");
    screen->specialId = properties["specialId"].textOr("");
    screen->comeFrom = properties["comeFrom"].textOr("");
    return screen;
  });
}

// The login screen behind every gate: modal, tagged by its caller; the home
// screen receives the message box after a login for it, the booking screen is
// kept for its caller.
std::shared_ptr<kit::ui::ViewController> makeLoginScreen(const std::string& tag, kit::ui::ViewController& from) {
  auto login = std::make_shared<VTRegisterViewController>();
  login->modalView = true;
  login->loginComeFromStr = tag;
  if (tag == VTRegisterViewController::kMessageBoxTag) login->mainReservationVC = from.sharedAs<kit::ui::ViewController>();
  if (tag == "ReservationToShopCart") login->reserveVC = from.sharedAs<kit::ui::ViewController>();
  return login;
}

// The screen the user sees: down from the key window's root through what is
// presented, the navigation stacks' tops and the selected tab.
kit::ui::ViewController* topmostScreen() {
  auto* window = kit::ui::Application::shared().keyWindow();
  kit::ui::ViewController* at = window ? window->rootViewController() : nullptr;
  while (at) {
    if (auto* presented = at->presentedViewController()) at = presented;
    else if (auto* nav = dynamic_cast<kit::ui::NavigationController*>(at); nav && nav->topViewController())
      at = nav->topViewController();
    else if (auto* tabs = dynamic_cast<kit::ui::TabBarController*>(at); tabs && tabs->selectedViewController())
      at = tabs->selectedViewController();
    else
      break;
  }
  return at;
}

// The stored login's session is gone at the server: the login screen, once,
// over whatever shows (not over a login screen already there).
void leadToLogin() {
  auto* top = topmostScreen();
  if (!top || dynamic_cast<VTRegisterViewController*>(top)) return;
  LoginGate::present(*top, "");
}

}  // namespace

std::optional<std::string> encodeJpeg(const kit::ui::Image& image, double quality) {
  return kit::render::Pictures::shared().encode(image, kit::ui::ImageEncoding::Jpeg, quality);
}

void installAreaScreens() {
  MainViewController::setTabRootMaker(makeTabRoot);
  installNamedScreens();
  VTCommonWebViewController::courseDetailFactory() = makeCourseDetail;
  VTCommonWebViewController::teacherDetailFactory() = makeTeacherDetail;
  PushScreens::shared().teacherDetail = makeTeacherDetail;
  AFServer::setJpegEncoder(encodeJpeg);
  LoginGate::setFactory(makeLoginScreen);
  // For the process, like the factories above; the centre is made first, so
  // that it outlives the token.
  auto& center = kit::NotificationCenter::defaultCenter();
  static kit::ObserverToken sessionEnded;
  sessionEnded = center.observe(VTInitializeQvoPay::kSessionEnded, [](const kit::Notification&) { leadToLogin(); });
  wallet::installScreens();  // what the wallet's router and screens open
}

}  // namespace app
