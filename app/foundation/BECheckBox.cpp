#include "app/foundation/BECheckBox.h"

namespace app {

using namespace kit::ui;

BECheckBox::BECheckBox(const Rect& frame) : Button(frame) {
  contentHorizontalAlignment = ContentHorizontalAlignment::Left;
  setImage(Image::imageNamed(kUncheckedImage));
  // The box is its own target: a plain pointer, it is the object itself.
  addTarget(this, &BECheckBox::checkBoxClicked, ControlEvent::TouchUpInside);
}

void BECheckBox::setIsChecked(bool checked) {
  isChecked_ = checked;
  setImage(Image::imageNamed(checked ? kCheckedImage : kUncheckedImage));
}

void BECheckBox::checkBoxClicked() {
  setIsChecked(!isChecked_);
  if (action_) action_(this);
}

}  // namespace app
