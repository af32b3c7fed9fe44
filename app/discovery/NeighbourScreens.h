#pragma once
// Screens the discovery screens open but other areas own (classroom detail and
// booking, the message box, the common web page). Until an area links its
// screen in through setFactory, opening one pushes a titled stand-in that keeps
// what it was opened with, so the opener's behaviour - which screen, with which
// properties - holds either way. Main thread only.
#include <functional>
#include <memory>
#include <string>

#include "app/foundation/VTBaseViewController.h"
#include "kit/foundation/Value.h"

namespace app {

class NeighbourStandInViewController : public VTBaseViewController {
 public:
  NeighbourStandInViewController(std::string className, kit::Value properties);
  void viewWillAppear(bool animated) override;

  std::string className;
  kit::Value properties;  // an object of the properties set by the opener
};

class NeighbourScreens {
 public:
  using Factory = std::function<std::shared_ptr<kit::ui::ViewController>(const kit::Value& properties)>;
  // Installs the real screen of a class name; an empty factory restores the stand-in.
  static void setFactory(const std::string& className, Factory factory);
  static std::shared_ptr<kit::ui::ViewController> make(const std::string& className, const kit::Value& properties);
};

}  // namespace app
