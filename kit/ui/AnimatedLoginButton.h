#pragma once
// AnimatedLoginButton: a submit button that turns into a spinner while its
// request runs. startLoadingAnimation() shrinks it to a circle with a running
// spinner and hides the title; revertAnimation() (a refused request) brings
// the button back after kRevertDuration; startFinishAnimation() (success)
// expands it and runs the completion. Animations complete on the clock.
// Main thread only.
#include <functional>
#include <memory>

#include "kit/ui/ActivityIndicatorView.h"
#include "kit/ui/Button.h"

namespace kit::ui {

class AnimatedLoginButton : public Button {
 public:
  static constexpr double kShrinkDuration = 0.1;
  static constexpr double kRevertDuration = 0.3;
  static constexpr double kExpandDuration = 0.3;

  explicit AnimatedLoginButton(const Rect& frame = Rect());

  void startLoadingAnimation();
  // Back to the button it was; completion (may be empty) once it is back.
  void revertAnimation(std::function<void()> completion = {});
  void startFinishAnimation(double delay, std::function<void()> completion = {});
  bool isLoading() const { return loading_; }
  const std::shared_ptr<ActivityIndicatorView>& spinner() const { return spinner_; }

  std::string describeState() const override;

 private:
  std::shared_ptr<ActivityIndicatorView> spinner_;
  Rect originalFrame_;
  double originalCornerRadius_ = 0;
  bool loading_ = false;
};

}  // namespace kit::ui
