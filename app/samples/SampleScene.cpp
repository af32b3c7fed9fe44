/*
 * Moves between storyboard scenes by segue identifier and ties a view shown over the window to the
 * screen that put it there.
 */
#include "app/samples/SampleScene.h"

#include "app/samples/SampleStoryboard.h"
#include "kit/ui/NavigationController.h"

namespace app::samples {

bool SampleScene::performSegueWithIdentifier(const std::string& identifier, kit::ui::ViewController* sender) {
  const auto destinationName = SampleStoryboard::destinationOf(sceneName_, identifier);
  if (!destinationName) return false;
  StoryboardSegue segue{identifier, this, SampleStoryboard::instantiateViewControllerWithIdentifier(*destinationName)};
  if (!segue.destination) return false;
  // Runs before the push or presentation, so the destination already holds its data when shown.
  prepareForSegue(segue, sender);
  lastSegue = identifier;
  if (auto* nav = navigationController()) {
    nav->pushViewController(segue.destination, true);
  } else {
    presentViewController(segue.destination, true);
  }
  return true;
}

void SampleScene::showOverWindow(kit::ui::View& host, std::shared_ptr<kit::ui::View> view) {
  // Must precede the move below, which leaves view empty.
  overWindow_ = view;
  host.addSubview(std::move(view));
}

void SampleScene::viewWillDisappear(bool animated) {
  kit::ui::ViewController::viewWillDisappear(animated);
  // Does nothing if the view has already been destroyed or taken off its host.
  if (auto view = overWindow_.lock(); view && view->superview()) view->removeFromSuperview();
  overWindow_.reset();
}

void SampleScene::loadView() {
  kit::ui::ViewController::loadView();
  SampleStoryboard::layoutScene(*this);
}

}  // namespace app::samples
