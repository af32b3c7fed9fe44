/*
 * Lets the user mark a range on a calendar and keeps the latest one in startDate and endDate. The
 * calendar reports changes through a callback to selectDate, and saving passes the two fields to
 * the delegate.
 */
#include "app/booking/VTDateChooseViewController.h"

#include "app/discovery/DiscoveryScale.h"
#include "app/foundation/Common.h"
#include "app/foundation/MainViewController.h"
#include "kit/foundation/Clock.h"

namespace app {

using namespace kit::ui;

void VTDateChooseViewController::viewDidLoad() {
  leftButtonStatus = 2;
  leftCustomButtonImage = "arrow_back";
  rightButtonStatus = 1;
  rightCustomButtonTitle = "保存";
  setTitleStr("上课起止日期");
  VTBaseViewController::viewDidLoad();
  view()->backgroundColor = Color::whiteColor();
}

void VTDateChooseViewController::viewWillAppear(bool animated) {
  VTBaseViewController::viewWillAppear(animated);
  MainViewController::setTabbarHidden(this, true);
  Common::recordPagepathWithTitle(kPagePath);
  // A new calendar each time, built from the present moment, with the range preset.
  if (calendar) calendar->removeFromSuperview();
  calendar = make<HLCalendarView>(Rect(0, kNaviHeight, screenWidth(), screenHeight() - kNaviHeight),
                                  kit::Clock::wallClockNow(), kit::TimeZone::device());
  // The screen owns the calendar and the calendar owns this callback, so capturing the screen
  // strongly would keep both alive for good.
  std::weak_ptr<Responder> weak = weak_from_this();
  calendar->block = [weak](kit::WallTime first, kit::WallTime last) {
    if (auto self = std::static_pointer_cast<VTDateChooseViewController>(weak.lock())) self->selectDate(first, last);
  };
  // selectDate writes to these same fields, so a range picked earlier is shown again when the
  // screen reappears.
  calendar->loadDatasCheckIn(startDate, endDate);
  view()->addSubview(calendar);
}

void VTDateChooseViewController::selectDate(kit::WallTime first, kit::WallTime last) {
  startDate = first;
  endDate = last;
}

void VTDateChooseViewController::rightCustomButtonClick(Button*) {
  // The range is handed over before leaving.
  if (auto* d = delegate.get()) d->resetDate(startDate, endDate);
  baseBackButtonClick();
}

}  // namespace app
