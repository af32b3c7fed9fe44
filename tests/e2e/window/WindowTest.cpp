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

#include <time.h>

#include <iterator>
#include <thread>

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

// The window's life as the desktop gives it, told to the application: the
// launch with the focus is its activation (the delegate resets the badge),
// another window taking the focus and ours winning it back are the inactive
// and active steps (the delegate hears the activation again), and a minimise
// of more than 30 s then a restore are the background and the foreground:
// the reporter's away rule ends the login period with a logout stamped with
// the time of leaving and begins the next with a login. Judged by the API
// stand-in's record of badge resets and by the reporter's store file. The
// 30 s pass on the application's wall clock only: it runs under Debian's
// libfaketime, whose offset the test moves forward while the window is
// minimised (its steady clock, which times its waits, is left alone). Every
// wait is bounded.
class WindowLifeTest : public WindowStage {
 protected:
  // Debian's libfaketime, wherever the architecture puts it.
  static std::string fakeTimeLibrary() {
    std::error_code ec;
    for (const auto& dir : fs::directory_iterator("/usr/lib", ec)) {
      const fs::path lib = dir.path() / "faketime" / "libfaketime.so.1";
      if (fs::exists(lib, ec)) return lib.string();
    }
    return "";
  }
  // The application's wall clock runs `seconds` ahead of the real one from
  // its next reading on (the file is replaced whole, never read half written).
  void setClockOffset(int seconds) {
    const fs::path part = clockOffset() += ".part";
    std::ofstream(part) << "+" << seconds << "\n";
    fs::rename(part, clockOffset());
  }
  fs::path clockOffset() const { return work_ / "clock-offset"; }

  // The application's window, mapped or not.
  std::string windowId() {
    std::string id;
    waitUntil([&] {
      auto found = run(x("xdotool search --name '^Vantiro$'"));
      if (found && !found->empty()) id = found->substr(0, found->find('\n'));
      return !id.empty();
    }, kStartWait);
    return id;
  }
  std::string activeWindow() { return trimmed(run(x("xdotool getactivewindow")).value_or("")); }
  static std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
  }
  bool iconified(const std::string& id) {
    auto state = run(x("xprop -id " + id + " WM_STATE"));
    return state && state->find("Iconic") != std::string::npos;
  }
  // The records of one event name the reporter's store file holds now.
  std::vector<kit::Value> stored(const std::string& name) const {
    std::ifstream in(work_ / "data" / "Documents" / "report");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto doc = kit::Value::parseJson(text);
    if (!doc.ok()) return {};
    const kit::Value& list = doc.value()["trData"][name];
    return list.isArray() ? list.items() : std::vector<kit::Value>{};
  }
  static size_t badgeResets(const app::testing::ApiServerProcess& api) {
    size_t n = 0;
    for (const auto& e : api.journal()) n += e["action"].textOr("") == "reset_badge";
    return n;
  }
  // Seconds from one "yyyy-MM-dd HH:mm:ss" text to another of the same day or after.
  static long secondsBetween(const std::string& a, const std::string& b) {
    auto seconds = [](const std::string& t) {
      std::tm tm{};
      if (!strptime(t.c_str(), "%Y-%m-%d %H:%M:%S", &tm)) return -1L;
      return static_cast<long>(timegm(&tm));
    };
    return seconds(b) - seconds(a);
  }
};

// Longer than the reporter's 30 s away from the active state.
constexpr int kAwaySeconds = 32;
// Longer than the toolkit's grace for a focus lost and won back (0.1 s).
constexpr auto kFocusGrace = std::chrono::milliseconds(300);

