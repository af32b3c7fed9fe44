#pragma once
// VTCusButton: a button with a small icon left of a short white title. The
// icon and label are subviews the button owns. Main thread only.
#include <memory>
#include <string>

#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"

namespace app {

class VTCusButton : public kit::ui::Button {
 public:
  static constexpr double kFontSize = 12;

  explicit VTCusButton(const kit::ui::Rect& frame = kit::ui::Rect());

  std::shared_ptr<kit::ui::ImageView> buttomImage;
  std::shared_ptr<kit::ui::Label> buttomLable;

  // Loads the named picture into the icon and shows the title in white.
  void setButtomImage(const std::string& imageName, const std::string& title);
  // Puts a new icon and a new label at the frames given, then as above.
  void setButtomImage(const std::string& imageName, const kit::ui::Rect& imageFrame, const std::string& title,
                      const kit::ui::Rect& titleFrame);
};

}  // namespace app
