// Web pages as a user meets them: fetched by address from a server on
// loopback, laid out with their pictures, drawn, scrolled, and their links
// followed through the web view's delegate (a link within the page shown
// scrolls it, fetching nothing); addresses that must never be loaded (other
// schemes, local files) are refused.
#include <gtest/gtest.h>

#include <QBuffer>

#include "kit/foundation/RunLoop.h"
#include "kit/render/CachingImageLoader.h"
#include "kit/render/HtmlPage.h"
#include "kit/render/HtmlPageLoader.h"
#include "kit/render/tests/FileServer.h"
#include "kit/render/tests/RenderTestSupport.h"
#include "kit/ui/WebView.h"

namespace kit::render {
namespace {

using namespace kit::ui;
using namespace std::chrono_literals;

constexpr auto kPageWait = 10s;

std::string png(QColor color, int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(color);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  img.save(&buffer, "PNG");
  return bytes.toStdString();
}

const char* const kVenue = R"html(<!DOCTYPE html><html><head><meta charset="utf-8"><title>人民广场琴房</title>
<style>body { margin: 0; } h1 { color: #1eb482; font-size: 30px; margin: 0; } img { width: 200px; height: 100px; }
.far { margin-top: 900px; }</style></head>
<body><h1>人民广场琴房</h1><img src="pics/room.png"><img src="file:///etc/passwd"><img src="data:image/png;base64,AAAA">
<p><a href="course.html#cid=1024" style="font-size: 30px">少儿钢琴启蒙</a></p>
<p><a href="javascript:alert(1)" style="font-size: 30px">脚本</a></p>
<script>document.title = "changed";</script><p class="far">底部</p></body></html>)html";

// Its look comes from linked sheets only: one that imports another, one that
// is not there and one on a scheme never fetched.
const char* const kStyled = R"html(<!DOCTYPE html><html><head><meta charset="utf-8"><title>样式</title>
<link rel="stylesheet" href="css/page.css"><link rel="stylesheet" href="css/missing.css">
<link rel="stylesheet" href="file:///etc/passwd"></head>
<body><h1>人民广场琴房</h1><div class="band"></div></body></html>)html";

// A topic page: its contents at the top link down to its parts, by id, by an
// old-style named anchor (addressed in full) and to an anchor it lacks.
const char* const kTopic = R"html(<!DOCTYPE html><html><head><meta charset="utf-8"><title>专题</title>
<style>body { margin: 0; } h2 { color: #1eb482; font-size: 30px; margin: 0; } .gap { height: 900px; }
a { font-size: 30px; display: block; }</style></head>
<body><a href="#part2">第二部分</a><a href="topic.html#old">旧的部分</a><a href="#nowhere">没有的部分</a>
<div class="gap"></div><h2 id="part2">第二部分</h2><div class="gap"></div><a name="old"></a><h2>旧的部分</h2>
<div class="gap"></div></body></html>)html";

// Records what the web view asks and reports; refuses the addresses it is told to.
class Delegate : public Responder, public WebViewDelegate {
 public:
  std::vector<std::string> asked, started, finished, failed;
  std::string refuse;
  bool shouldStartLoadWithRequest(WebView*, const URLRequest& r, WebViewNavigationType type) override {
    asked.push_back(r.url + (type == WebViewNavigationType::LinkClicked ? " link" : ""));
    return refuse.empty() || r.url.find(refuse) == std::string::npos;
  }
  void webViewDidStartLoad(WebView* w) override { started.push_back(w->request()->url); }
  void webViewDidFinishLoad(WebView* w) override { finished.push_back(w->documentTitle()); }
  void didFailLoadWithError(WebView*, const std::string& e) override { failed.push_back(e); }
};

class WebPageTest : public testing::RenderTest {
 protected:
  WebPageTest() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vt-pages-XXXXXX").string();
    disk = mkdtemp(pattern.data());
    Pictures::shared().forgetAll();
    images = CachingImageLoader::install(disk);
    pages = HtmlPageLoader::install();
    root = make<View>(Rect(0, 0, 375, 667));
    root->backgroundColor = Color::whiteColor();
    web = make<WebView>(Rect(0, 64, 375, 603));
    web->delegate = &delegate;
    root->addSubview(web);
  }
  ~WebPageTest() override {
    WebPageLoader::install(nullptr);
    ImageLoader::install(nullptr);
    Pictures::shared().forgetAll();
    std::error_code ec;
    std::filesystem::remove_all(disk, ec);
  }

