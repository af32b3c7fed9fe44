#pragma once
// The check every messaging fuzz target makes of a message it parsed: it
// re-encodes to bytes that parse back to an equal message with the same hash,
// and its text form can be made. Aborts (a finding) otherwise.
#include <cstdlib>
#include <optional>
#include <string_view>

#include "messaging/wire/Message.h"

namespace messaging::fuzzing {

template <class T>
void roundTrip(const T& message) {
  auto bytes = wire::toBytes(message);
  if (!bytes.ok()) std::abort();
  auto back = wire::parse<T>(bytes.value());
  if (!back.ok() || !wire::isEqual(*back.message, message) || wire::hash(*back.message) != wire::hash(message))
    std::abort();
  (void)wire::describe(message);
}

// Parses `bytes` as a T and checks it; answers the message when it parsed.
template <class T>
std::optional<T> parseAndRoundTrip(std::string_view bytes) {
  auto parsed = wire::parse<T>(bytes);
  if (!parsed.ok()) return std::nullopt;
  roundTrip(*parsed.message);
  return std::move(parsed.message);
}

}  // namespace messaging::fuzzing
