// The feedback mail in the real program, as a desktop user sends it: logged
// in, the personal centre scrolled to "更多", "意见反馈" tapped (the desktop
// asked once for its mail program), a line written and "发送" clicked. The
// desktop's mail opener is a script of ours that starts a program of its own
// and waits, as xdg-email does with a mail program in its foreground. "取消"
// during the wait ends the opener and its program while the application runs
// on; a second "发送" starts one opener; closing the window (alt+F4, through
// the window manager) leaves none of them running, and the openers log says
// each end. Every wait is bounded.
#include <fstream>
#include <string>
#include <vector>

#include "app/foundation/tests/ApiServerProcess.h"
#include "kit/foundation/tests/ProcessProbe.h"
#include "tests/e2e/window/WindowStage.h"

namespace e2e {
namespace {

// Where the user clicks in the 375 x 667 window (points).
constexpr int kMineTabX = 328, kTabY = 645;          // the personal centre's tab
constexpr int kListX = 187, kListY = 400;             // inside the personal centre's list
constexpr int kWheelTurns = 25;                       // to the end of the list
constexpr int kMoreRowY = 575;                        // "更多", the list scrolled to its end
constexpr int kFeedbackY = 147;                       // "意见反馈" on the more page
constexpr int kBodyY = 250;                           // the composer's body
constexpr int kSendX = 345, kCancelX = 30, kBarY = 42;  // the composer's "发送" and "取消"
constexpr auto kProcessWait = std::chrono::seconds(20);

class FeedbackMailWindowTest : public WindowStage {
 protected:
  // The desktop's mail opener and mail-program question, ours on PATH.
  void makeDesktop() {
    bin_ = work_ / "bin";
    fs::create_directories(bin_);
    std::ofstream(bin_ / "xdg-email") << "#!/bin/sh\nhere=\"${0%/*}\"\n"
                                         "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$here/got\"\n"
                                         "sleep 600 &\necho \"$$ $!\" >> \"$here/pids\"\nwait\n";
    std::ofstream(bin_ / "xdg-mime") << "#!/bin/sh\n[ \"$*\" = 'query default x-scheme-handler/mailto' ] || exit 1\n"
                                        "echo asked >> \"${0%/*}/asked\"\necho thunderbird.desktop\n";
    for (const char* name : {"xdg-email", "xdg-mime"}) fs::permissions(bin_ / name, fs::perms::owner_all);
  }
  // The openers' and their programs' process ids, each started opener a line.
  std::vector<std::vector<pid_t>> openers() const {
    std::vector<std::vector<pid_t>> lines;
    std::ifstream in(bin_ / "pids");
    for (long opener, program; in >> opener >> program;)
      lines.push_back({static_cast<pid_t>(opener), static_cast<pid_t>(program)});
    return lines;
  }
  int running() const {
    int n = 0;
    for (const auto& line : openers())
      for (pid_t pid : line) n += kit::testing::processRuns(pid) ? 1 : 0;
    return n;
  }
  std::string log() const {
    std::ifstream in(work_ / "data" / "Library" / "Logs" / "openers.log");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // Clicks and waits until the window shows something else than before.
  Match clickAndSettle(const WindowArea& w, int x, int y, const char* what) {
    const QImage before = drawnFrame();
    EXPECT_TRUE(click(w, x, y)) << what;
    auto m = settle(w, [&](const QImage& drawn) { return differingPixels(drawn, before) > 2000; });
    keep(m, std::string("feedback-") + what);
    EXPECT_GT(differingPixels(m.drawn, before), 2000) << what << " changed nothing";
    return m;
  }

  fs::path bin_;
};

TEST_F(FeedbackMailWindowTest, NoMailOpenerOutlivesItsCancelOrTheApplication) {
  app::testing::ApiServerProcess api(
      "vt-feedback-api", {std::string(VT_SOURCE_DIR) + "/tools/api_server/demo"},
      {"--accounts", std::string(VT_SOURCE_DIR) + "/tools/api_server/account/users.json"});
  ASSERT_NE(api.port(), 0) << "the API stand-in did not start";
  ASSERT_NO_FATAL_FAILURE(startDisplay());
  makeDesktop();
  const char* path = std::getenv("PATH");
  ASSERT_NO_FATAL_FAILURE(startApplication(
      api.port(), "\"app\":{\"feedback_mail\":\"feedback@example.test\"}",
      "{\"SaveVersion\":\"leadIdentifier\",\"VTUID\":\"10086\"}",  // the demo user, logged in
      {"PATH=" + bin_.string() + ":" + (path ? path : "")}));
  auto window = findWindow();
  ASSERT_TRUE(window) << "no window named Vantiro appeared; the application said: " << said(*app_);
  settle(*window, [](const QImage& drawn) { return paintedShare(drawn) > 0.2; });

  // The personal centre, scrolled to its end, and its "更多".
  clickAndSettle(*window, kMineTabX, kTabY, "centre");
  ASSERT_TRUE(run(x("xdotool mousemove " + std::to_string(window->x + kListX) + " " +
                    std::to_string(window->y + kListY))));
  const QImage top = drawnFrame();
  for (int i = 0; i < kWheelTurns; ++i) ASSERT_TRUE(run(x("xdotool click 5")));
  keep(settle(*window, [&](const QImage& drawn) { return differingPixels(drawn, top) > 2000; }), "feedback-centre-end");
  clickAndSettle(*window, kListX, kMoreRowY, "more");

  // "意见反馈": the desktop says it has a mail program; the composer opens.
  clickAndSettle(*window, kListX, kFeedbackY, "composer");
  EXPECT_TRUE(fs::exists(bin_ / "asked")) << "the desktop was not asked for its mail program";
  ASSERT_TRUE(click(*window, kListX, kBodyY));
  ASSERT_TRUE(run(x("xdotool type --delay 30 thanks")));

  // "发送": the opener starts its program and waits (the composer's spinner
  // turns meanwhile: no still frame to settle on).
  ASSERT_TRUE(click(*window, kSendX, kBarY));
  ASSERT_TRUE(waitUntil([&] { return openers().size() == 1 && running() == 2; }, kProcessWait))
      << "the mail opener did not start; it got: " << std::ifstream(bin_ / "got").rdbuf();
  drawnFrame().save(QString::fromStdString((shots_ / "window-feedback-handing-over.png").string()));
  // "取消" during the wait: the opener and its program end, the application runs on.
  clickAndSettle(*window, kCancelX, kBarY, "stopped");
  EXPECT_TRUE(waitUntil([&] { return running() == 0; }, kProcessWait)) << "left running after 取消: " << running();
  EXPECT_EQ(state(*app_).rfind("Z", 0), std::string::npos) << "the application ended";
  EXPECT_NE(log().find(") cancelled: ended\n"), std::string::npos) << log();

  // "发送" again: one opener, then the window is closed as a user closes it.
  ASSERT_TRUE(waitUntil([&] { return click(*window, kSendX, kBarY) && openers().size() == 2; }, kProcessWait));
  ASSERT_TRUE(waitUntil([&] { return running() == 2; }, kProcessWait)) << running();
  const auto id = run(x("xdotool search --onlyvisible --name '^Vantiro$'"));
  ASSERT_TRUE(id && !id->empty()) << "the window is gone";
  const std::string windowId = id->substr(0, id->find('\n'));
  // Their answers are not looked at: the window is active already, and
  // closing it ends what xdotool was sending to.
  run(x("xdotool windowactivate --sync " + windowId));
  run(x("xdotool key --window " + windowId + " alt+F4"));
  // Ended: a zombie until the stage reaps it.
  EXPECT_TRUE(waitUntil([&] { return state(*app_).rfind("Z", 0) == 0 || state(*app_) == "gone"; }, kProcessWait))
      << "the application did not end when its window was closed: " << state(*app_);
  EXPECT_TRUE(waitUntil([&] { return running() == 0; }, std::chrono::seconds(5)))
      << running() << " processes of the mail openers left after the application's exit";
  EXPECT_NE(log().find(") ended at exit\n"), std::string::npos) << log();
  // Whatever is left goes with the test.
  for (const auto& line : openers())
    for (pid_t pid : line)
      if (kit::testing::processRuns(pid)) ::kill(pid, SIGKILL);
}

}  // namespace
}  // namespace e2e
