#include "kit/ui/Animator.h"

#include <chrono>
#include <cmath>

#include "kit/ui/MainThread.h"

namespace kit::ui {

namespace {
uint64_t nextAnimationId = 1;
constexpr int kMaxFinishRounds = 1000;  // completions that keep starting animations
}  // namespace

std::map<uint64_t, Animator::Running>& Animator::running() {
  static std::map<uint64_t, Running> map;
  return map;
}

void Animator::animate(double duration, double delay, AnimationCurve, const std::function<void()>& animations,
                       Completion completion) {
  KIT_UI_ASSERT_MAIN();
  if (animations) animations();
  uint64_t id = nextAnimationId++;
  double total = std::fmax(0.0, duration) + std::fmax(0.0, delay);
  auto ms = std::chrono::milliseconds(static_cast<int64_t>(std::llround(total * 1000.0)));
  Running r;
  r.completion = std::move(completion);
  r.timer = RunLoop::main().postAfter(ms, [id] { finish(id); });
  running().emplace(id, std::move(r));
}

void Animator::finish(uint64_t id) {
  auto it = running().find(id);
  if (it == running().end()) return;
  Completion c = std::move(it->second.completion);
  running().erase(it);
  if (c) c(true);
}

size_t Animator::runningCount() { return running().size(); }

void Animator::finishAll() {
  KIT_UI_ASSERT_MAIN();
  for (int round = 0; round < kMaxFinishRounds && !running().empty(); ++round) {
    auto it = running().begin();
    RunLoop::main().cancel(it->second.timer);
    finish(it->first);
  }
}

void Animator::discardAll() {
  for (auto& [id, r] : running()) RunLoop::main().cancel(r.timer);
  running().clear();
}

}  // namespace kit::ui
