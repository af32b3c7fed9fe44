#pragma once
// TrafficCounter: where the connection and the HTTP side channel report the
// bytes they move. The analytics above this layer install one counter for
// the process; with none installed the bytes are not counted.
//
// Implementations must return at once and be safe from any thread: the
// socket's queue, the main run loop and HTTP worker threads all report.
#include <cstdint>
#include <memory>
#include <string_view>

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
  // The client's own analytics uploads (the log store's batches).
  virtual void recordAnalysisDataBytes(uint64_t bytes) = 0;
  // Pictures going up or coming back over HTTP.
  virtual void recordImageBytes(uint64_t bytes) = 0;
  // HTTP exchanges with hosts that are none of the client's services.
  virtual void recordThirdBytes(uint64_t bytes) = 0;
  // Anything else the client moves (the network probe's echoes).
  virtual void recordOtherBytes(uint64_t bytes) = 0;
};

// What one direction of a side-channel exchange counts as: a picture is an
// image whoever serves it; otherwise bytes exchanged with a host that is none
// of the client's services are third-party traffic; the rest is API traffic.
enum class TrafficKind { Api, Image, ThirdParty };
// Whether the bytes begin as a picture does (PNG, JPEG, GIF, WebP, BMP).
bool looksLikePicture(std::string_view bytes);
// Counts `bytes` of one direction in the column of its kind (nothing without a counter).
void recordHttpBytes(TrafficKind kind, bool request, uint64_t bytes);

// A stable serialised size of a header dictionary: the JSON form of
// {"length": dictionary}.
uint64_t bytesForDictionary(const kit::Value& dictionary);
// What a request counts: its body plus the measure of its header fields.
uint64_t requestBytes(const kit::net::HttpRequest& request);

// Installs the process's counter (none: stop counting).
void setTrafficCounter(std::shared_ptr<TrafficCounter> counter);
std::shared_ptr<TrafficCounter> trafficCounter();

}  // namespace messaging::transport
