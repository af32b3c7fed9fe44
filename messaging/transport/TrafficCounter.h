#pragma once
// TrafficCounter: where the connection and the HTTP side channel report the
// bytes they move. The analytics above this layer install one counter for
// the process; with none installed the bytes are not counted.
//
// Implementations must return at once and be safe from any thread: the
// socket's queue, the main run loop and HTTP worker threads all report.
#include <cstdint>
#include <memory>

#include "kit/foundation/Value.h"
#include "kit/net/Http.h"

namespace messaging::transport {

class TrafficCounter {
 public:
  virtual ~TrafficCounter() = default;
  virtual void recordAPIRequestBytes(uint64_t bytes) = 0;
  virtual void recordAPIResponseBytes(uint64_t bytes) = 0;
  virtual void recordChatRequestBytes(uint64_t bytes) = 0;
  virtual void recordChatResponseBytes(uint64_t bytes) = 0;
};

// A stable serialised size of a header dictionary: the JSON form of
// {"length": dictionary}.
uint64_t bytesForDictionary(const kit::Value& dictionary);
// What a request counts: its body plus the measure of its header fields.
uint64_t requestBytes(const kit::net::HttpRequest& request);

// Installs the process's counter (none: stop counting).
void setTrafficCounter(std::shared_ptr<TrafficCounter> counter);
std::shared_ptr<TrafficCounter> trafficCounter();

}  // namespace messaging::transport
