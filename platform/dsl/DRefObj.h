#pragma once
// Intrusive reference counting for the platform's counted objects.
//
// Two count bases exist because the callers name both: `dsl::DRefObj` (message
// bodies, modules, tree nodes, socket handlers) and `AX_IAddRefAble` (protocol
// messages, text and RTSP PDUs, RTP/RTCP packets, kit mutexes). Both start at
// a count of 0; the release that takes the count to 0 or below destroys the
// object. Code holds these objects through `dsl::DRef<T>`, never by calling
// AddRef/Release by hand. Counts are atomic: any thread may add or release.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace dsl {

class DRefObj {
 public:
  DRefObj() = default;
  DRefObj(const DRefObj&) : count_(0) {}  // a copy is a new object with its own count
  DRefObj& operator=(const DRefObj&) { return *this; }
  virtual ~DRefObj() = default;

  // Raises the count by one; returns the new count.
  int32_t AddRef() { return count_.fetch_add(1, std::memory_order_relaxed) + 1; }
  // Lowers the count by one; at 0 or below the object is destroyed and 0 returned.
  int32_t Release() {
    const int32_t left = count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left <= 0) {
      delete this;
      return 0;
    }
    return left;
  }
  int32_t RefCount() const { return count_.load(std::memory_order_acquire); }

 private:
  std::atomic<int32_t> count_{0};
};

}  // namespace dsl

class AX_IAddRefAble {
 public:
  AX_IAddRefAble() = default;
  AX_IAddRefAble(const AX_IAddRefAble&) : count_(0) {}
  AX_IAddRefAble& operator=(const AX_IAddRefAble&) { return *this; }
  // gcc at -O2 guesses, in release() inlined into a class where this part
  // is not at offset 0, that the object is a bare AX_IAddRefAble, and warns
  // that this guessed path frees an inner pointer. The guess is checked
  // against the real table at run time, so the path never runs.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wfree-nonheap-object"
#endif
  virtual ~AX_IAddRefAble() = default;
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

  virtual int32_t addRef() { return count_.fetch_add(1, std::memory_order_relaxed) + 1; }
  virtual int32_t release() {
    const int32_t left = count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left <= 0) {
      delete this;
      return 0;
    }
    return left;
  }
  int32_t refCount() const { return count_.load(std::memory_order_acquire); }

 private:
  std::atomic<int32_t> count_{0};
};

namespace dsl {

namespace detail {
template <class T>
inline void RefAdd(T* p) {
  if constexpr (requires { p->AddRef(); }) {
    p->AddRef();
  } else {
    p->addRef();
  }
}
template <class T>
inline void RefRelease(T* p) {
  if constexpr (requires { p->Release(); }) {
    p->Release();
  } else {
    p->release();
  }
}
}  // namespace detail

// A counted pointer over either count base. Holding one is holding one count.
template <class T>
class DRef {
 public:
  DRef() = default;
  DRef(std::nullptr_t) {}
  // Takes a new reference on p (the object's first, for a fresh object).
  explicit DRef(T* p) : p_(p) {
    if (p_) detail::RefAdd(p_);
  }
  DRef(const DRef& o) : DRef(o.p_) {}
  DRef(DRef&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  template <class U>
    requires std::is_convertible_v<U*, T*>
  DRef(const DRef<U>& o) : DRef(static_cast<T*>(o.get())) {}
  template <class U>
    requires std::is_convertible_v<U*, T*>
  DRef(DRef<U>&& o) noexcept : p_(o.detach()) {}
  ~DRef() { reset(); }

  DRef& operator=(const DRef& o) {
    DRef(o).swap(*this);
    return *this;
  }
  DRef& operator=(DRef&& o) noexcept {
    DRef(std::move(o)).swap(*this);
    return *this;
  }
  DRef& operator=(T* p) {
    DRef(p).swap(*this);
    return *this;
  }
  DRef& operator=(std::nullptr_t) {
    reset();
    return *this;
  }

  // Adopts a reference the caller already owns (no count is added).
  static DRef adopt(T* p) {
    DRef r;
    r.p_ = p;
    return r;
  }
  // Gives up the held reference without releasing it; the caller now owns it.
  T* detach() { return std::exchange(p_, nullptr); }

  void reset() {
    if (T* p = std::exchange(p_, nullptr)) detail::RefRelease(p);
  }
  void reset(T* p) { DRef(p).swap(*this); }
  void swap(DRef& o) noexcept { std::swap(p_, o.p_); }

  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }

  friend bool operator==(const DRef& a, const DRef& b) { return a.p_ == b.p_; }
  friend bool operator==(const DRef& a, std::nullptr_t) { return a.p_ == nullptr; }
  friend bool operator<(const DRef& a, const DRef& b) { return a.p_ < b.p_; }

 private:
  T* p_ = nullptr;
};

// Creates a counted object and holds its first reference.
template <class T, class... Args>
DRef<T> MakeRef(Args&&... args) {
  return DRef<T>(new T(std::forward<Args>(args)...));
}

}  // namespace dsl
