// Controls as drawn: buttons in their states, pictures by content mode, tables
// as they scroll, the progress overlay, alerts and the video frame view.
#include <gtest/gtest.h>

#include <QImage>

#include "kit/media/VideoView.h"
#include "kit/render/VideoFrameView.h"
#include "kit/render/tests/RenderTestSupport.h"
#include "kit/ui/ActionSheet.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/CollectionView.h"
#include "kit/ui/CollectionViewLayout.h"
#include "kit/ui/Button.h"
#include "kit/ui/CircularProgressView.h"
#include "kit/ui/PageControl.h"
#include "kit/ui/Slider.h"
#include "kit/ui/Switch.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/ProgressOverlay.h"
#include "kit/ui/TableView.h"
#include "kit/ui/WebView.h"
#include "kit/render/HtmlPageLoader.h"
#include "kit/foundation/RunLoop.h"

namespace kit::render {
namespace {

using namespace kit::ui;

// Shared ground for the tests below: each puts controls on a plain stage, renders it to an image
// and checks single pixels or counts pixels of one colour. Positions are given in points, and the
// scale passed to the probe has to be the one the image was rendered at.
class ControlsTest : public testing::RenderTest {
 protected:
  // The white ground gives a known colour wherever a control draws nothing, so an empty band reads
  // (255,255,255).
  std::shared_ptr<View> stage(double w, double h) {
    auto v = make<View>(Rect(0, 0, w, h));
    v->backgroundColor = Color::whiteColor();
    return v;
  }
};

// The normal and selected titles have different colours, so counting both in the button's area
// shows which state was drawn. The counts ask for a handful of pixels, not an exact number,
// because the edges of glyphs are blended with the ground.
TEST_F(ControlsTest, ButtonDrawsTheStatesTitleColourAndPicture) {
  auto root = stage(120, 60);
  auto button = make<Button>(Rect(10, 10, 100, 40));
  button->setTitle("确定");
  button->titleLabel()->font = Font::systemFontOfSize(20);
  button->setTitleColor(Color::rgb(51, 51, 51));
  button->setTitleColor(Color::rgb(30, 180, 130), ControlState::Selected);
  button->setBackgroundImage(Image::imageNamed("placeHolder_1v1"), ControlState::Disabled);
  root->addSubview(button);
  QRectF area(10, 10, 100, 40);

  QImage normal = Renderer::render(*root, 2);
  EXPECT_GT(count(normal, area, 51, 51, 51, 2), 5);
  EXPECT_EQ(count(normal, area, 30, 180, 130, 2), 0);

  button->setSelected(true);
  QImage selected = Renderer::render(*root, 2);
  EXPECT_GT(count(selected, area, 30, 180, 130, 2), 5);
  EXPECT_EQ(count(selected, area, 51, 51, 51, 2), 0);

  // Selection is taken back first, so that the button is in the disabled state alone when its
  // background is checked.
  button->setSelected(false);
  button->setEnabled(false);
  QImage disabled = Renderer::render(*root, 2);
  // The probe lies 2 points inside the button's top left corner, away from the middle of the
  // button.
  EXPECT_EQ(rgb(at(disabled, 12, 12, 2)), "(243,243,243)") << "the disabled state's background picture";
}

// One stage holds four controls in separate places, so two renders are enough: one with the switch
// off and one with it on. The probes are worked out from the frames.
TEST_F(ControlsTest, SmallControlsShowTheirValues) {
  auto root = stage(200, 200);
  auto sw = make<Switch>(Rect(10, 10, 51, 31));
  root->addSubview(sw);
  auto dots = make<PageControl>(Rect(0, 50, 200, 37));
  dots->setNumberOfPages(3);
  // Pages count from 0, so page 1 of 3 is the middle dot.
  dots->setCurrentPage(1);
  dots->pageIndicatorTintColor = Color::rgb(200, 200, 200);
  dots->currentPageIndicatorTintColor = Color::rgb(30, 180, 130);
  root->addSubview(dots);
  auto slider = make<Slider>(Rect(10, 100, 180, 30));
  slider->setValue(0.5);
  root->addSubview(slider);
  auto ring = make<CircularProgressView>(Rect(60, 140, 50, 50));
  ring->lineWidth = 6;
  ring->progressTintColor = Color::rgb(255, 0, 0);
  ring->trackTintColor = Color::rgb(0, 0, 255);
  ring->setProgress(0.25);
  root->addSubview(ring);

  QImage off = Renderer::render(*root, 2);
  EXPECT_EQ(rgb(at(off, 20, 25, 2)), "(255,255,255)") << "off: a white track";
  sw->setOn(true);
  QImage on = Renderer::render(*root, 2);
  EXPECT_EQ(rgb(at(on, 14, 25, 2)), "(76,217,100)") << "on: the on tint";
  // The control spans x 0 to 200 and y 50 to 87, so the middle dot is centred at (100, 68.5); the
  // probe at x 84 falls on its left neighbour.
  EXPECT_EQ(rgb(at(on, 100, 68.5, 2)), "(30,180,130)") << "the middle dot is current";
  EXPECT_EQ(rgb(at(on, 84, 68.5, 2)), "(200,200,200)");
  // Both slider probes lie on its centre line, y = 100 + 30 / 2, on either side of the middle at x
  // 100, where the value 0.5 puts the thumb.
  EXPECT_EQ(rgb(at(on, 50, 115, 2)), "(0,122,255)") << "track left of the thumb";
  EXPECT_EQ(rgb(at(on, 170, 115, 2)), "(183,183,183)") << "track right of the thumb";
  // The ring's centre is (85, 165) and its line runs at radius 25 - 6 / 2 = 22. Halfway through
  // the first quarter that is about 15.5 points right and up, (100.5, 149.5); nine o'clock is (85
  // - 22, 165).
  EXPECT_EQ(rgb(at(on, 100.5, 149.5, 2)), "(255,0,0)") << "a quarter done: from twelve to three o'clock";
  EXPECT_EQ(rgb(at(on, 63, 165, 2)), "(0,0,255)") << "the rest is track";
}

// Draws one two-coloured picture in a square view under four content modes. Which half, or which
// empty band, a probe hits tells how the picture was scaled and placed.
TEST_F(ControlsTest, PicturesFollowTheContentMode) {
  // A 20 x 10 point asset: red left half, blue right half (a @2x PNG).
  auto dir = std::filesystem::temp_directory_path() / ("vt-assets-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // 40 x 20 pixels saved under an @2x name make a picture of 20 x 10 points, which the size check
  // below confirms.
  QImage png(40, 20, QImage::Format_RGB32);
  png.fill(Qt::blue);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) png.setPixelColor(x, y, Qt::red);
  ASSERT_TRUE(png.save(QString::fromStdString((dir / "halves@2x.png").string())));
  Pictures::shared().setAssetsFolder(dir);
  auto picture = Image::imageNamed("halves");
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->size(), (Size{20, 10}));
  EXPECT_FALSE(Image::imageNamed("no_such_picture")) << "a name without a file gives no picture";

