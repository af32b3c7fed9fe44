#pragma once
// The sample preview screen and its test play screen. The preview steers the
// chosen camera (pan and tilt, lens) while a button is held, pauses, resumes
// and stops the live video, takes snapshots and runs two-way talk; the test
// play screen, presented over it, plays the camera live. Every blocking
// platform call goes to the live platform queue, one after the other in the
// order the user acted, so a press always reaches the platform before its
// release; results come back on the main queue. The button titles carry the
// pause and talk states; the talk's title changes only once the platform has
// agreed, and a refusal is said. A talk that ends underneath (its media
// connection dropped) turns the title back to "StartTalk" and says so.
#include <cstdint>
#include <memory>
#include <string>

#include "app/liveview/VSVideoWnd.h"
#include "app/samples/SampleScene.h"
#include "kit/ui/Button.h"

namespace app::samples {

// The test play screen, presented over the preview: plays the camera live
// into its window; "关闭" closes the screen. Leaving it by any way ("关闭",
// Escape, a dismissal from code) stops the video it plays.
class testPlayViewController : public kit::ui::ViewController {
 public:
  std::shared_ptr<app::liveview::VSVideoWnd> videoWnd_;
  std::shared_ptr<kit::ui::Button> btnPlay, btnClose;

  void viewDidLoad() override;
  // The video would go on into a window no one sees: stopped at the
  // platform and its port given back, in order after any open still queued.
  void viewWillDisappear(bool animated) override;
  void onBtnPlay();
  void onBtnClose();
};

class PreviewViewController : public SampleScene {
 public:
  static constexpr int32_t kPtzStep = 5;
  static constexpr int32_t kUnknownChannel = 10;
  static constexpr double kTipDelay = 1.5;

  PreviewViewController() : SampleScene("PreviewViewController") {}

  // Outlets
  std::shared_ptr<kit::ui::View> placeHolderView;
  std::shared_ptr<kit::ui::Button> btnTalk;
  std::shared_ptr<app::liveview::VSVideoWnd> videoWnd_;

  void viewDidLoad() override;
  void viewWillDisappear(bool animated) override;
  void onBtnPlay();
  void onBtnPause(kit::ui::Button* sender);
  void onBtnStop();
  void onBtnSnap();
  void onPtzControl(kit::ui::Button* sender);
  void onPtzControlStop(kit::ui::Button* sender);
  void ptzDirectionControl(int32_t tag, bool stop);
  // A direction command's result, on the main thread: exactly 10 tells the
  // user the channel is unknown, and a device-management server with no
  // session up (deviceServerNotConnected) is said; every other result shows
  // nothing. The tip needs no screen: it shows even when the answer outlives
  // the preview.
  static void ptzDirectionAnswered(int32_t result);
  // A lens command's result, on the main thread: only a device-management
  // server with no session up is said.
  static void ptzCameraAnswered(int32_t result);
  // Whether a camera command's result says that it reached no
  // device-management session: none is up for the camera's server (19), the
  // session's connection took nothing (2), or the client is not logged in to
  // the platform at all (1011).
  static bool deviceServerNotConnected(int32_t result);
  void onPtzCamera(kit::ui::Button* sender);
  void onPtzCameraStop(kit::ui::Button* sender);
  void ptzCameralControl(int32_t tag, bool stop);
  void onBtnTalk(kit::ui::Button* sender);
  // A talk start's or stop's result, on the main thread: the title shows the
  // talk's state and a refusal says so with the platform's code.
  void talkAnswered(bool start, int32_t result);
  // The running talk ended underneath and gave back what it held (main thread).
  void talkEnded();
  // The tip of a refused start or stop ("" when there is nothing to say).
  static std::string talkFailureText(bool start, int32_t result);

  // The platform's codes of a button's tag.
  static int32_t directionOfTag(int32_t tag);
  static int32_t lensOperationOfTag(int32_t tag);
};

}  // namespace app::samples
