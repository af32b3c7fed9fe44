#pragma once
// VTAlertBtn: a white button with a title and, when given, a small grey note
// under it (the choice panel's buttons). Its labels are subviews it owns.
// Main thread only.
#include <memory>
#include <string>

#include "kit/ui/Button.h"
#include "kit/ui/Label.h"

namespace app {

class VTAlertBtn : public kit::ui::Button {
 public:
  static constexpr double kNoteHeight = 20;
  static constexpr double kNoteFontSize = 10;

  explicit VTAlertBtn(const kit::ui::Rect& frame = kit::ui::Rect());

  std::shared_ptr<kit::ui::Label> titleLab;
  std::shared_ptr<kit::ui::Label> alertLab;  // empty without a note
  std::string titleStr;
  std::string alertStr;

  // Lays out the title, with the note under it when the note is not empty.
  void setBtnWith(const std::string& title, const std::string& alert);
};

}  // namespace app
