#include "app/discovery/DetailScreen.h"

#include "app/discovery/DiscoveryScale.h"
#include "app/foundation/Common.h"
#include "app/foundation/FollowRecords.h"
#include "app/foundation/MainViewController.h"
#include "app/foundation/VTHttpTool.h"
#include "app/foundation/VTTools.h"
#include "kit/ui/NavigationController.h"

namespace app {

using kit::ui::Rect;

void DetailScreen::setUpBar(VTBaseViewController& screen, const std::string& title) {
  screen.setTitleStr(title);
  screen.leftButtonStatus = 2;
  screen.leftCustomButtonImage = "arrow_circle_back";
  screen.setIsHideNaviSeparateLine(true);
}

void DetailScreen::appear(VTBaseViewController& screen, const std::string& pagePath) {
  screen.NoConnection({}, {});
  MainViewController::setTabbarHidden(&screen, true);
  if (auto* nav = screen.navigationController()) nav->setNavigationBarHidden(true);
  Common::recordPagepathWithTitle(pagePath);
}

std::shared_ptr<kit::ui::Button> DetailScreen::focusButton() {
  auto focus = kit::ui::make<kit::ui::Button>(Rect(screenWidth() - 88, VTBaseViewController::kStatusBarHeight,
                                                   VTBaseViewController::kBarButtonSize,
                                                   VTBaseViewController::kBarButtonSize));
  focus->setBackgroundImage(kit::ui::Image::imageNamed("myAttention"));
  focus->setBackgroundImage(kit::ui::Image::imageNamed("myAttention_sel"), kit::ui::ControlState::Selected);
  return focus;
}

const kit::Value* DetailScreen::acceptedReply(VTBaseViewController& screen, const std::optional<kit::Value>& reply,
                                              double toastTop) {
  kit::ui::ProgressOverlay::hideAllOn(screen.view().get(), true);
  const kit::Value& envelope = reply ? *reply : kit::Value::null();
  if (envelope["code"].intOr(0) == 1) return &envelope;
  const std::string msg = envelope["msg"].textOr("");
  if (!msg.empty()) Common::initAlterView(msg, screen.view().get(), toastTop);
  return nullptr;
}

std::shared_ptr<kit::ui::TableView> DetailScreen::addTable(VTBaseViewController& screen,
                                                           kit::ui::TableViewDataSource* dataSource,
                                                           kit::ui::TableViewDelegate* delegate) {
  auto table = kit::ui::make<kit::ui::TableView>(Rect(0, 0, screenWidth(), screenHeight()),
                                                  kit::ui::TableViewStyle::Grouped);
  table->bounces = false;
  table->backgroundColor = kit::ui::Color::clear();
  table->separatorStyle = kit::ui::TableViewCellSeparatorStyle::None;
  table->showsVerticalScrollIndicator = false;
  table->setTableFooterView(kit::ui::make<kit::ui::View>());
  table->dataSource = dataSource;
  table->delegate = delegate;
  screen.view()->addSubview(table);
  return table;
}

void DetailScreen::dropNoWiFiView(VTBaseViewController& screen) {
  screen.removeNoWiFiView();
  screen.setIsHideNaviSeparateLine(true);
}

void DetailScreen::toggleFollow(kit::ui::Button* sender, const std::weak_ptr<kit::ui::Button>& focusButton,
                                const std::string& detailId, int64_t type) {
  const std::string action = sender->selected() ? "uninterest" : "interest";
  const auto uid = kit::Value(VTTools::uid()).intOr(0);
  const auto id = kit::Value(detailId).intOr(0);
  std::weak_ptr<kit::ui::Button> weakButton = focusButton;
  VTRequest::focusWithParam(
      VTFocusModel::modelWithAction(action, uid, id, type),
      [weakButton](const kit::Value& code, const std::string&) {
        if (code.intOr(0) != 1) return;
        if (auto button = weakButton.lock()) button->setSelected(!button->selected());
      },
      {});
}

}  // namespace app
