// The application's entry point.
//
// Reads the settings (config/settings.json, or the file named by VT_SETTINGS),
// prepares drawing (phone screen size, fonts, pictures, the image loader),
// builds the key window with the root tab bar shell and hands it to the
// desktop window host, which runs the main run loop until the window is closed.
// Without a display the host draws offscreen; with --screenshot FILE it writes
// the first screen to FILE and ends.
//
// Options: --screen WxH (points, 375x667 by default), --zoom Z (desktop pixels
// per point), --screenshot FILE, --screenshot-delay MS.
#include <memory>

#include "app/foundation/MainViewController.h"
#include "kit/render/DesktopHost.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Window.h"

int main(int argc, char** argv) {
  auto options = kit::render::HostOptions::fromSettingsAndArgs(argc, argv);
  kit::render::prepareApplicationDrawing(options);

  auto window = std::make_shared<kit::ui::Window>(kit::ui::Screen::main().bounds());
  window->setRootViewController(std::make_shared<app::MainViewController>());
  window->makeKeyAndVisible();

  kit::render::DesktopHost host(window, options);
  int status = host.run();
  window.reset();
  return status;
}
