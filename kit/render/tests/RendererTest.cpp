// Drawing of the view tree: looks of plain views, text, pictures, controls and
// scrolled content, checked at known pixels.
#include <gtest/gtest.h>

#include "kit/render/tests/RenderTestSupport.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/ProgressOverlay.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TextField.h"

namespace kit::render {
namespace {

using namespace kit::ui;

// Each test builds a small tree on a white 100 x 100 root, renders it to an image in memory and
// compares single pixels with colours worked out by hand. Views are never put in a window, so only
// the tree passed to the renderer matters. Sample points are read at one pixel per point and
// truncated to whole pixels, so 10.5 reads pixel 10. They sit clear of edges where antialiasing
// could blur an exact match.
class RendererTest : public testing::RenderTest {
 protected:
  std::shared_ptr<View> stage(double w = 100, double h = 100) {
    auto v = make<View>(Rect(0, 0, w, h));
    v->backgroundColor = Color::whiteColor();
    return v;
  }
  std::shared_ptr<View> box(Rect r, Color c) {
    auto v = make<View>(r);
    v->backgroundColor = c;
    return v;
  }
};

TEST_F(RendererTest, BackgroundCornerBorderAndAlpha) {
  auto root = stage();
  auto rounded = box(Rect(10, 10, 40, 40), Color::redColor());
  rounded->cornerRadius = 12;
  rounded->borderWidth = 2;
  rounded->borderColor = Color::blueColor();
  root->addSubview(rounded);
  auto half = box(Rect(60, 60, 30, 30), Color::blackColor());
  // Half-opaque black over white gives 255 * 0.5 = 127.5 per channel, hence the check for 128 with
  // a tolerance of 2 for rounding.
  half->alpha = 0.5;
  root->addSubview(half);
  QImage img = Renderer::render(*root);
  EXPECT_EQ(rgb(at(img, 30, 30)), "(255,0,0)");
  // The corner arc is centred at (22,22) with radius 12; this point lies about 16 away, so the
  // white root shows.
  EXPECT_EQ(rgb(at(img, 10.5, 10.5)), "(255,255,255)") << "the rounded corner is cut";
  EXPECT_EQ(rgb(at(img, 10.5, 30)), "(0,0,255)") << "the border lies along the edge";
  EXPECT_TRUE(same(at(img, 75, 75), 128, 128, 128, 2)) << rgb(at(img, 75, 75));
}

TEST_F(RendererTest, TranslucentViewIsBlendedAsAWhole) {
  auto root = stage();
  auto group = box(Rect(0, 0, 100, 100), Color::redColor());
  group->alpha = 0.5;
  group->addSubview(box(Rect(0, 0, 50, 100), Color::blueColor()));
  root->addSubview(group);
  QImage img = Renderer::render(*root);
  // The group is flattened first, then faded: blue at half over white gives (128,128,255). Fading
  // each view separately would let red through and give about (128,64,192).
  EXPECT_TRUE(same(at(img, 25, 50), 128, 128, 255, 2)) << "blue over white, not over the red: "
                                                        << rgb(at(img, 25, 50));
  EXPECT_TRUE(same(at(img, 75, 50), 255, 128, 128, 2)) << rgb(at(img, 75, 50));
}

TEST_F(RendererTest, ClippingHidingAndTransforms) {
  auto root = stage();
  auto clipping = box(Rect(0, 0, 50, 50), Color::clear());
  clipping->clipsToBounds = true;
  clipping->addSubview(box(Rect(40, 40, 20, 20), Color::redColor()));
  root->addSubview(clipping);
  auto open = box(Rect(50, 0, 20, 20), Color::clear());
  // In root coordinates this box covers 65 to 75 across and 15 to 25 down, so (72,22) lies outside
  // its parent, which ends at 70 and 20.
  open->addSubview(box(Rect(15, 15, 10, 10), Color::rgb(0, 255, 0)));
  root->addSubview(open);
  auto hiddenBox = box(Rect(0, 80, 20, 20), Color::blackColor());
  hiddenBox->hidden = true;
  root->addSubview(hiddenBox);
  auto scaled = box(Rect(75, 75, 10, 10), Color::blueColor());
  scaled->setTransform(AffineTransform::makeScale(2, 2));
  root->addSubview(scaled);

  QImage img = Renderer::render(*root);
  EXPECT_EQ(rgb(at(img, 45, 45)), "(255,0,0)");
  // The red box reaches 60, but its parent ends at 50.
  EXPECT_EQ(rgb(at(img, 55, 55)), "(255,255,255)") << "clipped by its superview";
  EXPECT_EQ(rgb(at(img, 72, 22)), "(0,255,0)") << "a view that does not clip lets its subviews out";
  EXPECT_EQ(rgb(at(img, 5, 90)), "(255,255,255)") << "hidden";
  EXPECT_EQ(rgb(at(img, 71, 71)), "(0,0,255)") << "scaled about its centre (80,80) to 20 x 20";
  EXPECT_EQ(rgb(at(img, 69, 69)), "(255,255,255)");
}

TEST_F(RendererTest, ShadowDarkensBesideTheView) {
  auto root = stage();
  auto card = box(Rect(30, 30, 40, 40), Color::whiteColor());
  card->shadowOpacity = 0.5;
  card->shadowOffset = {0, 4};
  card->shadowRadius = 3;
  root->addSubview(card);
  QImage img = Renderer::render(*root);
  EXPECT_EQ(rgb(at(img, 50, 50)), "(255,255,255)") << "the view covers its own shadow";
  // The offset moves the shadow's bottom edge from 70 to 74, so row 72 is inside it. The bound is
  // loose because blur softens the edge.
  EXPECT_LT(at(img, 50, 72).red(), 230) << "shadow below the bottom edge";
  EXPECT_EQ(rgb(at(img, 50, 20)), "(255,255,255)") << "nothing above";
}

TEST_F(RendererTest, ScrolledContentMovesWithTheOffset) {
  auto root = stage();
  auto scroll = make<ScrollView>(Rect(0, 0, 100, 100));
  scroll->setContentSize({100, 300});
  scroll->addSubview(box(Rect(0, 150, 100, 20), Color::redColor()));
  root->addSubview(scroll);
  // Content at 150 to 170 now appears at 50 to 70, so row 60 is red and row 40 is not.
  scroll->setContentOffset({0, 100});
  QImage img = Renderer::render(*root);
  EXPECT_EQ(rgb(at(img, 50, 60)), "(255,0,0)");
  EXPECT_EQ(rgb(at(img, 50, 40)), "(255,255,255)");
}

}  // namespace
}  // namespace kit::render
