/*
 * Gives the order's pickers their common look and list area. A derived screen supplies pagePath()
 * and loadList(); the first is read whenever the screen appears, the second is run by
 * refreshNoWiFiView() once the no-network view has been taken away.
 */
#include "app/booking/BookingPickerScreen.h"

#include "app/discovery/DiscoveryScale.h"
#include "app/foundation/Common.h"
#include "app/foundation/MainViewController.h"
#include "kit/ui/NavigationController.h"

namespace app {

using namespace kit::ui;

void BookingPickerScreen::viewWillAppear(bool animated) {
  VTBaseViewController::viewWillAppear(animated);
  Common::recordPagepathWithTitle(pagePath());
  view()->backgroundColor = Color::whiteColor();
  MainViewController::setTabbarHidden(this, true);
  if (auto* nav = navigationController()) nav->setNavigationBarHidden(true);
  NoConnection(nullptr, nullptr);
}

void BookingPickerScreen::refreshNoWiFiView() {
  removeNoWiFiView();
  loadList();
}

std::shared_ptr<ScrollView> BookingPickerScreen::addListView(double top, double bottomInset) {
  // On a screen 667 points high, a top of 64 and a bottomInset of 49 leave a list 554 points high.
  auto list = make<ScrollView>(Rect(0, top, screenWidth(), screenHeight() - top - bottomInset));
  list->alwaysBounceVertical = true;
  view()->addSubview(list);
  return list;
}

}  // namespace app
