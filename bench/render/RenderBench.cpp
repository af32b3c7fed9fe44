// Drawing one full 375 x 667 screen: a 64 pt bar with its title and line, a
// table of 20 rows (picture, title, two-line detail, price) and the 49 pt tab
// bar, at scale 1 and at the phone's scale 2. The goal is under 8 ms a frame
// on one core. Beside it the venue page of the demo (HTML, CSS and its
// pictures) fetched from the API stand-in, laid out and drawn at 375 pt: the
// goal is under 16 ms a frame once loaded. Runs on the offscreen platform.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "kit/foundation/Clock.h"
#include "kit/foundation/RunLoop.h"
#include "kit/net/tests/ServerProcess.h"
#include "kit/render/CachingImageLoader.h"
#include "kit/render/Fonts.h"
#include "kit/render/HtmlPage.h"
#include "kit/render/HtmlPageLoader.h"
#include "kit/render/Gui.h"
#include "kit/render/Pictures.h"
#include "kit/render/Renderer.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TableView.h"
#include "kit/ui/WebView.h"
#include "kit/ui/Window.h"

namespace {

using namespace kit::ui;

constexpr long kRows = 20;
constexpr double kRowHeight = 90;

class CourseCell : public TableViewCell {
 public:
  explicit CourseCell(const std::string& id) : TableViewCell(TableViewCellStyle::Default, id) {
    picture = make<ImageView>(Rect(12, 10, 93, 70));
    picture->image = Image::imageNamed("placeHolder4v3");
    picture->cornerRadius = 4;
    picture->clipsToBounds = true;
    contentView()->addSubview(picture);
    title = make<Label>(Rect(115, 10, 248, 20));
    title->font = Font::fontWithName("STHeitiSC-Light", 15);
    title->textColor = Color::rgb(51, 51, 51);
    contentView()->addSubview(title);
    detail = make<Label>(Rect(115, 32, 248, 34));
    detail->font = Font::fontWithName("STHeitiSC-Light", 12);
    detail->textColor = Color::rgb(153, 153, 153);
    detail->numberOfLines = 2;
    contentView()->addSubview(detail);
    price = make<Label>(Rect(115, 66, 248, 16));
    price->font = Font::fontWithName("STHeitiSC-Light", 13);
    price->textColor = Color::rgb(30, 180, 130);
    price->textAlignment = TextAlignment::Right;
    contentView()->addSubview(price);
  }
  std::shared_ptr<ImageView> picture;
  std::shared_ptr<Label> title, detail, price;
};

class Courses : public TableViewDataSource, public TableViewDelegate {
 public:
  long numberOfRowsInSection(TableView*, long) override { return kRows; }
  std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView* table, const IndexPath& ip) override {
    auto cell = std::dynamic_pointer_cast<CourseCell>(table->dequeueReusableCellWithIdentifier("course"));
    if (!cell) cell = std::make_shared<CourseCell>("course");
    cell->title->setText("少儿钢琴启蒙课程 第" + std::to_string(ip.row + 1) + "期");
    cell->detail->setText("由专业老师一对一授课，循序渐进培养孩子的乐感与节奏感，适合4至8岁零基础的小朋友");
    cell->price->setText("¥" + std::to_string(120 + ip.row) + ".00/课时");
    return cell;
  }
  std::optional<double> heightForRowAtIndexPath(TableView*, const IndexPath&) override { return kRowHeight; }
};

struct Stage {
  Stage() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    kit::render::ensureGui();
    kit::render::installTextMeasurer();
    kit::render::Pictures::shared().setAssetsFolder(std::filesystem::path(VT_SOURCE_DIR) / "assets");
    kit::render::Pictures::shared().installCatalog();
    Screen::main().setSize(Screen::kSize375x667);
    window = make<Window>(Rect(0, 0, 375, 667));
    window->backgroundColor = Color::whiteColor();
    window->makeKeyAndVisible();
    auto bar = make<View>(Rect(0, 0, 375, 64));
    bar->backgroundColor = Color::whiteColor();
    auto back = make<Button>(Rect(0, 20, 44, 44));
    back->setBackgroundImage(Image::imageNamed("arrow_back"));
    bar->addSubview(back);
    auto title = make<Label>(Rect(44, 20, 287, 44));
    title->setText("课程列表");
    title->font = Font::fontWithName("STHeitiSC-Light", 18);
    title->textColor = Color::rgb(51, 51, 51);
    title->textAlignment = TextAlignment::Center;
    bar->addSubview(title);
    auto line = make<View>(Rect(0, 63, 375, 1));
    line->backgroundColor = Color::rgb(221, 221, 221);
    bar->addSubview(line);
    window->addSubview(bar);
    table = make<TableView>(Rect(0, 64, 375, 667 - 64 - 49));
    table->dataSource = &courses;
    table->delegate = &courses;
    window->addSubview(table);
    auto tabs = make<View>(Rect(0, 667 - 49, 375, 49));
    tabs->backgroundColor = Color::whiteColor();
    const char* names[] = {"home_green", "companion", "teacher", "mine"};
    for (int i = 0; i < 4; ++i) {
      auto b = make<Button>(Rect(93.75 * i + 11.875, 2.5, 70, 44));
      b->setImage(Image::imageNamed(names[i]));
      tabs->addSubview(b);
    }
    window->addSubview(tabs);
    table->reloadData();
    window->layoutIfNeeded();
  }
  Courses courses;
  std::shared_ptr<Window> window;
  std::shared_ptr<TableView> table;
};

