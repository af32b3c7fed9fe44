#pragma once
// Weak<I>: how kit::ui holds delegates, data sources and action targets.
//
// Assigned from a raw pointer (usually `this` of a screen), it borrows the
// object's lifetime when the object is a Responder owned by a shared_ptr: once
// that object is destroyed, get() answers nullptr and calls to it are skipped.
// Any other object is held as a plain non-owning pointer whose owner must keep it
// alive while it is assigned (documented at each use). Never owns anything, so
// delegates make no ownership cycles.
#include <memory>

#include "kit/ui/Responder.h"

namespace kit::ui {

template <class I>
class Weak {
 public:
  Weak() = default;
  Weak(std::nullptr_t) {}
  Weak(I* p) { assign(p); }
  template <class T>
  Weak(const std::shared_ptr<T>& p) {
    assign(p.get());
    if (p && !hasLife_) {
      life_ = std::shared_ptr<void>(p);
      hasLife_ = true;
    }
  }

  Weak& operator=(I* p) {
    assign(p);
    return *this;
  }
  Weak& operator=(std::nullptr_t) {
    assign(nullptr);
    return *this;
  }

  // The object, or nullptr when unset or destroyed.
  I* get() const {
    if (!raw_) return nullptr;
    if (hasLife_ && life_.expired()) return nullptr;
    return raw_;
  }
  I* operator->() const { return get(); }
  // Keeps a shared-owned object alive for the duration of a call made through
  // get() (a screen that pops itself from its own action); null otherwise.
  std::shared_ptr<void> lockLife() const { return hasLife_ ? life_.lock() : nullptr; }
  explicit operator bool() const { return get() != nullptr; }
  bool operator==(const I* p) const { return get() == p; }

 private:
  void assign(I* p) {
    raw_ = p;
    life_.reset();
    hasLife_ = false;
    if constexpr (std::is_polymorphic_v<I>) {
      if (auto* r = dynamic_cast<Responder*>(p)) {
        auto w = r->weak_from_this();
        if (!w.expired()) {
          life_ = w;
          hasLife_ = true;
        }
      }
    }
  }

  I* raw_ = nullptr;  // valid while life_ lives, or (no life) while its owner keeps it
  std::weak_ptr<void> life_;  // expired: the object is gone and get() answers nullptr
  bool hasLife_ = false;
};

}  // namespace kit::ui