  // Runs the main loop (real time, bounded) until the load in flight ended.
  void settle() {
    RunLoop::main().runUntil([this] { return !web->isLoading(); }, kPageWait);
    ASSERT_FALSE(web->isLoading()) << "the page did not arrive";
  }
  // Runs the main loop until the page's pictures arrived (or the time is up).
  void waitForPictures(size_t n) {
    RunLoop::main().runUntil(
        [&] {
          size_t have = 0;
          if (auto* page = dynamic_cast<HtmlPage*>(web->page().get()))
            for (const auto& url : page->pictureAddresses()) have += Pictures::shared().loaded(url) != nullptr;
          return have >= n;
        },
        kPageWait);
  }
  // Taps the page at a point of the web view (its own coordinates).
  void tap(Point p) { window->sendTap(web->convertPointTo(p, nullptr), 1); }

  testing::FileServer server{{
      {"/h5/venue.html", {kVenue, "text/html; charset=utf-8"}},
      {"/h5/pics/room.png", {png(QColor(200, 40, 40), 20, 10), "image/png"}},
      {"/h5/course.html", {"<html><head><title>课程</title></head><body>课程</body></html>", "text/html"}},
      {"/h5/topic.html", {kTopic, "text/html; charset=utf-8"}},
      {"/h5/styled.html", {kStyled, "text/html; charset=utf-8"}},
      {"/h5/css/page.css", {"@import url(more.css);\nbody { margin: 0; } h1 { color: #1eb482; font-size: 30px; margin: 0; }",
                            "text/css"}},
      {"/h5/css/more.css", {".band { background: #c82828; height: 50px; }", "text/css"}},
  }};
  Delegate delegate;
  std::filesystem::path disk;
  std::shared_ptr<CachingImageLoader> images;
  std::shared_ptr<HtmlPageLoader> pages;
  std::shared_ptr<View> root;
  std::shared_ptr<WebView> web;
};

TEST_F(WebPageTest, PageByAddressShowsItsTextAndPictureAndScrolls) {
  window->addSubview(root);
  web->loadRequest({server.url("/h5/venue.html")});
  settle();
  waitForPictures(1);
  EXPECT_EQ(delegate.finished, std::vector<std::string>{"人民广场琴房"}) << "the title, no script changed it";
  auto* page = dynamic_cast<HtmlPage*>(web->page().get());
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->pictureAddresses(), std::vector<std::string>{server.url("/h5/pics/room.png")})
      << "file: and data: pictures are never asked for";

  QImage shot = Renderer::render(*root, 2);
  Renderer::saveScreenshot(*root, screenshotPath("web-page").string(), 2);
  EXPECT_GT(count(shot, QRectF(0, 64, 375, 40), 30, 180, 130, 2, 40), 100) << "the green heading";
  EXPECT_GT(count(shot, QRectF(0, 100, 375, 110), 200, 40, 40, 2, 10), 20000) << "the picture at 200 x 100";
  EXPECT_GT(web->scrollView()->contentSize().height, 900) << "the page is longer than the view";

  web->scrollView()->setContentOffset({0, 300});
  QImage scrolled = Renderer::render(*root, 2);
  EXPECT_EQ(count(scrolled, QRectF(0, 64, 375, 603), 200, 40, 40, 2, 10), 0) << "scrolled away with the page";
}

TEST_F(WebPageTest, LinkedStylesheetsApplyAndAMissingOneIsLeftOut) {
  window->addSubview(root);
  web->loadRequest({server.url("/h5/styled.html")});
  settle();
  EXPECT_EQ(delegate.finished, std::vector<std::string>{"样式"});
  EXPECT_TRUE(delegate.failed.empty());
  QImage shot = Renderer::render(*root, 2);
  Renderer::saveScreenshot(*root, screenshotPath("web-page-styled").string(), 2);
  EXPECT_GT(count(shot, QRectF(0, 64, 375, 40), 30, 180, 130, 2, 40), 100) << "the linked sheet's green heading";
  EXPECT_GT(count(shot, QRectF(0, 100, 375, 70), 200, 40, 40, 2, 10), 40000) << "the imported sheet's red band";
}

