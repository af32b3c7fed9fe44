// The common web page: links that open details through their fragment, the
// hosts a page may load, the share and save buttons by page, the special
// topic's share texts, and saving the invoice form's picture.
#include <gtest/gtest.h>

#include "app/foundation/CustomNavigationController.h"
#include "app/foundation/VTCommonWebViewController.h"
#include "app/foundation/tests/ApiStandIn.h"
#include "kit/device/PhotoAlbum.h"
#include "kit/foundation/Paths.h"
#include "kit/ui/Label.h"

namespace app {
namespace {

using namespace kit::ui;

// Stands in for both detail screens; its id names the factory that made it and the id it was
// given, so one dynamic_cast and one string comparison check both.
class DetailScreen : public VTBaseViewController {
 public:
  explicit DetailScreen(std::string id) : id(std::move(id)) {}
  std::string id;
};

// Each test gets a page pushed over a plain root, so that leaving the page has somewhere to land.
class WebPageTest : public testing::ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    // The factories are static and outlive the test, so TearDown clears them before the base class
    // takes its part down. The "course " and "teacher " prefixes show which of the two was called.
    VTCommonWebViewController::courseDetailFactory() = [](const std::string& id) {
      return std::make_shared<DetailScreen>("course " + id);
    };
    VTCommonWebViewController::teacherDetailFactory() = [](const std::string& id) {
      return std::make_shared<DetailScreen>("teacher " + id);
    };
  }
  void TearDown() override {
    VTCommonWebViewController::courseDetailFactory() = nullptr;
    VTCommonWebViewController::teacherDetailFactory() = nullptr;
    ApiTest::TearDown();
  }
  // Builds a new root and navigation controller on every call, so a test that opens a second page
  // starts from a clean stack and `nav` and `root` then refer to the new one. The address, origin
  // and topic id are set before the push, because the page has already started its load when this
  // returns.
  std::shared_ptr<VTCommonWebViewController> open(const std::string& url, const std::string& comeFrom = "") {
    root = std::make_shared<VTBaseViewController>();
    nav = std::make_shared<CustomNavigationController>(root);
    window->setRootViewController(nav);
    auto page = std::make_shared<VTCommonWebViewController>();
    page->webURL = url;
    page->comeFrom = comeFrom;
    page->specialId = "31";
    nav->pushViewController(page, false);
    driver.finishAnimations();
    return page;
  }
  // The fading alert text (already fading, so no longer counted as visible).
  static bool alertShown(VTCommonWebViewController& web, const std::string& text) {
    // Looks only at the direct children of the page's view and compares the whole text; a label
    // counts for as long as it stays there, however faded.
    for (const auto& v : web.view()->subviews())
      if (auto label = std::dynamic_pointer_cast<Label>(v); label && label->text() == text) return true;
    return false;
  }
  // The server's root must end in a slash, as the folder is appended directly.
  std::string page(const std::string& name) { return server.root() + "h5_v6/" + name; }
  std::shared_ptr<VTBaseViewController> root;
};

TEST_F(WebPageTest, FragmentLinksOpenDetailsAndBackThenLeavesThePage) {
  auto web = open(page("special.html?id=31"), VTCommonWebViewController::kCourseSpecial);
  ASSERT_EQ(web->webView->loads().size(), 1u);
  // The page is asked for past the local cache, so a changed page shows at once.
  EXPECT_EQ(web->webView->loads()[0].cachePolicy, URLRequestCachePolicy::ReloadIgnoringLocalCacheData);
  web->webView->finishLoading("暑期钢琴专题");
  EXPECT_EQ(web->titleLabel->text(), "暑期钢琴专题");

  EXPECT_TRUE(web->webView->simulateLinkLoad(page("list.html")));
  web->webView->finishLoading("列表");
  // The second finished page gives the web view something to go back to.
  EXPECT_TRUE(web->isCanGobBack);
  EXPECT_TRUE(web->webView->simulateLinkLoad(page("list.html#subject_c=12")));  // still followed
  driver.finishAnimations();
  auto* detail = dynamic_cast<DetailScreen*>(nav->topViewController());
  ASSERT_TRUE(detail);
  EXPECT_EQ(detail->id, "course 12");
  nav->popViewControllerAnimated(false);
  driver.finishAnimations();
  // Coming back from the detail screen has cleared the flag, so the next back press leaves for the
  // root instead of stepping back to the first web page.
  EXPECT_FALSE(web->isCanGobBack);
  web->baseBackButtonClick();
  driver.finishAnimations();
  EXPECT_EQ(nav->topViewController(), root.get());
}

