#pragma once
// CountdownLabel: a label that counts down from a number of seconds (or up, as
// a stopwatch) once a second on the main run loop's clock, showing the time
// in its format ("ss秒", "mm分ss秒", "[mm分ss秒]", "HH:mm:ss"). When a countdown
// reaches zero it shows zero, stops, and tells its delegate and its block.
// The timer holds the label weakly. Main thread only.
#include <functional>
#include <memory>
#include <string>

#include "kit/foundation/Timer.h"
#include "kit/ui/Label.h"
#include "kit/ui/Weak.h"

namespace kit::ui {

class CountdownLabel;

class CountdownLabelDelegate {
 public:
  virtual ~CountdownLabelDelegate() = default;
  virtual void countdownDidFinish(CountdownLabel* label, double countTime) {}
};

enum class CountdownLabelType { Stopwatch, Countdown };

class CountdownLabel : public Label {
 public:
  explicit CountdownLabel(const Rect& frame = Rect(), CountdownLabelType type = CountdownLabelType::Countdown);
  ~CountdownLabel() override;

  CountdownLabelType type;
  // "HH", "mm" and "ss" are replaced by two-digit hours, minutes and seconds;
  // without "HH" the minutes run on past 59, without "mm" the seconds do.
  std::string timeFormat = "HH:mm:ss";
  bool resetTimerAfterFinish = false;
  Weak<CountdownLabelDelegate> delegate;
  std::function<void(double countTime)> endedBlock;

  // Sets the countdown's start and shows it.
  void setCountDownTime(double seconds);
  double countDownTime() const { return total_; }
  void start();
  void pause();
  // Back to the start (the full countdown, or zero for a stopwatch), stopped.
  void reset();
  bool isCounting() const { return timer_ != nullptr; }
  // Seconds left (countdown) or counted (stopwatch).
  double currentSeconds() const { return current_; }

  // The text for a number of seconds in timeFormat.
  std::string format(double seconds) const;

 private:
  void tick();
  void show() { setText(format(current_)); }
  double total_ = 0;
  double current_ = 0;
  std::shared_ptr<Timer> timer_;
};

}  // namespace kit::ui
