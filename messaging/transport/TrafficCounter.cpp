/*
 * Sorts the HTTP side channel's bytes into the columns of the process's one installed counter.
 * Helpers measure a request and recognise a picture by its first bytes; recordHttpBytes() then
 * picks the column by kind. The counter sits behind a mutex and may be replaced at any time.
 */
#include "messaging/transport/TrafficCounter.h"

#include <mutex>

namespace messaging::transport {

namespace {
std::mutex counterMutex;
std::shared_ptr<TrafficCounter> installed;
}  // namespace

uint64_t bytesForDictionary(const kit::Value& dictionary) {
  return kit::Value::object({{"length", dictionary}}).toJson().size();
}

uint64_t requestBytes(const kit::net::HttpRequest& request) {
  kit::Value::Object headers;
  for (const auto& [name, value] : request.headers) headers.emplace_back(name, kit::Value(value));
  return request.body.size() + bytesForDictionary(kit::Value(std::move(headers)));
}

bool looksLikePicture(std::string_view b) {
  const auto starts = [&](std::string_view magic, size_t at = 0) { return b.substr(at, magic.size()) == magic; };
  // The BMP view is given its length of 4, since a bare literal would end at its first zero byte
  // and the empty text would match anything.
  return starts("\x89PNG\r\n\x1a\n") || starts("\xff\xd8\xff") || starts("GIF87a") || starts("GIF89a") ||
         (starts("RIFF") && starts("WEBP", 8)) ||
         (starts("BM") && b.size() >= 10 && starts(std::string_view("\0\0\0\0", 4), 6));
}

void recordHttpBytes(TrafficKind kind, bool request, uint64_t bytes) {
  // This copy keeps the counter alive if another replaces it meanwhile, and the lock is no longer
  // held while it records.
  auto counter = trafficCounter();
  if (!counter) return;
  switch (kind) {
    case TrafficKind::Image: return counter->recordImageBytes(bytes);
    case TrafficKind::ThirdParty: return counter->recordThirdBytes(bytes);
    case TrafficKind::Api:
      return request ? counter->recordAPIRequestBytes(bytes) : counter->recordAPIResponseBytes(bytes);
  }
}

void setTrafficCounter(std::shared_ptr<TrafficCounter> counter) {
  std::lock_guard lock(counterMutex);
  installed = std::move(counter);
}

std::shared_ptr<TrafficCounter> trafficCounter() {
  std::lock_guard lock(counterMutex);
  return installed;
}

}  // namespace messaging::transport