  // Probes are in points of the 40 x 40 view. Center keeps the picture at 20 x 10, covering x 10
  // to 30 and y 15 to 25, so (5, 20) is outside it and (15, 20) is in its red half.
  struct Case {
    ContentMode mode;
    Point probe;
    const char* colour;
  } cases[] = {
      {ContentMode::ScaleToFill, {5, 35}, "(255,0,0)"},
      {ContentMode::ScaleToFill, {35, 5}, "(0,0,255)"},
      {ContentMode::ScaleAspectFit, {20, 5}, "(255,255,255)"},  // 40 x 20, centred: empty band above
      {ContentMode::ScaleAspectFit, {5, 15}, "(255,0,0)"},
      {ContentMode::ScaleAspectFill, {5, 5}, "(255,0,0)"},  // 80 x 40 centred: the halves meet at x = 20
      {ContentMode::ScaleAspectFill, {25, 35}, "(0,0,255)"},
      {ContentMode::Center, {5, 20}, "(255,255,255)"},
      {ContentMode::Center, {15, 20}, "(255,0,0)"},
  };
  for (const auto& c : cases) {
    // A new stage for each case keeps one mode's drawing out of the next one's image.
    auto root = stage(40, 40);
    auto iv = make<ImageView>(Rect(0, 0, 40, 40));
    iv->image = picture;
    iv->contentMode = c.mode;
    // Aspect fill scales by 4, the larger of 40 / 20 and 40 / 10, so the picture is 80 points wide
    // and reaches past the view on both sides.
    iv->clipsToBounds = true;
    root->addSubview(iv);
    QImage img = Renderer::render(*root, 2);
    EXPECT_EQ(rgb(at(img, c.probe.x, c.probe.y, 2)), c.colour)
        << "mode " << static_cast<int>(c.mode) << " at " << c.probe;
  }
  std::filesystem::remove_all(dir);
}

// Stretches a small ring to 60 x 30 and checks that only its middle grows, while the edges and
// corners keep their 3 points.
TEST_F(ControlsTest, ResizablePictureKeepsItsCaps) {
  // A 10 x 10 asset: a red ring 3 points wide round a blue middle.
  auto dir = std::filesystem::temp_directory_path() / ("vt-caps-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  QImage png(10, 10, QImage::Format_RGB32);
  png.fill(Qt::red);
  for (int y = 3; y < 7; ++y)
    for (int x = 3; x < 7; ++x) png.setPixelColor(x, y, Qt::blue);
  ASSERT_TRUE(png.save(QString::fromStdString((dir / "ring.png").string())));
  Pictures::shared().setAssetsFolder(dir);
  auto ring = Image::imageNamed("ring");
  ASSERT_TRUE(ring);
  // The file has no @2x in its name, so a pixel is a point and the insets match the ring exactly.
  // The 4 x 4 middle is left to fill 54 x 24.
  ring->capInsets = {3, 3, 3, 3};
  auto root = stage(60, 30);
  auto iv = make<ImageView>(Rect(0, 0, 60, 30));
  iv->image = ring;
  root->addSubview(iv);
  QImage img = Renderer::render(*root, 2);
  EXPECT_EQ(rgb(at(img, 1, 15, 2)), "(255,0,0)") << "left edge";
  EXPECT_EQ(rgb(at(img, 30, 1, 2)), "(255,0,0)") << "top edge";
  EXPECT_EQ(rgb(at(img, 58.5, 28.5, 2)), "(255,0,0)") << "corner";
  // Without caps the whole picture would stretch six times across, making the left edge 18 points
  // wide and this probe red.
  EXPECT_EQ(rgb(at(img, 4, 15, 2)), "(0,0,255)") << "the ring keeps its width";
  EXPECT_EQ(rgb(at(img, 30, 15, 2)), "(0,0,255)") << "the middle stretches";
  std::filesystem::remove_all(dir);
}

// Rows alternate between red for even and blue for odd, so a pixel's colour tells the parity of
// the row beneath it. Twenty rows are far more than a 300 point table shows, which leaves room to
// scroll.
class ColourRows : public TableViewDataSource {
 public:
  long numberOfRowsInSection(TableView*, long) override { return 20; }
  std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView* table, const IndexPath& ip) override {
    auto cell = table->dequeueReusableCellWithIdentifier("row");
    if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "row");
    // Set on reused cells too, since a dequeued cell may still have the colour of the row it
    // showed before.
    cell->backgroundColor = ip.row % 2 ? Color::rgb(0, 0, 200) : Color::rgb(200, 0, 0);
    return cell;
  }
};

