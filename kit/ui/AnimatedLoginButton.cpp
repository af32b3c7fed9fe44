/*
 * Morphs a button into a round spinner and back, saving its frame and corner radius when loading
 * starts and restoring them when a revert or finish ends. During loading loading_ stays true and
 * touches stay off until that ending's completion. The animated blocks run inside
 * Animator::animate() itself, while the completions run later and so first check that the button
 * still exists.
 */
#include "kit/ui/AnimatedLoginButton.h"

#include "kit/ui/Animator.h"

namespace kit::ui {

namespace {
constexpr double kExpandScale = 20;  // the success animation fills the screen
}

AnimatedLoginButton::AnimatedLoginButton(const Rect& frame) : Button(frame) {
  spinner_ = std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::White);
  addSubview(spinner_);
}

void AnimatedLoginButton::startLoadingAnimation() {
  if (loading_) return;
  loading_ = true;
  // Saved before the block below changes them; the loading_ guard keeps a second call from saving
  // the circle as the original.
  originalFrame_ = frame();
  originalCornerRadius_ = cornerRadius;
  userInteractionEnabled = false;
  double side = originalFrame_.height();
  Animator::animate(kShrinkDuration, 0, AnimationCurve::EaseInOut, [this, side] {
    titleLabel()->alpha = 0;
    cornerRadius = side / 2;
    // Shrinks about the horizontal middle: a 200 by 44 frame at x 20 becomes 44 by 44 at x 98,
    // with radius 22.
    setFrame(Rect(originalFrame_.midX() - side / 2, originalFrame_.y(), side, side));
  }, nullptr);
  spinner_->setCenter({side / 2, side / 2});
  spinner_->startAnimating();
}

void AnimatedLoginButton::revertAnimation(std::function<void()> completion) {
  if (!loading_) {
    if (completion) completion();
    return;
  }
  spinner_->stopAnimating();
  std::weak_ptr<Responder> weakSelf = weak_from_this();
  Animator::animate(kRevertDuration, 0, AnimationCurve::EaseInOut, [this] {
    setFrame(originalFrame_);
    cornerRadius = originalCornerRadius_;
    titleLabel()->alpha = 1;
  }, [weakSelf, this, completion](bool) {
    // Expired: the button is gone; the completion still runs for its screen.
    if (!weakSelf.expired()) {
      loading_ = false;
      userInteractionEnabled = true;
    }
    if (completion) completion();
  });
}

void AnimatedLoginButton::startFinishAnimation(double delay, std::function<void()> completion) {
  spinner_->stopAnimating();
  std::weak_ptr<Responder> weakSelf = weak_from_this();
  // The model takes the scale at once, but the drawn growth waits for the delay. A 44-point circle
  // ends up drawn 880 points wide.
  Animator::animate(kExpandDuration, delay, AnimationCurve::EaseIn,
                    [this] { setTransform(AffineTransform::makeScale(kExpandScale, kExpandScale)); },
                    [weakSelf, this, completion](bool) {
                      if (!weakSelf.expired()) {
                        setTransform(AffineTransform::identity());
                        loading_ = false;
                        userInteractionEnabled = true;
                        // The saved frame is empty until a first load, and then the button keeps
                        // the frame it has.
                        if (!originalFrame_.isEmpty()) setFrame(originalFrame_);
                        cornerRadius = originalCornerRadius_;
                        titleLabel()->alpha = 1;
                      }
                      if (completion) completion();
                    });
}

std::string AnimatedLoginButton::describeState() const {
  return Button::describeState() + (loading_ ? " loading" : "");
}

}  // namespace kit::ui
