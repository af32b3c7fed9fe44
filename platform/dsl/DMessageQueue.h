#pragma once
// `dsl::DMessageQueue`: the kit's message queue with worker threads. A module
// derives from it and handles each posted message in OnMessage on a worker;
// with one worker, messages are handled one at a time in posting order.
//
// PostMessage may be called from any thread: it takes the queue's own
// reference and answers 0, -1 (not running) or -2 (the queue holds its limit).
// Start, SignalStop and Stop belong to the owner; Start on a running queue does
// nothing. Workers wait for work in steps of 500 ms on the dsl clock. Messages
// still queued at Stop stay queued (a later Start handles them); destruction
// releases them unhandled. A derived class stops the queue in its destructor.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <thread>
#include <vector>

#include "platform/dsl/DClock.h"
#include "platform/dsl/DRefObj.h"

namespace dsl {

// A counted message; its id names its kind.
class DMessage : public virtual DRefObj {
 public:
  explicit DMessage(int32_t id = 0) : m_id(id) {}
  int32_t GetId() const { return m_id; }

  int32_t m_id;
};

class DMessageQueue : public virtual DRefObj {
 public:
  static constexpr int kDefaultLimit = 65536;
  static constexpr int kWaitStepMs = 500;
  static constexpr int kMaxNameChars = 15;

  enum PostResult { kPostOk = 0, kPostNotRunning = -1, kPostFull = -2 };

  explicit DMessageQueue(int limit = kDefaultLimit, int workers = 1);
  ~DMessageQueue() override;
  DMessageQueue(const DMessageQueue&) = delete;
  DMessageQueue& operator=(const DMessageQueue&) = delete;

  // Worker threads are named "<name>_<index>" (at most 15 characters).
  void SetName(const char* name);
  const std::string& GetName() const { return name_; }
  // Take effect at the next Start.
  void SetLimit(int limit);
  void SetWorkerCount(int workers);

  // Creates the workers and marks the queue running; 0 (also when it already
  // runs), -1 when no worker could be started or the queue is being destroyed.
  virtual int Start();
  // Clears the running flag and wakes every worker.
  virtual void SignalStop();
  // Clears the running flag, wakes and joins every worker.
  virtual void Stop();
  // Queues msg with a reference of the queue's own: 0, -1 not running (or a
  // null message), -2 full.
  virtual int PostMessage(DMessage* msg);
  // Queues msg as PostMessage does, but past the limit: for the answer to a
  // request the queue's owner sent, which a queue filled by other work must
  // not lose (the owner's requests in flight bound how many there are). 0,
  // or -1 not running (or a null message).
  int PostAnswer(DMessage* msg);
  virtual int GetQueueSize();
  bool IsRunning();
  // Waits until every message posted before the call has been handled, so
  // that a stop that follows loses none of them: true then, false when the
  // queue stopped first, timeoutMs (on the dsl clock) passed, or the caller
  // is one of the workers (which cannot wait for itself).
  bool WaitUntilPostedHandled(int64_t timeoutMs);
  // Takes the messages still queued out of a stopped queue, oldest first, so
  // that its owner can answer what they ask instead of leaving them to a
  // Start that may never come. Empty while the queue runs.
  std::vector<DRef<DMessage>> TakeQueued();

 protected:
  // Called on a worker for every queued message; the queue releases its
  // reference afterwards.
  virtual void OnMessage(DMessage* msg) {}

 private:
  // What the workers share; it outlives a queue that is destroyed from inside
  // one of its own handlers.
  struct Shared {
    std::mutex mutex;
    DCondition cond;
    std::deque<std::pair<uint64_t, DRef<DMessage>>> queue;  // ticket and the queue's reference
    uint64_t nextTicket = 1;
    std::multiset<uint64_t> inFlight;  // tickets of the messages the workers handle
    int handledWaiters = 0;
    DCondition handled;  // signalled after a message while someone waits
    bool running = false;
    // Each Start begins a new run; a worker serves only the run it was made
    // for, so one that had not yet seen its stop when the queue was started
    // again ends instead of waiting on with the new run's workers.
    uint64_t run = 0;
    bool destroyed = false;
    int limit = kDefaultLimit;
  };
  static void WorkerLoop(std::shared_ptr<Shared> shared, DMessageQueue* owner, std::string name, uint64_t run);
  int Enqueue(DMessage* msg, bool pastLimit);
  // Stops the current run; the run it stopped.
  uint64_t SignalStopOfRun();
  void StopWorkers(bool join);

  std::shared_ptr<Shared> shared_;
  std::string name_ = "DMsgQueue";
  int workerCount_;
  int limit_;
  std::mutex workersMutex_;  // guards workers_ (Start/Stop from the owner)
  std::vector<std::thread> workers_;
};

// A queue that dispatches by message id to member functions of T.
template <class T>
class DMessageQueueTpl : public DMessageQueue {
 public:
  using Handler = void (T::*)(DMessage*);
  using DMessageQueue::DMessageQueue;

 protected:
  // Fill once, before Start.
  void RegisterHandler(int32_t id, Handler h) { handlers_[id] = h; }
  // Receives every message whose id has no handler; does nothing by default.
  virtual void OnDefaultMessage(DMessage* msg) {}

  void OnMessage(DMessage* msg) override {
    if (!msg) return;
    auto it = handlers_.find(msg->GetId());
    if (it == handlers_.end()) {
      OnDefaultMessage(msg);
      return;
    }
    (static_cast<T*>(this)->*(it->second))(msg);
  }

 private:
  std::map<int32_t, Handler> handlers_;
};

}  // namespace dsl
