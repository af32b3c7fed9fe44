// The video platform's sample program: the sample flow (login, device list,
// functions, alarms) against the platform the settings name, in its own
// window. It creates the client, reads the saved account (the password from
// the keychain), fills an empty form from the settings "samples.server",
// "samples.port" and "samples.user", shows the storyboard's first scene and
// runs until the window closes; then it logs out and destroys the client.
// The play pipeline's error lines go to standard error and to
// Library/Logs/play.log under the data root.
// Without a display the host draws offscreen; with --screenshot FILE it
// writes the first screen to FILE and ends.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>

#include "app/foundation/PlatformSettings.h"
#include "app/liveview/LivePlatformQueue.h"
#include "app/liveview/PlayLogSetup.h"
#include "app/liveview/ZUDezuVivozu.h"
#include "app/samples/SampleStoryboard.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Settings.h"
#include "kit/render/DesktopHost.h"
#include "kit/ui/Window.h"
#include "platform/client/vpsdk/VPSDKInterface.h"

namespace {
constexpr auto kShutdownLimit = std::chrono::seconds(10);
constexpr int kLogoutTimeoutMs = 5000;
}  // namespace

int main(int argc, char** argv) {
  auto options = kit::render::HostOptions::fromSettingsAndArgs(argc, argv);
  kit::render::prepareApplicationDrawing(options);
  app::liveview::installPlayLog();
  auto& settings = kit::Settings::shared();
  auto& store = app::liveview::ZUDezuVivozu::sharedInstance();
  if (VPSDK_Create(kVPSDKClientType, &store.nVPHandle_, app::PlatformSettings::read(settings)) != VPSDK_RET_SUCCESS) {
    std::fprintf(stderr, "%s: the video platform's client could not be made; ending\n", program_invocation_short_name);
    return 1;
  }
  store.loadAccount();
  if (!store.serverIP || store.serverIP->empty()) {
    store.serverIP = settings.string("samples.server", "");
    store.serverPort = static_cast<int32_t>(settings.integer("samples.port", 0));
    store.userName = settings.string("samples.user", "");
  }

  auto window = std::make_shared<kit::ui::Window>();
  window->setRootViewController(app::samples::SampleStoryboard::instantiateInitialViewController());
  window->makeKeyAndVisible();
  int status = 0;
  {
    kit::render::DesktopHost host(window, options);
    status = host.run();
  }
  window->setRootViewController(nullptr);
  app::liveview::LivePlatformQueue::drain(kShutdownLimit);
  (void)VPSDK_Logout(store.nVPHandle_, kLogoutTimeoutMs);
  (void)VPSDK_Destroy(store.nVPHandle_);
  return status;
}
