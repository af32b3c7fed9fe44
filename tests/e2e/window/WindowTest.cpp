// The application in a real window, as a user on a desktop meets it: under
// Xvfb with a window manager, the pixels the X screen shows in the window equal
// the picture the application drew of the same state (the frame it writes on
// SIGUSR1), after launch and again after a click on the course tab sent by
// xdotool. A window that never repaints stays white and fails both checks.
// Every wait on a process is bounded.
#include "tests/e2e/window/WindowStage.h"

#include "app/foundation/tests/ApiServerProcess.h"

namespace e2e {
namespace {

using WindowTest = WindowStage;

// The course tab's icon in the 375 x 667 window (second of four tabs).
constexpr int kCourseTabX = 140, kCourseTabY = 645;

TEST_F(WindowTest, TheWindowShowsWhatTheApplicationDrawsAfterLaunchAndAfterAClick) {
  app::testing::ApiServerProcess api("vt-window-api", {std::string(VT_SOURCE_DIR) + "/tools/api_server/demo"});
  ASSERT_NE(api.port(), 0) << "the API stand-in did not start";
  ASSERT_NO_FATAL_FAILURE(startDisplay());
  ASSERT_NO_FATAL_FAILURE(startApplication(api.port()));
  auto window = findWindow();
  ASSERT_TRUE(window) << "no window named Vantiro appeared on " << displayName_ << "; the application said: " << said(*app_)
                       << "windows: " << run(x("xwininfo -root -tree")).value_or("(none)");
  EXPECT_EQ(window->width, 375);
  EXPECT_EQ(window->height, 667);

  // Launch: the home tab with its stores, painted, and the same on the screen.
  auto home = settle(*window, [](const QImage& drawn) { return paintedShare(drawn) > 0.2; });
  keep(home, "home");
  ASSERT_FALSE(home.drawn.isNull()) << "the application wrote no frame";
  ASSERT_FALSE(home.shown.isNull()) << "the X screen could not be grabbed";
  EXPECT_EQ(home.differing, 0) << "the window does not show the drawn home tab";
  EXPECT_GT(paintedShare(home.shown), 0.2) << "the window is blank";

  // A click on the course tab: a new picture, drawn and shown alike.
  ASSERT_TRUE(run(x("xdotool mousemove " + std::to_string(window->x + kCourseTabX) + " " +
                    std::to_string(window->y + kCourseTabY) + " click 1")));
  const long total = static_cast<long>(home.drawn.width()) * home.drawn.height();
  auto courses = settle(*window, [&](const QImage& drawn) { return differingPixels(drawn, home.drawn) > total / 5; });
  keep(courses, "courses");
  EXPECT_GT(differingPixels(courses.drawn, home.drawn), total / 5) << "the click did not change the screen";
  EXPECT_EQ(courses.differing, 0) << "the window does not show the drawn course tab";
}

}  // namespace
}  // namespace e2e
