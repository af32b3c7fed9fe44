#pragma once
// The thin layer over the generated message classes of kwdorma.proto and
// kchat_message.proto: single-use builders, parsing with our limits, safe
// serialisation, and the equality, hash and text form the client logs with.
//
// The library aborts the process when asked to serialise a message that lacks
// a required field (release builds too), so nothing here serialises without
// testing IsInitialized() first, and received bytes are parsed with a nesting
// limit of 64 and never handed out half-parsed. Built messages are plain
// values: copy them freely, read them from any thread. A Builder belongs to one
// thread at a time.
#include <google/protobuf/message.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "kit/foundation/Result.h"
#include "messaging/wire/kchat_message.pb.h"
#include "messaging/wire/kwdorma.pb.h"

namespace messaging::wire {

// Deepest nesting accepted in received bytes.
inline constexpr int kRecursionLimit = 64;

enum class WireError {
  MissingRequiredField,  // well formed, but a required field (own or nested) is absent
  Malformed,             // truncated, bad varint or length, tag 0, stray end-group, too deep
};
const char* describe(WireError error);

// The result of a parse: the message, or why there is none.
template <class T>
struct Parsed {
  std::optional<T> message;
  WireError error = WireError::Malformed;
  bool ok() const { return message.has_value(); }
};

// Parses into `out` (cleared first); on failure `out` holds nothing useful and
// the reason is answered. No allocation beyond what the message needs.
std::optional<WireError> parseInto(google::protobuf::MessageLite& out, std::string_view bytes);

template <class T>
Parsed<T> parse(std::string_view bytes) {
  Parsed<T> r;
  T message;
  if (auto error = parseInto(message, bytes)) {
    r.error = *error;
    return r;
  }
  r.message = std::move(message);
  return r;
}

// The encoding of an initialised message; a failure (never an abort) when a
// required field is missing, naming the fields.
kit::Result<std::string> toBytes(const google::protobuf::MessageLite& message);
// The same, appended to `out`.
bool appendBytes(const google::protobuf::MessageLite& message, std::string& out);

// Holds one message under construction. Setters go through operator->; after
// build() or buildPartial() the builder is spent: setters change nothing and a
// second build yields no message, until clear().
template <class T>
class Builder {
 public:
  Builder() : message_(std::in_place) {}
  explicit Builder(const T& prototype) : message_(prototype) {}

  T* operator->() {
    if (message_) return &*message_;
    spentScratch_.Clear();
    return &spentScratch_;
  }
  bool isInitialized() const { return message_ && message_->IsInitialized(); }
  bool spent() const { return !message_; }

  // The message if initialised; otherwise a missing-required-field failure
  // naming the fields, and the builder keeps its message.
  kit::Result<T> build() {
    if (!message_) return kit::Result<T>::failure("builder already built");
    if (!message_->IsInitialized())
      return kit::Result<T>::failure("missing required field: " + message_->InitializationErrorString());
    return buildPartial().value();
  }
  // Hands over the message without testing it.
  std::optional<T> buildPartial() {
    std::optional<T> out = std::move(message_);
    message_.reset();
    return out;
  }
  void clear() { message_.emplace(); }
  // A new builder seeded with the message under construction.
  Builder clone() const { return message_ ? Builder(*message_) : Builder(); }
  void mergeFrom(const T& other) {
    if (message_) message_->MergeFrom(other);
  }

 private:
  std::optional<T> message_;
  T spentScratch_;
};

// Equality: same type, same present fields with equal values, equal lists,
// equal sets of unrecognised fields.
bool isEqual(const google::protobuf::Message& a, const google::protobuf::Message& b);

// h = 7; h = h * 31 + value hash for each present field and each list element
// in field order (nested messages by this rule); h = h * 31 + the hash of the
// unrecognised fields. Unsigned 64-bit, wrapping.
uint64_t hash(const google::protobuf::Message& message);

// The text form for logs: "label: value" lines (bools 1/0, bytes as
// "<0011aabb ccdd>"), nested messages in "label {" ... "}" blocks indented by
// two blanks, then the unrecognised fields. Meta's field 3 is labelled "pb_from".
std::string describe(const google::protobuf::Message& message, const std::string& indent = "");

// A byte buffer as "<0011aabb ccdd>": lower-case hex in groups of four bytes.
std::string describeBytes(std::string_view bytes);

}  // namespace messaging::wire