TEST_F(WebPageTest, TappedLinksGoThroughTheDelegateAndScriptLinksGoNowhere) {
  window->addSubview(root);
  web->loadRequest({server.url("/h5/venue.html")});
  settle();
  waitForPictures(1);
  root->layoutIfNeeded();
  // Find the course link's line: tap down the page's left side, row by row,
  // until a link is asked for.
  std::vector<std::string> linksAsked;
  double linkY = 0;
  for (double y = 5; y < 600 && linksAsked.empty(); y += 4) {
    tap({40, y});
    linkY = y;
    for (const auto& a : delegate.asked)
      if (a.find(" link") != std::string::npos) linksAsked.push_back(a);
  }
  ASSERT_EQ(linksAsked.size(), 1u);
  EXPECT_EQ(linksAsked[0], server.url("/h5/course.html#cid=1024") + " link") << "resolved against the page";
  settle();
  EXPECT_EQ(delegate.finished.back(), "课程");
  EXPECT_TRUE(web->canGoBack());

  web->goBack();
  settle();
  delegate.asked.clear();
  for (double y = linkY + 24; y < linkY + 120; y += 4) tap({20, y});  // the script link's line
  for (const auto& a : delegate.asked) EXPECT_EQ(a.find("javascript"), std::string::npos) << a;
}

// A link that changes only the fragment of the page shown fetches nothing:
// the delegate is asked as for any link, the page stays (no start, no
// finish, the same page, one request to the server) and scrolls to the
// anchor, drawn at the top of the view; an anchor the page lacks leaves it
// where it is; back and forward move between the places without a fetch.
TEST_F(WebPageTest, FragmentLinksScrollTheShownPageToTheirAnchorWithoutFetching) {
  window->addSubview(root);
  const std::string topic = server.url("/h5/topic.html");
  web->loadRequest({topic});
  settle();
  root->layoutIfNeeded();
  auto shown = web->page();
  auto* page = dynamic_cast<HtmlPage*>(shown.get());
  ASSERT_NE(page, nullptr);
  const auto part2 = page->anchorTop("part2"), old = page->anchorTop("old");
  ASSERT_TRUE(part2 && old);
  EXPECT_GT(*part2, 900);
  EXPECT_GT(*old, *part2 + 900);
  // Where the page draws a link to `address`, in the web view's coordinates.
  auto linkTo = [&](const std::string& address) -> std::optional<Point> {
    for (double y = 2; y < 200; y += 3)
      if (auto link = page->linkAt({40, y + web->scrollView()->contentOffset().y}); link && *link == address)
        return Point{40, y};
    return std::nullopt;
  };
  const double most = web->scrollView()->contentSize().height - web->scrollView()->bounds().height();
  // The green heading drawn in the view's top band.
  auto headingAtTop = [&] {
    return count(Renderer::render(*root, 2), QRectF(0, 64, 375, 40), 30, 180, 130, 2, 40) > 100;
  };
  EXPECT_TRUE(headingAtTop() == false) << "the contents, not a heading, are at the top";
  struct Step {
    std::string link;  // tapped, scrolled to `from` first; empty: back
    double from, offset;
  };
  for (const Step& step : std::vector<Step>{{topic + "#part2", 0, *part2},
                                            {"", 0, 0},
                                            {topic + "#nowhere", 30, 30},
                                            {topic + "#old", 0, std::min(*old, most)}}) {
    SCOPED_TRACE(step.link.empty() ? "back" : step.link);
    delegate.asked.clear();
    if (step.link.empty()) {
      ASSERT_TRUE(web->canGoBack());
      web->goBack();
    } else {
      web->scrollView()->setContentOffset({0, step.from});
      auto at = linkTo(step.link);
      ASSERT_TRUE(at) << "the contents draw no link to " << step.link;
      tap(*at);
      EXPECT_EQ(delegate.asked, std::vector<std::string>{step.link + " link"});
    }
    EXPECT_FALSE(web->isLoading());
    EXPECT_EQ(web->page(), shown) << "the page was fetched again";
    EXPECT_EQ(web->scrollView()->contentOffset().y, step.offset);
    if (step.link == topic + "#part2") {
      EXPECT_TRUE(headingAtTop()) << "the part's heading is not drawn at the top";
      Renderer::saveScreenshot(*root, screenshotPath("web-page-fragment").string(), 2);
    }
  }
  EXPECT_EQ(web->request()->url, topic + "#old");
  EXPECT_TRUE(delegate.started.size() == 1 && delegate.finished.size() == 1) << "a move within the page was reported as a load";
  EXPECT_EQ(server.hits("/h5/topic.html"), 1);

  // The address without a fragment, asked for again, is a load as in a browser.
  web->simulateLinkLoad(topic);
  settle();
  EXPECT_EQ(delegate.started.size(), 2u);
  EXPECT_EQ(server.hits("/h5/topic.html"), 2);
}

