/*
 * Puts a small picture and a white caption side by side on a button, at fixed places or in frames
 * the caller gives.
 */
#include "app/foundation/VTCusButton.h"

#include "app/foundation/VTFont.h"

namespace app {

using namespace kit::ui;

VTCusButton::VTCusButton(const Rect& frame) : Button(frame) {
  // The picture spans x 5 to 17 and the caption 20 to 50, whatever the button's own frame.
  buttomImage = std::make_shared<ImageView>(Rect(5, 4, 12, 12));
  addSubview(buttomImage);
  buttomLable = std::make_shared<Label>(Rect(20, 0, 30, 20));
  buttomLable->font = VTFont::systemFontOfSize(kFontSize);
  addSubview(buttomLable);
}

void VTCusButton::setButtomImage(const std::string& imageName, const std::string& title) {
  buttomImage->image = Image::imageNamed(imageName);
  buttomLable->setText(title);
  buttomLable->textColor = Color::whiteColor();
}

void VTCusButton::setButtomImage(const std::string& imageName, const Rect& imageFrame, const std::string& title,
                                 const Rect& titleFrame) {
  buttomImage->removeFromSuperview();
  buttomLable->removeFromSuperview();
  // Both views are made anew, so pointers taken earlier refer to detached ones. The font must be
  // set again; the shorter overload fills in picture, text and colour.
  buttomImage = std::make_shared<ImageView>(imageFrame);
  addSubview(buttomImage);
  buttomLable = std::make_shared<Label>(titleFrame);
  buttomLable->font = VTFont::systemFontOfSize(kFontSize);
  addSubview(buttomLable);
  setButtomImage(imageName, title);
}

}  // namespace app
