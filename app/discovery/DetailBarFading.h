#pragma once
// The top bar of the course and teacher details lies over their picture
// carousel: transparent at first, it turns white as the page scrolls up, while
// the circled back arrow of the bar fades out and a plain back arrow fades in.
// Both detail screens run the same steps, kept here once. Main thread only.
#include <memory>

#include "kit/ui/Button.h"

namespace app {

class VTBaseViewController;

struct DetailBarFading {
  static constexpr double kBackButtonAlpha = 0.6;

  // Before the first scroll: the table behind the bar, bar and title clear, and
  // the plain back arrow (alpha 0, going back through the base) over the view.
  static std::shared_ptr<kit::ui::Button> prepare(VTBaseViewController& screen, kit::ui::View& table);
  // One scroll step with the table's vertical offset.
  static void apply(VTBaseViewController& screen, kit::ui::Button* plainBack, double offset);
};

}  // namespace app
