#pragma once
// Events of the kit for the play pipeline and the reply waiters: auto-reset,
// manual-reset and counting. A Set before a Wait is never lost. Waits take a
// time-out in milliseconds (-1: without limit) on the installed dsl clock and
// return 1 when signalled, 0 when the time ran out. Any thread may call any
// operation.
#include <cstdint>
#include <mutex>

#include "platform/dsl/DClock.h"

namespace dsl {

// Set wakes one waiter; a successful Wait consumes the signal.
class DAutoEvent {
 public:
  void Set();
  void Reset();
  int Wait(int64_t timeoutMs);

 private:
  std::mutex mutex_;
  DCondition cond_;
  bool signalled_ = false;
};

// Stays signalled, waking every waiter, until Reset.
class DManualEvent {
 public:
  void Set();
  void Reset();
  int Wait(int64_t timeoutMs);
  bool IsSet();

 private:
  std::mutex mutex_;
  DCondition cond_;
  bool signalled_ = false;
};

// Each Set adds one signal, each successful Wait takes one, Reset drains them.
class DCountEvent {
 public:
  void Set();
  void Reset();
  int Wait(int64_t timeoutMs);
  int Count();

 private:
  std::mutex mutex_;
  DCondition cond_;
  int64_t count_ = 0;
};

}  // namespace dsl
