#pragma once
// PushScreens: how push routing makes the screens it opens.
//
// The routing lives in the foundation, below the areas whose screens it opens
// (orders, organisation and discovery), which the foundation cannot link. Each
// area, or the process's main, installs its maker here at start-up; until then a
// maker gives the plain stand-in of app/neighbours. The common web page is the
// foundation's own. One instance for the process; main thread only.
#include <functional>
#include <memory>
#include <string>

#include "kit/ui/ViewController.h"

namespace app {

// The values the common web page is opened with.
struct WebPageValues {
  std::string webURL;
  std::string naviTitleStr;
  std::string specialId;
  std::string comeFrom;
};

struct PushScreens {
  using Screen = std::shared_ptr<kit::ui::ViewController>;

  std::function<Screen(const std::string& oid)> payOrder;          // the unpaid-order screen
  std::function<Screen(const std::string& stateStr)> myOrders;     // the order list
  std::function<Screen()> certificateAuthority;                    // organisation certification
  std::function<Screen()> certificationState;                      // its state
  std::function<Screen()> myCourseList;                            // the user's published courses
  std::function<Screen(const std::string& teacherId)> teacherDetail;
  std::function<Screen(const WebPageValues& values)> commonWebPage;

  static PushScreens& shared();
  // Back to the stand-ins.
  void reset();
};

}  // namespace app
