// The feedback mail in the real program, as a desktop user sends it: logged
// in, the personal centre scrolled to "更多", "意见反馈" tapped (the desktop
// asked once for its mail program), a line written and "发送" clicked. The
// desktop's mail opener is a script of ours that runs a mail program of ours
// in its foreground, as xdg-email does with a mail program that was not
// running; the mail program keeps its own record (each mail it was given,
// and any signal that ended it) and holds the mail until the test ends it.
// "取消" during the wait stops waiting: the opener and the mail program run
// on, in a session of their own, while the application says that nobody can
// tell whether the mail program has the mail; the next "发送" asks first, and
// "再次发送" gives the mail program the mail a second time. The first mail
// program ended by its user while the application runs: the openers log has
// its opener's end, however late after its wait was stopped. Closing the
// window (alt+F4, through the window manager) ends the application in order
// and leaves the second opener and its mail program running, never
// signalled; the openers log says it was left, its last line. Every wait is bounded; the
// test ends its own stand-ins at its end.
// The application ended in order during the wait (its window closed, SIGTERM,
// SIGHUP) keeps the mail as written as a draft marked as possibly sent: the
// next launch's "意见反馈" opens with it, its "发送" asks first, and
// "再次发送" gives the mail program the text written before the end.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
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
// The send-again question's right button ("再次发送"): the middle of the
// question's right half, half a button above the question's lower edge.
constexpr int kAgainX = 187 + 135 / 2, kButtonHalf = 22;
// A bound on each wait for a process or a record, never a pause: on a loaded
// machine the desktop's mail program, in a session of its own, may get no
// time for many seconds, far past the application's own limit on its wait.
constexpr auto kProcessWait = std::chrono::seconds(120);

