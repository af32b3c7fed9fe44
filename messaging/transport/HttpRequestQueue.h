#pragma once
// HttpRequestQueue: the side channel's shared operation queue. It runs at
// most five operations at once, in the order they were added; an operation
// is asynchronous work that says when it has ended, and the next one waiting
// starts then. The asynchronous side-channel requests and the log store's
// uploads run on it.
//
// One shared instance, made on first use; purgeSharedInstance drops it (the
// log store's shutdown) and the next use makes a new one: operations of a
// dropped queue still run and end, since each holds its queue. Safe from any
// thread; an operation starts on the thread that added it or that ended the
// one before it, with no lock of the queue held.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace messaging::transport {

class HttpRequestQueue : public std::enable_shared_from_this<HttpRequestQueue> {
 public:
  static constexpr size_t kMaxConcurrentOperationCount = 5;
  using OperationId = uint64_t;
  // Starts the work; it calls `finished` once when it has ended (a later
  // call changes nothing).
  using Operation = std::function<void(std::function<void()> finished)>;

  static std::shared_ptr<HttpRequestQueue> sharedInstance();
  static void purgeSharedInstance();

  OperationId addOperation(Operation operation);
  // Drops an operation that has not started; false once it has.
  bool cancelWaiting(OperationId id);

  // Operations started and not yet ended, and those waiting for a slot.
  size_t runningCount() const;
  size_t waitingCount() const;

 private:
  HttpRequestQueue() = default;
  // Starts waiting operations while slots are free (no lock held).
  void startWaiting();
  void ended();

  struct Waiting {
    OperationId id;
    Operation operation;
  };
  mutable std::mutex mutex_;  // everything below
  std::deque<Waiting> waiting_;
  size_t running_ = 0;
  OperationId nextId_ = 1;
};

}  // namespace messaging::transport
