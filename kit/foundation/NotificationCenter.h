#pragma once
// NotificationCenter: named events between screens and kits.
//
// A poster names the event and may attach an object (data such as a login's
// dictionary), the posting object's identity (sender) and user information.
// Delivery is synchronous, on the posting thread, to every observer registered
// for the name (and for that sender, when the observer asked for one) at the
// moment of posting, in the order they registered; an observer removed while a
// post is under way is not called any more. Removal waits for a call of that
// observer running on another thread to return, so an object may remove itself in
// its destructor (or hold an ObserverToken, which does so) and be gone safely.
// All members are safe from any thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kit/foundation/Value.h"

namespace kit {

struct Notification {
  std::string name;
  Value object;                  // the attached data; null when none
  Value userInfo;                // a dictionary or null
  const void* sender = nullptr;  // the posting object, when it identifies itself
};

class ObserverToken;

class NotificationCenter {
 public:
  using Handler = std::function<void(const Notification&)>;
  using ObserverId = uint64_t;

  static NotificationCenter& defaultCenter();

  // Registers handler for name (empty: every name) from sender (nullptr: any).
  // observer is the key that removeObserver(observer) uses; it may be nullptr.
  ObserverId addObserver(const void* observer, const std::string& name, Handler handler,
                         const void* sender = nullptr);
  // The same, returning a token that removes the registration when destroyed.
  [[nodiscard]] ObserverToken observe(const std::string& name, Handler handler, const void* sender = nullptr);

  void removeObserver(ObserverId id);
  // Every registration of observer; with a name, only those for the name.
  void removeObserver(const void* observer);
  void removeObserver(const void* observer, const std::string& name);

  void post(const Notification& n);
  void post(const std::string& name, Value object = {}, Value userInfo = {}, const void* sender = nullptr);

  size_t observerCount() const;

 private:
  struct Entry;
  void removeEntries(const std::function<bool(const Entry&)>& match);

  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<Entry>> entries_;
  ObserverId nextId_ = 1;
};

// Removes its registration when destroyed (or on reset()). Move-only.
class ObserverToken {
 public:
  ObserverToken() = default;
  ObserverToken(NotificationCenter* center, NotificationCenter::ObserverId id) : center_(center), id_(id) {}
  ObserverToken(ObserverToken&& o) noexcept : center_(o.center_), id_(o.id_) { o.center_ = nullptr; }
  ObserverToken& operator=(ObserverToken&& o) noexcept;
  ObserverToken(const ObserverToken&) = delete;
  ObserverToken& operator=(const ObserverToken&) = delete;
  ~ObserverToken() { reset(); }
  void reset();
  bool active() const { return center_ != nullptr; }

 private:
  NotificationCenter* center_ = nullptr;  // the default centre or one the owner outlives
  NotificationCenter::ObserverId id_ = 0;
};

}  // namespace kit
