/*
 * Holds the process's one table of screen makers and fills it with defaults. The first call of
 * shared() runs reset(), so the makers can be called before an area has installed its own.
 */
#include "app/foundation/PushScreens.h"

#include "app/foundation/VTCommonWebViewController.h"
#include "app/neighbours/ScreenStandIns.h"

namespace app {

PushScreens& PushScreens::shared() {
  static PushScreens screens = [] {
    PushScreens s;
    s.reset();
    return s;
  }();
  return screens;
}

// Replaces every maker, including those already installed, so an area must install its own again
// after a reset.
void PushScreens::reset() {
  using namespace neighbours;
  // Until an area installs its maker, a titled stand-in that keeps the value passed.
  payOrder = [](const std::string& oid) { return std::make_shared<StandInPushedScreen>("Unpaid order", oid); };
  myOrders = [](const std::string& stateStr) { return std::make_shared<StandInPushedScreen>("Orders", stateStr); };
  certificateAuthority = [] { return std::make_shared<StandInPushedScreen>("Certification"); };
  certificationState = [] { return std::make_shared<StandInPushedScreen>("Certification state"); };
  myCourseList = [] { return std::make_shared<StandInPushedScreen>("My courses"); };
  teacherDetail = [](const std::string& teacherId) { return std::make_shared<StandInPushedScreen>("Teacher", teacherId); };
  // Unlike the others this makes the real page, and sets its values before the caller gets it.
  commonWebPage = [](const WebPageValues& v) {
    auto s = std::make_shared<app::VTCommonWebViewController>();
    s->webURL = v.webURL;
    s->naviTitleStr = v.naviTitleStr;
    s->specialId = v.specialId;
    s->comeFrom = v.comeFrom;
    return s;
  };
}

}  // namespace app