Stage& stage() {
  static Stage* s = new Stage();
  return *s;
}

void BM_FullScreenWithTable(benchmark::State& state) {
  auto& s = stage();
  double scale = static_cast<double>(state.range(0));
  // Warm the glyph and picture caches as a running application has them.
  (void)kit::render::Renderer::render(*s.window, scale);
  for (auto _ : state) {
    QImage frame = kit::render::Renderer::render(*s.window, scale, Qt::black);
    benchmark::DoNotOptimize(frame.constBits());
  }
  state.SetLabel("375x667 @" + std::to_string(state.range(0)) + "x, " + std::to_string(kRows) + " rows");
}
BENCHMARK(BM_FullScreenWithTable)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Scrolling: the table moves by a few points each frame, as under a finger.
void BM_ScrollingFrame(benchmark::State& state) {
  auto& s = stage();
  double y = 0;
  double max = kRows * kRowHeight - s.table->bounds().height();
  for (auto _ : state) {
    y += 7;
    if (y > max) y = 0;
    s.table->setContentOffset({0, y});
    s.table->layoutIfNeeded();
    QImage frame = kit::render::Renderer::render(*s.window, 2, Qt::black);
    benchmark::DoNotOptimize(frame.constBits());
  }
}
BENCHMARK(BM_ScrollingFrame)->Unit(benchmark::kMillisecond);

// The API stand-in with the demo's replies and pages; its port is the first
// line it prints. One static for the program, stopped (and waited for) when the
// program ends, so a run leaves no stand-in behind.
class StandIn {
 public:
  StandIn() : process_({"python3", std::string(VT_SOURCE_DIR) + "/tools/api_server/api_server.py", "--fixtures",
                        std::string(VT_SOURCE_DIR) + "/tools/api_server/demo"}) {
    if (process_.started()) port_ = process_.readPort();
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + "/" + path; }
  bool ok() const { return port_ > 0; }

 private:
  kit::net::testing::ServerProcess process_;
  int port_ = 0;
};

StandIn& demoServer() {
  static StandIn server;
  return server;
}

struct VenueStage {
  VenueStage() {
    stage();  // the drawing set-up
    kit::render::CachingImageLoader::install(std::filesystem::temp_directory_path() / "vt-bench-images");
    kit::render::HtmlPageLoader::install();
    window = make<Window>(Rect(0, 0, 375, 667));
    window->backgroundColor = Color::whiteColor();
    window->makeKeyAndVisible();  // a hidden window draws nothing
    web = make<WebView>(Rect(0, 64, 375, 603));
    window->addSubview(web);
    if (!server.ok()) return;
    web->loadRequest({server.url("h5_v6/classroomdetail.html?&sid=11&lng=121.4737&lat=31.2304&device=ios")});
    auto& loop = kit::RunLoop::main();
    loop.runUntil([this] { return !web->isLoading(); }, std::chrono::seconds(20));
    // Then its pictures (the first screen's two and the rest of the page's).
    loop.runUntil([this] { return picturesLoaded() >= kPictures; }, std::chrono::seconds(20));
    window->layoutIfNeeded();
    if (auto* page = dynamic_cast<kit::render::HtmlPage*>(web->page().get())) html = page;
  }
  size_t picturesLoaded() const {
    auto* page = dynamic_cast<kit::render::HtmlPage*>(web->page().get());
    if (!page) return 0;
    size_t n = 0;
    for (const auto& url : page->pictureAddresses()) n += kit::render::Pictures::shared().loaded(url) != nullptr;
    return n;
  }
  static constexpr size_t kPictures = 2;
  StandIn& server = demoServer();
  std::shared_ptr<Window> window;
  std::shared_ptr<WebView> web;
  kit::render::HtmlPage* html = nullptr;  // owned by the web view
};

VenueStage& venue() {
  static VenueStage* s = new VenueStage();
  return *s;
}

// A frame of the loaded venue page: the tree drawn with the page in it.
void BM_VenuePageFrame(benchmark::State& state) {
  auto& v = venue();
  if (!v.html) return state.SkipWithError("the venue page did not load from the stand-in");
  double scale = static_cast<double>(state.range(0));
  if (const char* out = std::getenv("VT_BENCH_SHOT"))
    kit::render::Renderer::render(*v.window, scale, Qt::black).save(QString::fromUtf8(out));
  for (auto _ : state) {
    QImage frame = kit::render::Renderer::render(*v.window, scale, Qt::black);
    benchmark::DoNotOptimize(frame.constBits());
  }
  state.SetLabel("375x667 @" + std::to_string(state.range(0)) + "x, " + std::to_string(v.picturesLoaded()) +
                 " pictures");
}
BENCHMARK(BM_VenuePageFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Laying the fetched page out anew at 375 pt (what a new width or an arrived
// picture costs).
void BM_VenuePageLayout(benchmark::State& state) {
  auto& v = venue();
  if (!v.html) return state.SkipWithError("the venue page did not load from the stand-in");
  double width = 375;
  for (auto _ : state) {
    width = width == 375 ? 374 : 375;  // a new width each time: a full layout
    benchmark::DoNotOptimize(v.html->layout(width));
  }
}
BENCHMARK(BM_VenuePageLayout)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
