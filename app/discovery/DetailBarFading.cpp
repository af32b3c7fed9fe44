/*
 * Drives a bar that fades in over a picture: prepare sets the clear starting state and returns the
 * plain back arrow, which the caller keeps and passes to apply with the table's offset on later
 * scrolls. No state is held here, so a step depends only on its arguments.
 */
#include "app/discovery/DetailBarFading.h"

#include "app/discovery/DiscoveryScale.h"
#include "app/foundation/VTBaseViewController.h"

namespace app {

using kit::ui::Color;

std::shared_ptr<kit::ui::Button> DetailBarFading::prepare(VTBaseViewController& screen, kit::ui::View& table) {
  auto& root = *screen.view();
  if (screen.naviView) {
    root.insertSubviewBelow(table.sharedView(), screen.naviView.get());
    screen.naviView->backgroundColor = Color::white(1, 0);
  }
  if (screen.titleLabel) screen.titleLabel->textColor = Color::white(1, 0);
  auto back = kit::ui::make<kit::ui::Button>(
      kit::ui::Rect(0, VTBaseViewController::kStatusBarHeight, VTBaseViewController::kBarButtonSize,
                    VTBaseViewController::kBarButtonSize));
  back->setImage(kit::ui::Image::imageNamed("arrow_back"));
  back->alpha = 0;
  back->addTarget(&screen, &VTBaseViewController::baseBackButtonClick, kit::ui::ControlEvent::TouchUpInside);
  root.addSubview(back);
  return back;
}

void DetailBarFading::apply(VTBaseViewController& screen, kit::ui::Button* plainBack, double offset) {
  const double W = screenWidth();
  const double opaqueAt = W * 9 / 16;
  const Color text = Color::hex(0x333333);
  if (offset < opaqueAt) {
    // The ratio reaches 1 one bar height before opaqueAt, which is 210.9375 on a 375 pt screen. At
    // a ratio of 0.3 both arrows have alpha 0.3, since the circled one starts at 0.6 and loses
    // what the plain one gains.
    const double r = offset / (opaqueAt - VTBaseViewController::kNaviHeight);
    if (screen.naviView) screen.naviView->backgroundColor = Color::white(1, r);
    if (screen.titleLabel) screen.titleLabel->textColor = text.withAlpha(r);
    if (screen.backButton) screen.backButton->alpha = kBackButtonAlpha - r;
    if (plainBack) plainBack->alpha = r;
    screen.setIsHideNaviSeparateLine(true);
  } else {
    if (screen.naviView) screen.naviView->backgroundColor = Color::whiteColor();
    if (screen.titleLabel) screen.titleLabel->textColor = text;
    screen.setIsHideNaviSeparateLine(false);
  }
}

}  // namespace app
