/*
 * Runs a one-second repeating timer that moves current_ and rewrites the label's text through
 * format. A non-null timer_ is what counting means: start creates it, while pause and reset drop
 * it.
 */
#include "kit/ui/CountdownLabel.h"

#include <chrono>
#include <cmath>
#include <cstdio>

#include "kit/ui/MainThread.h"

namespace kit::ui {

namespace {
constexpr auto kTick = std::chrono::milliseconds(1000);

void replaceAll(std::string& s, const std::string& token, const std::string& with) {
  // Searching resumes after the inserted text, so a replacement is never scanned again.
  for (size_t at = s.find(token); at != std::string::npos; at = s.find(token, at + with.size()))
    s.replace(at, token.size(), with);
}

std::string two(long v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%02ld", v);
  return buf;
}
}  // namespace

CountdownLabel::CountdownLabel(const Rect& frame, CountdownLabelType t) : Label(frame), type(t) { show(); }

CountdownLabel::~CountdownLabel() {
  if (timer_) timer_->invalidate();
}

std::string CountdownLabel::format(double seconds) const {
  // With 3725 seconds, "HH:mm:ss" gives 01:02:05, "mm:ss" gives 62:05 and "ss" gives 3725: a unit
  // missing from the format is carried by the next smaller one present.
  long total = std::lround(std::fmax(0.0, seconds));
  bool hasHours = timeFormat.find("HH") != std::string::npos;
  bool hasMinutes = timeFormat.find("mm") != std::string::npos;
  long h = hasHours ? total / 3600 : 0;
  long rest = total - h * 3600;
  long m = hasMinutes ? rest / 60 : 0;
  long s = rest - m * 60;
  std::string out = timeFormat;
  replaceAll(out, "HH", two(h));
  replaceAll(out, "mm", two(m));
  replaceAll(out, "ss", two(s));
  return out;
}

void CountdownLabel::setCountDownTime(double seconds) {
  total_ = std::fmax(0.0, seconds);
  // A running countdown goes on from the new value; a stopwatch keeps its count.
  if (type == CountdownLabelType::Countdown) current_ = total_;
  show();
}

void CountdownLabel::start() {
  KIT_UI_ASSERT_MAIN();
  if (timer_) return;
  if (type == CountdownLabelType::Countdown && current_ <= 0) return;
  // The label must already be held by a shared_ptr here, or the weak pointer is empty and the
  // ticks do nothing.
  std::weak_ptr<Responder> weakSelf = weak_from_this();
  CountdownLabel* self = this;
  timer_ = Timer::scheduled(kTick, true, [weakSelf, self] {
    // Expired: the label is gone; its destructor invalidated the timer.
    if (!weakSelf.expired()) self->tick();
  });
  show();
}

void CountdownLabel::pause() {
  if (timer_) timer_->invalidate();
  timer_.reset();
}

void CountdownLabel::reset() {
  pause();
  current_ = type == CountdownLabelType::Countdown ? total_ : 0;
  show();
}

void CountdownLabel::tick() {
  // Keeps the label alive to the end of the tick, even if the delegate or block releases its last
  // owner.
  auto keep = weak_from_this().lock();
  if (type == CountdownLabelType::Stopwatch) {
    current_ += 1;
    show();
    return;
  }
  current_ = std::fmax(0.0, current_ - 1);
  show();
  if (current_ > 0) return;
  // Stopped and, if asked, reset before anyone is told, so a callback sees the final state and can
  // call start, which returns early while timer_ is set.
  pause();
  if (resetTimerAfterFinish) reset();
  if (auto* d = delegate.get()) d->countdownDidFinish(this, total_);
  if (endedBlock) endedBlock(total_);
}

}  // namespace kit::ui
