/*
 * Builds a white button whose title fills it, or leaves the bottom strip to a small grey note.
 */
#include "app/foundation/VTAlertBtn.h"

#include "app/foundation/VTFont.h"

namespace app {

using namespace kit::ui;

VTAlertBtn::VTAlertBtn(const Rect& frame) : Button(frame) { backgroundColor = Color::whiteColor(); }

void VTAlertBtn::setBtnWith(const std::string& title, const std::string& alert) {
  titleStr = title;
  alertStr = alert;
  if (titleLab) titleLab->removeFromSuperview();
  if (alertLab) alertLab->removeFromSuperview();
  // Cleared because the path without a note returns before a new label is made, and would
  // otherwise keep the removed one.
  alertLab = nullptr;

  const Size size = bounds().size;
  const bool withNote = !alert.empty();
  titleLab = std::make_shared<Label>(
      withNote ? Rect(0, 0, size.width, size.height - kNoteHeight) : Rect(0, 0, size.width, size.height));
  titleLab->setText(title);
  titleLab->textAlignment = TextAlignment::Center;
  titleLab->textColor = Color::hex(0x333333);
  addSubview(titleLab);
  if (!withNote) return;

  // In a 60 pt high button the title ends at 40 and the note runs from 35 to 55, overlapping the
  // title's box by 5 pt.
  alertLab = std::make_shared<Label>(Rect(0, titleLab->frame().maxY() - 5, size.width, kNoteHeight));
  alertLab->setText(alert);
  alertLab->textAlignment = TextAlignment::Center;
  alertLab->font = VTFont::systemFontOfSize(kNoteFontSize);
  alertLab->textColor = Color::hex(0x7B7B7B);
  addSubview(alertLab);
}

}  // namespace app
