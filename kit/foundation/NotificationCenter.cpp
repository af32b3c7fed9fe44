/*
 * Keeps registrations in a list and calls the matching handlers on the posting thread. A post
 * copies the matching entries under mutex_, then calls them one by one with that lock released,
 * noting its thread in the entry during each call. Removal takes entries off the list, marks them
 * inactive and waits until no other thread is noted in them. Shared ownership keeps an entry alive
 * for a post that copied it before its removal.
 */
#include "kit/foundation/NotificationCenter.h"

#include <algorithm>
#include <condition_variable>
#include <thread>

namespace kit {

struct NotificationCenter::Entry {
  ObserverId id;
  const void* observer;
  std::string name;
  const void* sender;
  Handler handler;

  // Calls under way, by the thread making them; guarded by callMutex.
  std::mutex callMutex;
  std::condition_variable callDone;
  std::vector<std::thread::id> callers;
  bool active = true;
};

NotificationCenter& NotificationCenter::defaultCenter() {
  static NotificationCenter* center = new NotificationCenter();
  return *center;
}

NotificationCenter::ObserverId NotificationCenter::addObserver(const void* observer, const std::string& name,
                                                               Handler handler, const void* sender) {
  auto e = std::make_shared<Entry>();
  e->observer = observer;
  e->name = name;
  e->sender = sender;
  e->handler = std::move(handler);
  std::lock_guard lock(mutex_);
  e->id = nextId_++;
  entries_.push_back(e);
  return e->id;
}

ObserverToken NotificationCenter::observe(const std::string& name, Handler handler, const void* sender) {
  return ObserverToken(this, addObserver(nullptr, name, std::move(handler), sender));
}

void NotificationCenter::removeEntries(const std::function<bool(const Entry&)>& match) {
  std::vector<std::shared_ptr<Entry>> removed;
  {
    std::lock_guard lock(mutex_);
    // Stable, so the observers that stay keep their registration order.
    auto it = std::stable_partition(entries_.begin(), entries_.end(), [&](const auto& e) { return !match(*e); });
    removed.assign(it, entries_.end());
    entries_.erase(it, entries_.end());
  }
  const auto self = std::this_thread::get_id();
  for (auto& e : removed) {
    std::unique_lock lock(e->callMutex);
    // Under callMutex a post has either noted its thread already, and is waited for below, or will
    // find the entry inactive and skip it.
    e->active = false;
    // A call on this very thread (an observer removing itself) cannot be waited for.
    e->callDone.wait(lock, [&] {
      return std::all_of(e->callers.begin(), e->callers.end(), [&](auto id) { return id == self; });
    });
  }
}

void NotificationCenter::removeObserver(ObserverId id) {
  removeEntries([id](const Entry& e) { return e.id == id; });
}

void NotificationCenter::removeObserver(const void* observer) {
  // Registrations made through observe have a null key; without this check a null observer would
  // remove them all.
  if (!observer) return;
  removeEntries([observer](const Entry& e) { return e.observer == observer; });
}

void NotificationCenter::removeObserver(const void* observer, const std::string& name) {
  if (!observer) return;
  removeEntries([&](const Entry& e) { return e.observer == observer && e.name == name; });
}

void NotificationCenter::post(const Notification& n) {
  // A copy, so handlers may add, remove or post without meeting a held mutex_; an observer added
  // meanwhile waits for the next post.
  std::vector<std::shared_ptr<Entry>> targets;
  {
    std::lock_guard lock(mutex_);
    for (const auto& e : entries_) {
      if (!e->name.empty() && e->name != n.name) continue;
      if (e->sender && e->sender != n.sender) continue;
      targets.push_back(e);
    }
  }
  const auto self = std::this_thread::get_id();
  for (auto& e : targets) {
    {
      std::lock_guard lock(e->callMutex);
      if (!e->active) continue;
      e->callers.push_back(self);
    }
    e->handler(n);
    {
      std::lock_guard lock(e->callMutex);
      // One mark only: a handler that posts the same event again has its thread noted twice, and
      // the outer call is still running when the inner one returns.
      e->callers.erase(std::find(e->callers.begin(), e->callers.end(), self));
    }
    e->callDone.notify_all();
  }
}

void NotificationCenter::post(const std::string& name, Value object, Value userInfo, const void* sender) {
  post(Notification{name, std::move(object), std::move(userInfo), sender});
}

size_t NotificationCenter::observerCount() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

ObserverToken& ObserverToken::operator=(ObserverToken&& o) noexcept {
  if (this != &o) {
    // The token's own registration goes first, or overwriting id_ would leave nobody to remove it.
    reset();
    center_ = o.center_;
    id_ = o.id_;
    o.center_ = nullptr;
  }
  return *this;
}

void ObserverToken::reset() {
  if (center_) center_->removeObserver(id_);
  center_ = nullptr;
}

}  // namespace kit
