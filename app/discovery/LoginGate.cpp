#include "app/discovery/LoginGate.h"

#include "app/foundation/CustomNavigationController.h"
#include "app/foundation/VTBaseViewController.h"

namespace app {

namespace {

// The login screen's place holder: a titled screen whose back button dismisses it.
class LoginStandInViewController : public VTBaseViewController {
 public:
  explicit LoginStandInViewController(std::string tag) : loginComeFromStr(std::move(tag)) {
    leftButtonStatus = 2;
    leftCustomButtonImage = "arrow_back";
    setTitleStr("登录");
  }
  void baseBackButtonClick() override {
    if (auto* nav = navigationController()) nav->dismissViewControllerAnimated(true);
  }
  std::string loginComeFromStr;
};

// The static is built on the first call, so setFactory can run at any point of start-up.
LoginGate::Factory& factory() {
  static LoginGate::Factory f;
  return f;
}

}  // namespace

void LoginGate::setFactory(Factory f) { factory() = std::move(f); }

void LoginGate::present(kit::ui::ViewController& from, const std::string& loginComeFromStr) {
  std::shared_ptr<kit::ui::ViewController> login =
      factory() ? factory()(loginComeFromStr, from) : std::make_shared<LoginStandInViewController>(loginComeFromStr);
  auto nav = std::make_shared<CustomNavigationController>(login);
  nav->setNavigationBarHidden(true);
  nav->modalTransitionStyle = kit::ui::ModalTransitionStyle::CoverVertical;
  from.presentViewController(nav, true);
}

}  // namespace app
