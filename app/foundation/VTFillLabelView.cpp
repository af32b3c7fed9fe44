/*
 * Flows tags by a running x and y; setText sizes each label before its width decides the row.
 */
#include "app/foundation/VTFillLabelView.h"

#include "app/foundation/VTFillLabel.h"

namespace app {

using namespace kit::ui;

void VTFillLabelView::bindTags(const std::vector<std::string>& tags) {
  double x = 0, y = 0;
  for (const auto& tag : tags) {
    auto label = std::make_shared<VTFillLabel>(Rect(x, y, 0, 0));
    label->setText(tag);
    const double w = label->frame().width();
    double nextX = x + w + kGap;
    // The gap after the tag counts too: in a width of 100, a 60 wide tag leaves x at 66, and a 40
    // wide one reaches 112 and wraps.
    if (nextX >= bounds().width()) {
      y += label->frame().height() + kGap;
      label->setFrame(Rect(0, y, w, label->frame().height()));
      nextX = w + kGap;
    }
    if (y >= bounds().height()) return;  // below the view: this tag and the rest are dropped
    addSubview(label);
    x = nextX;
  }
  const Rect f = frame();
  setFrame(Rect(f.x(), f.y(), f.width(), kFilledHeight));
}

}  // namespace app
