#pragma once
// A clean stage for each kit::ui test: a virtual clock, the 375 x 667 screen,
// the fixed text measurer, a fresh application, no animations or alerts left
// from an earlier case, and a key window the test can fill. The main-thread
// check of kit::ui is on, whatever the build. Link kit_ui_test_support.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "kit/foundation/Clock.h"
#include "kit/ui/ActionSheet.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Animator.h"
#include "kit/ui/Application.h"
#include "kit/ui/Image.h"
#include "kit/ui/ImageLoader.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/MainThread.h"
#include "kit/ui/Screen.h"
#include "kit/ui/tests/TestDriver.h"
#include "kit/ui/TextMeasurer.h"
#include "kit/ui/Window.h"
#include "kit/ui/tests/AssetFolder.h"

namespace kit::ui::testing {

// Screen tests: a picture name that no picture answers fails the test (with
// the name) instead of drawing nothing. The stage's reset takes it away.
inline void failOnUnknownPictures() {
  ImageCatalog::shared().setUnknownNameReport(
      [](const std::string& name) { ADD_FAILURE() << "no picture named \"" << name << "\" in assets/"; });
}

// Screen tests without drawing: the repository's assets answer picture names
// with their sizes, and an unknown name fails the test.
inline void useApplicationPictures() {
  installAssetFolder(std::filesystem::path(VT_SOURCE_DIR) / "assets");
  failOnUnknownPictures();
}

class UiTest : public ::testing::Test {
 protected:
  UiTest() {
    setMainThreadCheck(true);
    Screen::main().setSize(Screen::kSize375x667);
    TextMeasurer::install(nullptr);
    ImageCatalog::shared().reset();
    ImageLoader::install(nullptr);
    Application::shared().reset();
    window = std::make_shared<Window>();
    window->makeKeyAndVisible();
  }
  ~UiTest() override {
    AlertView::dismissAllWithoutReport();
    Animator::discardAll();
    Keyboard::hide();
    window.reset();
    Application::shared().reset();
  }

  RecordingImageLoader& loader() { return static_cast<RecordingImageLoader&>(ImageLoader::shared()); }
  // The tree, for failure messages.
  std::string tree() { return driver.dumpTree(); }

  VirtualClockScope clock;
  std::shared_ptr<Window> window;
  TestDriver driver;
};

}  // namespace kit::ui::testing