// Adds index titles to the red and blue rows; neither row colour is near the green the index is
// drawn in, so green pixels can be counted as the index.
class IndexedRows : public ColourRows {
 public:
  std::vector<std::string> sectionIndexTitlesForTableView(TableView*) override { return {"A", "B", "C"}; }
};

TEST_F(ControlsTest, SectionIndexStaysAtTheRightEdgeWhileScrolling) {
  auto root = stage(200, 300);
  auto table = make<TableView>(Rect(0, 0, 200, 300));
  IndexedRows rows;
  table->dataSource = &rows;
  table->sectionIndexColor = Color::rgb(30, 180, 130);
  root->addSubview(table);
  table->reloadData();
  // The same strip of the image is checked at both offsets: an index that moved with the content
  // would leave it at 200. The second count makes sure that no index colour shows in the left 180
  // points.
  for (double offset : {0.0, 200.0}) {
    table->setContentOffset({0, offset});
    table->layoutIfNeeded();
    QImage img = Renderer::render(*root, 2);
    EXPECT_GT(count(img, QRectF(185, 120, 15, 60), 30, 180, 130, 2, 30), 5) << "offset " << offset;
    EXPECT_EQ(count(img, QRectF(0, 0, 180, 300), 30, 180, 130, 2, 30), 0) << "offset " << offset;
  }
}

