#pragma once
// VSHudPrecess: the overlays of the live view: short text tips, and a waiting
// or progress overlay shown while a piece of work runs on a worker thread.
// One instance (sharedInstance). Its views are touched on the main thread
// only; a worker that asks for a tip while its waiting overlay shows relabels
// that overlay (through the main queue) and is held for the tip's time.
#include <functional>
#include <memory>
#include <string>

#include "kit/ui/ProgressOverlay.h"
#include "kit/ui/View.h"

namespace app::liveview {

class VSHudPrecess {
 public:
  static constexpr double kTipMargin = 10;
  static constexpr double kTipOffset = 50;

  static VSHudPrecess& sharedInstance();

  // A text tip on the view (the key window when none) hidden after delay
  // seconds; see the class comment for calls from a worker thread.
  void ShowTips(const std::string& text, double delaySeconds, kit::ui::View* view);
  // Shows a waiting overlay with the label while work runs on a worker thread;
  // it hides when the work returns. Main thread.
  void showWaiting(const std::string& label, std::function<void()> work, kit::ui::View* view);
  // The same in determinate progress mode; updateProgress sets its progress.
  void showProgress(const std::string& label, std::function<void()> work, kit::ui::View* view);
  void updateProgress(double progress);

  // The overlay of the running work, or none (main thread).
  std::shared_ptr<kit::ui::ProgressOverlay> HUD;

 private:
  VSHudPrecess() = default;
  void run(const std::string& label, kit::ui::ProgressOverlayMode mode, std::function<void()> work,
           kit::ui::View* view);
  // An overlay of a finished piece of work has faded out.
  void hudWasHidden(const kit::ui::ProgressOverlay* hidden);
};

}  // namespace app::liveview
