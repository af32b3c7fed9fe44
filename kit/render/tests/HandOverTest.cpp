// Addresses handed to the system on the desktop: web and store addresses
// reach the browser opener as one argument, mail addresses the mail opener
// with only their mail fields and the application's files, and every
// hand-over shows, once the opener has answered, a notice that tells what
// happened: never that a call, a setting or a mail nothing took went through.
#include <gtest/gtest.h>

#include <unistd.h>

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
#include <vector>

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
class HandOverTest : public testing::RenderTest {
 protected:
  using Answer = testing::RecordingBrowserOpener::Answer;
  HandOverTest() {
    auto back = make<View>(window->bounds());
    back->backgroundColor = Color::whiteColor();
    window->addSubview(back);
  }
  ~HandOverTest() override { fs::remove_all(dir); }
  // Hands url over as a screen does and waits for the opener's answer: what
  // the completion was told (nothing when it was not told exactly once).
  std::optional<bool> openAndWait(const std::string& url, const Application::OpenURLOptions& options = {}) {
    std::vector<bool> told;
    Application::shared().openURL(url, options, [&told](bool taken) { told.push_back(taken); });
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
  fs::path dir = fs::temp_directory_path() / ("vt-handover-" + std::to_string(::getpid()));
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
    EXPECT_EQ(openAndWait(c.url, options), true) << c.url;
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
    EXPECT_EQ(openAndWait(c.url, options), true) << c.url;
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
    EXPECT_EQ(openAndWait("https://map.example.test/navigation?to=1%2C2%2C%E4%BA%BA", route), false);
    EXPECT_EQ(drawnNotice(), (UrlHandOver::Notice{"无法打开浏览器", "网页地图：我的位置 → 人民广场"}));
    EXPECT_EQ(openAndWait("https://example.test/%E8%B7%AF"), false);
    EXPECT_EQ(drawnNotice(), (UrlHandOver::Notice{"无法打开浏览器", "https://example.test/路"}));
    Application::OpenURLOptions mail;
    mail.mailFiles = {"/tmp/Vantiro"};
    EXPECT_EQ(openAndWait("mailto:a@example.test?body=x", mail), false);
    EXPECT_EQ(drawnNotice(), (UrlHandOver::Notice{"无法打开电脑的邮件程序，邮件未发出", "a@example.test"}));
  }
}

// An opener that started its program in the foreground runs as long as the
// program: once its patience is over it counts as taken, and not before.
TEST_F(HandOverTest, AnOpenerStillRunningAfterItsPatienceHasStartedItsProgram) {
  const fs::path go = dir / "go";
  std::ofstream(dir / UrlHandOver::kBrowserOpener) << "#!/bin/sh\nwhile [ ! -e '" << go.string()
                                                   << "' ]; do sleep 0.05; done\nexit 0\n";
  std::vector<bool> told;
  Application::shared().openURL("https://example.test/", {}, [&told](bool taken) { told.push_back(taken); });
  driver.advance(std::chrono::duration<double>(UrlHandOver::kOpenerPatience).count() - 0.5);
  EXPECT_TRUE(told.empty()) << "answered before the opener did or its patience ended";
  EXPECT_TRUE(ProgressOverlay::overlaysOn(window.get()).empty());
  driver.advance(0.5);
  EXPECT_EQ(told, std::vector<bool>{true});
  EXPECT_EQ(drawnNotice(), (UrlHandOver::Notice{"已在浏览器中打开", "https://example.test/"}));
  std::ofstream(go) << "";
  EXPECT_TRUE(UrlHandOver::waitForAnswers(std::chrono::seconds(20)));
  EXPECT_EQ(told, std::vector<bool>{true}) << "told once";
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
    EXPECT_EQ(openAndWait(c.url), false) << c.url;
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
