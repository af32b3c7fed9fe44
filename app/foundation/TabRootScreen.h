#pragma once
// TabRootScreen: the base of the screens at the root of a tab (home, courses,
// teachers, the personal centre): each appearance hides the navigation bar (the
// screen draws its own), shows the application's tab bar and counts the page.
// A tab root that asks the server fills reload(); the no-network view's retry
// and a failed request come back to the base, which keeps the placeholder above
// the tab bar.
//
// Created once by the root tab bar and kept for the life of the process. The
// table a root adds and its placeholder are owned by its view. Main thread only.
#include <memory>
#include <string>

#include "app/foundation/MainViewController.h"
#include "app/foundation/VTBaseViewController.h"
#include "kit/ui/TableView.h"

namespace app {

class TabRootScreen : public VTBaseViewController {
 public:
  static constexpr double kTabBarHeight = MainViewController::kBarHeight;

  void viewWillAppear(bool animated) override;
  // Sends the root's request again; nothing for a root that asks nothing.
  virtual void reload() {}
  // The no-network view goes and the root asks again.
  void refreshNoWiFiView() override;

 protected:
  // pagePath: the name the page is counted under (empty: not counted).
  TabRootScreen(const std::string& title, std::string pagePath);

  // A grouped table without separators between the bar and the tab bar, on the
  // root's view; the root is its data source and delegate.
  std::shared_ptr<kit::ui::TableView> addTableBetweenBars(kit::ui::TableViewDataSource* dataSource,
                                                          kit::ui::TableViewDelegate* delegate);
  // A request failed: the overlay goes and the no-network view shows above the tab bar.
  void showFailure();

 private:
  std::string pagePath_;
};

}  // namespace app