// The probes take rows as 44 points high: row 0 covers y 0 to 44 and row 1 y 44 to 88. At scale 2
// the separator probe at 43.7 falls in the last pixel line of row 0.
TEST_F(ControlsTest, TableDrawsTheRowsAtTheScrolledOffsetWithSeparators) {
  auto root = stage(200, 300);
  auto table = make<TableView>(Rect(0, 0, 200, 300));
  ColourRows rows;
  table->dataSource = &rows;
  table->separatorColor = Color::rgb(221, 221, 221);
  root->addSubview(table);
  table->reloadData();
  table->layoutIfNeeded();
  QImage top = Renderer::render(*root, 2);
  EXPECT_EQ(rgb(at(top, 100, 10, 2)), "(200,0,0)") << "row 0";
  EXPECT_EQ(rgb(at(top, 100, 54, 2)), "(0,0,200)") << "row 1";
  EXPECT_EQ(rgb(at(top, 100, 43.7, 2)), "(221,221,221)") << "separator under row 0";
  EXPECT_EQ(rgb(at(top, 5, 43.7, 2)), "(200,0,0)") << "the separator starts after the inset";

  // The offset is 142, and row 3 covers 132 to 176. So y 5 shows content at 147, in row 3, and y
  // 40 shows 182, in row 4.
  driver.scroll(table.get(), {0, 44 * 3 + 10});
  table->layoutIfNeeded();
  QImage scrolled = Renderer::render(*root, 2);
  EXPECT_EQ(rgb(at(scrolled, 100, 5, 2)), "(0,0,200)") << "row 3 at the top";
  EXPECT_EQ(rgb(at(scrolled, 100, 40, 2)), "(200,0,0)") << "row 4 below it";
}

// Gives each of the four items its own colour, so one pixel tells which page is showing.
class ColourItems : public CollectionViewDataSource {
 public:
  long numberOfItemsInSection(CollectionView*, long) override { return 4; }
  std::shared_ptr<CollectionViewCell> cellForItemAtIndexPath(CollectionView* view, const IndexPath& ip) override {
    static const Color colours[] = {Color::rgb(200, 0, 0), Color::rgb(0, 200, 0), Color::rgb(0, 0, 200),
                                    Color::rgb(200, 200, 0)};
    // No cell is made here when none comes back, so the class for "item" has to be registered
    // before the items are loaded.
    auto cell = view->dequeueReusableCellWithReuseIdentifier("item", ip);
    cell->backgroundColor = colours[ip.item() % 4];
    return cell;
  }
};

