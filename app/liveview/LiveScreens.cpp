#include "app/liveview/LiveScreens.h"

#include "app/discovery/NeighbourScreens.h"
#include "app/liveview/LiveStatusPages.h"
#include "app/liveview/VTCompanyViewController.h"

namespace app::liveview {

std::shared_ptr<kit::ui::ViewController> makeOnlineWatchEntry() { return std::make_shared<VTCompanyViewController>(); }

void installLiveScreens() {
  NeighbourScreens::setFactory("VTCompanyViewController", [](const kit::Value&) { return makeOnlineWatchEntry(); });
  NeighbourScreens::setFactory("VTCompanyHelpViewController",
                               [](const kit::Value&) { return std::make_shared<VTCompanyHelpViewController>(); });
}

}  // namespace app::liveview
