// The view tree: geometry with transforms, the tree's ownership and order,
// tags, layout passes, hit testing and gesture recognisers.
#include <cmath>

#include "kit/ui/Button.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/Label.h"
#include "kit/ui/tests/UiTestSupport.h"

namespace kit::ui::testing {
namespace {

using ViewTree = UiTest;

// The frame is worked out from centre, bounds size and transform. Here the centre is 10 + 100 / 2
// = 60 and 20 + 50 / 2 = 45, and it stays put while the transform changes.
TEST_F(ViewTree, FrameFollowsCentreBoundsAndTransform) {
  auto v = make<View>(Rect(10, 20, 100, 50));
  EXPECT_EQ(v->center(), (Point{60, 45}));
  EXPECT_EQ(v->bounds(), Rect(0, 0, 100, 50));

  // Doubled about (60, 45), the 100 x 50 view becomes 200 x 100, so its origin is 60 - 100 = -40
  // and 45 - 50 = -5.
  v->setTransform(AffineTransform::makeScale(2, 2));
  EXPECT_EQ(v->frame(), Rect(-40, -5, 200, 100)) << "scaling grows the frame about the centre";
  EXPECT_EQ(v->bounds().size, (Size{100, 50})) << "bounds keep the untransformed size";

  v->setTransform(AffineTransform::makeRotation(M_PI / 2));
  Rect f = v->frame();
  // A quarter turn swaps width and height. The sine and cosine of a rounded M_PI / 2 are not
  // exactly 1 and 0, hence the tolerance.
  EXPECT_NEAR(f.width(), 50, 1e-9);
  EXPECT_NEAR(f.height(), 100, 1e-9);

  // The rotation has to go first, as the frame read back below would otherwise be that of a turned
  // box.
  v->setTransform(AffineTransform::identity());
  v->setFrame(Rect(0.5, 0.25, 33.3, 10));
  EXPECT_EQ(v->frame(), Rect(0.5, 0.25, 33.3, 10)) << "frames keep double precision";
}

TEST_F(ViewTree, PointsConvertThroughOffsetsAndScales) {
  auto outer = make<View>(Rect(10, 10, 200, 200));
  auto inner = make<View>(Rect(20, 30, 50, 50));
  outer->addSubview(inner);
  window->addSubview(outer);
  // A null view stands for the window's coordinates: (0, 0) gains inner's origin (20, 30) and
  // outer's (10, 10). The next line takes the same path backwards.
  EXPECT_EQ(inner->convertPointTo({0, 0}, nullptr), (Point{30, 40}));
  EXPECT_EQ(inner->convertPointFrom({30, 40}, nullptr), (Point{0, 0}));
  EXPECT_EQ(inner->convertPointTo({5, 5}, outer.get()), (Point{25, 35}));

  // Bounds origin shifts the content (how scroll views scroll).
  outer->setBounds(Rect(0, 100, 200, 200));
  // The bounds origin is subtracted on the way up: y is 30 - 100 + 10 = -60, while x stays 20 + 10
  // = 30.
  EXPECT_EQ(inner->convertPointTo({0, 0}, nullptr), (Point{30, -60}));

  // The offset is put back to zero so that the scale alone explains the next result. Inner's
  // centre is (45, 55), and 50 either side of it gives (-5, 5).
  outer->setBounds(Rect(0, 0, 200, 200));
  inner->setTransform(AffineTransform::makeScale(2, 2));  // frame (-5, 5, 100, 100)
  Point p = inner->convertPointTo({0, 0}, outer.get());
  EXPECT_NEAR(p.x, -5, 1e-9);
  EXPECT_NEAR(p.y, 5, 1e-9);
}

TEST_F(ViewTree, ReAddingMovesTheViewAndRemovalFreesIt) {
  auto a = make<View>(), b = make<View>();
  std::weak_ptr<View> child;
  {
    // This block holds the one strong reference outside the tree. After the brace only the
    // superview keeps the child alive, which the weak pointer then shows.
    auto c = make<View>();
    child = c;
    a->addSubview(c);
    // Adding to b takes the view out of a first; a view has one superview at a time, with no
    // explicit removal needed.
    b->addSubview(c);
    EXPECT_EQ(c->superview(), b.get());
    EXPECT_TRUE(a->subviews().empty());
    ASSERT_EQ(b->subviews().size(), 1u);
  }
  EXPECT_FALSE(child.expired()) << "the superview owns its subviews";
  // The temporary from lock() keeps the child alive during its own removal and lets go at the end
  // of the statement, so the weak pointer has expired by the next line.
  child.lock()->removeFromSuperview();
  EXPECT_TRUE(child.expired()) << "a removed view is freed with its last owner";
}

// The subview list runs from back to front. It goes a b, then c a b, a b c, b a c, and ends as b c
// a after a is added again.
TEST_F(ViewTree, ZOrderAndTagLookup) {
  auto root = make<View>(Rect(0, 0, 100, 100));
  auto a = make<View>(), b = make<View>(), c = make<View>();
  a->tag = 1;
  b->tag = 2;
  c->tag = 3;
  root->addSubview(a);
  root->addSubview(b);
  root->insertSubview(c, 0);
  EXPECT_EQ(root->subviews()[0], c);
  root->bringSubviewToFront(c.get());
  EXPECT_EQ(root->subviews().back(), c);
  root->sendSubviewToBack(b.get());
  EXPECT_EQ(root->subviews().front(), b);
  root->addSubview(a);  // re-adding to the same superview moves it to the top
  EXPECT_EQ(root->subviews().back(), a);
  auto deep = make<View>();
  deep->tag = 42;
  c->addSubview(deep);
  // The lookup goes below the direct children: the tagged view sits inside c. A tag that no view
  // carries gives null.
  EXPECT_EQ(root->viewWithTag(42), deep);
  EXPECT_EQ(root->viewWithTag(99), nullptr);
  std::weak_ptr<View> gone = deep;
  // The locals are dropped first, so the tree is the last owner. Removing c from root then frees c
  // and, with it, the view inside.
  deep.reset();
  a.reset();
  b.reset();
  c.reset();
  root->removeAllSubviews();
  EXPECT_TRUE(root->subviews().empty());
  EXPECT_TRUE(gone.expired());
}

// Counts layout passes, so a test can tell a pass that ran from a request that was dropped.
class CountingLayout : public View {
 public:
  using View::View;
  int passes = 0;
  void layoutSubviews() override { ++passes; }
};

TEST_F(ViewTree, LayoutRunsOncePerRequestAndOnResize) {
  auto v = make<CountingLayout>(Rect(0, 0, 10, 10));
  window->addSubview(v);
  window->layoutIfNeeded();
  // A view that has just joined the tree is due one pass without asking for it.
  EXPECT_EQ(v->passes, 1);
  window->layoutIfNeeded();
  EXPECT_EQ(v->passes, 1) << "nothing asked for another pass";
  v->setFrame(Rect(5, 5, 10, 10));
  window->layoutIfNeeded();
  EXPECT_EQ(v->passes, 1) << "moving without resizing needs no layout";
  // The width goes from 10 to 20. A changed size, unlike a changed origin, marks the view for
  // layout.
  v->setFrame(Rect(5, 5, 20, 10));
  window->layoutIfNeeded();
  EXPECT_EQ(v->passes, 2);
  // Requests only set a mark: two of them before the next layoutIfNeeded make one pass, from 2 to
  // 3.
  v->setNeedsLayout();
  v->setNeedsLayout();
  v->layoutIfNeeded();
  EXPECT_EQ(v->passes, 3);
}

TEST_F(ViewTree, HitTestSkipsHiddenTransparentAndNonInteractiveViews) {
  auto back = make<View>(Rect(0, 0, 100, 100));
  auto front = make<View>(Rect(0, 0, 100, 100));
  window->addSubview(back);
  window->addSubview(front);
  // Each case spoils one property of the front view and names the view the same point should then
  // find.
  struct Case {
    const char* name;
    std::function<void()> setup;
    View* expected;
  } cases[] = {
      {"topmost wins", [] {}, front.get()},
      {"hidden", [&] { front->hidden = true; }, back.get()},
      {"transparent", [&] { front->alpha = 0.001; }, back.get()},
      {"no interaction", [&] { front->userInteractionEnabled = false; }, back.get()},
  };
  for (auto& c : cases) {
    // The cases share one front view, so what the case before changed is undone before the next
    // setup runs.
    front->hidden = false;
    front->alpha = 1;
    front->userInteractionEnabled = true;
    c.setup();
    EXPECT_EQ(window->hitTest({50, 50}).get(), c.expected) << c.name;
  }
  // Outside its bounds a child is not hit even when it is not clipped.
  auto parent = make<View>(Rect(200, 200, 10, 10));
  // Overhang reaches from 200 to 300 but its parent ends at 210. The point (250, 250) is outside
  // the parent, so the search never gets to the child and ends at the window.
  auto overhang = make<View>(Rect(0, 0, 100, 100));
  parent->addSubview(overhang);
  window->addSubview(parent);
  EXPECT_EQ(window->hitTest({250, 250}).get(), window.get());
}

TEST_F(ViewTree, TapRecogniserFiresButAControlKeepsItsOwnTaps) {
  auto panel = make<View>(Rect(0, 0, 300, 300));
  // The button covers 10 to 60 both ways, which leaves the panel's middle free for a tap of its
  // own.
  auto button = make<Button>(Rect(10, 10, 50, 50));
  panel->addSubview(button);
  window->addSubview(panel);
  int panelTaps = 0, buttonTaps = 0;
  auto tap = std::make_shared<TapGestureRecognizer>([&](GestureRecognizer&) { ++panelTaps; });
  panel->addGestureRecognizer(tap);
  button->addAction([&](Control&) { ++buttonTaps; }, ControlEvent::TouchUpInside);

  EXPECT_TRUE(driver.tap(panel.get()));
  EXPECT_TRUE(driver.tap(button.get()));
  // Still one: the tap on the button lies inside the panel as well, yet the panel's recogniser
  // does not count it.
  EXPECT_EQ(panelTaps, 1);
  EXPECT_EQ(buttonTaps, 1);
}

TEST_F(ViewTree, SingleTapWaitsForTheDoubleTapToFail) {
  auto v = make<View>(Rect(0, 0, 100, 100));
  window->addSubview(v);
  int singles = 0, doubles = 0;
  auto single = std::make_shared<TapGestureRecognizer>([&](GestureRecognizer&) { ++singles; });
  auto twice = std::make_shared<TapGestureRecognizer>([&](GestureRecognizer&) { ++doubles; });
  twice->numberOfTapsRequired = 2;
  // The single tap may fire only once the double tap has failed. Without this link the first tap
  // of a double tap would count as a single one.
  single->requireGestureRecognizerToFail(twice);
  v->addGestureRecognizer(single);
  v->addGestureRecognizer(twice);

  driver.doubleTap(v.get());
  // Time passes before the check, so a single tap still waiting would have fired by now and shown
  // up in the count.
  driver.advance(1.0);
  EXPECT_EQ(doubles, 1);
  EXPECT_EQ(singles, 0) << "the double tap won";

  driver.tap(v.get());
  EXPECT_EQ(singles, 0) << "a single tap waits for the double-tap time";
  // Once the wait is over no second tap can come; the double tap fails and releases the single
  // one.
  driver.advance(Window::kDoubleTapWait);
  EXPECT_EQ(singles, 1);
}

TEST_F(ViewTree, SwipesAndPansFollowTheFinger) {
  auto v = make<View>(Rect(0, 100, 375, 300));
  window->addSubview(v);
  std::vector<std::string> log;
  auto left = std::make_shared<SwipeGestureRecognizer>([&](GestureRecognizer&) { log.push_back("left"); });
  left->direction = SwipeDirection::Left;
  // No direction is set here: a swipe recogniser looks for swipes to the right by default.
  auto right = std::make_shared<SwipeGestureRecognizer>([&](GestureRecognizer&) { log.push_back("right"); });
  v->addGestureRecognizer(left);
  v->addGestureRecognizer(right);
  // Five points of sideways drift on a movement of 100 still make a left swipe.
  driver.swipe(v.get(), -100, 5);
  driver.swipe(v.get(), 100, 0);
  driver.swipe(v.get(), 10, 0);  // too short for a swipe
  EXPECT_EQ(log, (std::vector<std::string>{"left", "right"}));

  auto panned = make<View>(Rect(0, 450, 375, 100));
  window->addSubview(panned);
  Point last;
  auto pan = std::make_shared<PanGestureRecognizer>();
  // The action overwrites the value at each report, so what remains is the whole movement from the
  // first touch and not the last step.
  pan->addAction([&](GestureRecognizer& g) { last = static_cast<PanGestureRecognizer&>(g).translationInView(panned.get()); });
  panned->addGestureRecognizer(pan);
  driver.swipe(panned.get(), 40, -20);
  EXPECT_EQ(last, (Point{40, -20}));
  EXPECT_EQ(pan->state(), GestureState::Ended);
}

TEST_F(ViewTree, AnimationsSetValuesNowAndCompleteOnTheClock) {
  auto v = make<View>(Rect(0, 0, 10, 10));
  std::vector<std::string> done;
  // The completion logs "a" only if it is told that the animation finished; "x" in the log would
  // mean it was cut short.
  View::animateWithDuration(1.0, [&] { v->alpha = 0; }, [&](bool finished) { done.push_back(finished ? "a" : "x"); });
  View::animateWithDuration(0.5, 0.25, AnimationCurve::Linear, [&] { v->setTransform(AffineTransform::makeScale(2, 2)); },
                            [&](bool) { done.push_back("b"); });
  EXPECT_EQ(v->alpha, 0) << "the model value is the end value at once";
  EXPECT_EQ(Animator::runningCount(), 2u);
  // The second animation ends at 0.25 + 0.5 = 0.75 seconds and the first at 1.0. At 0.74 neither
  // is done; another 0.01 completes just the second.
  driver.advance(0.74);
  EXPECT_TRUE(done.empty());
  driver.advance(0.01);
  EXPECT_EQ(done, (std::vector<std::string>{"b"})) << "delay + duration";
  // An animation without changes still runs its time. Started at 0.75 it ends at 5.75, after the
  // first one, so finishing them all gives a before c.
  View::animateWithDuration(5, nullptr, [&](bool) { done.push_back("c"); });
  driver.finishAnimations();
  EXPECT_EQ(done, (std::vector<std::string>{"b", "a", "c"}));
  EXPECT_EQ(Animator::runningCount(), 0u);
}

TEST_F(ViewTree, TreeDumpShowsClassesFramesAndTexts) {
  auto label = make<Label>(Rect(1, 2, 30, 20));
  label->setText("你好");
  label->tag = 7;
  window->addSubview(label);
  std::string dump = driver.dumpTree();
  // The window is the root and has no indent; a child's line starts two spaces further in, which
  // the next search string includes.
  EXPECT_NE(dump.find("Window {0, 0, 375, 667}"), std::string::npos) << dump;
  EXPECT_NE(dump.find("  Label {1, 2, 30, 20} tag=7 text=\"你好\""), std::string::npos) << dump;
}

}  // namespace
}  // namespace kit::ui::testing