TEST_F(ControlsTest, CollectionPagesAcrossAsItScrolls) {
  auto root = stage(100, 100);
  auto layout = std::make_shared<CollectionViewFlowLayout>();
  layout->scrollDirection = ScrollDirection::Horizontal;
  layout->itemSize = {100, 100};
  // With no spacing and items as wide as the view, item n starts at x = 100 n and pages line up
  // with items.
  layout->minimumLineSpacing = 0;
  layout->minimumInteritemSpacing = 0;
  auto pager = make<CollectionView>(Rect(0, 0, 100, 100), layout);
  pager->pagingEnabled = true;
  pager->registerClass<CollectionViewCell>("item");
  ColourItems items;
  pager->dataSource = &items;
  root->addSubview(pager);
  pager->reloadData();
  pager->layoutIfNeeded();
  EXPECT_EQ(rgb(at(Renderer::render(*root), 50, 50)), "(200,0,0)");
  // 230 lies between the pages at 200 and 300 and is nearer to 200, so the pager comes to rest on
  // item 2, the blue one.
  driver.scroll(pager.get(), {230, 0});
  pager->layoutIfNeeded();
  EXPECT_EQ(pager->contentOffset().x, 200) << "paging settles on a page";
  QImage paged = Renderer::render(*root);
  EXPECT_EQ(rgb(at(paged, 50, 50)), "(0,0,200)");
}

// Shows a progress overlay, a text overlay, an alert and an action sheet in turn over a white
// stage. Each is taken down before the next appears, so that its pixels do not count in the next
// image. The window is rendered, not the stage, to include what lies above the stage.
TEST_F(ControlsTest, OverlayAndAlertCoverTheScreen) {
  auto root = stage(375, 667);
  window->addSubview(root);
  auto hud = ProgressOverlay::showOn(root.get(), false);
  hud->labelText = "加载中";
  QImage busy = Renderer::render(*window, 2);
  busy.save(QString::fromStdString(screenshotPath("progress_overlay").string()));
  EXPECT_LT(at(busy, 187, 320, 2).red(), 80) << "the dark bezel in the middle";
  EXPECT_EQ(rgb(at(busy, 10, 10, 2)), "(255,255,255)") << "the rest stays visible";
  EXPECT_GT(count(busy, QRectF(137, 280, 100, 110), 255, 255, 255, 2), 20) << "spinner and text in white";
  hud->hide(false);

  // Text only, with details wrapped under the title: the bezel grows to hold them.
  auto text = ProgressOverlay::showOn(root.get(), false);
  text->mode = ProgressOverlayMode::Text;
  text->labelText = "提示";
  text->detailsLabelText = "服务器繁忙，请稍后再试。服务器繁忙，请稍后再试。服务器繁忙，请稍后再试。";
  QImage message = Renderer::render(*window, 2);
  message.save(QString::fromStdString(screenshotPath("progress_overlay_text").string()));
  EXPECT_LT(at(message, 187, 333, 2).red(), 80) << "bezel";
  EXPECT_GT(count(message, QRectF(20, 300, 335, 80), 255, 255, 255, 2), 50) << "title and two lines of details";
  text->hide(false);

  auto alert = make<AlertView>("提示", "网络连接失败", nullptr, "确定");
  alert->show();
  QImage shown = Renderer::render(*window, 2, Qt::black);
  shown.save(QString::fromStdString(screenshotPath("alert").string()));
  // White dimmed by 40% black gives 255 x 0.6 = 153. A second dimming left over from another sheet
  // or alert would give about 92 and fail.
  EXPECT_TRUE(same(at(shown, 10, 10, 2), 153, 153, 153, 1)) << "dimmed: " << rgb(at(shown, 10, 10, 2));
  EXPECT_EQ(rgb(at(shown, 80, 333, 2)), "(247,247,247)") << "the alert's box";
  EXPECT_GT(count(shown, QRectF(52, 250, 270, 170), 0, 0, 0, 2, 40), 10) << "the black title";
  alert->dismissWithClickedButtonIndex(0, false);

  auto sheet = make<ActionSheet>("", nullptr, "取消", "", std::vector<std::string>{"拍照", "从相册选择"});
  sheet->showInView(root.get());
  // The sheet has to be at rest before the image is taken, because the probe at y 660 is only 7
  // points above the bottom edge.
  driver.finishAnimations();
  QImage sheetShot = Renderer::render(*window, 2, Qt::black);
  sheetShot.save(QString::fromStdString(screenshotPath("action_sheet").string()));
  EXPECT_EQ(rgb(at(sheetShot, 10, 660, 2)), "(255,255,255)") << "the sheet's rows at the bottom";
  EXPECT_TRUE(same(at(sheetShot, 10, 10, 2), 153, 153, 153, 1)) << "dimmed above: " << rgb(at(sheetShot, 10, 10, 2));
  sheet->dismissWithClickedButtonIndex(sheet->cancelButtonIndex(), false);  // not left up for the next test
}

