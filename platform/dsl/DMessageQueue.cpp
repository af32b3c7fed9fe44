/*
 * Passes posted messages to worker threads through a deque guarded by one mutex. Each message gets
 * a rising ticket when posted; a worker moves it from the queue to the in-flight set, handles it
 * without the lock and then erases the ticket, which is what WaitUntilPostedHandled watches.
 * Workers hold the shared state by shared pointer and carry the number of their run, so stale ones
 * end by themselves. Where both locks are needed, workersMutex_ is taken before the shared mutex.
 */
#include "platform/dsl/DMessageQueue.h"

#include "platform/dsl/DText.h"
#include "platform/dsl/DThread.h"

namespace dsl {

DMessageQueue::DMessageQueue(int limit, int workers)
    : shared_(std::make_shared<Shared>()), workerCount_(workers > 0 ? workers : 1), limit_(limit > 0 ? limit : 1) {
  shared_->limit = limit_;
}

DMessageQueue::~DMessageQueue() {
  {
    std::lock_guard<std::mutex> lk(shared_->mutex);
    shared_->destroyed = true;
  }
  StopWorkers(true);
  std::deque<std::pair<uint64_t, DRef<DMessage>>> left;  // released unhandled, outside the lock
  {
    std::lock_guard<std::mutex> lk(shared_->mutex);
    left.swap(shared_->queue);
  }
}

void DMessageQueue::SetName(const char* name) { name_ = name ? name : ""; }

// Enqueue compares with the shared copy, so a new limit counts from the next post even while
// running; messages already above a lowered limit stay queued.
void DMessageQueue::SetLimit(int limit) {
  limit_ = limit > 0 ? limit : 1;
  std::lock_guard<std::mutex> lk(shared_->mutex);
  shared_->limit = limit_;
}

void DMessageQueue::SetWorkerCount(int workers) { workerCount_ = workers > 0 ? workers : 1; }

int DMessageQueue::Start() {
  std::lock_guard<std::mutex> wl(workersMutex_);
  {
    std::lock_guard<std::mutex> lk(shared_->mutex);
    if (shared_->running) return 0;
    // A queue being destroyed never runs again: its destructor's stop would
    // not see the new run's workers.
    if (shared_->destroyed) return -1;
  }
  // Workers of an earlier run that were only signalled are collected first
  // (while the flag is still clear, so that they end).
  for (auto& t : workers_) {
    if (!t.joinable()) continue;
    if (t.get_id() == std::this_thread::get_id()) {
      t.detach();
    } else {
      t.join();
    }
  }
  workers_.clear();
  uint64_t run = 0;
  {
    std::lock_guard<std::mutex> lk(shared_->mutex);
    shared_->running = true;
    run = ++shared_->run;
  }
  shared_->cond.NotifyAll();  // a worker of an earlier run still waiting ends now
  // Fewer workers than asked for still make a running queue; Start fails only when not one thread
  // could be created.
  for (int i = 0; i < workerCount_; ++i) {
    char name[kMaxNameChars + 1];
    DSnprintf(name, sizeof name, "%s_%d", name_.c_str(), i);
    try {
      workers_.emplace_back(&DMessageQueue::WorkerLoop, shared_, this, std::string(name), run);
    } catch (...) {
      break;
    }
  }
  if (workers_.empty()) {
    std::lock_guard<std::mutex> lk(shared_->mutex);
    shared_->running = false;
    return -1;
  }
  return 0;
}

// Leaves the threads unjoined; a later Start or Stop collects them.
void DMessageQueue::SignalStop() { SignalStopOfRun(); }

uint64_t DMessageQueue::SignalStopOfRun() {
  uint64_t run = 0;
  {
    std::lock_guard<std::mutex> lk(shared_->mutex);
    shared_->running = false;
    // Read under the lock that clears the flag, so StopWorkers can tell whether a Start slipped
    // in: having stopped run 3, it finds 4 and stops that too.
    run = shared_->run;
  }
  shared_->cond.NotifyAll();
  shared_->handled.NotifyAll();
  return run;
}

void DMessageQueue::Stop() { StopWorkers(true); }

void DMessageQueue::StopWorkers(bool join) {
  uint64_t stopped = SignalStopOfRun();
  if (!join) return;
  for (;;) {
    std::vector<std::thread> threads;
    bool restarted = false;
    {
      std::lock_guard<std::mutex> wl(workersMutex_);
      std::lock_guard<std::mutex> lk(shared_->mutex);
      restarted = shared_->run != stopped;
      // Swapped out so that the joins run without either lock; a handler still running may need
      // them to finish.
      if (!restarted) threads.swap(workers_);
    }
    if (restarted) {
      // A Start came between the signal and here: it joined the stopped
      // run's workers itself, and its own run is stopped now in turn, so
      // that no run goes on once the stop has returned.
      stopped = SignalStopOfRun();
      continue;
    }
    for (auto& t : threads) {
      if (!t.joinable()) continue;
      if (t.get_id() == std::this_thread::get_id()) {
        t.detach();  // stopped from its own handler: it ends after the handler returns
      } else {
        t.join();
      }
    }
    return;
  }
}

int DMessageQueue::PostMessage(DMessage* msg) { return Enqueue(msg, false); }

int DMessageQueue::PostAnswer(DMessage* msg) { return Enqueue(msg, true); }

int DMessageQueue::Enqueue(DMessage* msg, bool pastLimit) {
  if (!msg) return kPostNotRunning;
  {
    std::lock_guard<std::mutex> lk(shared_->mutex);
    if (!shared_->running) return kPostNotRunning;
    // Only waiting messages count, not those being handled: with limit 2 and 2 queued the next
    // post gets -2, while PostAnswer still gets through.
    if (!pastLimit && static_cast<int>(shared_->queue.size()) >= shared_->limit) return kPostFull;
    shared_->queue.emplace_back(shared_->nextTicket++, msg);
  }
  shared_->cond.NotifyOne();
  return kPostOk;
}

int DMessageQueue::GetQueueSize() {
  std::lock_guard<std::mutex> lk(shared_->mutex);
  return static_cast<int>(shared_->queue.size());
}

std::vector<DRef<DMessage>> DMessageQueue::TakeQueued() {
  std::vector<DRef<DMessage>> taken;
  std::lock_guard<std::mutex> lk(shared_->mutex);
  if (shared_->running) return taken;
  for (auto& [ticket, msg] : shared_->queue) taken.push_back(std::move(msg));
  shared_->queue.clear();
  return taken;
}

bool DMessageQueue::IsRunning() {
  std::lock_guard<std::mutex> lk(shared_->mutex);
  return shared_->running;
}

bool DMessageQueue::WaitUntilPostedHandled(int64_t timeoutMs) {
  {
    std::lock_guard<std::mutex> wl(workersMutex_);
    for (auto& t : workers_) {
      if (t.get_id() == std::this_thread::get_id()) return false;
    }
  }
  Shared& shared = *shared_;
  std::unique_lock<std::mutex> lk(shared.mutex);
  // Tickets start at 1, so on a queue never posted to this is 0 and the wait ends at once.
  const uint64_t last = shared.nextTicket - 1;  // the last message posted before this call
  // The queue front and the first in-flight ticket are the lowest of their kind, so two
  // comparisons suffice. With last 7, an in-flight 7 keeps the caller waiting, while 8 does not.
  auto done = [&] {
    const bool queued = !shared.queue.empty() && shared.queue.front().first <= last;
    const bool handling = !shared.inFlight.empty() && *shared.inFlight.begin() <= last;
    return !queued && !handling;
  };
  ++shared.handledWaiters;
  // The wait also ends on a stop, so done() is asked again: a queue that stopped with everything
  // handled still gives true.
  const bool handled =
      shared.handled.WaitForMs(lk, timeoutMs, [&] { return done() || !shared.running || shared.destroyed; }) &&
      done();
  --shared.handledWaiters;
  return handled;
}

void DMessageQueue::WorkerLoop(std::shared_ptr<Shared> shared, DMessageQueue* owner, std::string name, uint64_t run) {
  SetCurrentThreadName(name.c_str());
  const auto serving = [&] { return shared->running && shared->run == run; };
  for (;;) {
    DRef<DMessage> msg;
    uint64_t ticket = 0;
    {
      std::unique_lock<std::mutex> lk(shared->mutex);
      while (serving() && shared->queue.empty()) {
        shared->cond.WaitForMs(lk, kWaitStepMs, [&] { return !serving() || !shared->queue.empty(); });
      }
      if (!serving() || shared->destroyed) return;
      ticket = shared->queue.front().first;
      msg = std::move(shared->queue.front().second);
      shared->queue.pop_front();
      // Inserted under the same lock as the pop; otherwise a waiter could find the message in
      // neither place and take it for handled.
      shared->inFlight.insert(ticket);
    }
    owner->OnMessage(msg.get());
    // The reference goes before the ticket is erased, so a waiter told that all is handled finds
    // the queue's references released too.
    msg.reset();
    {
      std::lock_guard<std::mutex> lk(shared->mutex);
      shared->inFlight.erase(shared->inFlight.find(ticket));
      if (shared->handledWaiters > 0) shared->handled.NotifyAll();
      // The handler may have destroyed the queue, so owner must not be touched after this; shared
      // lives on through this thread's copy.
      if (shared->destroyed) return;
    }
  }
}

}  // namespace dsl
