#pragma once
// The login gate of the discovery screens: a screen that needs a user and finds
// none presents the login screen modally, inside a new navigation stack, with
// `modalView` set and a tag naming the caller. The login screen belongs to the
// account area; until it is linked in, the gate presents whatever the installed
// factory makes (by default a plain titled screen), so the gate's behaviour -
// present and stop - holds either way. Main thread only.
#include <functional>
#include <memory>
#include <string>

#include "kit/ui/ViewController.h"

namespace app {

class LoginGate {
 public:
  // Makes the login screen for a caller tag ("UserCenter", "MianViewToMessgeBox")
  // and the screen that asks (some tags hand it to the login screen).
  using Factory = std::function<std::shared_ptr<kit::ui::ViewController>(const std::string& loginComeFromStr,
                                                                         kit::ui::ViewController& from)>;
  // Replaces the factory; an empty one restores the default.
  static void setFactory(Factory factory);
  // Presents the login screen over `from`, cover-vertical, animated.
  static void present(kit::ui::ViewController& from, const std::string& loginComeFromStr);
};

}  // namespace app
