#include "app/samples/SampleScene.h"

#include "app/samples/SampleStoryboard.h"
#include "kit/ui/NavigationController.h"

namespace app::samples {

bool SampleScene::performSegueWithIdentifier(const std::string& identifier, kit::ui::ViewController* sender) {
  const auto destinationName = SampleStoryboard::destinationOf(sceneName_, identifier);
  if (!destinationName) return false;
  StoryboardSegue segue{identifier, this, SampleStoryboard::instantiateViewControllerWithIdentifier(*destinationName)};
  if (!segue.destination) return false;
  prepareForSegue(segue, sender);
  lastSegue = identifier;
  if (auto* nav = navigationController()) {
    nav->pushViewController(segue.destination, true);
  } else {
    presentViewController(segue.destination, true);
  }
  return true;
}

void SampleScene::loadView() {
  kit::ui::ViewController::loadView();
  SampleStoryboard::layoutScene(*this);
}

}  // namespace app::samples