TEST_F(WindowLifeTest, MinimiseRestoreAndTheFocusReachTheApplication) {
  app::testing::ApiServerProcess api("vt-window-life-api", {std::string(VT_SOURCE_DIR) + "/tools/api_server/demo"});
  ASSERT_NE(api.port(), 0) << "the API stand-in did not start";
  // The analytics stand-in answers an upload interval of a day: the records
  // stay in the store file for the test to read.
  ServerProcess analytics({"python3", std::string(VT_SOURCE_DIR) + "/tools/analytics_server/analytics_server.py",
                           "--config", R"({"time": 86400})"});
  const int analyticsPort = analytics.readPort();
  ASSERT_NE(analyticsPort, 0) << "the analytics stand-in did not start";
  const std::string fakeTime = fakeTimeLibrary();
  ASSERT_FALSE(fakeTime.empty()) << "libfaketime is missing: run scripts/install-packages.sh";
  ASSERT_NO_FATAL_FAILURE(startDisplay());
  setClockOffset(0);
  ASSERT_NO_FATAL_FAILURE(startApplication(
      api.port(),
      R"("reporter":{"host":"http://127.0.0.1:)" + std::to_string(analyticsPort) +
          R"(","app_id":"1000000001","channel_id":"2000000002"})",
      R"({"SaveVersion":"leadIdentifier","VTUID":"10086"})",
      {"LD_PRELOAD=" + fakeTime, "FAKETIME_TIMESTAMP_FILE=" + clockOffset().string(), "FAKETIME_NO_CACHE=1",
       "FAKETIME_DONT_FAKE_MONOTONIC=1"}));
  const std::string id = windowId();
  ASSERT_FALSE(id.empty()) << "no window named Vantiro appeared; the application said: " << said(*app_);

  // The launch: shown with the focus, the application becomes active once.
  ASSERT_TRUE(waitUntil([&] { return badgeResets(api) == 1 && !stored("login").empty(); }, kSettleWait))
      << "badge resets: " << badgeResets(api) << ", logins stored: " << stored("login").size();

  // Another window takes the focus, ours wins it back: inactive, then active.
  ServerProcess other({"env", "DISPLAY=" + displayName_, "xmessage", "-name", "other", "another window"});
  ASSERT_TRUE(waitUntil([&] { return !activeWindow().empty() && activeWindow() != id; }, kSettleWait))
      << "the other window never took the focus";
  // The toolkit takes a focus that comes back within a tenth of a second of
  // its loss (timed on its own steady clock, which no test moves) for no
  // change at all, so the other window keeps the focus longer than that once
  // the application has read the loss: two frames asked for are two turns of
  // its loop, then the toolkit's grace passes, then two more turns.
  for (int turn = 0; turn < 2; ++turn) ASSERT_FALSE(drawnFrame().isNull()) << "the application wrote no frame";
  std::this_thread::sleep_for(kFocusGrace);
  for (int turn = 0; turn < 2; ++turn) ASSERT_FALSE(drawnFrame().isNull()) << "the application wrote no frame";
  ASSERT_TRUE(run(x("xdotool windowactivate --sync " + id)));
  EXPECT_TRUE(waitUntil([&] { return badgeResets(api) == 2; }, kSettleWait))
      << "the focus won back was not an activation: " << badgeResets(api) << " badge resets";

  // Minimised for longer than the away rule, then restored.
  const size_t loginsBefore = stored("login").size();
  ASSERT_TRUE(run(x("xdotool windowminimize --sync " + id)));
  ASSERT_TRUE(waitUntil([&] { return iconified(id); }, kSettleWait)) << "the window was not minimised";
  // The window manager's mark was sent to the application before it could be
  // read here; two frames asked for since are two turns of the application's
  // loop, which has taken it in by then: it left the foreground on the real
  // clock. Then its clock moves past the away rule.
  for (int turn = 0; turn < 2; ++turn) ASSERT_FALSE(drawnFrame().isNull()) << "the application wrote no frame";
  setClockOffset(kAwaySeconds);
  ASSERT_TRUE(run(x("xdotool windowactivate --sync " + id)));
  EXPECT_TRUE(waitUntil([&] { return badgeResets(api) == 3; }, kSettleWait))
      << "the restore was not an activation: " << badgeResets(api) << " badge resets";
  ASSERT_TRUE(waitUntil([&] { return stored("logout").size() == 1 && stored("login").size() == loginsBefore + 1; },
                        kSettleWait))
      << "away for " << kAwaySeconds << " s: " << stored("logout").size() << " logouts and "
      << stored("login").size() - loginsBefore << " new logins stored";
  const kit::Value logout = stored("logout").front();
  const kit::Value back = stored("login").back();
  EXPECT_EQ(logout["uid"].textOr(""), "10086");
  EXPECT_EQ(back["uid"].textOr(""), "10086");
  // The logout carries the times of leaving; the new login those of return.
  EXPECT_GE(secondsBetween(logout["timeClient"].textOr(""), back["timeClient"].textOr("")), 30);
  EXPECT_GE(logout["session"].doubleOr(0), 30.0);
}

}  // namespace
}  // namespace e2e
