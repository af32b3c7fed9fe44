// Addresses handed to the system on the desktop: web and map addresses reach
// the browser opener as one argument, mail addresses the same opener (for the
// mail program) with only their mail fields, and every hand-over shows a
// notice that tells what happened, never that a call or a setting opened.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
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

// A browser opener of our own on PATH: it writes the arguments it was given.
class HandOverTest : public testing::RenderTest {
 protected:
  HandOverTest() {
    auto back = make<View>(window->bounds());
    back->backgroundColor = Color::whiteColor();
    window->addSubview(back);
  }
  ~HandOverTest() override { fs::remove_all(dir); }
  // The arguments the opener got, one a line.
  std::vector<std::string> browserGot() { return opener.got(); }
  // The notice on the key window (what happened, and the address beneath it),
  // checked to be drawn.
  UrlHandOver::Notice drawnNotice() {
    auto overlays = ProgressOverlay::overlaysOn(window.get());
    if (overlays.empty()) return {"(no notice)", ""};
    auto notice = overlays.back();
    window->layoutIfNeeded();
    QImage image = Renderer::render(*window, 1, Qt::white);
    if (ink(image, QRectF(0, 200, 375, 267)) < 200) return {"(notice not drawn)", ""};
    return {notice->labelText, notice->detailsLabelText};
  }
  fs::path dir = fs::temp_directory_path() / ("vt-handover-" + std::to_string(::getpid()));
  testing::RecordingBrowserOpener opener{dir};
};

TEST_F(HandOverTest, WebAndMapAddressesOpenInTheBrowserWithTheirNotice) {
  struct Case {
    std::string url;
    std::string browser;
  };
  for (const Case& c : std::vector<Case>{
           {"https://example.test/a?b=1;rm -rf /", "https://example.test/a?b=1;rm -rf /"},
           {"maps://?saddr=Current%20Location&daddr=31.23,121.47", "https://maps.apple.com/?saddr=Current%20Location&daddr=31.23,121.47"},
           {"itms-apps://itunes.apple.com/cn/app/id1", "https://itunes.apple.com/cn/app/id1"},
       }) {
    fs::remove(dir / "got");
    EXPECT_TRUE(Application::shared().openURL(c.url)) << c.url;
    EXPECT_EQ(browserGot(), std::vector<std::string>{c.browser}) << "one argument, no shell: " << c.url;
    EXPECT_EQ(drawnNotice(), (UrlHandOver::Notice{"已在浏览器中打开", c.browser}));
    ProgressOverlay::hideAllOn(window.get(), false);
  }
}

TEST_F(HandOverTest, MailAddressesGoToTheMailProgramWithOnlyTheirMailFields) {
  struct Case {
    std::string url, handed, to;
  };
  for (const Case& c : std::vector<Case>{
           {"mailto:service@example.test?subject=%E5%8F%8D%E9%A6%88&body=a%0D%0Ab",
            "mailto:service@example.test?subject=%E5%8F%8D%E9%A6%88&body=a%0D%0Ab", "service@example.test"},
           // A mail program may attach a file of this machine: that field stays behind.
           {"mailto:a@example.test?attach=%2Fetc%2Fpasswd&Subject=hi&x=1&body=b#f", "mailto:a@example.test?Subject=hi&body=b",
            "a@example.test"},
           {"mailto:a@example.test,b%40example.test", "mailto:a@example.test,b%40example.test",
            "a@example.test,b@example.test"},
       }) {
    fs::remove(dir / "got");
    EXPECT_TRUE(Application::shared().openURL(c.url)) << c.url;
    EXPECT_EQ(browserGot(), std::vector<std::string>{c.handed}) << "one argument, no shell: " << c.url;
    EXPECT_EQ(drawnNotice(), (UrlHandOver::Notice{"邮件已交给电脑的邮件程序", c.to}));
    ProgressOverlay::hideAllOn(window.get(), false);
  }
}

// What a desktop cannot do is said as such: no call, text or setting is told
// as if it had happened, and nothing reaches the opener.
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
           {"weixin://app/1", {"没有可以打开此地址的应用", "weixin://app/1"}},
           {"file:///etc/passwd", {"没有可以打开此地址的应用", "file:///etc/passwd"}},
       }) {
    fs::remove(dir / "got");
    Application::shared().openURL(c.url);
    EXPECT_EQ(drawnNotice(), c.notice) << c.url;
    EXPECT_TRUE(UrlHandOver::waitForChildren(std::chrono::seconds(20)));
    EXPECT_FALSE(fs::exists(dir / "got")) << "nothing but a web or mail address reaches the opener: " << c.url;
    ProgressOverlay::hideAllOn(window.get(), false);
  }
}

TEST_F(HandOverTest, AnOpenerThatCannotStartIsSaid) {
  ::setenv("PATH", (dir / "none").c_str(), 1);
  Application::shared().openURL("https://example.test/");
  EXPECT_EQ(drawnNotice(), (UrlHandOver::Notice{"无法打开浏览器", "https://example.test/"}));
  ProgressOverlay::hideAllOn(window.get(), false);
  Application::shared().openURL("mailto:a@example.test?body=x");
  EXPECT_EQ(drawnNotice(), (UrlHandOver::Notice{"无法打开电脑的邮件程序，邮件未发出", "a@example.test"}));
}

}  // namespace
}  // namespace kit::render
