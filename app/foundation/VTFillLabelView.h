#pragma once
// VTFillLabelView: lays out tags as VTFillLabels in rows, left to right, 6 pt
// apart; a tag that does not fit its row starts the next one, and the tags
// that would fall below the view's height are dropped. Used for a teacher's
// labels. Owns its labels as subviews. Main thread only.
#include <string>
#include <vector>

#include "kit/ui/View.h"

namespace app {

class VTFillLabelView : public kit::ui::View {
 public:
  static constexpr double kGap = 6;
  // The height the view takes once every tag was placed.
  static constexpr double kFilledHeight = 42;

  using kit::ui::View::View;

  void bindTags(const std::vector<std::string>& tags);
};

}  // namespace app
