#pragma once
// Links the organisation and publishing screens into the named screens that
// other areas open (the pay-result page's "发布课程", the message box, the
// profile settings' blacklist) and into push routing. Called once at start-up
// by the process's wiring (and by tests). Main thread only.
#include <memory>
#include <string>

#include "kit/ui/ViewController.h"

namespace app {

class VTPersonalCenterViewController;

void installOrganisationScreens();

// The screen of one of this area's class names, opened without properties;
// nothing for other names.
std::shared_ptr<kit::ui::ViewController> organisationScreen(const std::string& className);

// The personal centre's organisation entries (my courses, publishing, the
// teacher profile, the organisation), filled from the user's profile; nothing
// for its other entries.
std::shared_ptr<kit::ui::ViewController> organisationDestination(int index, VTPersonalCenterViewController& from);

}  // namespace app
