// The application in a real window, as a user on a desktop meets it: under
// Xvfb with a window manager, the pixels the X screen shows in the window equal
// the picture the application drew of the same state (the frame it writes on
// SIGUSR1), after launch and again after a click on the course tab sent by
// xdotool. A window that never repaints stays white and fails both checks.
// Closed through the window manager, the application ends in order and says
// so; launched again on the same display, its window opens and stays. On a
// display where a close key is left held down (as xdotool leaves Alt+F4 when
// the window it typed them to goes between the press and the release), every
// window that opens is closed by the window manager at once: the application
// says that its window was closed before any key or click of the user's
// reached it and which keys were held, and once they are released a launch
// there stays. A display that refuses the application (none where DISPLAY
// points) ends it at once with status 1 and a word saying so, never with Qt's
// abort; a display that goes away under it ends it with status 1 and Qt's
// word. Every wait on a process is bounded.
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

  // Closed as a user closes it, through the window manager: an end in order,
  // said on standard error.
  ASSERT_NO_FATAL_FAILURE(closeWindow());
  const auto ended = waitForEnd(kStartWait);
  ASSERT_TRUE(ended) << "the application did not end at the window's close";
  EXPECT_TRUE(ended->si_code == CLD_EXITED && ended->si_status == 0)
      << "code " << ended->si_code << ", status " << ended->si_status;
  const std::string closing = said(*app_);
  EXPECT_NE(closing.find(": the window was closed through the window manager; ending"), std::string::npos)
      << "the end was not said: " << closing;

  // Launched again on the same display: its window opens, shows the home tab
  // and stays.
  ASSERT_NO_FATAL_FAILURE(startApplication(api.port()));
  window = findWindow();
  ASSERT_TRUE(window) << "no window named Vantiro appeared again on " << displayName_ << " (" << state(*app_)
                      << "); the application said: " << said(*app_);
  auto again = settle(*window, [](const QImage& drawn) { return paintedShare(drawn) > 0.2; });
  keep(again, "home-again");
  EXPECT_EQ(again.differing, 0) << "the window opened again does not show the drawn home tab";
  EXPECT_FALSE(waitForEnd(std::chrono::seconds(1))) << "the window opened again closed by itself: " << said(*app_);
}

TEST_F(WindowTest, AWindowClosedByAKeyHeldOnTheDisplaySaysSoAndALaunchAfterTheReleaseStays) {
  app::testing::ApiServerProcess api("vt-window-api", {std::string(VT_SOURCE_DIR) + "/tools/api_server/demo"});
  ASSERT_NE(api.port(), 0) << "the API stand-in did not start";
  ASSERT_NO_FATAL_FAILURE(startDisplay());
  // Alt+F4 held down on the display, as xdotool leaves them when "key
  // --window" typed them to a window that went before the release
  // (BadWindow): the display repeats the held key, and the window manager
  // closes each window that becomes active.
  ASSERT_TRUE(run(x("xdotool keydown alt+F4")));
  ASSERT_NO_FATAL_FAILURE(startApplication(api.port()));
  const auto ended = waitForEnd(kStartWait);
  ASSERT_TRUE(ended) << "the window manager did not close the window";
  EXPECT_TRUE(ended->si_code == CLD_EXITED && ended->si_status == 0)
      << "code " << ended->si_code << ", status " << ended->si_status;
  const std::string closing = said(*app_);
  EXPECT_NE(closing.find(": the window was closed through the window manager, "), std::string::npos) << closing;
  EXPECT_NE(closing.find(" s after it opened, before any key or click reached it (Alt held down on the display)"),
            std::string::npos)
      << "the end does not say that it came before the user did anything: " << closing;

  // The keys released: a launch on the same display opens and stays.
  ASSERT_TRUE(run(x("xdotool keyup alt+F4")));
  ASSERT_NO_FATAL_FAILURE(startApplication(api.port()));
  auto window = findWindow();
  ASSERT_TRUE(window) << "no window named Vantiro appeared after the release (" << state(*app_)
                      << "); the application said: " << said(*app_);
  auto home = settle(*window, [](const QImage& drawn) { return paintedShare(drawn) > 0.2; });
  EXPECT_EQ(home.differing, 0) << "the window does not show the drawn home tab";
  EXPECT_FALSE(waitForEnd(std::chrono::seconds(1))) << "the window closed by itself: " << said(*app_);
}

TEST_F(WindowTest, ADisplayThatRefusesTheApplicationEndsItWithAWordAndStatusOne) {
  // A display number nobody serves: no socket of an X server for it.
  int number = 9000 + getpid() % 900;
  while (fs::exists("/tmp/.X11-unix/X" + std::to_string(number))) ++number;
  displayName_ = ":" + std::to_string(number);
  ASSERT_NO_FATAL_FAILURE(startApplication(1));
  const auto ended = waitForEnd(kStartWait);
  ASSERT_TRUE(ended) << "the application runs on without a display";
  EXPECT_TRUE(ended->si_code == CLD_EXITED && ended->si_status == 1)
      << "code " << ended->si_code << " (" << CLD_EXITED << ": exited), status " << ended->si_status;
  const std::string said = this->said(*app_);
  EXPECT_NE(said.find(": no window can be made: the display " + displayName_ + " cannot be used"), std::string::npos)
      << said;
}

TEST_F(WindowTest, ADisplayThatGoesAwayEndsTheApplicationWithAWordAndStatusOne) {
  app::testing::ApiServerProcess api("vt-window-api", {std::string(VT_SOURCE_DIR) + "/tools/api_server/demo"});
  ASSERT_NE(api.port(), 0) << "the API stand-in did not start";
  ASSERT_NO_FATAL_FAILURE(startDisplay());
  ASSERT_NO_FATAL_FAILURE(startApplication(api.port()));
  ASSERT_TRUE(findWindow()) << "no window named Vantiro appeared; the application said: " << said(*app_);
  display_.reset();  // the X server ends
  const auto ended = waitForEnd(kStartWait);
  ASSERT_TRUE(ended) << "the application runs on without its display";
  EXPECT_TRUE(ended->si_code == CLD_EXITED && ended->si_status == 1)
      << "code " << ended->si_code << ", status " << ended->si_status;
  const std::string said = this->said(*app_);
  EXPECT_NE(said.find("The X11 connection broke"), std::string::npos) << said;
}

}  // namespace
}  // namespace e2e
