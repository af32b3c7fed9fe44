/*
 * Lays the wallet's bar over a screen and runs the screen's gateway requests under a progress
 * overlay. The bar is built from the title and button properties as they stand when viewDidLoad
 * runs, so a subclass sets them before calling the base. Requests given as a plain body are signed
 * and handed to the general sendRequest, which holds the screen weakly and drops the outcome once
 * the screen is gone. tellingFailure makes a failure callback to pass to either form.
 */
#include "wallet/core/BaseViewController.h"

#include "kit/ui/Application.h"
#include "kit/ui/Image.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/ProgressOverlay.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TextMeasurer.h"
#include "wallet/core/CommonTool.h"
#include "wallet/core/GatewayServices.h"
#include "wallet/core/QVFont.h"
#include "wallet/core/WalletScreens.h"

namespace wallet {

using namespace kit::ui;

double BaseViewController::screenWidth() { return Screen::main().width(); }
double BaseViewController::screenHeight() { return Screen::main().height(); }
// On a screen 375 points wide k is 1; at 414 it is 1.104, so a width of k() * 75 becomes 82.8.
double BaseViewController::k() { return screenWidth() / 375.0; }

void BaseViewController::viewDidLoad() {
  Application::shared().statusBarStyle = StatusBarStyle::Default;
  view()->backgroundColor = CommonTool::colorWithHexString("0xe9f1f4");
  ViewController::viewDidLoad();
  // Set after the base class has run, this is the colour that stays.
  view()->backgroundColor = CommonTool::colorWithHexString("0xf5f5f5");
  // Comes last so that the bar lies above what the screen added before calling the base.
  initCustomNaviView();
}

void BaseViewController::initCustomNaviView() {
  const double w = screenWidth();
  naviView = make<View>(Rect(0, 0, w, kNaviHeight));
  naviView->backgroundColor = CommonTool::colorWithHexString("0xffffff");
  view()->addSubview(naviView);
  // The line takes the bar's own last point, y 63 to 64, so content can start right at
  // kNaviHeight.
  auto line = make<View>(Rect(0, kNaviHeight - 1, w, 1));
  line->backgroundColor = CommonTool::colorWithHexString("0xd7d7d7");
  naviView->addSubview(line);

  // With any other status backButton stays null, and the block that wires it is skipped.
  if (leftButtonStatus == 1) {
    backButton = make<Button>(Rect(0, kStatusBarHeight, k() * 75, kBarItemHeight));
    backButton->setTitle("关闭");
    backButton->setTitleColor(Color::blackColor());
    backButton->titleLabel()->font = QVFont::systemFontOfSize(kLeftTitleFontSize);
  } else if (leftButtonStatus == 2) {
    backButton = make<Button>(Rect(0, kStatusBarHeight, kBarItemHeight, kBarItemHeight));
    backButton->setBackgroundImage(CommonTool::getImageBundlePathWithFileName("btn_back"));
  }
  if (backButton) {
    // The method is virtual, so a screen's override runs even though the base's name is given
    // here.
    backButton->addTarget(this, &BaseViewController::baseBackButtonClick, ControlEvent::TouchUpInside);
    backButton->isBackControl = true;
    naviView->addSubview(backButton);
  }

  // The same 44 points are left free on both sides, whatever buttons there are, so the title stays
  // centred on the screen: at width 375 it runs from 44 to 331.
  auto title = make<Label>(Rect(44, kStatusBarHeight, w - 88, kBarItemHeight));
  title->setText(titleStr);
  title->textColor = CommonTool::colorWithHexString("0x333333");
  title->textAlignment = TextAlignment::Center;
  title->font = QVFont::systemFontOfSize(kTitleFontSize);
  naviView->addSubview(title);

  std::shared_ptr<Button> right;
  if (rightButtonStatus == 1) {
    // The button is exactly as wide as its text and ends 10 points from the edge. The 15 measured
    // with must stay equal to kRightTitleFontSize, or the title no longer fits.
    const double tw = TextMeasurer::current().widthOfText(rightCustomButtonTitle, QVFont::systemFontOfSize(15));
    right = make<Button>(Rect(w - tw - 10, kStatusBarHeight, tw, kBarItemHeight));
    right->setTitle(rightCustomButtonTitle);
    right->setTitleColor(Color::blackColor());
    right->titleLabel()->font = Font::fontWithName(QVFont::kName, kRightTitleFontSize);
  } else if (rightButtonStatus == 2) {
    const double s = k() * 35;
    // Centred in the 44 points below the status bar: at k = 1 the side is 35 and the top (44 - 35)
    // / 2 + 20 = 24.5.
    right = make<Button>(Rect(w - s, (kBarItemHeight - s) / 2 + kStatusBarHeight, s, s));
    right->setBackgroundImage(CommonTool::getImageBundlePathWithFileName(rightCustomButtonImage));
  }
  if (right) {
    right->addTarget(this, &BaseViewController::rightCustomButtonClick, ControlEvent::TouchUpInside);
    naviView->addSubview(right);
  }
}

void BaseViewController::baseBackButtonClick() { WalletScreens::pop(); }

void BaseViewController::rightCustomButtonClick() {}

void BaseViewController::sendRequest(Send send, const GatewayRequest& request,
                                     std::function<void(const GatewayReply&)> onReply,
                                     std::function<void()> onFailure) {
  ProgressOverlay::showOn(view().get(), true);
  // A weak pointer, so that a pending request does not keep a closed screen alive.
  std::weak_ptr<ViewController> weak = sharedController();
  send(
      request,
      [weak, onReply = std::move(onReply)](const GatewayReply& reply) {
        auto self = weak.lock();
        if (!self) return;
        // The overlay goes before onReply runs: tips are progress overlays too, and one shown by
        // onReply would be swept away if this came after. The locked self keeps the screen alive
        // even if onReply pops it.
        ProgressOverlay::hideAllOn(self->view().get(), true);
        if (onReply) onReply(reply);
      },
      [weak, onFailure = std::move(onFailure)](const kit::net::HttpError&) {
        // The error itself is not passed on. Without an onFailure the overlay just goes away and
        // the user is told nothing; tellingFailure fills that gap.
        auto self = weak.lock();
        if (!self) return;
        ProgressOverlay::hideAllOn(self->view().get(), true);
        if (onFailure) onFailure();
      });
}

std::function<void()> BaseViewController::tellingFailure(std::function<void()> then) {
  std::weak_ptr<ViewController> weak = sharedController();
  return [weak, then = std::move(then)] {
    auto self = weak.lock();
    if (!self) return;
    // The message is up before `then` runs, so it is given even if `then` leaves the screen.
    CommonTool::showRefusal(gateway::kTransportFailedText, self->view().get());
    if (then) then();
  };
}

void BaseViewController::sendRequest(const kit::Value& body, std::function<void(const GatewayReply&)> onReply,
                                     std::function<void()> onFailure) {
  sendRequest(&QvoPayBaseRequest::QvoPayBaseRequest_withParameters, QvoPayBaseRequest::signedRequest(body),
              std::move(onReply), std::move(onFailure));
}

}  // namespace wallet
