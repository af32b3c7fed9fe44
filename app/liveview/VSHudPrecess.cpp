#include "app/liveview/VSHudPrecess.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "kit/foundation/Dispatch.h"
#include "kit/foundation/RunLoop.h"

namespace app::liveview {

using kit::ui::ProgressOverlay;
using kit::ui::ProgressOverlayMode;

namespace {
std::atomic<bool> workRunning{false};
}  // namespace

VSHudPrecess& VSHudPrecess::sharedInstance() {
  static VSHudPrecess hud;
  return hud;
}

void VSHudPrecess::ShowTips(const std::string& text, double delaySeconds, kit::ui::View* view) {
  const bool onMain = kit::RunLoop::main().isMainThread();
  if (!onMain) {
    if (!workRunning.load()) return;
    kit::mainQueue().async([this, text] {
      if (!HUD) return;
      HUD->mode = ProgressOverlayMode::Text;
      HUD->labelText = text;
      HUD->setNeedsDisplay();
    });
    std::this_thread::sleep_for(std::chrono::seconds(static_cast<long>(delaySeconds)));
    return;
  }
  if (HUD) return;
  auto overlay = view ? ProgressOverlay::showOn(view, true) : ProgressOverlay::showOnKeyWindow(true);
  if (!overlay) return;
  overlay->mode = ProgressOverlayMode::Text;
  overlay->labelText = text;
  overlay->margin = kTipMargin;
  overlay->yOffset = kTipOffset;
  overlay->removeFromSuperViewOnHide = true;
  overlay->hide(true, delaySeconds);
}

void VSHudPrecess::showWaiting(const std::string& label, std::function<void()> work, kit::ui::View* view) {
  run(label, ProgressOverlayMode::Indeterminate, std::move(work), view);
}

void VSHudPrecess::showProgress(const std::string& label, std::function<void()> work, kit::ui::View* view) {
  run(label, ProgressOverlayMode::Determinate, std::move(work), view);
}

void VSHudPrecess::updateProgress(double progress) {
  kit::mainQueue().async([this, progress] {
    if (HUD && HUD->superview()) {
      HUD->progress = progress;
      HUD->setNeedsDisplay();
    }
  });
}

void VSHudPrecess::run(const std::string& label, ProgressOverlayMode mode, std::function<void()> work,
                       kit::ui::View* view) {
  auto overlay = view ? ProgressOverlay::showOn(view, true) : ProgressOverlay::showOnKeyWindow(true);
  if (!overlay) return;
  overlay->mode = mode;
  overlay->labelText = label;
  // The overlay may fade out after a newer one took its place: only the
  // held one is let go.
  std::weak_ptr<ProgressOverlay> weak = overlay;
  overlay->completionBlock = [this, weak] { hudWasHidden(weak.lock().get()); };
  HUD = overlay;
  workRunning.store(true);
  kit::globalQueue().async([work = std::move(work), overlay] {
    if (work) work();
    workRunning.store(false);
    kit::mainQueue().async([overlay] { overlay->hide(true); });
  });
}

void VSHudPrecess::hudWasHidden(const ProgressOverlay* hidden) {
  if (!HUD || HUD.get() != hidden) return;
  HUD->removeFromSuperview();
  HUD.reset();
}

}  // namespace app::liveview