TEST_F(WebPageTest, FragmentKeysAndTeachers) {
  auto web = open(page("special.html"));
  // A fragment with an unknown key is still loaded as a plain link, but no screen is pushed for
  // it.
  EXPECT_TRUE(web->webView->simulateLinkLoad(page("t.html#other=5")));
  driver.finishAnimations();
  EXPECT_EQ(nav->topViewController(), web.get());
  EXPECT_FALSE(web->isCanGobBack);
  EXPECT_TRUE(web->webView->simulateLinkLoad(page("t.html#subject_t=501")));
  driver.finishAnimations();
  auto* detail = dynamic_cast<DetailScreen*>(nav->topViewController());
  ASSERT_TRUE(detail);
  EXPECT_EQ(detail->id, "teacher 501");
}

TEST_F(WebPageTest, OnlyOwnAndAllowedHostsLoad) {
  struct Case {
    std::string url;
    bool loads;
  };
  const Case cases[] = {
      {page("a.html"), true},
      {"http://127.0.0.1:1/other-port-same-host.html", true},
      {"http://evil.example/phish.html#subject_c=12", false},
      {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},
  };
  auto web = open(page("special.html"));
  for (const auto& c : cases) {
    EXPECT_EQ(web->webView->simulateLinkLoad(c.url), c.loads) << c.url;
  }
  driver.finishAnimations();
  EXPECT_EQ(nav->topViewController(), web.get()) << "a refused link opens nothing";

  // The page's first address passes the same check as its links, so nothing is loaded at all.
  auto pushed = open("http://evil.example/start.html");
  EXPECT_TRUE(pushed->webView->loads().empty());
}

TEST_F(WebPageTest, UidGoesOnlyToOurOwnHost) {
  using W = VTCommonWebViewController;
  // The uid joins with & when the address already has a query and with ? when it has none. An &
  // inside the uid is escaped, so 4&2 becomes 4%262 and cannot start another parameter. An empty
  // uid or another host leaves the address unchanged.
  EXPECT_EQ(W::addressWithUid(page("act.html?id=3"), "42"), page("act.html?id=3&uid=42"));
  EXPECT_EQ(W::addressWithUid(page("act.html"), "4&2"), page("act.html?uid=4%262"));
  EXPECT_EQ(W::addressWithUid(page("act.html?id=3"), ""), page("act.html?id=3"));
  EXPECT_EQ(W::addressWithUid("http://other.example/act.html?id=3", "42"), "http://other.example/act.html?id=3");
}

TEST_F(WebPageTest, RightButtonFollowsThePage) {
  auto web = open(page("invoiceInfo.html"));
  web->webView->finishLoading(VTCommonWebViewController::kInvoiceTitle);
  // Finishing the same page twice must replace the save button, not stack another on it: a
  // leftover would make the count below three.
  web->webView->reload();
  web->webView->finishLoading(VTCommonWebViewController::kInvoiceTitle);
  ASSERT_TRUE(web->rightButton);
  EXPECT_EQ(web->rightButton->currentBackgroundImage()->name(), "save_btn_icon");
  EXPECT_EQ(driver.findAll<Button>(web->naviView.get()).size(), 2u) << tree();  // back and one save button

  // A page with neither the invoice title nor a special origin loses the button left by the page
  // before.
  web->webView->simulateLinkLoad(page("plain.html"));
  web->webView->finishLoading("");
  EXPECT_FALSE(web->rightButton);
  EXPECT_EQ(web->titleLabel->text(), "");

  // Here the origin brings the share button, whatever the title says.
  auto topic = open(page("special.html"), VTCommonWebViewController::kTeacherSpecial);
  topic->webView->finishLoading("名师推荐");
  ASSERT_TRUE(topic->rightButton);
  EXPECT_EQ(topic->rightButton->currentBackgroundImage()->name(), "share_btn_icon");
}

