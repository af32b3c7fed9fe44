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

void PushScreens::reset() {
  using namespace neighbours;
  payOrder = [](const std::string& oid) {
    auto s = std::make_shared<VTPersonPayOrderViewController>();
    s->oid = oid;
    return s;
  };
  myOrders = [](const std::string& stateStr) {
    auto s = std::make_shared<VTPersonMyOrderViewController>();
    s->stateStr = stateStr;
    return s;
  };
  certificateAuthority = [] { return std::make_shared<VTCertificateAuthorityViewController>(); };
  certificationState = [] { return std::make_shared<VTCertificationStateViewController>(); };
  myCourseList = [] { return std::make_shared<VTMyCourseListViewController>(); };
  teacherDetail = [](const std::string& teacherId) {
    auto s = std::make_shared<VTTeacherDetailViewController>();
    s->teacherId = teacherId;
    return s;
  };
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
