#pragma once
// Gesture recognisers: tap (with a number of taps), long press, swipe and pan.
//
// A recogniser is owned by the view it is added to (View::addGestureRecognizer);
// its view link is a back link cleared on removal. The window feeds it the
// touches of its view's subtree and calls its actions when it recognises. Action
// targets are held as Weak (skipped once the target is destroyed). Main thread.
#include <functional>
#include <memory>
#include <vector>

#include "kit/ui/Geometry.h"
#include "kit/ui/Responder.h"
#include "kit/ui/SendOnce.h"
#include "kit/ui/Touch.h"
#include "kit/ui/Weak.h"

namespace kit::ui {

class View;

enum class GestureState { Possible, Began, Changed, Ended, Cancelled, Failed, Recognized = Ended };

enum class SwipeDirection { Right = 1, Left = 2, Up = 4, Down = 8 };

class GestureRecognizer : public std::enable_shared_from_this<GestureRecognizer> {
 public:
  using Action = std::function<void(GestureRecognizer&)>;

  GestureRecognizer() = default;
  virtual ~GestureRecognizer() = default;
  explicit GestureRecognizer(Action action) { addAction(std::move(action)); }

  void addAction(Action action) { actions_.push_back(std::move(action)); }
  // target->method(recognizer) while the target lives.
  template <class T, class G>
  void addTarget(T* target, void (T::*method)(G*)) {
    Weak<T> w(target);
    actions_.push_back([w, method](GestureRecognizer& g) {
      auto life = w.lockLife();
      if (T* t = w.get()) (t->*method)(dynamic_cast<G*>(&g));
    });
  }
  template <class T>
  void addTarget(T* target, void (T::*method)()) {
    Weak<T> w(target);
    actions_.push_back([w, method](GestureRecognizer&) {
      auto life = w.lockLife();
      if (T* t = w.get()) (t->*method)();
    });
  }

  View* view() const { return view_; }  // the view that owns us; null when removed
  GestureState state() const { return state_; }
  bool enabled = true;
  bool cancelsTouchesInView = true;
  // This recogniser waits until `other` has failed before it recognises.
  void requireGestureRecognizerToFail(const std::shared_ptr<GestureRecognizer>& other) { mustFail_ = other; }
  std::shared_ptr<GestureRecognizer> requiredToFail() const { return mustFail_.lock(); }
  Point locationInView(const View* v) const;

  // Fed by the window -------------------------------------------------------------
  virtual void touchesBegan(const Touch& t) {}
  virtual void touchesMoved(const Touch& t) {}
  // Returns true when the gesture was recognised by this touch's end.
  virtual bool touchesEnded(const Touch& t) { return false; }
  void reset() { state_ = GestureState::Possible; }
  void fire(GestureState s);

 protected:
  GestureState state_ = GestureState::Possible;
  Touch last_;

 private:
  friend class View;
  View* view_ = nullptr;  // owns us (View::recognizers_)
  std::weak_ptr<GestureRecognizer> mustFail_;  // expired: nothing to wait for
  std::vector<Action> actions_;
  SendOnce acts_;  // the recognised gestures' acts
};

class TapGestureRecognizer : public GestureRecognizer {
 public:
  using GestureRecognizer::GestureRecognizer;
  int numberOfTapsRequired = 1;
  int numberOfTouchesRequired = 1;
  bool touchesEnded(const Touch& t) override;
};

class LongPressGestureRecognizer : public GestureRecognizer {
 public:
  using GestureRecognizer::GestureRecognizer;
  double minimumPressDuration = 0.5;
};

class SwipeGestureRecognizer : public GestureRecognizer {
 public:
  using GestureRecognizer::GestureRecognizer;
  SwipeDirection direction = SwipeDirection::Right;
  bool touchesEnded(const Touch& t) override;
};

class PanGestureRecognizer : public GestureRecognizer {
 public:
  using GestureRecognizer::GestureRecognizer;
  // Movement since the touch began, in the coordinates of v.
  Point translationInView(const View* v) const;
  void touchesBegan(const Touch& t) override;
  void touchesMoved(const Touch& t) override;
  bool touchesEnded(const Touch& t) override;

 private:
  Point start_;
};

}  // namespace kit::ui
