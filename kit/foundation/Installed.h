#pragma once
// Installed<T>: the instance of a process-wide service (settings, user defaults,
// keychain, an outside kit) that the running launch owns and has installed, so
// that the service's shared accessor reaches the launch's instance rather than a
// process-wide one. The launch's context owns the instance and installs it for
// its lifetime through ScopedInstall; when nothing is installed, the accessor
// falls back to its own process-wide instance.
//
// Installations nest: the last one installed that is still in place is the
// current instance, and removing one (in any order) leaves the latest of the
// others current. The current instance is read atomically from any thread;
// installing and removing take a lock. The installer guarantees that the
// instance outlives its installation.
#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace kit {

template <class T>
class Installed {
 public:
  // The current instance, or nullptr when none is installed.
  static T* get() { return state().current.load(std::memory_order_acquire); }
  // Makes the instance current until it is removed.
  static void install(T* instance) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.stack.push_back(instance);
    s.current.store(instance, std::memory_order_release);
  }
  // Takes the instance's latest installation away.
  static void remove(T* instance) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    auto it = std::find(s.stack.rbegin(), s.stack.rend(), instance);
    if (it != s.stack.rend()) s.stack.erase(std::next(it).base());
    s.current.store(s.stack.empty() ? nullptr : s.stack.back(), std::memory_order_release);
  }

 private:
  struct State {
    std::mutex mutex;
    std::vector<T*> stack;        // guarded by mutex; installations, oldest first
    std::atomic<T*> current{nullptr};  // the stack's top
  };
  static State& state() {
    static State s;
    return s;
  }
};

// Installs an instance for the lifetime of the scope. The instance is not owned
// and must outlive the scope.
template <class T>
class ScopedInstall {
 public:
  explicit ScopedInstall(T* instance) : instance_(instance) { Installed<T>::install(instance); }
  ~ScopedInstall() { Installed<T>::remove(instance_); }
  ScopedInstall(const ScopedInstall&) = delete;
  ScopedInstall& operator=(const ScopedInstall&) = delete;

 private:
  T* instance_;  // owned by whoever made the scope, and outlives it
};

}  // namespace kit
