#pragma once
// VTBaseViewController: the base of nearly every screen. It draws the screen's
// own 64 pt bar (the system navigation bar stays hidden): an optional left
// button that goes back, an optional right button whose action the screen
// overrides, a centred title and a 1 pt separator line. It also runs the
// network check screens make before their requests: offline, it covers the
// screen below the bar with a VTNoWiFiView whose "刷新" calls refreshNoWiFiView.
//
// A screen sets leftButtonStatus, the button texts or pictures and titleStr,
// then calls the base's viewDidLoad. The screen's view owns the bar and the
// placeholder; the placeholder and the buttons point back at the screen only
// weakly, so a popped screen is destroyed. Main thread only.
#include <functional>
#include <memory>
#include <string>

#include "app/foundation/VTNoWiFiView.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/ViewController.h"

namespace app {

class VTBaseViewController : public kit::ui::ViewController, public VTNoWiFiViewDelegate {
 public:
  static constexpr double kNaviHeight = 64;
  static constexpr double kBarButtonSize = 44;
  static constexpr double kStatusBarHeight = 20;
  static constexpr double kBarButtonFontSize = 15;
  static constexpr double kTitleFontSize = 18;

  // 0: none; 1: a text button (leftCustomButtonTitle); 2: a picture button (leftCustomButtonImage).
  long leftButtonStatus = 0;
  std::string leftCustomButtonTitle;
  std::string leftCustomButtonImage;
  // 0: none; 1: a text button (rightCustomButtonTitle); 2: a picture button (rightCustomButtonImage).
  long rightButtonStatus = 0;
  std::string rightCustomButtonTitle;
  std::string rightCustomButtonImage;
  // True skips building the bar.
  bool isShowNaviView = false;

  const std::string& titleStr() const { return titleStr_; }
  // Stores the title and shows it in titleLabel.
  void setTitleStr(const std::string& title);
  bool isHideNaviSeparateLine() const { return isHideNaviSeparateLine_; }
  // Stores the flag and hides or shows the line at once.
  void setIsHideNaviSeparateLine(bool hide);

  // Views of the bar, owned by the screen's view tree.
  std::shared_ptr<kit::ui::View> naviView;
  std::shared_ptr<kit::ui::Button> backButton;         // when there is a left button
  std::shared_ptr<kit::ui::Button> rightCustomButton;  // always made; in the bar for status 1 or 2
  std::shared_ptr<kit::ui::Label> titleLabel;
  // The no-network placeholder while it is shown, else empty.
  std::shared_ptr<VTNoWiFiView> noWiFiView;

  void viewDidLoad() override;
  // Hides the navigation controller's system bar, as every screen does in its
  // will-appear step: the screen draws its own bar where it would be.
  void viewWillAppear(bool animated) override;
  // Builds the bar; called again after a change of buttons or title, it lays a new bar over the old.
  void initCustomNaviView();
  // Creates the separator line on first use, else shows it in the current bar or hides it.
  void setLineImage();

  // Pops the screen; screens override it where going back needs more.
  virtual void baseBackButtonClick();
  // Does nothing; screens with a right button override it.
  virtual void rightCustomButtonClick(kit::ui::Button* sender);
  // The network check: offline, shows the placeholder (once) and runs fail;
  // otherwise removes it and runs connected. Either block may be empty.
  void NoConnection(const std::function<void()>& connected, const std::function<void()>& fail);
  // Shows the no-network placeholder, once, from under the bar down to
  // bottomInset above the screen's foot; its retry calls refreshNoWiFiView.
  void showNoWiFiView(double bottomInset = 0);
  // Takes the placeholder away if it shows.
  void removeNoWiFiView();

  // VTNoWiFiViewDelegate: does nothing; screens override it to repeat their request.
  void refreshNoWiFiView() override {}

  // The separator line (for tests and screens that look at it).
  const std::shared_ptr<kit::ui::ImageView>& lineImage() const { return lineImage_; }

 private:
  std::string titleStr_;
  bool isHideNaviSeparateLine_ = false;
  std::shared_ptr<kit::ui::ImageView> lineImage_;  // made once, moved into each new bar
};

}  // namespace app
