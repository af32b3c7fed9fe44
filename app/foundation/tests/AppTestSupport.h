#pragma once
// A clean stage for the application's foundation tests: everything kit::ui's
// stage gives (virtual clock, 375 x 667 screen, fixed text measurer, a key
// window), plus a private data root so that user defaults and the keychain start
// empty, and the network state left unset; screens are shown at the root of a
// navigation stack in the window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/foundation/CustomNavigationController.h"
#include "app/foundation/Singleton.h"
#include "kit/foundation/Keychain.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/Settings.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/tests/UiTestSupport.h"

namespace app::testing {

// Puts back the settings the test process started with (the defaults and the
// file named in VT_SETTINGS), after a test loaded its own.
inline void restoreSettings() {
  auto& settings = kit::Settings::shared();
  settings.load(kit::Settings::defaultPath());
  if (const char* overlay = std::getenv("VT_SETTINGS")) settings.overlay(overlay);
}

class AppTest : public kit::ui::testing::UiTest {
 protected:
  AppTest() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vt-app-XXXXXX").string();
    root = mkdtemp(pattern.data());
    kit::Paths::setDataRoot(root);
    kit::UserDefaults::resetStandard();
    kit::Keychain::resetShared();
  }
  ~AppTest() override {
    kit::UserDefaults::resetStandard();
    kit::Keychain::resetShared();
    kit::Paths::setDataRoot({});
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }

  // Plays a restart: the next read comes from the files.
  void restart() {
    kit::UserDefaults::resetStandard();
    kit::Keychain::resetShared();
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
  std::shared_ptr<CustomNavigationController> nav;  // the stack show() made last
};

}  // namespace app::testing
