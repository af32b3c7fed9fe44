#pragma once
// SampleScene: the base of the sample flow's screens, which are scenes of one
// storyboard (SampleStoryboard): a scene's views and outlets are made by the
// storyboard when its view loads, before viewDidLoad, and a screen moves on
// by performing a segue by identifier, which makes the destination scene,
// lets the source prepare it and pushes it on the navigation stack.
// Main thread only.
#include <memory>
#include <string>

#include "kit/ui/ViewController.h"

namespace app::samples {

struct StoryboardSegue {
  std::string identifier;
  kit::ui::ViewController* source = nullptr;  // the performing screen, alive for the call
  std::shared_ptr<kit::ui::ViewController> destination;
};

class SampleScene : public kit::ui::ViewController {
 public:
  explicit SampleScene(std::string sceneName) : sceneName_(std::move(sceneName)) {}
  const std::string& sceneName() const { return sceneName_; }

  // Makes the destination of the identifier and pushes it; false when this
  // scene has no segue of that identifier (identifiers compare exactly).
  bool performSegueWithIdentifier(const std::string& identifier, kit::ui::ViewController* sender);
  virtual void prepareForSegue(StoryboardSegue& segue, kit::ui::ViewController* sender) {}

  // The identifier of the last segue performed (tests and the sample program's log).
  std::string lastSegue;

 protected:
  void loadView() override;
  // Shows a view of this screen over the host (the key window), as the option
  // pickers are shown: it belongs to the screen while it is up, and leaving
  // the screen by any way (a back, Escape, a pop) removes it as its "Cancel"
  // would, instead of leaving it over the screen that shows next.
  void showOverWindow(kit::ui::View& host, std::shared_ptr<kit::ui::View> view);
  // Removes the view shown over the window, if it is still up.
  void viewWillDisappear(bool animated) override;

 private:
  std::string sceneName_;
  std::weak_ptr<kit::ui::View> overWindow_;  // the host holds it while it is up
};

}  // namespace app::samples
