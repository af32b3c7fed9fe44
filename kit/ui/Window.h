#pragma once
// Window: the root of a view tree on the screen, with its root screen.
//
// Setting the root screen puts its view into the window (filling it) and, once
// the window is visible, runs the screen's appearance steps. The window turns
// touches at window points into touch sequences: it hit-tests, feeds the gesture
// recognisers of the touched view and its ancestors, and delivers the touches
// to the touched view (which passes what it does not handle up the responder
// chain). Whoever creates a window owns it (the application delegate);
// Application keeps only weak references. Main thread only.
#include <memory>
#include <vector>

#include "kit/foundation/RunLoop.h"
#include "kit/ui/View.h"
#include "kit/ui/ViewController.h"

namespace kit::ui {

class Control;

class Window : public View {
 public:
  // Time a single-tap recogniser that waits for a double tap waits.
  static constexpr double kDoubleTapWait = 0.35;

  explicit Window(const Rect& frame = Rect());
  ~Window() override;

  ViewController* rootViewController() const { return root_.get(); }
  void setRootViewController(std::shared_ptr<ViewController> root);

  // Shows the window and makes it the key window.
  void makeKeyAndVisible();
  void makeKeyWindow();
  bool isKeyWindow() const;
  double windowLevel = 0;

  // The view holding the keyboard focus in this window, if any.
  Responder* firstResponder() const;

  // Touch input (window coordinates) ------------------------------------------------
  // One finger down at `from`, moving to `to` in `steps` moves, then up.
  // Returns the view that was hit (nullptr: nothing took the touch).
  std::shared_ptr<View> sendTouch(Point from, Point to, int tapCount = 1, int steps = 1);
  std::shared_ptr<View> sendTap(Point at, int tapCount = 1) { return sendTouch(at, at, tapCount, 0); }

  // The back the user sees: the front-most control marked isBackControl that
  // the window draws (that of the screen on top), where a tap at its middle
  // would reach it now; nullptr where no back shows, or where a view over it
  // takes that tap first (a waiting overlay, an alert, a picker, a screen
  // sliding in or out). A hidden or faded-out control is not drawn.
  std::shared_ptr<Control> reachableBackControl();
  // Taps that back at its middle as a finger would, so that its screen's own
  // back runs (its questions, its delegate, what it stops); false, and
  // nothing done, where reachableBackControl() has none. A key never pops or
  // dismisses a screen by itself.
  bool tapBackControl();

  // Lays the tree out on the next turn of the main run loop (once however
  // many views asked), as the phone does before it draws.
  void scheduleLayout();

  Responder* nextResponder() const override;
  void layoutSubviews() override;

 private:
  struct Pending {
    std::weak_ptr<GestureRecognizer> recognizer;  // expired: nothing to fire
    std::weak_ptr<GestureRecognizer> waitingFor;
    TimerId timer = 0;
  };
  void cancelPendingWaitingFor(const GestureRecognizer* recognized);

  std::shared_ptr<ViewController> root_;
  std::vector<Pending> pending_;
  bool layoutScheduled_ = false;
};

}  // namespace kit::ui