// The page's text colour #1EB482 is (30,180,130) in decimal, the colour counted in the image.
TEST_F(ControlsTest, WebViewShowsTheHtmlItWasGiven) {
  HtmlPageLoader::install();
  auto root = stage(200, 200);
  auto web = make<WebView>(Rect(0, 0, 200, 200));
  root->addSubview(web);
  web->loadHTMLString("<p style=\"color:#1EB482; font-size:30px\">课程介绍</p>", "");
  // Loading finishes through the main loop, so the loop is run until the page is done, for 10
  // seconds at most. The loader is then taken out again, so that it does not serve later tests.
  RunLoop::main().runUntil([&] { return !web->isLoading(); }, std::chrono::seconds(10));
  WebPageLoader::install(nullptr);
  QImage img = Renderer::render(*root, 2);
  EXPECT_GT(count(img, QRectF(0, 0, 200, 60), 30, 180, 130, 2, 10), 20);
  // The content is made taller than the view so that there is room to scroll. Text counted in the
  // top 60 points then ends at least 40 points above the view.
  web->scrollView()->setContentSize({200, 1000});
  web->scrollView()->setContentOffset({0, 100});
  QImage scrolled = Renderer::render(*root, 2);
  EXPECT_EQ(count(scrolled, QRectF(0, 0, 200, 200), 30, 180, 130, 2, 10), 0) << "scrolled away with the page";
}

// Follows a picture from the player's side to the screen: the sink's size, the black ground before
// the first frame, the drawn colour, and the redraw request that reaches the view later.
TEST_F(ControlsTest, VideoViewShowsTheLatestPicture) {
  auto root = stage(160, 90);
  auto video = make<VideoFrameView>(Rect(0, 0, 160, 90));
  root->addSubview(video);
  EXPECT_EQ(video->videoView().width(), 320) << "sized to the bounds in device pixels";
  QImage before = Renderer::render(*root);
  EXPECT_EQ(rgb(at(before, 80, 45)), "(0,0,0)") << "black until a picture comes";

  // A 16 x 16 I420 picture of pure red (BT.601 limited range).
  std::vector<uint8_t> y(16 * 16, 81), u(8 * 8, 90), v(8 * 8, 240);
  // The chroma planes have half the width and height of the luma plane, hence strides of 16, 8 and
  // 8.
  kit::media::I420Picture pic{y.data(), u.data(), v.data(), 16, 8, 8, 16, 16};
  ASSERT_TRUE(video->videoView().drawI420(pic));
  // The new picture shows although the main loop has not run yet, because drawing reads the sink
  // directly.
  QImage after = Renderer::render(*root);
  QColor c = at(after, 80, 45);
  // Y 81, U 90, V 240 work out to about (254, 0, 0); the bounds leave room for rounding and
  // scaling.
  EXPECT_GT(c.red(), 230) << rgb(c);
  EXPECT_LT(c.green(), 30) << rgb(c);
  EXPECT_LT(c.blue(), 30) << rgb(c);
  // Read after the picture was drawn but before the main loop runs, so the rise can only come from
  // the posted request.
  auto generation = video->displayGeneration();
  driver.runPending();
  EXPECT_GT(video->displayGeneration(), generation) << "a drawn picture asks for a redraw on the main queue";
}

}  // namespace
}  // namespace kit::render
