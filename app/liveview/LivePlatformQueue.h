#pragma once
// The live platform queue: one worker thread on which every blocking platform
// call of the live screens runs (login, logout, stream open and close; each
// may wait up to 5 s), one after the other in the order they were posted, so
// that a screen's steps keep their order while the main thread keeps drawing.
// Results come back to the screens through kit::mainQueue(). Lives until the
// process ends; safe from any thread.
#include <chrono>
#include <functional>

namespace app::liveview {

class LivePlatformQueue {
 public:
  // Runs fn on the worker after everything posted before it.
  static void async(std::function<void()> fn);
  // Blocks until everything posted so far has run, at most `limit` (real
  // time); false when the limit passed first. Tests and the end of the process.
  static bool drain(std::chrono::milliseconds limit);
};

}  // namespace app::liveview
