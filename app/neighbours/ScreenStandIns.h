#pragma once
// Plain screens standing in for the screens that push routing opens, until
// their subsystems land: the order screens, the organisation and course screens,
// and the teacher detail. Each keeps the values its opener
// sets and titles itself after what it is. Header-only; main thread only.
#include <string>

#include "app/foundation/MainViewController.h"
#include "app/foundation/VTBaseViewController.h"

namespace app::neighbours {

// A pushed screen: hides the application's tab bar when it appears.
class StandInPushedScreen : public VTBaseViewController {
 public:
  explicit StandInPushedScreen(std::string name) { setTitleStr(std::move(name)); }
  void viewWillAppear(bool animated) override {
    VTBaseViewController::viewWillAppear(animated);
    MainViewController::setTabbarHidden(this, true);
  }
};

// The unpaid-order screen; `oid` is set before it is pushed.
class VTPersonPayOrderViewController : public StandInPushedScreen {
 public:
  VTPersonPayOrderViewController() : StandInPushedScreen("Unpaid order") {}
  std::string oid;
};

// The order list; `stateStr` is sent as the list's status.
class VTPersonMyOrderViewController : public StandInPushedScreen {
 public:
  VTPersonMyOrderViewController() : StandInPushedScreen("Orders") {}
  std::string stateStr;
};

class VTCertificateAuthorityViewController : public StandInPushedScreen {
 public:
  VTCertificateAuthorityViewController() : StandInPushedScreen("Certification") {}
};

class VTCertificationStateViewController : public StandInPushedScreen {
 public:
  VTCertificationStateViewController() : StandInPushedScreen("Certification state") {}
};

class VTMyCourseListViewController : public StandInPushedScreen {
 public:
  VTMyCourseListViewController() : StandInPushedScreen("My courses") {}
};

class VTTeacherDetailViewController : public StandInPushedScreen {
 public:
  VTTeacherDetailViewController() : StandInPushedScreen("Teacher") {}
  std::string teacherId;
};


}  // namespace app::neighbours
