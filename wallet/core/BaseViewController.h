#pragma once
// BaseViewController: the base of every wallet screen. It draws the wallet's
// own 64 pt bar at the top of the screen's view (white, a grey line along its
// foot): an optional left button ("关闭" or the back arrow) that goes back on
// the wallet's navigation controller, a centred title, and an optional right
// button (a text or a picture) whose action the screen overrides.
//
// A screen sets titleStr and the button properties, builds what lies under the
// bar, then calls the base's viewDidLoad, which builds the bar once; later
// changes of the properties change nothing on screen. The screen's view owns
// the bar; its buttons point back at the screen weakly. Main thread only.
#include <functional>
#include <memory>
#include <string>

#include "kit/ui/Button.h"
#include "kit/ui/ViewController.h"
#include "wallet/core/QvoPayBaseRequest.h"

namespace wallet {

class BaseViewController : public kit::ui::ViewController {
 public:
  static constexpr double kNaviHeight = 64;
  static constexpr double kStatusBarHeight = 20;
  static constexpr double kBarItemHeight = 44;
  static constexpr double kTitleFontSize = 18;
  static constexpr double kLeftTitleFontSize = 16;
  static constexpr double kRightTitleFontSize = 15;

  std::string titleStr;
  // 1: "关闭"; 2: the back arrow; anything else: no left button.
  long leftButtonStatus = 0;
  std::string leftCustomButtonTitle;  // kept for screens; the bar does not draw it
  std::string leftCustomButtonImage;  // kept for screens; the bar does not draw it
  // 1: a text button (rightCustomButtonTitle); 2: a picture (rightCustomButtonImage).
  long rightButtonStatus = 0;
  std::string rightCustomButtonTitle;
  std::string rightCustomButtonImage;

  std::shared_ptr<kit::ui::View> naviView;      // the bar
  std::shared_ptr<kit::ui::Button> backButton;  // the left button, when there is one

  void viewDidLoad() override;
  void initCustomNaviView();
  // Pops the top screen of the wallet's navigation controller; screens
  // override it where going back means more.
  virtual void baseBackButtonClick();
  // Does nothing; screens with a right button override it.
  virtual void rightCustomButtonClick();

  // Sends a request the way every wallet screen does: through a request
  // class (or the transport), with the progress overlay over the screen's
  // view until the answer; the answer or the failure reaches the screen only
  // while it lives.
  using Send = void (*)(const GatewayRequest&, SuccessCallBack, FailureCallBack);
  void sendRequest(Send send, const GatewayRequest& request, std::function<void(const GatewayReply&)> onReply,
                   std::function<void()> onFailure = {});
  // A failure callback for sendRequest that tells the user the request got
  // no answer (gateway::kTransportFailedText), then runs `then`: a tap on the
  // pay road never ends without a word.
  std::function<void()> tellingFailure(std::function<void()> then = {});
  // The same for a body signed here and sent through the transport.
  void sendRequest(const kit::Value& body, std::function<void(const GatewayReply&)> onReply,
                   std::function<void()> onFailure = {});

 protected:
  // k: the screen's width in 375ths, the unit of the wallet's layouts.
  static double k();
  static double screenWidth();
  static double screenHeight();
};

}  // namespace wallet
