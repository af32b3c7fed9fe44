// What moves on screen, as drawn: block animations drawn on their way (the
// model already holds the end state) and picker wheels turned by a drag or the
// mouse wheel, resting on a row with their neighbours in sight.
#include <gtest/gtest.h>

#include <QImage>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "kit/render/InputRouter.h"
#include "kit/render/tests/RenderTestSupport.h"
#include "kit/ui/Label.h"
#include "kit/ui/PickerView.h"

namespace kit::render {
namespace {

using namespace kit::ui;
using std::chrono::milliseconds;

class MotionTest : public testing::RenderTest {
 protected:
  MotionTest() {
    stage = make<View>(Rect(0, 0, 375, 667));
    stage->backgroundColor = Color::whiteColor();
    window->addSubview(stage);
  }
  QImage draw() { return Renderer::render(*window, 1, Qt::white); }
  std::shared_ptr<View> stage;
};

// A message added and faded out in one animation, as the screens show their
// replies: shown while the fade runs, gone when it has run.
TEST_F(MotionTest, FadedMessageIsDrawnWhileItFadesAndGoneAfter) {
  auto message = make<Label>(Rect(20, 100, 335, 30));
  message->setText("密码错误");
  message->textColor = Color::whiteColor();
  message->backgroundColor = Color::blackColor().withAlpha(0.6);
  stage->addSubview(message);
  bool removed = false;
  View::animateWithDuration(2.0, [&] { message->alpha = 0; }, [&](bool) {
    message->removeFromSuperview();
    removed = true;
  });
  EXPECT_EQ(message->alpha, 0) << "the model holds the end state at once";
  const QRectF area(20, 100, 335, 30);
  struct Moment {
    int ms;
    bool shown;
  };
  int at = 0;
  for (Moment m : std::vector<Moment>{{0, true}, {500, true}, {1000, true}, {1500, true}, {2100, false}}) {
    clock.advance(milliseconds(m.ms - at));
    at = m.ms;
    int drawn = ink(draw(), area);
    if (m.shown)
      EXPECT_GT(drawn, 5000) << "at " << m.ms << " ms the message is on screen";
    else
      EXPECT_EQ(drawn, 0) << "at " << m.ms << " ms the message has faded";
  }
  EXPECT_TRUE(removed);
}

// A moved view is drawn on its way; set again without an animation it is drawn
// where it was set at once.
TEST_F(MotionTest, MovedViewIsDrawnOnItsWayAndAtOnceWhenSetAgain) {
  auto box = make<View>(Rect(0, 200, 40, 40));
  box->backgroundColor = Color::redColor();
  stage->addSubview(box);
  View::animateWithDuration(1.0, 0, AnimationCurve::Linear, [&] { box->setFrame(Rect(200, 200, 40, 40)); });
  auto red = [](QColor c) { return c.red() > 200 && c.green() < 60 && c.blue() < 60; };
  clock.advance(milliseconds(500));
  QImage half = draw();
  EXPECT_GT(countWhere(half, QRectF(100, 200, 40, 40), 1, red), 1500) << "half way at half time";
  EXPECT_EQ(countWhere(half, QRectF(200, 200, 40, 40), 1, red), 0);
  box->setFrame(Rect(0, 400, 40, 40));
  EXPECT_GT(countWhere(draw(), QRectF(0, 400, 40, 40), 1, red), 1500) << "a value set outside an animation shows at once";
}

class Digits : public Responder, public PickerViewDataSource, public PickerViewDelegate {
 public:
  long numberOfComponentsInPickerView(PickerView*) override { return 1; }
  long numberOfRowsInComponent(PickerView*, long) override { return 10; }
  std::optional<std::string> titleForRow(PickerView*, long row, long) override { return "第" + std::to_string(row) + "行"; }
  void didSelectRow(PickerView*, long row, long) override { chosen.push_back(row); }
  std::vector<long> chosen;
};

class PickerMotionTest : public MotionTest {
 protected:
  std::shared_ptr<PickerView> addPicker(double y) {
    auto picker = make<PickerView>(Rect(0, y, 375, PickerView::kDefaultHeight));
    picker->dataSource = digits.get();
    picker->delegate = digits.get();
    stage->addSubview(picker);
    return picker;
  }
  // The middle band of a picker at y, and the bands of its neighbours.
  static QRectF band(double y, int offsetRows) {
    double top = y + (PickerView::kDefaultHeight - PickerView::kDefaultRowHeight) / 2;
    return QRectF(0, top + offsetRows * PickerView::kDefaultRowHeight + 2, 375, PickerView::kDefaultRowHeight - 4);
  }
  static bool sameArea(const QImage& a, const QRectF& ra, const QImage& b, const QRectF& rb) {
    return a.copy(ra.toAlignedRect()) == b.copy(rb.toAlignedRect());
  }
  std::shared_ptr<Digits> digits = std::make_shared<Digits>();
};

TEST_F(PickerMotionTest, WheelDrawsTheNeighboursOfItsRow) {
  auto picker = addPicker(100);
  picker->selectRow(4, 0, false);
  QImage image = draw();
  image.save(QString::fromStdString(screenshotPath("picker_wheel").string()));
  for (int rows : {-2, -1, 0, 1, 2}) EXPECT_GT(ink(image, band(100, rows)), 30) << "row " << 4 + rows << " is drawn";
  // The neighbours are fainter than the chosen row.
  auto dark = [](QColor c) { return c.lightness() < 100; };
  EXPECT_GT(countWhere(image, band(100, 0), 1, dark), 10);
  EXPECT_EQ(countWhere(image, band(100, 1), 1, dark), 0);
}

TEST_F(PickerMotionTest, DragAndMouseWheelTurnTheWheelOntoARow) {
  auto turned = addPicker(50);
  auto reference = addPicker(350);
  draw();  // the wheels as the user sees them before turning one
  kit::render::InputRouter router(window.get());
  // Dragged up by a little more than two rows: it comes to rest on row 2.
  const double x = 187, y = 50 + PickerView::kDefaultHeight / 2;
  router.pointerDown({x, y});
  for (int step = 1; step <= 7; ++step) router.pointerMoved({x, y - step * 10.0});
  router.pointerUp({x, y - 70});
  EXPECT_EQ(turned->selectedRowInComponent(0), 2);
  // One notch of the mouse wheel turns it one row on.
  router.wheel({x, y}, 0, 1);
  EXPECT_EQ(turned->selectedRowInComponent(0), 3);
  EXPECT_EQ(digits->chosen, (std::vector<long>{2, 3})) << "each resting place told once";
  reference->selectRow(3, 0, false);
  digits->chosen.clear();
  QImage image = draw();
  for (int rows : {-1, 0, 1})
    EXPECT_TRUE(sameArea(image, band(50, rows), image, band(350, rows)))
        << "the turned wheel rests exactly as one set to row 3 (band " << rows << ")";
  // A tap on the row above the band turns the wheel back to it.
  router.pointerDown({x, y - PickerView::kDefaultRowHeight});
  router.pointerUp({x, y - PickerView::kDefaultRowHeight});
  EXPECT_EQ(turned->selectedRowInComponent(0), 2);
  // Turning past the end stops on the last row.
  router.wheel({x, y}, 0, 20);
  EXPECT_EQ(turned->selectedRowInComponent(0), 9);
}

}  // namespace
}  // namespace kit::render
