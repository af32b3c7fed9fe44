/*
 * Creates this area's screens by class name, for push messages and for entries of the personal
 * centre. One table holds the names and makers; organisationScreen searches it, and
 * installOrganisationScreens registers its rows and sets the push hooks. Screens that need profile
 * data are built directly in organisationDestination, because the table's makers take no
 * arguments.
 */
#include "app/organisation/OrganisationScreens.h"

#include "app/account/VTPersonalCenterViewController.h"
#include "app/discovery/NeighbourScreens.h"
#include "app/foundation/PushScreens.h"
#include "app/foundation/VTTools.h"
#include "app/organisation/OrgViews.h"
#include "app/organisation/VTBlacklListViewController.h"
#include "app/organisation/VTCertificateAuthorityViewController.h"
#include "app/organisation/VTCertificationStateViewController.h"
#include "app/organisation/VTMyCourseListViewController.h"
#include "app/organisation/VTReleaseHomeViewController.h"
#include "app/organisation/VTTeacherInfomationViewController.h"

namespace app {

namespace {

using Screen = std::shared_ptr<kit::ui::ViewController>;

// Each lambda converts its result to Screen explicitly: a lambda returning the derived pointer
// type would not convert to this function pointer type.
const std::pair<const char*, Screen (*)()> kScreens[] = {
    {"VTReleaseHomeViewController", [] { return Screen(std::make_shared<VTReleaseHomeViewController>()); }},
    {"VTCertificateAuthorityViewController", [] { return Screen(std::make_shared<VTCertificateAuthorityViewController>()); }},
    {"VTCertificationStateViewController", [] { return Screen(std::make_shared<VTCertificationStateViewController>()); }},
    {"VTMyCourseListViewController", [] { return Screen(std::make_shared<VTMyCourseListViewController>()); }},
    {"VTBlacklListViewController", [] { return Screen(std::make_shared<VTBlacklListViewController>()); }},
};

}  // namespace

Screen organisationScreen(const std::string& className) {
  for (const auto& [name, make] : kScreens)
    if (className == name) return make();
  return nullptr;
}

void installOrganisationScreens() {
  for (const auto& [name, make] : kScreens) {
    // Copied to an ordinary variable because capturing a structured binding is not allowed before
    // C++20.
    auto maker = make;
    NeighbourScreens::setFactory(name, [maker](const kit::Value&) { return maker(); });
  }
  auto& push = PushScreens::shared();
  // The hooks look the name up when they run, so a name changed in the table but not here would
  // yield a null screen, not a build error.
  push.certificateAuthority = [] { return organisationScreen("VTCertificateAuthorityViewController"); };
  push.certificationState = [] { return organisationScreen("VTCertificationStateViewController"); };
  push.myCourseList = [] { return organisationScreen("VTMyCourseListViewController"); };
}

Screen organisationDestination(int index, VTPersonalCenterViewController& from) {
  // A reference to the centre's own model; the screens below take their values from it as it
  // stands at this call.
  const auto& m = from.personMsgModel;
  using Centre = VTPersonalCenterViewController;
  switch (index) {
    case Centre::kMyCourses: return organisationScreen("VTMyCourseListViewController");
    case Centre::kReleaseCourse:
    case Centre::kReleaseCourseToo: return organisationScreen("VTReleaseHomeViewController");
    case Centre::kTeacherInfo: {
      auto profile = std::make_shared<VTTeacherInfomationViewController>();
      profile->vctTitle = VTTeacherInfomationViewController::kOwnTitle;
      profile->changer_id = VTTools::uid();
      profile->org_auth = m.org_auth;
      profile->myIdentity = m.org_auth;
      profile->order_flag = m.is_pay;
      profile->phoneNumber = m.mobile;
      // An org_id that is empty, "0" or not a number reads as 0 and leaves the foot alert off.
      profile->isShowFootAlert = organisation::intOf(m.org_id) > 0;
      return profile;
    }
    case Centre::kTeacherIncomplete: {
      auto state = std::make_shared<VTCertificationStateViewController>();
      state->isTeacherMsg = true;
      return state;
    }
    case Centre::kOrganisation: {
      auto page = std::make_shared<VTCertificateAuthorityViewController>();
      // Only an org_auth that reads as 2 gives "2"; any other value, the empty text included,
      // gives "1".
      page->identity = std::to_string(organisation::intOf(m.org_auth) == 2 ? 2 : 1);
      page->order_flag = m.is_pay;
      return page;
    }
    default: return nullptr;
  }
}

}  // namespace app
