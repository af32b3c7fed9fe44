#pragma once
// CircularProgressView: a ring showing progress from 0 to 1 over a track.
// Main thread only.
#include "kit/ui/View.h"

namespace kit::ui {

class CircularProgressView : public View {
 public:
  static constexpr double kAnimationDuration = 0.3;
  using View::View;

  Color trackTintColor = Color::lightGrayColor();
  Color progressTintColor = Color::rgb(0, 122, 255);
  double lineWidth = 2;
  double progress() const { return progress_; }
  // Clamped to 0...1; animated changes complete on the clock.
  void setProgress(double progress, bool animated = false);
  std::string describeState() const override { return " progress=" + std::to_string(progress_); }

 private:
  double progress_ = 0;
};

}  // namespace kit::ui
