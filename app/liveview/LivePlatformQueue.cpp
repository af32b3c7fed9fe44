/*
 * Runs all posted work on one single-thread queue, made at first use, so that blocks keep their
 * order and drain can wait by posting a mark behind them.
 */
#include "app/liveview/LivePlatformQueue.h"

#include <condition_variable>
#include <memory>
#include <mutex>

#include "kit/foundation/Dispatch.h"

namespace app::liveview {

namespace {

kit::WorkerQueue& worker() {
  // Never destroyed: work posted while the process ends must find its queue.
  static auto* queue = new kit::WorkerQueue(1);
  return *queue;
}

}  // namespace

void LivePlatformQueue::async(std::function<void()> fn) { worker().async(std::move(fn)); }

bool LivePlatformQueue::drain(std::chrono::milliseconds limit) {
  struct Mark {
    std::mutex mutex;
    std::condition_variable cv;
    bool reached = false;
  };
  // Shared with the worker: after a time-out drain returns while the mark is still queued, and a
  // local one would be gone.
  auto mark = std::make_shared<Mark>();
  worker().async([mark] {
    std::lock_guard<std::mutex> lock(mark->mutex);
    mark->reached = true;
    mark->cv.notify_all();
  });
  std::unique_lock<std::mutex> lock(mark->mutex);
  return mark->cv.wait_for(lock, limit, [&] { return mark->reached; });
}

}  // namespace app::liveview
