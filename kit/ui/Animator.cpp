/*
 * Runs a block that changes views, works out which values changed by comparing every live view
 * before and after it, and records a track for each so that drawing can lag behind the model. The
 * tracks only affect what presentation() returns; the completion hangs on a separate run loop
 * timer, found again through its id in running(). Either may therefore go without the other:
 * presentation() drops a track that has ended or been overtaken, and finish() removes the running
 * entry. The live view set has a lock, while tracks and running entries have none and belong to
 * the main thread.
 */
#include "kit/ui/Animator.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "kit/foundation/Clock.h"
#include "kit/ui/MainThread.h"
#include "kit/ui/View.h"

namespace kit::ui {

namespace {
uint64_t nextAnimationId = 1;
constexpr int kMaxFinishRounds = 1000;  // completions that keep starting animations

// One property moving from `from` to `to` between start and end (clock time).
template <class T>
struct Track {
  T from;
  T to;
  Clock::TimePoint start;
  Clock::TimePoint end;
  AnimationCurve curve = AnimationCurve::EaseInOut;
};

struct ViewTracks {
  std::optional<Track<double>> alpha;
  std::optional<Track<Point>> center;
  std::optional<Track<Rect>> bounds;
  std::optional<Track<AffineTransform>> transform;
  bool empty() const { return !alpha && !center && !bounds && !transform; }
};

// Views created and not yet destroyed. Views are made on the main thread, but
// a lock keeps a stray construction elsewhere from corrupting the set.
std::mutex registryMutex;
std::unordered_set<View*>& liveViews() {
  static std::unordered_set<View*> set;
  return set;
}

// Tracks of views being drawn in motion (main thread only).
std::unordered_map<const View*, ViewTracks>& tracks() {
  static std::unordered_map<const View*, ViewTracks> map;
  return map;
}

// Linear blend: k = 0 gives a and k = 1 gives b. The overloads below apply it to each component.
double mix(double a, double b, double k) { return a + (b - a) * k; }
Point mix(Point a, Point b, double k) { return {mix(a.x, b.x, k), mix(a.y, b.y, k)}; }
Rect mix(const Rect& a, const Rect& b, double k) {
  return {mix(a.x(), b.x(), k), mix(a.y(), b.y(), k), mix(a.width(), b.width(), k), mix(a.height(), b.height(), k)};
}
// Matrix entries are blended one by one, not split into rotation and scale: from scale 1 to scale
// 20, k = 0.5 gives 10.5.
AffineTransform mix(const AffineTransform& a, const AffineTransform& b, double k) {
  return {mix(a.a, b.a, k), mix(a.b, b.b, k), mix(a.c, b.c, k), mix(a.d, b.d, k), mix(a.tx, b.tx, k), mix(a.ty, b.ty, k)};
}

// The track's value now; empty when it no longer applies (ended, or the model
// was set to something else since). Clears an ended track.
template <class T>
std::optional<T> valueOf(std::optional<Track<T>>& track, const T& model, Clock::TimePoint now) {
  if (!track) return std::nullopt;
  // The track stores the model value it was heading for, so any later change of that property,
  // animated or not, makes the two differ and ends the track without the setter having to know
  // about animations.
  if (!(track->to == model) || now >= track->end) {
    track.reset();
    return std::nullopt;
  }
  if (now <= track->start) return track->from;
  // The checks above leave start < now < end, so the divisor is never zero.
  double t = std::chrono::duration<double>(now - track->start) / std::chrono::duration<double>(track->end - track->start);
  return mix(track->from, track->to, Animator::curveProgress(track->curve, t));
}

template <class T>
void startTrack(std::optional<Track<T>>& track, const T& drawn, const T& before, const T& after,
                Clock::TimePoint start, Clock::TimePoint end, AnimationCurve curve) {
  // An unchanged property keeps the track it may already have, so an animation of alpha does not
  // stop an earlier one still moving the centre.
  if (before == after) return;
  track = Track<T>{drawn, after, start, end, curve};
}

// Holds a raw pointer across the block, so it may be used after the block only once the live set
// confirms the view.
struct Snapshot {
  View* view;
  PresentationValues drawn;
  PresentationValues model;
};

PresentationValues modelOf(const View& v) { return {v.alpha, v.center(), v.bounds(), v.transform()}; }
}  // namespace

std::map<uint64_t, Animator::Running>& Animator::running() {
  static std::map<uint64_t, Running> map;
  return map;
}

double Animator::curveProgress(AnimationCurve curve, double t) {
  t = std::clamp(t, 0.0, 1.0);
  switch (curve) {
    case AnimationCurve::Linear:
      return t;
    case AnimationCurve::EaseIn:
      return t * t;
    case AnimationCurve::EaseOut:
      return 1 - (1 - t) * (1 - t);
    // At t = 0.25 this gives 0.0625 * 2.5 = 0.15625; at t = 0.5 it gives 0.5, with a slope of zero
    // at both ends.
    case AnimationCurve::EaseInOut:
      return t * t * (3 - 2 * t);
  }
  return t;
}

void Animator::viewCreated(View* view) {
  std::lock_guard lock(registryMutex);
  liveViews().insert(view);
}

void Animator::viewDestroyed(View* view) {
  {
    std::lock_guard lock(registryMutex);
    liveViews().erase(view);
  }
  // Tracks are keyed by address, so one left behind could be picked up by a new view at the same
  // place. The map has no lock, hence the thread check.
  if (RunLoop::main().isMainThread()) tracks().erase(view);
}

PresentationValues Animator::presentation(const View& v) {
  PresentationValues p = modelOf(v);
  auto& all = tracks();
  if (all.empty()) return p;
  auto it = all.find(&v);
  if (it == all.end()) return p;
  auto now = Clock::steadyNow();
  ViewTracks& t = it->second;
  if (auto a = valueOf(t.alpha, v.alpha, now)) p.alpha = *a;
  if (auto c = valueOf(t.center, v.center(), now)) p.center = *c;
  if (auto b = valueOf(t.bounds, v.bounds(), now)) p.bounds = *b;
  if (auto x = valueOf(t.transform, v.transform(), now)) p.transform = *x;
  // Dropping the entry once its last track is gone lets later calls return early; t must not be
  // used after this.
  if (t.empty()) all.erase(it);
  return p;
}

void Animator::animate(double duration, double delay, AnimationCurve curve, const std::function<void()>& animations,
                       Completion completion) {
  KIT_UI_ASSERT_MAIN();
  double total = std::fmax(0.0, duration) + std::fmax(0.0, delay);
  if (animations) {
    // What each view shows now, to move from there to what the block sets.
    std::vector<Snapshot> before;
    {
      std::lock_guard lock(registryMutex);
      before.reserve(liveViews().size());
      for (View* v : liveViews()) before.push_back({v, {}, modelOf(*v)});
    }
    for (auto& s : before) s.drawn = presentation(*s.view);
    // Runs with the registry unlocked: a block that creates or destroys views comes back to
    // viewCreated() or viewDestroyed(), which take the same non-recursive mutex.
    animations();
    if (duration > 0) {
      auto now = Clock::steadyNow();
      auto start = now + std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(std::fmax(0.0, delay)));
      auto end = start + std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(duration));
      std::lock_guard lock(registryMutex);
      for (const auto& s : before) {
        if (!liveViews().count(s.view)) continue;  // the block freed it
        PresentationValues after = modelOf(*s.view);
        // Creates an entry for every surviving view; those that get no track are erased again
        // below.
        ViewTracks& t = tracks()[s.view];
        // The model values decide whether alpha changed, the drawn value is where the motion
        // starts. If a fade from 0 to 1 is drawn at 0.5 when a block sets 0, the new track runs
        // from 0.5 to 0 without a jump.
        startTrack(t.alpha, s.drawn.alpha, s.model.alpha, after.alpha, start, end, curve);
        startTrack(t.center, s.drawn.center, s.model.center, after.center, start, end, curve);
        startTrack(t.bounds, s.drawn.bounds, s.model.bounds, after.bounds, start, end, curve);
        startTrack(t.transform, s.drawn.transform, s.model.transform, after.transform, start, end, curve);
        if (t.empty()) tracks().erase(s.view);
      }
    }
  }
  uint64_t id = nextAnimationId++;
  auto ms = std::chrono::milliseconds(static_cast<int64_t>(std::llround(total * 1000.0)));
  Running r;
  r.completion = std::move(completion);
  // The timer holds only the id, so firing for an entry that is already gone does nothing.
  r.timer = RunLoop::main().postAfter(ms, [id] { finish(id); });
  running().emplace(id, std::move(r));
}

void Animator::finish(uint64_t id) {
  auto it = running().find(id);
  if (it == running().end()) return;
  // Taken out and erased before the call, because the completion may start animations or call
  // finishAll() and must not meet its own entry again.
  Completion c = std::move(it->second.completion);
  running().erase(it);
  if (c) c(true);
}

size_t Animator::runningCount() { return running().size(); }

void Animator::finishAll() {
  KIT_UI_ASSERT_MAIN();
  tracks().clear();
  // Each round ends one animation, the one with the lowest id and so the oldest. The iterator is
  // fetched afresh because completions may add or remove entries.
  for (int round = 0; round < kMaxFinishRounds && !running().empty(); ++round) {
    auto it = running().begin();
    RunLoop::main().cancel(it->second.timer);
    finish(it->first);
  }
  // Completions run above may have recorded new tracks, so the map is cleared a second time.
  tracks().clear();
}

void Animator::discardAll() {
  for (auto& [id, r] : running()) RunLoop::main().cancel(r.timer);
  running().clear();
  tracks().clear();
}

}  // namespace kit::ui
