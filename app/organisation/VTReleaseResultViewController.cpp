/*
 * Lays out a static success page from top to bottom and sends the back button to the root of the
 * navigation stack. viewDidLoad builds the views, with positions derived from measured text;
 * viewWillAppear hides the tab bar and records the page visit.
 */
#include "app/organisation/VTReleaseResultViewController.h"

#include "app/discovery/DiscoveryScale.h"
#include "app/foundation/Common.h"
#include "app/foundation/MainViewController.h"
#include "app/foundation/VTCusButton.h"
#include "app/foundation/VTFont.h"
#include "app/organisation/OrgViews.h"
#include "kit/ui/NavigationController.h"

namespace app {

using namespace kit::ui;
using namespace organisation;

void VTReleaseResultViewController::viewDidLoad() {
  standardBar(*this, "发布结果");
  VTBaseViewController::viewDidLoad();
  const double w = screenWidth();
  const std::string title = "发布成功！";
  const double size = u(19), textW = Common::getLabelWidthWith(title, size);
  // The width is the measured title plus 30 for the icon's column, so icon and text are centred as
  // one: the icon takes x 0 to 20 and the title starts at 30.
  auto head = make<VTCusButton>(Rect((w - textW - 30) / 2, kIconTop - 12.5, textW + 30, 25));
  head->setButtomImage("order_sucess_icon", Rect(0, 1, 20, 24), title, Rect(30, 5, textW, 20));
  head->buttomLable->textColor = Color::white(0.2);
  head->buttomLable->font = VTFont::systemFontOfSize(size);
  view()->addSubview(head);
  // The lines below hang from the button's bottom edge: 134 - 12.5 + 25 + 50 puts the first at
  // 196.5.
  const double top = head->frame().maxY() + 50;
  view()->addSubview(label(Rect((w - 100) / 2, top, 100, 20), "课程发布成功", u(14), Color::white(0.2), TextAlignment::Center));
  const std::string note = "工作人员审核通过可展示课程信息";
  const double noteW = Common::getLabelWidthWith(note, u(14)) + 4;
  view()->addSubview(label(Rect((w - noteW) / 2, top + 32, noteW, 20), note, u(14), Color::white(0.2), TextAlignment::Center));
}

void VTReleaseResultViewController::viewWillAppear(bool animated) {
  VTBaseViewController::viewWillAppear(animated);
  MainViewController::setTabbarHidden(this, true);
  NoConnection(nullptr, nullptr);
  Common::recordPagepathWithTitle("发布结果");
}

void VTReleaseResultViewController::baseBackButtonClick() {
  if (auto* nav = navigationController()) nav->popToRootViewControllerAnimated(true);
}

}  // namespace app
