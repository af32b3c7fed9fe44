#pragma once
// VTImageLabel: the administrator marker of member rows: a 15 pt picture and,
// 5 pt to its right, the grey note "(管理员)". Main thread only.
#include <memory>

#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/View.h"

namespace app {

class VTImageLabel : public kit::ui::View {
 public:
  static inline const std::string kText = "(管理员)";
  static constexpr double kSide = 15;
  static constexpr double kFontSize = 10;

  explicit VTImageLabel(const kit::ui::Rect& frame = kit::ui::Rect());

  std::shared_ptr<kit::ui::ImageView> viewImage;
  std::shared_ptr<kit::ui::Label> viewLabel;
};

}  // namespace app
