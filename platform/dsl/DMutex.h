#pragma once
// Kit locks: the recursive mutex that platform code uses by default, a plain
// (non-recursive) one, a no-op one, and the scoped guard over any of them.
//
// `CNewMutex` is the counted lock interface the transports and RTP sessions
// take by reference (`CThreadMutex` recursive, `CNullMutex` doing nothing).
// All of them may be used from any thread; each also answers lock()/unlock()/
// try_lock() so the standard guards work on it.
#include <mutex>

#include "platform/dsl/DRefObj.h"

namespace dsl {

// The kit's names and the standard ones over a standard mutex M.
template <class M>
class DStdMutex {
 public:
  void Lock() { m_.lock(); }
  void Unlock() { m_.unlock(); }
  bool TryLock() { return m_.try_lock(); }

  void lock() { m_.lock(); }
  void unlock() { m_.unlock(); }
  bool try_lock() { return m_.try_lock(); }

 private:
  M m_;
};

// Recursive: the owning thread may lock it again (socket callbacks raised
// while the session lock is held rely on this).
class DMutex : public DStdMutex<std::recursive_mutex> {};

// Not recursive: locking it twice on one thread deadlocks.
class DPlainMutex : public DStdMutex<std::mutex> {};

// Locks nothing; for objects that only one thread touches.
class DNullMutex {
 public:
  void Lock() {}
  void Unlock() {}
  bool TryLock() { return true; }

  void lock() {}
  void unlock() {}
  bool try_lock() { return true; }
};

// Holds a lock for its scope. Works on any of the mutexes here, on
// `CNewMutex`, and on anything with Lock/Unlock or lock/unlock.
template <class M>
class DAutoLock {
 public:
  explicit DAutoLock(M& m) : m_(&m) { DoLock(); }
  // A null mutex pointer locks nothing.
  explicit DAutoLock(M* m) : m_(m) {
    if (m_) DoLock();
  }
  ~DAutoLock() {
    if (m_) {
      if constexpr (requires { m_->Unlock(); }) {
        m_->Unlock();
      } else {
        m_->unlock();
      }
    }
  }
  DAutoLock(const DAutoLock&) = delete;
  DAutoLock& operator=(const DAutoLock&) = delete;

 private:
  void DoLock() {
    if constexpr (requires { m_->Lock(); }) {
      m_->Lock();
    } else {
      m_->lock();
    }
  }
  M* m_;
};

}  // namespace dsl

// The counted lock interface of the transports and RTP sessions.
class CNewMutex : public virtual AX_IAddRefAble {
 public:
  virtual void lock() = 0;
  virtual void unlock() = 0;
  virtual bool try_lock() = 0;
};

// A recursive mutex.
class CThreadMutex : public CNewMutex {
 public:
  void lock() override { m_.lock(); }
  void unlock() override { m_.unlock(); }
  bool try_lock() override { return m_.try_lock(); }

 private:
  std::recursive_mutex m_;
};

// Lock and unlock do nothing.
class CNullMutex : public CNewMutex {
 public:
  void lock() override {}
  void unlock() override {}
  bool try_lock() override { return true; }
};