class FeedbackMailWindowTest : public WindowStage {
 protected:
  // The desktop's mail opener, its mail program and its mail-program
  // question, ours on PATH.
  void makeDesktop() {
    bin_ = work_ / "bin";
    fs::create_directories(bin_);
    const std::string notes = "here=\"${0%/*}\"\n"
                              "trap 'echo \"signalled $$\" >> \"$here/record\"; exit 1' TERM HUP INT\n";
    std::ofstream(bin_ / "xdg-email") << "#!/bin/sh\n" << notes
                                      << "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$here/got\"\n"
                                         "echo \"opener $$\" >> \"$here/pids\"\n\"$here/mailer\" \"$@\"\nexit $?\n";
    std::ofstream(bin_ / "mailer") << "#!/bin/sh\n" << notes
                                   << "echo \"program $$\" >> \"$here/pids\"\necho \"given $$\" >> \"$here/record\"\n"
                                      "sleep 600 &\necho \"holder $!\" >> \"$here/pids\"\nwait $!\n";
    std::ofstream(bin_ / "xdg-mime") << "#!/bin/sh\n[ \"$*\" = 'query default x-scheme-handler/mailto' ] || exit 1\n"
                                        "echo asked >> \"${0%/*}/asked\"\necho thunderbird.desktop\n";
    for (const char* name : {"xdg-email", "mailer", "xdg-mime"}) fs::permissions(bin_ / name, fs::perms::owner_all);
  }
  // The process ids the stand-ins noted ("opener", "program", "holder"; all when empty).
  std::vector<pid_t> noted(const std::string& kind = {}) const {
    return kit::testing::notedProcesses(bin_ / "pids", kind);
  }
  // How many of the openers and mail programs run.
  int running() const {
    int n = 0;
    for (const char* kind : {"opener", "program"})
      for (pid_t pid : noted(kind)) n += kit::testing::processRuns(pid) ? 1 : 0;
    return n;
  }
  // The mail program's own record: lines starting with what.
  int recorded(const std::string& what) const {
    std::ifstream in(bin_ / "record");
    int n = 0;
    for (std::string line; std::getline(in, line);) n += line.rfind(what + " ", 0) == 0 ? 1 : 0;
    return n;
  }
  std::string log() const {
    std::ifstream in(work_ / "data" / "Library" / "Logs" / "openers.log");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  static size_t count(const std::string& text, const std::string& piece) {
    size_t n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
  }
  // What the log's last line on the opener numbered n says (after its number).
  std::string lastOf(int n) const {
    const std::string mark = "(opener " + std::to_string(n) + ") ";
    std::istringstream in(log());
    std::string last;
    for (std::string line; std::getline(in, line);)
      if (const size_t at = line.find(mark); at != std::string::npos) last = line.substr(at + mark.size());
    return last;
  }
  // The application's own record of the openers it started (all launches):
  // from that line on it waits for the opener's answer, however late the
  // desktop lets the opener and its mail program run.
  size_t started() const { return count(log(), ") started\n"); }
  // Until the opener and the mail program of each of n hand-overs have run
  // and the mail program has the mail (their own records).
  bool allGiven(size_t n) const {
    return noted("opener").size() == n && noted("program").size() == n && recorded("given") == static_cast<int>(n);
  }
  // What the last opener was given.
  std::string got() const {
    std::ifstream in(bin_ / "got");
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
  // The lower edge of the question's box in a drawn frame: the lowest row,
  // at column x, as light as the box (the screen around it is dimmed).
  static int boxBottom(const QImage& drawn, int x) {
    for (int y = drawn.height() - 1; y >= 0; --y)
      if (qGray(drawn.pixel(x, y)) > 235) return y;
    return -1;
  }
  // Ends what the stand-ins left running: the test's own.
  void endStandIns() {
    for (pid_t pid : noted())
      if (kit::testing::processRuns(pid)) ::kill(pid, SIGKILL);
  }
  void TearDown() override {
    if (!bin_.empty()) endStandIns();
    WindowStage::TearDown();
  }

  // The application logged in as the demo user, with our desktop on PATH,
  // its window found and drawn.
  std::optional<WindowArea> launch(int apiPort) {
    const char* path = std::getenv("PATH");
    startApplication(apiPort, "\"app\":{\"feedback_mail\":\"feedback@example.test\"}",
                     "{\"SaveVersion\":\"leadIdentifier\",\"VTUID\":\"10086\"}",  // the demo user, logged in
                     {"PATH=" + bin_.string() + ":" + (path ? path : "")});
    // A window just mapped may not answer for its place yet: asked again.
    std::optional<WindowArea> window;
    waitUntil([&] { return (window = findWindow()).has_value() || state(*app_).rfind("Z", 0) == 0; }, kStartWait);
    if (window) settle(*window, [](const QImage& drawn) { return paintedShare(drawn) > 0.2; });
    return window;
  }
  // The API stand-in, the display, our desktop and the application; the
  // composer of "意见反馈" opened and the text written in it.
  void startWriting(const std::string& text, std::optional<WindowArea>& window) {
    api_ = std::make_unique<app::testing::ApiServerProcess>(
        "vt-feedback-api", std::vector<std::string>{std::string(VT_SOURCE_DIR) + "/tools/api_server/demo"},
        std::vector<std::string>{"--accounts", std::string(VT_SOURCE_DIR) + "/tools/api_server/account/users.json"});
    ASSERT_NE(api_->port(), 0) << "the API stand-in did not start";
    ASSERT_NO_FATAL_FAILURE(startDisplay());
    makeDesktop();
    window = launch(api_->port());
    ASSERT_TRUE(window) << "no window named Vantiro appeared; the application said: " << said(*app_);
    ASSERT_NO_FATAL_FAILURE(openComposer(*window));
    ASSERT_TRUE(click(*window, kListX, kBodyY));
    ASSERT_TRUE(run(x("xdotool type --delay 30 " + text)));
  }
  // The personal centre scrolled to its end, its "更多", and "意见反馈":
  // the composer opens.
  void openComposer(const WindowArea& window) {
    // (A launch after one that ended there may open on it already.)
    ASSERT_TRUE(click(window, kMineTabX, kTabY));
    pause(500);
    keep(settle(window, [](const QImage&) { return true; }), "feedback-centre");
    ASSERT_TRUE(run(x("xdotool mousemove " + std::to_string(window.x + kListX) + " " +
                      std::to_string(window.y + kListY))));
    const QImage top = drawnFrame();
    for (int i = 0; i < kWheelTurns; ++i) ASSERT_TRUE(run(x("xdotool click 5")));
    keep(settle(window, [&](const QImage& drawn) { return differingPixels(drawn, top) > 2000; }), "feedback-centre-end");
    clickAndSettle(window, kListX, kMoreRowY, "more");
    clickAndSettle(window, kListX, kFeedbackY, "composer");
  }
  // Clicks the send-again question's "再次发送" on a frame that shows it.
  void sendAgain(const WindowArea& window, const QImage& asked) {
    const int bottom = boxBottom(asked, kAgainX);
    ASSERT_GT(bottom, 300) << "no question on the screen";
    ASSERT_TRUE(click(window, kAgainX, bottom - kButtonHalf));
  }
  // Waits until the application has ended and expects an orderly end with
  // the status given (0 after a close, 128 + the signal's number after a
  // signal), looked at without reaping it (the stage does that).
  void expectOrderlyEnd(const char* how, int status) {
    const auto ended = waitForEnd(kProcessWait);
    ASSERT_TRUE(ended) << "the application did not end at " << how << ": " << state(*app_);
    EXPECT_TRUE(ended->si_code == CLD_EXITED && ended->si_status == status)
        << "the application did not end in order at " << how << ": code " << ended->si_code << ", status "
        << ended->si_status;
  }
  // Whether the drafts file's draft says that a program may have the mail.
  static bool keptUnsure(const std::string& plist) {
    const std::string key = "<key>unsure</key>";
    const size_t at = plist.find(key);
    if (at == std::string::npos) return false;
    const size_t value = plist.find_first_not_of(" \t\r\n", at + key.size());
    return value != std::string::npos && plist.compare(value, 7, "<true/>") == 0;
  }
  std::string drafts() const {
    std::ifstream in(work_ / "data" / "Library" / "Mail" / "Drafts.plist");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  fs::path bin_;
  std::unique_ptr<app::testing::ApiServerProcess> api_;
};

TEST_F(FeedbackMailWindowTest, TheMailProgramOutlivesCancelAndTheApplicationAndIsAskedForBeforeAMailGoesAgain) {
  // "意见反馈" in the personal centre's "更多": the desktop says it has a
  // mail program; the composer opens.
  std::optional<WindowArea> window;
  ASSERT_NO_FATAL_FAILURE(startWriting("thanks", window));
  EXPECT_TRUE(fs::exists(bin_ / "asked")) << "the desktop was not asked for its mail program";

  // "发送": the application starts the opener and waits for its answer (the
  // composer's spinner turns meanwhile: no still frame to settle on).
  ASSERT_TRUE(click(*window, kSendX, kBarY));
  ASSERT_TRUE(waitUntil([&] { return started() == 1; }, kProcessWait)) << "no opener started: " << log();
  drawnFrame().save(QString::fromStdString((shots_ / "window-feedback-handing-over.png").string()));

  // "取消" during the wait (at once, before the application's own limit on
  // it): the application stops waiting and says that nobody can tell.
  clickAndSettle(*window, kCancelX, kBarY, "wait-stopped");
  pause(500);
  EXPECT_NE(log().find(") cancelled: left running\n"), std::string::npos) << log();
  // The opener runs the mail program, which has the mail and holds it; both
  // run on, never signalled.
  ASSERT_TRUE(waitUntil([&] { return allGiven(1); }, kProcessWait))
      << "the mail program did not get the mail; the opener got: " << got();
  EXPECT_EQ(running(), 2) << "the opener or the mail program was ended at 取消";
  EXPECT_EQ(recorded("signalled"), 0) << "the application signalled the mail program";
  EXPECT_EQ(state(*app_).rfind("Z", 0), std::string::npos) << "the application ended";
  // Out of reach of the application's session (its terminal's hang-up).
  const pid_t firstOpener = noted("opener").at(0);
  EXPECT_EQ(kit::testing::sessionOf(firstOpener), firstOpener) << "the opener has no session of its own";
  EXPECT_NE(kit::testing::sessionOf(app_->pid()), firstOpener);

  // "发送" again: asked first, since the mail program may have the mail.
  const Match asked = clickAndSettle(*window, kSendX, kBarY, "send-again");
  EXPECT_EQ(noted("opener").size(), 1u) << "the mail went again unasked";
  EXPECT_EQ(started(), 1u) << "the mail went again unasked: " << log();
  // "再次发送": one more opener, and the mail program has the mail again, as the user said.
  ASSERT_NO_FATAL_FAILURE(sendAgain(*window, asked.drawn));
  ASSERT_TRUE(waitUntil([&] { return started() == 2; }, kProcessWait)) << "no second opener started: " << log();

  // The first mail program ends on its own (its user closed it) while the
  // application runs, long after its wait was stopped: the log has the
  // first opener's end, the status its mail program left it.
  ASSERT_TRUE(waitUntil([&] { return allGiven(2) && noted("holder").size() == 2; }, kProcessWait))
      << running() << " running, given " << recorded("given") << " times";
  ASSERT_EQ(::kill(noted("holder").at(0), SIGTERM), 0);
  ASSERT_TRUE(waitUntil([&] { return lastOf(1) == "exited with status 143"; }, kProcessWait))
      << "the first opener's late end is not in the log: " << log();

  // The window closed as a user closes it, while the application waits for
  // the second opener.
  ASSERT_NO_FATAL_FAILURE(closeWindow());
  ASSERT_NO_FATAL_FAILURE(expectOrderlyEnd("the window's close", 0));
  pause(1000);
  EXPECT_EQ(running(), 2) << "the second opener and its mail program did not outlive the application";
  EXPECT_EQ(recorded("signalled"), 0) << "the application signalled the mail program";
  // Each opener's last line: the end the application saw, or that it was
  // left running when the application ended.
  EXPECT_EQ(lastOf(1), "exited with status 143") << log();
  EXPECT_EQ(lastOf(2), "left running at exit") << log();
  EXPECT_EQ(count(log(), ") left running at exit\n"), 1u) << log();
}

// Each orderly end during the wait for the mail program, in turn: SIGTERM,
// the window closed, and SIGHUP from the terminal. The mail program runs on,
// never signalled; the mail as written is kept, marked as possibly sent; the
// next launch's composer asks before it goes, and "再次发送" gives the mail
// program that text, whose wait the next end meets.
TEST_F(FeedbackMailWindowTest, AnEndDuringTheHandOverKeepsTheMailAndTheNextLaunchAsksBeforeSendingIt) {
  const std::string written = "thanksbeforetheend";
  std::optional<WindowArea> window;
  ASSERT_NO_FATAL_FAILURE(startWriting(written, window));
  ASSERT_TRUE(click(*window, kSendX, kBarY));

  const struct {
    const char* how;
    int signal;  // 0: the window closed
  } ends[] = {{"SIGTERM", SIGTERM}, {"the window's close", 0}, {"SIGHUP", SIGHUP}};
  size_t given = 1;
  for (const auto& end : ends) {
    SCOPED_TRACE(end.how);
    // The end, while the composer waits for the mail program's answer: at
    // once when the application has started the opener (its own record),
    // however late the desktop lets the opener and its mail program run.
    ASSERT_TRUE(waitUntil([&] { return started() == given; }, kProcessWait)) << "no opener started: " << log();
    std::error_code ec;
    fs::remove(work_ / "data" / "Library" / "Mail" / "Drafts.plist", ec);
    if (end.signal == 0) {
      ASSERT_NO_FATAL_FAILURE(closeWindow());
    } else {
      ASSERT_EQ(::kill(app_->pid(), end.signal), 0);
    }
    ASSERT_NO_FATAL_FAILURE(expectOrderlyEnd(end.how, end.signal == 0 ? 0 : 128 + end.signal));
    // It ended waiting: its limit on the wait had not passed, the opener was left.
    EXPECT_EQ(count(log(), ") no answer "), 0u) << "the end came after the wait: " << log();
    EXPECT_EQ(count(log(), ") left running at exit\n"), given) << log();
    const std::string kept = drafts();
    EXPECT_NE(kept.find(written), std::string::npos) << "the mail's text was not kept: " << kept;
    EXPECT_TRUE(keptUnsure(kept)) << "not kept as possibly sent: " << kept;
    // The mail program had the mail, the text written before the end, and it
    // runs on with the opener, never signalled.
    ASSERT_TRUE(waitUntil([&] { return allGiven(given); }, kProcessWait))
        << "the mail program did not get the mail: given " << recorded("given") << " times";
    EXPECT_NE(got().find(written), std::string::npos) << "not the text written before the end: " << got();
    EXPECT_EQ(recorded("signalled"), 0) << "the application signalled the mail program";
    EXPECT_EQ(running(), static_cast<int>(2 * given)) << "the openers and mail programs did not all outlive it";
    if (&end == &ends[std::size(ends) - 1]) break;

    // The next launch: "意见反馈" opens with the mail, and "发送" asks first.
    window = launch(api_->port());
    siginfo_t how{};
    ::waitid(P_PID, static_cast<id_t>(app_->pid()), &how, WEXITED | WNOHANG | WNOWAIT);
    ASSERT_TRUE(window) << "no window named Vantiro appeared again (" << state(*app_) << ", code " << how.si_code
                        << ", status " << how.si_status << "); the application said: " << said(*app_);
    ASSERT_NO_FATAL_FAILURE(openComposer(*window));
    const Match asked = clickAndSettle(*window, kSendX, kBarY, "send-kept");
    EXPECT_EQ(noted("opener").size(), given) << "the kept mail went again unasked";
    EXPECT_EQ(started(), given) << "the kept mail went again unasked: " << log();
    // "再次发送": the next opener starts (awaited at the next end), and its
    // mail program has the kept text (judged after that end).
    ASSERT_NO_FATAL_FAILURE(sendAgain(*window, asked.drawn));
    ++given;
  }
}

}  // namespace
}  // namespace e2e
