#pragma once
// SampleStoryboard: the sample flow's storyboard, written as code: one
// interface-file builder per scene (registered under the scene's name), the
// views and named outlets of each scene (made when the scene's view loads,
// before viewDidLoad, with the actions wired), and the segues between scenes
// by identifier. The flow is entered only through its first scene, the login
// form inside a navigation stack. Main thread.
#include <memory>
#include <optional>
#include <string>

#include "kit/ui/NavigationController.h"

namespace app::samples {

class SampleScene;

class SampleStoryboard {
 public:
  // Registers the scenes' builders (once; later calls do nothing).
  static void install();
  // The first scene in its navigation stack.
  static std::shared_ptr<kit::ui::NavigationController> instantiateInitialViewController();
  // A new scene of that name; nullptr when the storyboard has none.
  static std::shared_ptr<SampleScene> instantiateViewControllerWithIdentifier(const std::string& sceneName);
  // The scene a segue of the source scene leads to.
  static std::optional<std::string> destinationOf(const std::string& sourceScene, const std::string& identifier);
  // Makes the scene's views and outlets (its view is loading).
  static void layoutScene(SampleScene& scene);
};

}  // namespace app::samples
