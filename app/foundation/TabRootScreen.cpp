/*
 * Gives tab root screens a common appearance step, table and failure path. A failed request ends
 * in showFailure, whose placeholder calls refreshNoWiFiView on retry; that clears the placeholder
 * and runs reload, which may fail and start the round again.
 */
#include "app/foundation/TabRootScreen.h"

#include "app/foundation/Common.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ProgressOverlay.h"
#include "kit/ui/Screen.h"

namespace app {

TabRootScreen::TabRootScreen(const std::string& title, std::string pagePath) : pagePath_(std::move(pagePath)) {
  // The bar does not exist yet, so the title is just stored here; initCustomNaviView reads it when
  // the view loads.
  setTitleStr(title);
}

void TabRootScreen::viewWillAppear(bool animated) {
  VTBaseViewController::viewWillAppear(animated);
  if (auto* nav = navigationController()) nav->setNavigationBarHidden(true);
  MainViewController::setTabbarHidden(this, false);
  if (!pagePath_.empty()) Common::recordPagepathWithTitle(pagePath_);
}

void TabRootScreen::refreshNoWiFiView() {
  // Must come before reload: showNoWiFiView returns early while a placeholder is held, so a new
  // failure could not put up its own.
  removeNoWiFiView();
  reload();
}

std::shared_ptr<kit::ui::TableView> TabRootScreen::addTableBetweenBars(kit::ui::TableViewDataSource* dataSource,
                                                                       kit::ui::TableViewDelegate* delegate) {
  const auto screen = kit::ui::Screen::main().bounds();
  auto table = kit::ui::make<kit::ui::TableView>(
      kit::ui::Rect(0, kNaviHeight, screen.width(), screen.height() - kNaviHeight - kTabBarHeight),
      kit::ui::TableViewStyle::Grouped);
  table->dataSource = dataSource;
  table->delegate = delegate;
  table->setTableFooterView(kit::ui::make<kit::ui::View>());
  table->separatorStyle = kit::ui::TableViewCellSeparatorStyle::None;
  view()->addSubview(table);
  return table;
}

void TabRootScreen::showFailure() {
  kit::ui::ProgressOverlay::hideAllOn(view().get(), true);
  showNoWiFiView(kTabBarHeight);
}

}  // namespace app
