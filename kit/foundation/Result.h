#pragma once
// Result: a value or the reason there is none.
//
// Calls that can fail on outside input (a file, a pattern, a document) return a
// Result; the caller looks at ok() before value(). error() is a sentence for logs
// and tests, never shown to the user as is. A plain value type; no threading.
#include <optional>
#include <string>
#include <utility>

namespace kit {

template <class T>
class Result {
 public:
  Result(T value) : value_(std::move(value)) {}  // NOLINT: a value converts
  static Result failure(std::string error) {
    Result r;
    r.error_ = error.empty() ? "failed" : std::move(error);
    return r;
  }

  bool ok() const { return value_.has_value(); }
  explicit operator bool() const { return ok(); }
  const T& value() const& { return *value_; }
  T& value() & { return *value_; }
  T&& value() && { return std::move(*value_); }
  T valueOr(T fallback) const { return ok() ? *value_ : std::move(fallback); }
  const T* operator->() const { return &*value_; }
  const T& operator*() const { return *value_; }
  const std::string& error() const { return error_; }

 private:
  Result() = default;
  std::optional<T> value_;
  std::string error_;
};

// For calls that return nothing but may fail.
struct Done {};
using Status = Result<Done>;
inline Status success() { return Status(Done{}); }

}  // namespace kit
