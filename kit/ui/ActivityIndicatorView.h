#pragma once
// ActivityIndicatorView: a spinner that runs or stops; with hidesWhenStopped
// (the default) a stopped spinner is hidden. Main thread only.
#include "kit/ui/View.h"

namespace kit::ui {

enum class ActivityIndicatorViewStyle { WhiteLarge, White, Gray };

class ActivityIndicatorView : public View {
 public:
  explicit ActivityIndicatorView(ActivityIndicatorViewStyle style = ActivityIndicatorViewStyle::White);

  ActivityIndicatorViewStyle style;
  Color color = Color::whiteColor();
  bool hidesWhenStopped() const { return hidesWhenStopped_; }
  void setHidesWhenStopped(bool h);
  void startAnimating();
  void stopAnimating();
  bool isAnimating() const { return animating_; }
  std::string describeState() const override { return animating_ ? " animating" : " stopped"; }

 private:
  bool hidesWhenStopped_ = true;
  bool animating_ = false;
};

}  // namespace kit::ui
