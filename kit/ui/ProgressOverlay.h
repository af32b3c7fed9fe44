#pragma once
// ProgressOverlay: the busy / message overlay put over a view while work runs.
//
// Modes: busy (a spinner and an optional text), text only, and determinate
// progress (a ring or a bar with progress 0 to 1). showOn() adds one over a view
// (for the whole screen, over the key window); hide() fades it out over
// kFadeDuration when animated, hide(animated, delay) waits first (on the clock).
// A hidden overlay leaves its view when removeFromSuperViewOnHide is set, else
// it stays hidden there. The view it sits on owns it; the hide timer holds it
// only weakly. Main thread only.
//
// A busy overlay (a spinner or a progress) covers its view and takes its
// touches while the work runs, so that nothing is started twice; a text-only
// overlay is a notice to read, and a tap during it reaches the control under
// it, the bezel included.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/foundation/RunLoop.h"
#include "kit/ui/Label.h"
#include "kit/ui/View.h"

namespace kit::ui {

enum class ProgressOverlayMode { Indeterminate, Determinate, AnnularDeterminate, DeterminateHorizontalBar, CustomView, Text };

class ProgressOverlay : public View {
 public:
  static constexpr double kFadeDuration = 0.3;

  explicit ProgressOverlay(const Rect& frame = Rect());
  ~ProgressOverlay() override;

  // Adds an overlay covering view's bounds and shows it; nullptr when view is null.
  static std::shared_ptr<ProgressOverlay> showOn(View* view, bool animated);
  // Over the key window; nullptr when there is none.
  static std::shared_ptr<ProgressOverlay> showOnKeyWindow(bool animated);
  // The topmost overlay still showing on view (direct subviews only).
  static std::shared_ptr<ProgressOverlay> overlayFor(View* view);
  static std::vector<std::shared_ptr<ProgressOverlay>> overlaysOn(View* view);
  // Hides every overlay showing on view; returns how many.
  static size_t hideAllOn(View* view, bool animated);
  static bool hideOn(View* view, bool animated);

  ProgressOverlayMode mode = ProgressOverlayMode::Indeterminate;
  std::string labelText;
  std::string detailsLabelText;
  Font labelFont = Font::boldSystemFontOfSize(16);
  Font detailsLabelFont = Font::boldSystemFontOfSize(12);
  Color labelColor = Color::whiteColor();
  Color bezelColor = Color::white(0, 0.8);
  double opacity = 0.8;
  double margin = 20;
  double xOffset = 0;
  double yOffset = 0;
  double cornerRadiusOfBezel = 10;
  bool dimBackground = false;
  bool square = false;
  bool removeFromSuperViewOnHide = false;
  double progress = 0;  // 0 to 1 in the determinate modes
  std::shared_ptr<View> customView;
  std::function<void()> completionBlock;  // runs once the overlay is hidden

  void show(bool animated);
  void hide(bool animated);
  void hide(bool animated, double afterDelaySeconds);
  bool isShowing() const { return showing_; }

  // Text-only overlays let every touch through; the other modes take them.
  std::shared_ptr<View> hitTest(Point p) override;

  std::string displayedText() const override { return labelText; }
  std::string describeState() const override;

 private:
  void finishHide();
  bool showing_ = false;
  TimerId hideTimer_ = 0;
  uint64_t hideGeneration_ = 0;
};

}  // namespace kit::ui