TEST_F(WebPageTest, RefusedAndUnreachableAddressesFail) {
  struct Case {
    std::string url;
    const char* why;
  } cases[] = {
      {"file:///etc/passwd", "a local file"},
      {"data:text/html,<h1>x</h1>", "a data address"},
      {server.url("/h5/missing.html"), "a page the server does not have"},
  };
  for (const auto& c : cases) {
    delegate.failed.clear();
    web->loadRequest({c.url});
    settle();
    EXPECT_EQ(delegate.failed.size(), 1u) << c.why;
  }
  delegate.refuse = "venue";
  web->loadRequest({server.url("/h5/venue.html")});
  EXPECT_FALSE(web->isLoading()) << "the delegate refused: nothing is fetched";
  EXPECT_EQ(server.hits("/h5/venue.html"), 0);
}

TEST_F(WebPageTest, HtmlGivenAsTextIsLaidOutAgainstItsBase) {
  window->addSubview(root);
  web->loadHTMLString(R"(<p style="color:#1EB482; font-size:30px">课程介绍</p><img src="pics/room.png">)",
                      server.url("/h5/"));
  settle();
  waitForPictures(1);
  QImage shot = Renderer::render(*root, 2);
  EXPECT_GT(count(shot, QRectF(0, 64, 375, 80), 30, 180, 130, 2, 10), 20);
  EXPECT_GT(count(shot, QRectF(0, 64, 375, 200), 200, 40, 40, 2, 10), 100) << "the relative picture";
}

TEST_F(WebPageTest, AddressesResolveOnlyToHttpAndHttps) {
  const std::string base = "http://h.example/h5_v6/venue.html?sid=7#top";
  struct Case {
    const char* reference;
    std::optional<std::string> expected;
  } cases[] = {
      {"course.html#cid=1", "http://h.example/h5_v6/course.html#cid=1"},
      {"#tid=5", "http://h.example/h5_v6/venue.html?sid=7#tid=5"},
      {"?trapmap=trapmap", "http://h.example/h5_v6/venue.html?trapmap=trapmap"},
      {"../pic/a.jpg", "http://h.example/pic/a.jpg"},
      {"/pic/./b/../c.jpg", "http://h.example/pic/c.jpg"},
      {"//cdn.example/x.png", "http://cdn.example/x.png"},
      {"https://s.example/p.html", "https://s.example/p.html"},
      {"  pics/a.png ", "http://h.example/h5_v6/pics/a.png"},
      {"map.html?title=琴房&x=%E7", "http://h.example/h5_v6/map.html?title=%E7%90%B4%E6%88%BF&x=%E7"},
      {"file:///etc/passwd", std::nullopt},
      {"data:image/png;base64,AAAA", std::nullopt},
      {"javascript:alert(1)", std::nullopt},
      {"ftp://h.example/a", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(HtmlPage::resolve(base, c.reference), c.expected) << c.reference;
}

}  // namespace
}  // namespace kit::render
