#include "app/discovery/NeighbourScreens.h"

#include <map>

#include "app/foundation/MainViewController.h"
#include "kit/ui/NavigationController.h"

namespace app {

NeighbourStandInViewController::NeighbourStandInViewController(std::string name, kit::Value props)
    : className(std::move(name)), properties(std::move(props)) {
  leftButtonStatus = 2;
  leftCustomButtonImage = "arrow_back";
  setTitleStr(className);
}

void NeighbourStandInViewController::viewWillAppear(bool animated) {
  VTBaseViewController::viewWillAppear(animated);
  if (auto* nav = navigationController()) nav->setNavigationBarHidden(true);
  MainViewController::setTabbarHidden(this, true);
}

namespace {
std::map<std::string, NeighbourScreens::Factory>& factories() {
  static std::map<std::string, NeighbourScreens::Factory> f;
  return f;
}
}  // namespace

void NeighbourScreens::setFactory(const std::string& className, Factory factory) {
  // Empty factories are erased, not stored, so make can call whatever it finds.
  if (factory) factories()[className] = std::move(factory);
  else factories().erase(className);
}

std::shared_ptr<kit::ui::ViewController> NeighbourScreens::make(const std::string& className,
                                                                const kit::Value& properties) {
  if (auto it = factories().find(className); it != factories().end()) return it->second(properties);
  return std::make_shared<NeighbourStandInViewController>(className, properties);
}

}  // namespace app
