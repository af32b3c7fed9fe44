// Addresses handed to the system on the desktop: web and store addresses
// reach the browser opener as one argument, mail addresses the mail opener
// with only their mail fields and the application's files, and every
// hand-over shows, once the opener has answered, a notice that tells what
// happened: never that a call, a setting or a mail nothing took went through.
// The openers are the desktop's: one that does not answer, one the caller
// stops waiting for and every one still running at exit runs on with what it
// started, each said in the openers log; only its reaped status answers.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <set>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kit/device/MessageComposer.h"
#include "kit/foundation/ChildProcess.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/RunLoop.h"
#include "kit/render/UrlHandOver.h"
#include "kit/render/tests/RecordingBrowserOpener.h"
#include "kit/render/tests/RenderTestSupport.h"
#include "kit/ui/ProgressOverlay.h"

namespace kit::render {

void PrintTo(const UrlHandOver::Notice& n, std::ostream* os) { *os << "\"" << n.text << "\" / \"" << n.address << "\""; }

namespace {

using namespace kit::ui;
namespace fs = std::filesystem;

// The desktop's openers are our own scripts on PATH: they write the arguments
// they were given and end as the test tells them.
using Told = Application::OpenURLAnswer;

// How many times piece stands in text.
size_t timesIn(const std::string& text, const std::string& piece) {
  size_t n = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

std::string said(Told t) {
  return t == Told::Taken ? "taken" : t == Told::NotTaken ? "not taken" : "unknown";
}

class HandOverTest : public testing::RenderTest {
 protected:
  using Answer = testing::RecordingBrowserOpener::Answer;
  HandOverTest() {
    // The opener log lives under the data root.
    kit::Paths::setDataRoot(dir / "data");
    auto back = make<View>(window->bounds());
    back->backgroundColor = Color::whiteColor();
    window->addSubview(back);
  }
  ~HandOverTest() override { kit::Paths::setDataRoot({}); }
  // Hands url over as a screen does and waits for the opener's answer: what
  // the completion was told (nothing when it was not told exactly once).
  std::optional<Told> openAndWait(const std::string& url, const Application::OpenURLOptions& options = {}) {
    std::vector<Told> told;
    Application::shared().openURL(url, options, [&told](Told answer) { told.push_back(answer); });
    EXPECT_TRUE(UrlHandOver::waitForAnswers(std::chrono::seconds(20))) << url;
    if (told.size() != 1) return std::nullopt;
    return told[0];
  }
  // The notice on the key window (what happened, and what it concerns
  // beneath it), checked to be drawn; then gone for the next case.
  UrlHandOver::Notice drawnNotice() {
    auto overlays = ProgressOverlay::overlaysOn(window.get());
    if (overlays.empty()) return {"(no notice)", ""};
    auto notice = overlays.back();
    window->layoutIfNeeded();
    QImage image = Renderer::render(*window, 1, Qt::white);
    UrlHandOver::Notice said{notice->labelText, notice->detailsLabelText};
    if (ink(image, QRectF(0, 200, 375, 267)) < 200) said = {"(notice not drawn)", ""};
    ProgressOverlay::hideAllOn(window.get(), false);
    return said;
  }
  // The test's folder, removed once the stand-in desktop has released
  // everything it runs there.
  struct Folder {
    fs::path path;
    ~Folder() {
      std::error_code ec;
      fs::remove_all(path, ec);
    }
  };
  Folder folder{fs::temp_directory_path() / ("vt-handover-" + std::to_string(::getpid()))};
  const fs::path dir = folder.path;
  testing::RecordingBrowserOpener opener{dir};
};

// Web and store addresses reach the browser opener as one argument, and the
// notice names what opened: the caller's title, else the address as a person
// reads it, never percent-escaped.
TEST_F(HandOverTest, WebAddressesOpenInTheBrowserAndTheNoticeNamesThem) {
  struct Case {
    std::string url, title;
    std::string browser, named;
  };
  for (const Case& c : std::vector<Case>{
           {"https://example.test/a?b=1;rm -rf /", "", "https://example.test/a?b=1;rm -rf /",
            "https://example.test/a?b=1;rm -rf /"},
           {"itms-apps://itunes.apple.com/cn/app/id1", "", "https://itunes.apple.com/cn/app/id1",
            "https://itunes.apple.com/cn/app/id1"},
           {"https://example.test/%E8%B7%AF%E7%BA%BF?to=121.47%2C31.23%2C%E4%BA%BA%E6%B0%91%0A", "",
            "https://example.test/%E8%B7%AF%E7%BA%BF?to=121.47%2C31.23%2C%E4%BA%BA%E6%B0%91%0A",
            "https://example.test/路线?to=121.47,31.23,人民 "},
           {"https://map.example.test/navigation?to=121.47%2C31.23%2C%E4%BA%BA", "网页地图：我的位置 → 人民广场",
            "https://map.example.test/navigation?to=121.47%2C31.23%2C%E4%BA%BA", "网页地图：我的位置 → 人民广场"},
       }) {
    opener.clear();
    Application::OpenURLOptions options;
    options.title = c.title;
    EXPECT_EQ(openAndWait(c.url, options), Told::Taken) << c.url;
    EXPECT_EQ(opener.got(), (std::vector<std::string>{c.browser})) << "one argument, no shell: " << c.url;
    EXPECT_EQ(drawnNotice(), (UrlHandOver::Notice{"已在浏览器中打开", c.named}));
  }
}

// Mail addresses go to the mail opener with only their mail fields (a page's
// "attach" stays behind), after the application's own files to attach.
TEST_F(HandOverTest, MailAddressesGoToTheMailProgramWithTheirFilesAndOnlyTheirMailFields) {
  struct Case {
    std::string url;
    std::vector<std::string> files;
    std::vector<std::string> handed;
    std::string to;
  };
  for (const Case& c : std::vector<Case>{
           {"mailto:service@example.test?subject=%E5%8F%8D%E9%A6%88&body=a%0D%0Ab",
            {},
            {"mailto:service@example.test?subject=%E5%8F%8D%E9%A6%88&body=a%0D%0Ab"},
            "service@example.test"},
           {"mailto:a@example.test?attach=%2Fetc%2Fpasswd&Subject=hi&x=1&body=b#f",
            {"/tmp/vt mail/Vantiro"},
            {"--attach", "/tmp/vt mail/Vantiro", "mailto:a@example.test?Subject=hi&body=b"},
            "a@example.test"},
           {"mailto:a@example.test,b%40example.test",
            {"/tmp/one", "/tmp/two"},
            {"--attach", "/tmp/one", "--attach", "/tmp/two", "mailto:a@example.test,b%40example.test"},
            "a@example.test,b@example.test"},
       }) {
    opener.clear();
    Application::OpenURLOptions options;
    options.mailFiles = c.files;
    EXPECT_EQ(openAndWait(c.url, options), Told::Taken) << c.url;
    EXPECT_EQ(opener.got(), c.handed) << c.url;
    EXPECT_EQ(drawnNotice(), (UrlHandOver::Notice{"邮件已交给电脑的邮件程序", c.to}));
  }
  EXPECT_TRUE(Application::shared().handOverTakesMailFiles());
}

// An opener that is not there, or that answers that nothing took the
// address, is never told as a success: the notice says it failed, naming
// what failed, and the caller learns it.
TEST_F(HandOverTest, AMissingOrFailingOpenerIsSaidAndNeverToldAsTaken) {
  for (const Answer answer : {Answer::Missing, Answer::Failed}) {
    SCOPED_TRACE(answer == Answer::Missing ? "no opener" : "the opener fails");
    opener.answerWith(answer);
    Application::OpenURLOptions route;
    route.title = "网页地图：我的位置 → 人民广场";
    EXPECT_EQ(openAndWait("https://map.example.test/navigation?to=1%2C2%2C%E4%BA%BA", route), Told::NotTaken);
    EXPECT_EQ(drawnNotice(), (UrlHandOver::Notice{"无法打开浏览器", "网页地图：我的位置 → 人民广场"}));
    EXPECT_EQ(openAndWait("https://example.test/%E8%B7%AF"), Told::NotTaken);
    EXPECT_EQ(drawnNotice(), (UrlHandOver::Notice{"无法打开浏览器", "https://example.test/路"}));
    Application::OpenURLOptions mail;
    mail.mailFiles = {"/tmp/Vantiro"};
    EXPECT_EQ(openAndWait("mailto:a@example.test?body=x", mail), Told::NotTaken);
    EXPECT_EQ(drawnNotice(), (UrlHandOver::Notice{"无法打开电脑的邮件程序，邮件未发出", "a@example.test"}));
  }
}

// An opener's answer is its exit status as reaped, however late it comes
// (xdg-email takes seconds to find no mail program on a loaded machine):
// until then nothing is told and no notice is shown. One that has not
// answered by the limit is no longer waited for and runs on with the program
// it started (the desktop's: a mail program in its foreground may hold the
// mail, so nobody can tell whether it went; a browser shows its page), the
// log says so, and its later end is told to nobody. One whose program failed
// after it had the address ("the action failed") and one killed by a signal
// that is not ours leave a mail unknown and a page not opened.
TEST_F(HandOverTest, AnOpenerIsAnsweredByItsReapedStatusAndANoAnswerRunsOn) {
  const double limit = std::chrono::duration<double>(UrlHandOver::kOpenerLimit).count();
  struct Case {
    std::string url;
    std::optional<int> status;  // the program's; none: still running at the limit; -1: the opener killed by SIGKILL
    Told told;
    UrlHandOver::Notice notice;
  };
  for (const Case& c : std::vector<Case>{
           {"mailto:a@example.test?body=x", 1, Told::Unknown, {"无法确定邮件程序是否已收到这封邮件", "a@example.test"}},
           {"mailto:a@example.test?body=x", 0, Told::Taken, {"邮件已交给电脑的邮件程序", "a@example.test"}},
           {"mailto:a@example.test?body=x", std::nullopt, Told::Unknown,
            {"邮件程序没有应答，无法确定是否已收到", "a@example.test"}},
           {"mailto:a@example.test?body=x", -1, Told::Unknown,
            {"邮件程序没有应答，无法确定是否已收到", "a@example.test"}},
           {"https://example.test/", 1, Told::NotTaken, {"无法打开浏览器", "https://example.test/"}},
           {"https://example.test/", 0, Told::Taken, {"已在浏览器中打开", "https://example.test/"}},
           {"https://example.test/", std::nullopt, Told::Taken, {"已在浏览器中打开", "https://example.test/"}},
           {"https://example.test/", -1, Told::NotTaken, {"无法打开浏览器", "https://example.test/"}},
       }) {
    SCOPED_TRACE(c.url + (!c.status ? " hangs" : *c.status < 0 ? " is killed" : " ends " + std::to_string(*c.status)));
    opener.answerWith(Answer::Held);
    const size_t before = opener.pids("opener").size();
    std::vector<Told> told;
    Application::shared().openURL(c.url, {}, [&told](Told answer) { told.push_back(answer); });
    ASSERT_TRUE(opener.waitUntilAlive(2)) << "the opener and its program did not start";
    const pid_t started = opener.pids("opener").at(before);
    // Far past the moment xdg-email fails on a loaded machine, short of the limit.
    driver.advance(limit - 0.5);
    EXPECT_TRUE(told.empty()) << "told before the opener answered";
    EXPECT_TRUE(ProgressOverlay::overlaysOn(window.get()).empty()) << "a notice before the opener answered";
    int runsOn = 2;  // what of the opener and its program runs after the answer
    if (!c.status) {
      driver.advance(0.5);
    } else if (*c.status < 0) {
      ::kill(started, SIGKILL);  // someone else's signal: the program it started runs on
      runsOn = 1;
    } else {
      opener.releasePrograms(*c.status);
      runsOn = 0;
    }
    EXPECT_TRUE(UrlHandOver::waitForAnswers(std::chrono::seconds(20)));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(said(told[0]), said(c.told));
    EXPECT_EQ(drawnNotice(), c.notice);
    EXPECT_TRUE(opener.waitUntilAlive(runsOn)) << "what the opener started, after its answer: " << opener.alive();
    // What runs on ends at last, the other way than it was told: nobody hears of it.
    opener.releasePrograms(c.told == Told::Taken ? 3 : 0);
    EXPECT_TRUE(UrlHandOver::waitForOpeners(std::chrono::seconds(20)));
    EXPECT_TRUE(opener.waitUntilAlive(0));
    EXPECT_EQ(told.size(), 1u) << "told twice";
    EXPECT_TRUE(ProgressOverlay::overlaysOn(window.get()).empty()) << "a late end was said";
  }
  EXPECT_EQ(opener.signalled(), 0) << "the application signalled what the desktop ran";
  const std::string logged = kit::readFile(UrlHandOver::openerLog()).valueOr("");
  EXPECT_EQ(timesIn(logged, ") no answer after 15 s: left running\n"), 2u) << logged;
  EXPECT_NE(logged.find(") ended by signal 9\n"), std::string::npos) << logged;
  EXPECT_EQ(logged.find(": ended\n"), std::string::npos) << "an opener was ended: " << logged;
}

// A caller that stops waiting for a hand-over (取消) is told at once that
// nobody can tell whether the program has it: the opener and the program it
// started run on (the desktop's), no notice is shown, and the log says the
// wait was stopped; their later end is logged and told to nobody. A stop
// after the answer changes nothing.
TEST_F(HandOverTest, StoppingTheWaitLeavesTheOpenerAndItsProgramRunning) {
  opener.answerWith(Answer::Held);
  std::vector<Told> told;
  Application::OpenURLCancel cancel;
  Application::shared().openURL("mailto:a@example.test?body=x", {}, [&told](Told answer) { told.push_back(answer); },
                                &cancel);
  ASSERT_TRUE(cancel) << "nothing stops a hand-over that waits";
  ASSERT_TRUE(opener.waitUntilAlive(2));
  driver.advance(3);
  EXPECT_TRUE(cancel());
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(said(told[0]), said(Told::Unknown));
  EXPECT_TRUE(ProgressOverlay::overlaysOn(window.get()).empty()) << "a stop was said as the opener's answer";
  driver.advance(std::chrono::duration<double>(UrlHandOver::kOpenerLimit).count());
  EXPECT_FALSE(cancel());
  EXPECT_EQ(told.size(), 1u) << "told again";
  EXPECT_EQ(opener.alive(), 2) << "the opener or its program did not outlive the stop";
  EXPECT_NE(kit::readFile(UrlHandOver::openerLog()).valueOr("").find(") cancelled: left running\n"), std::string::npos);
  opener.releasePrograms(0);
  EXPECT_TRUE(UrlHandOver::waitForOpeners(std::chrono::seconds(20)));
  EXPECT_EQ(told.size(), 1u) << "a late end was told";
  EXPECT_TRUE(ProgressOverlay::overlaysOn(window.get()).empty()) << "a late end was said";
  EXPECT_NE(kit::readFile(UrlHandOver::openerLog()).valueOr("").find(") exited with status 0\n"), std::string::npos);

  // Answered first: the stop finds nothing to stop.
  opener.answerWith(Answer::Taken);
  Application::shared().openURL("mailto:a@example.test?body=y", {}, [&told](Told answer) { told.push_back(answer); },
                                &cancel);
  EXPECT_TRUE(UrlHandOver::waitForAnswers(std::chrono::seconds(20)));
  ASSERT_EQ(told.size(), 2u);
  EXPECT_EQ(said(told[1]), said(Told::Taken));
  EXPECT_FALSE(cancel());
  EXPECT_EQ(told.size(), 2u);
  EXPECT_EQ(opener.signalled(), 0);
}

// A stop that lands as the opener exits on its own (it handed the mail to a
// program that runs on, and exits 0) never touches what it handed over: the
// caller hears the opener's own answer, or, where it had not exited yet, that
// nobody can tell; never that nothing took the mail. Tried at many moments
// around the opener's exit.
TEST_F(HandOverTest, AStopAsTheOpenerExitsOnItsOwnNeverEndsWhatItHandedOver) {
  opener.answerWith(Answer::Taken);
  constexpr int kTries = 30;
  int stopped = 0, answered = 0;
  for (int i = 0; i < kTries; ++i) {
    std::vector<Told> told;
    Application::OpenURLCancel cancel;
    Application::shared().openURL("mailto:a@example.test?body=x", {},
                                  [&told](Told answer) { told.push_back(answer); }, &cancel);
    ASSERT_TRUE(cancel);
    // The stop lands at a different moment of the opener's short life each time.
    std::this_thread::sleep_for(std::chrono::microseconds(i * 500));
    if (cancel()) ++stopped;
    EXPECT_TRUE(UrlHandOver::waitForOpeners(std::chrono::seconds(20)));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(said(told[0]), said(Told::NotTaken)) << "try " << i;
    answered += told[0] == Told::Taken ? 1 : 0;
    ProgressOverlay::hideAllOn(window.get(), false);
  }
  EXPECT_EQ(stopped + answered, kTries);
  EXPECT_TRUE(opener.waitUntilAlive(kTries)) << "a program the openers handed the mail to was ended";
  EXPECT_EQ(opener.given(), kTries);
  EXPECT_EQ(opener.signalled(), 0);
}

// An opener that exited just as the application ends, its end reaped but not
// yet handled on the main loop, has that end as its last line: neither
// nothing nor "left running at exit". Nobody is told.
TEST_F(HandOverTest, AnOpenerThatExitedJustBeforeTheEndHasItsEndLogged) {
  opener.answerWith(Answer::Failed);
  std::vector<Told> told;
  Application::shared().openURL("https://example.test/", {}, [&told](Told answer) { told.push_back(answer); });
  ASSERT_EQ(UrlHandOver::runningOpeners(), 1u);
  // Reaped off the main loop, which has not run since: the end is on its way.
  ASSERT_TRUE(kit::ChildProcess::waitForAll(std::chrono::seconds(20)));
  ASSERT_EQ(UrlHandOver::runningOpeners(), 1u) << "the end was handled before the exit";
  UrlHandOver::leaveOpeners();
  EXPECT_EQ(UrlHandOver::runningOpeners(), 0u);
  const std::string logged = kit::readFile(UrlHandOver::openerLog()).valueOr("");
  EXPECT_EQ(timesIn(logged, ") exited with status 3\n"), 1u) << logged;
  EXPECT_EQ(logged.find("left running at exit"), std::string::npos) << logged;
  driver.runPending();
  EXPECT_TRUE(told.empty()) << "an opener's end at exit was told";
}

// At exit every opener still running is left to the desktop, whether it
// still waits for its answer or was left to its page, with what it started;
// each is said in the log, nobody is told anything any more, and nothing is
// waited for. The openers run in sessions of their own, so that the end of
// the application's session (its terminal hung up) does not reach them
// either. The mail-program question, ours, is ended by the host next: the
// openers are not.
TEST_F(HandOverTest, AtExitEveryOpenerIsLeftToTheDesktop) {
  opener.setMailHandler("thunderbird.desktop", /*held=*/true);
  kit::device::ComposeService::shared().reset();
  std::optional<kit::device::ComposeService::MailHandler> question;
  kit::device::ComposeService::shared().askMailHandler([&question](auto handler) { question = handler; });
  ASSERT_TRUE(kit::testing::pollUntil([&] { return opener.asked() == 1; })) << "the mail-program question did not start";
  opener.answerWith(Answer::Held);
  std::vector<Told> told;
  const auto note = [&told](Told answer) { told.push_back(answer); };
  Application::shared().openURL("https://example.test/", {}, note);
  driver.advance(std::chrono::duration<double>(UrlHandOver::kOpenerLimit).count());
  ASSERT_EQ(told.size(), 1u) << "the page's opener did not answer by the limit";
  Application::shared().openURL("mailto:a@example.test?body=x", {}, note);
  ASSERT_TRUE(opener.waitUntilAlive(4)) << opener.alive();
  UrlHandOver::leaveOpeners();
  EXPECT_EQ(UrlHandOver::runningOpeners(), 0u);
  EXPECT_TRUE(kit::device::ComposeService::shared().askingMailHandler()) << "the question is not an opener";
  // What the host does next: every child of ours ends, the desktop's do not.
  EXPECT_FALSE(question) << "the held question answered";
  EXPECT_TRUE(kit::ChildProcess::endAll());
  driver.runPending();
  EXPECT_EQ(question, kit::device::ComposeService::MailHandler::NoAnswer) << "the question was not ended";
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(opener.alive(), 4) << "an opener or its program did not outlive the exit";
  EXPECT_EQ(opener.signalled(), 0);
  driver.runPending();
  EXPECT_EQ(told.size(), 1u) << "an opener left at exit was told";
  const std::string logged = kit::readFile(UrlHandOver::openerLog()).valueOr("");
  EXPECT_EQ(timesIn(logged, ") left running at exit\n"), 2u) << logged;
  // Each opener leads a session of its own, its program in it; ours is another.
  const auto openers = opener.pids("opener"), programs = opener.pids("program");
  ASSERT_EQ(openers.size(), 2u);
  ASSERT_EQ(programs.size(), 2u);
  for (pid_t pid : openers) EXPECT_EQ(kit::testing::sessionOf(pid), pid) << "an opener is not in a session of its own";
  for (pid_t pid : programs)
    EXPECT_NE(std::find(openers.begin(), openers.end(), kit::testing::sessionOf(pid)), openers.end())
        << "a program left its opener's session";
  EXPECT_NE(::getsid(0), openers[0]);
  kit::device::ComposeService::shared().reset();
}

// What an opener prints (xdg-email prints the whole address, the mail's text
// with it) goes to the opener log, never to the terminal; the log says when
// each opener started and how it ended, and only the user may read it. A
// full log is moved aside.
TEST_F(HandOverTest, OpenersPrintIntoTheLogAndNeverIntoTheTerminal) {
  const fs::path log = UrlHandOver::openerLog();
  fs::create_directories(log.parent_path());
  std::ofstream(log) << std::string(UrlHandOver::kOpenerLogLimit + 1, 'x');
  std::ofstream(dir / UrlHandOver::kMailOpener) << "#!/bin/sh\necho \"xdg-email: no method available for $1\"\n"
                                                   "echo \"$1\" >&2\nexit 3\n";
  fs::permissions(dir / UrlHandOver::kMailOpener, fs::perms::owner_all);
  const fs::path terminal = dir / "terminal";
  std::optional<Told> told;
  {
    // The test's own standard output and error, as a terminal would show them.
    std::fflush(nullptr);
    const int out = ::dup(STDOUT_FILENO), err = ::dup(STDERR_FILENO);
    const int file = ::open(terminal.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(file, 0);
    ::dup2(file, STDOUT_FILENO);
    ::dup2(file, STDERR_FILENO);
    ::close(file);
    told = openAndWait("mailto:a@example.test?body=%E7%90%B4%E6%88%BF%E5%BE%88%E5%A5%BD");
    std::fflush(nullptr);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    ::close(out);
    ::close(err);
  }
  EXPECT_EQ(told, Told::NotTaken);
  EXPECT_EQ(kit::readFile(terminal).valueOr("?"), "") << "the opener printed into the terminal";
  const std::string logged = kit::readFile(log).valueOr("");
  EXPECT_NE(logged.find("xdg-email: no method available for mailto:a@example.test?body=%E7%90%B4"), std::string::npos)
      << logged;
  EXPECT_NE(logged.find(" xdg-email (opener "), std::string::npos) << logged;
  EXPECT_NE(logged.find(") started\n"), std::string::npos) << logged;
  EXPECT_NE(logged.find(") exited with status 3\n"), std::string::npos) << logged;
  EXPECT_EQ(logged.find("xxx"), std::string::npos) << "the full log was not moved aside";
  EXPECT_EQ(fs::file_size(fs::path(log) += ".1"), UrlHandOver::kOpenerLogLimit + 1);
  EXPECT_EQ(fs::status(log).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

// What a desktop cannot do is said as such: no call, text, setting or phone
// map is told as if it had happened, and nothing reaches an opener.
TEST_F(HandOverTest, CallsTextsSettingsAndRefusalsSayThatNothingOpened) {
  Application::shared().addInstalledScheme("baidumap");
  struct Case {
    std::string url;
    UrlHandOver::Notice notice;
  };
  for (const Case& c : std::vector<Case>{
           {"tel://4008001234", {"电脑不能拨打电话，请用手机拨打", "4008001234"}},
           {"telprompt://4008001234", {"电脑不能拨打电话，请用手机拨打", "4008001234"}},
           {"sms:10086", {"电脑不能发送短信，请用手机发送至", "10086"}},
           {"prefs:root=LOCATION_SERVICES", {"电脑上没有手机的系统设置，未能打开", "prefs:root=LOCATION_SERVICES"}},
           {"baidumap://map/direction?x=1", {"电脑上没有“baidumap”应用，未能打开", "baidumap://map/direction?x=1"}},
           {"maps://?saddr=Current%20Location&daddr=31.23,121.47",
            {"没有可以打开此地址的应用", "maps://?saddr=Current Location&daddr=31.23,121.47"}},
           {"weixin://app/1", {"没有可以打开此地址的应用", "weixin://app/1"}},
           {"file:///etc/passwd", {"没有可以打开此地址的应用", "file:///etc/passwd"}},
       }) {
    opener.clear();
    EXPECT_EQ(openAndWait(c.url), Told::NotTaken) << c.url;
    EXPECT_EQ(drawnNotice(), c.notice) << c.url;
    EXPECT_TRUE(opener.got().empty()) << "nothing but a web or mail address reaches an opener: " << c.url;
  }
}

// The openers are the desktop's own programs: they are on this machine because
// the packages both ./run.sh and ./test.sh install hold them, so that a
// desktop set up by the README's commands has them too.
TEST(HandOverPackages, TheOpenersComeWithThePackagesTheCommandsInstall) {
  std::set<std::string> listed;
  std::ifstream list(std::string(VT_SOURCE_DIR) + "/scripts/packages.txt");
  ASSERT_TRUE(list) << "no package list";
  for (std::string line; std::getline(list, line);) {
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    for (std::string word; words >> word;) listed.insert(word);
  }
  for (const char* opener : {UrlHandOver::kBrowserOpener, UrlHandOver::kMailOpener}) {
    SCOPED_TRACE(opener);
    // Where the machine has it, and which package put it there (dpkg's own answer).
    std::string found;
    for (const char* dir : {"/usr/bin/", "/bin/", "/usr/local/bin/"})
      if (fs::exists(std::string(dir) + opener)) {
        found = std::string(dir) + opener;
        break;
      }
    ASSERT_FALSE(found.empty()) << "the opener is not installed";
    const std::string command = "dpkg-query -S '" + found + "' 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    ASSERT_TRUE(pipe);
    std::string answer;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe.get())) answer += buffer;
    const std::string package = answer.substr(0, answer.find(':'));
    ASSERT_FALSE(package.empty()) << "no package owns " << found;
    EXPECT_TRUE(listed.count(package)) << package << " is not in scripts/packages.txt";
  }
}

}  // namespace
}  // namespace kit::render
