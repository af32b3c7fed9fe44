#pragma once
// A clean stage for the application's foundation tests: everything kit::ui's
// stage gives (virtual clock, 375 x 667 screen, fixed text measurer, a key
// window), plus a private data root and a fresh launch context (AppContext) over
// it: the settings of the environment, user defaults and keychain starting
// empty, no API client yet, fresh outside kits and the network state left unset.
// Pictures come from the repository's assets; a name without a file fails.
// Screens are shown at the root of a navigation stack in the window. Whatever a
// test changes in the context goes with it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/foundation/AppContext.h"
#include "app/foundation/CustomNavigationController.h"
#include "app/foundation/Singleton.h"
#include "kit/foundation/Keychain.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/Settings.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/tests/UiTestSupport.h"

namespace app::testing {

class AppTest : public kit::ui::testing::UiTest {
 protected:
  AppTest() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vt-app-XXXXXX").string();
    root = mkdtemp(pattern.data());
    kit::Paths::setDataRoot(root);
    context = std::make_unique<AppContext>(settings);
    kit::ui::testing::useApplicationPictures();
  }
  ~AppTest() override {
    // The screens of the test go before the context they used.
    nav.reset();
    window->setRootViewController(nullptr);
    context.reset();
    kit::Paths::setDataRoot({});
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }

  // Plays a restart of the process: the next reads of user defaults and the
  // keychain come from their files.
  void restart() {
    kit::UserDefaults::standard().reload();
    kit::Keychain::shared().reload();
  }

  // A new launch with the test's settings: a fresh context over the same data
  // root (nothing in memory carries over).
  void newLaunch() {
    context.reset();
    context = std::make_unique<AppContext>(settings);
  }

  // Makes the screen the root of a navigation stack (its bar hidden) in the window.
  template <class Screen>
  std::shared_ptr<Screen> show(std::shared_ptr<Screen> screen) {
    nav = std::make_shared<CustomNavigationController>(screen);
    nav->setNavigationBarHidden(true);
    window->setRootViewController(nav);
    driver.finishAnimations();
    return screen;
  }

  std::filesystem::path root;
  // The settings of the test's launches (they outlive a launch's context).
  std::shared_ptr<kit::Settings> settings = AppContext::settingsFromEnvironment();
  // The launch context of the test; a stage that launches the application hands it over.
  std::unique_ptr<AppContext> context;
  std::shared_ptr<CustomNavigationController> nav;  // the stack show() made last
};

}  // namespace app::testing
