// The application's entry point.
//
// Reads the settings (config/settings.json, or the file named by VT_SETTINGS),
// prepares drawing (phone screen size, fonts, pictures, the image loader),
// launches the application delegate, which builds the key window, and hands
// that window to the desktop window host, which runs the main run loop until
// the window is closed (or SIGINT, SIGTERM, or SIGHUP from its terminal), and
// says on standard error what ended it (the exit status of a signal's end is
// 128 + its number, as a shell's). The play pipeline's error lines go
// to standard error and to Library/Logs/play.log under the data root from the
// start. The host tells the application its life from the window (the
// delegate hears each activation); the delegate is told before it terminates. Without a display the
// host draws offscreen; with --screenshot FILE it writes the first screen to
// FILE and ends.
//
// Options: --screen WxH (points, 375x667 by default), --zoom Z (desktop pixels
// per point), --screenshot FILE, --screenshot-delay MS.
#include <cerrno>
#include <cstdio>
#include <memory>

#include "app/foundation/AppDelegate.h"
#include "app/liveview/PlayLogSetup.h"
#include "app/wiring/AreaScreens.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Value.h"
#include "kit/render/DesktopHost.h"
#include "kit/ui/Application.h"

int main(int argc, char** argv) {
  auto options = kit::render::HostOptions::fromSettingsAndArgs(argc, argv);
  options.title = "Vantiro";  // the product's name, as its about page calls it
  kit::render::prepareApplicationDrawing(options);
  app::liveview::installPlayLog();
  // The tab bar builds its roots when it loads, so the areas register first.
  app::installAreaScreens();

  auto& application = kit::ui::Application::shared();
  auto delegate = std::make_shared<app::AppDelegate>();
  if (!delegate->didFinishLaunchingWithOptions(&application, kit::Value()) || !delegate->window) {
    std::fprintf(stderr, "%s: the application did not finish launching (no window was made); ending\n",
                 program_invocation_short_name);
    return 1;
  }

  int status = 0;
  {
    kit::render::DesktopHost host(delegate->window, options);
    status = host.run();
  }
  delegate->applicationWillTerminate(&application);
  kit::RunLoop::main().runOnce();  // what termination posted (the reporter's save)
  return status;
}
