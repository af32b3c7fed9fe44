/*
 * Draws a screen's bar from fields set beforehand and covers the content with a placeholder when
 * the network is gone. viewDidLoad leads to initCustomNaviView, which builds the buttons first,
 * sizes the title from their widths and finishes with the separator line. NoConnection picks
 * between the placeholder and the caller's request. The bar's views and the placeholder are held
 * in pointers that double as state: an empty one means the piece is not there, so the setters test
 * them before use.
 */
#include "app/foundation/VTBaseViewController.h"

#include <algorithm>

#include "app/foundation/Common.h"
#include "app/foundation/DefaultsKeys.h"
#include "app/foundation/VTFont.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ProgressOverlay.h"
#include "kit/ui/Screen.h"

namespace app {

using namespace kit::ui;

namespace {
const Color kBarTextColor = Color::white(0.2);
const Color kLineColor = Color::rgb(221, 221, 221);
}  // namespace

void VTBaseViewController::viewDidLoad() {
  ViewController::viewDidLoad();
  view()->backgroundColor = Color::whiteColor();
  // With the flag set, naviView and titleLabel stay empty, so code that touches them has to test
  // them first.
  if (!isShowNaviView) initCustomNaviView();
}

void VTBaseViewController::viewWillAppear(bool animated) {
  ViewController::viewWillAppear(animated);
  if (auto* nav = navigationController()) nav->setNavigationBarHidden(true);
}

void VTBaseViewController::initCustomNaviView() {
  const double W = Screen::main().width();
  naviView = std::make_shared<View>(Rect(0, 0, W, kNaviHeight));
  naviView->backgroundColor = Color::whiteColor();
  view()->addSubview(naviView);

  double leftWidth = 0;
  // Cleared so that a rebuild after the status changed to 0 does not keep the button of the
  // earlier bar.
  backButton = nullptr;
  if (leftButtonStatus == 1 || leftButtonStatus == 2) {
    backButton = std::make_shared<Button>();
    if (leftButtonStatus == 1) {
      leftWidth = Common::getLabelWidthWith(leftCustomButtonTitle, kBarButtonFontSize);
      backButton->setFrame(Rect(12, kStatusBarHeight, leftWidth, kBarButtonSize));
      backButton->backgroundColor = Color::clear();
      backButton->setTitle(leftCustomButtonTitle);
      backButton->setTitleColor(kBarTextColor);
      backButton->titleLabel()->font = VTFont::systemFontOfSize(kBarButtonFontSize);
    } else {
      leftWidth = kBarButtonSize;
      backButton->setFrame(Rect(0, kStatusBarHeight, kBarButtonSize, kBarButtonSize));
      backButton->setBackgroundImage(Image::imageNamed(leftCustomButtonImage));
    }
    backButton->addTarget(this, &VTBaseViewController::baseBackButtonClick, ControlEvent::TouchUpInside);
    backButton->isBackControl = true;
    naviView->addSubview(backButton);
  }

  double rightWidth = 0;
  // With status 0 the button exists but gets no frame, title or parent, so it can be reached
  // without a null test yet is not seen.
  rightCustomButton = std::make_shared<Button>();
  if (rightButtonStatus == 1 || rightButtonStatus == 2) {
    if (rightButtonStatus == 1) {
      rightWidth = Common::getLabelWidthWith(rightCustomButtonTitle, kBarButtonFontSize);
      rightCustomButton->setFrame(Rect(W - rightWidth - 10, kStatusBarHeight, rightWidth, kBarButtonSize));
      rightCustomButton->setTitle(rightCustomButtonTitle);
      rightCustomButton->setTitleColor(kBarTextColor);
      rightCustomButton->titleLabel()->font = VTFont::systemFontOfSize(kBarButtonFontSize);
      rightCustomButton->backgroundColor = Color::clear();
    } else {
      rightWidth = kBarButtonSize;
      rightCustomButton->setFrame(Rect(W - kBarButtonSize, kStatusBarHeight, kBarButtonSize, kBarButtonSize));
      rightCustomButton->setBackgroundImage(Image::imageNamed(rightCustomButtonImage));
    }
    rightCustomButton->addTarget(this, &VTBaseViewController::rightCustomButtonClick, ControlEvent::TouchUpInside);
    naviView->addSubview(rightCustomButton);
  }

  // The wider side is reserved on both sides to keep the title centred on the screen, not in the
  // space left over. On a 375 pt wide screen with a 44 pt picture on the left and a 60 pt text on
  // the right, the title runs from 60 to 315.
  const double m = std::max(leftWidth, rightWidth);
  titleLabel = std::make_shared<Label>(Rect(m, kStatusBarHeight, W - 2 * m, kBarButtonSize));
  titleLabel->setText(titleStr_);
  titleLabel->textColor = kBarTextColor;
  titleLabel->textAlignment = TextAlignment::Center;
  titleLabel->font = VTFont::systemFontOfSize(kTitleFontSize);
  naviView->addSubview(titleLabel);

  // Needs the new naviView in place, since a line kept from an earlier bar is moved into it here.
  setLineImage();
}

void VTBaseViewController::setTitleStr(const std::string& title) {
  titleStr_ = title;
  // Before the bar is built there is no label; the stored text is used when it is made.
  if (titleLabel) titleLabel->setText(title);
}

void VTBaseViewController::setLineImage() {
  if (!lineImage_) {
    // Sits at y = 63, the last point of the 64 pt bar. It is created even when hidden, so later
    // calls merely move it or switch its flag.
    lineImage_ = std::make_shared<ImageView>(Rect(0, kNaviHeight - 1, Screen::main().width(), 1));
    lineImage_->backgroundColor = kLineColor;
    if (naviView) naviView->addSubview(lineImage_);
    lineImage_->hidden = isHideNaviSeparateLine_;
    return;
  }
  if (isHideNaviSeparateLine_) {
    lineImage_->hidden = true;
  } else {
    // Added again because the bar may have been rebuilt since the line was made. A hidden line is
    // not moved until a call that shows it.
    if (naviView) naviView->addSubview(lineImage_);
    lineImage_->hidden = false;
  }
}

void VTBaseViewController::setIsHideNaviSeparateLine(bool hide) {
  isHideNaviSeparateLine_ = hide;
  // Without a line yet, storing the flag is enough: setLineImage applies it on creation.
  if (lineImage_) setLineImage();
}

void VTBaseViewController::baseBackButtonClick() {
  if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}

void VTBaseViewController::rightCustomButtonClick(Button*) {}

void VTBaseViewController::NoConnection(const std::function<void()>& connected, const std::function<void()>& fail) {
  // Reads the reachability kept in the user defaults and does no probing of its own; a value other
  // than kNotReachable counts as connected.
  if (kit::UserDefaults::standard().string(keys::isNetwork) == keys::kNotReachable) {
    isHideNaviSeparateLine_ = false;
    setLineImage();  // the line shows above the placeholder
    ProgressOverlay::hideAllOn(view().get(), true);
    showNoWiFiView();
    if (fail) fail();
    return;
  }
  // Done before the callback, so that connected can itself end in showNoWiFiView and get a fresh
  // placeholder.
  removeNoWiFiView();
  if (connected) connected();
}

void VTBaseViewController::showNoWiFiView(double bottomInset) {
  // While one is shown, a further call changes nothing, not even the inset it was given.
  if (noWiFiView) return;
  const Rect screen = Screen::main().bounds();
  noWiFiView = std::make_shared<VTNoWiFiView>(
      Rect(0, kNaviHeight, screen.width(), screen.height() - kNaviHeight - bottomInset));
  noWiFiView->delegate = this;
  view()->addSubview(noWiFiView);
}

void VTBaseViewController::removeNoWiFiView() {
  if (noWiFiView) noWiFiView->removeFromSuperview();
  // The empty pointer is what lets showNoWiFiView build the next placeholder.
  noWiFiView.reset();
}

}  // namespace app