TEST_F(WebPageTest, SpecialTopicSharesWithItsId) {
  auto web = open(page("special.html"), VTCommonWebViewController::kCourseSpecial);
  web->webView->finishLoading("专题");
  driver.tap(web->rightButton);
  driver.finishAnimations();
  ASSERT_TRUE(web->shareFlow->shareView);
  driver.tap(driver.findByTag(VTShareView::kWechat, web->shareFlow->shareView.get()));
  // The request leaves asynchronously, so the journal is read only once it has an entry.
  waitFor([&] { return !server.journal().empty(); });
  const auto request = server.journal().back();
  EXPECT_EQ(request["query"]["type"].textOr(""), "-1");
  EXPECT_EQ(request["query"]["way"].textOr(""), "2");
  // The 31 is the specialId that open() gave the page.
  EXPECT_EQ(request["query"]["special_id"].textOr(""), "31");
}

TEST_F(WebPageTest, InvoicePictureIsSavedToTheAlbum) {
  auto& album = kit::device::PhotoAlbum::shared();
  // The album is shared by the whole process, so it is emptied before the test and again after it.
  album.reset();
  auto web = open(page("invoiceInfo.html"));
  web->webView->finishLoading(VTCommonWebViewController::kInvoiceTitle);
  EXPECT_TRUE(driver.tap(web->rightButton));
  waitFor([&] { return alertShown(*web, VTCommonWebViewController::kSavedText); });
  EXPECT_EQ(album.savedPictures().size(), 1u);
  EXPECT_EQ(server.journal().back()["path"].textOr(""), "/h5_v6/imgs/varexcel.gif");

  // From here the same picture path answers 404, so the second tap takes the failure branch.
  server.rule(kit::Value::object({{"path", "/h5_v6/imgs/varexcel.gif"}, {"mode", "status"}, {"status", 404}}));
  driver.advance(3);
  driver.tap(web->rightButton);
  waitFor([&] { return alertShown(*web, VTCommonWebViewController::kSaveFailedText); });
  // Still the one picture of the first tap: a failed download adds nothing.
  EXPECT_EQ(album.savedPictures().size(), 1u);
  album.reset();
}

// The demo's invoice page: its save button keeps the form's real picture (a
// 640 x 720 table of the invoice fields, not a one-pixel stand-in) in the
// album, byte for byte as the page's stand-in serves it.
TEST_F(WebPageTest, TheDemoInvoiceFormIsSavedWhole) {
  testing::ApiServerProcess demo("vt-demo-invoice", {std::string(VT_SOURCE_DIR) + "/tools/api_server/demo"});
  ASSERT_NE(demo.port(), 0) << "the demo stand-in did not start";
  // The app's base address moves to the demo server before the page opens, so page and app name
  // the same server.
  Singleton::shareSingleton().requestHttpURL = demo.root();
  auto& album = kit::device::PhotoAlbum::shared();
  album.reset();
  auto web = open(demo.root() + "h5_v6/invoiceInfo.html");
  web->webView->finishLoading(VTCommonWebViewController::kInvoiceTitle);
  ASSERT_TRUE(driver.tap(web->rightButton)) << tree();
  waitFor([&] { return alertShown(*web, VTCommonWebViewController::kSavedText); });
  // Stops the test here if nothing was saved, since front() needs an element.
  ASSERT_EQ(album.savedPictures().size(), 1u);
  const auto saved = kit::readFile(album.savedPictures().front());
  ASSERT_TRUE(saved.ok());
  const auto served = kit::readFile(std::string(VT_SOURCE_DIR) + "/tools/api_server/demo/h5_v6/imgs/varexcel.gif");
  ASSERT_TRUE(served.ok());
  EXPECT_EQ(saved.value(), served.value()) << "the picture as served";
  EXPECT_EQ(kit::device::pictureSize(saved.value()), kit::ui::Size(640, 720));
  album.reset();
}

}  // namespace
}  // namespace app
