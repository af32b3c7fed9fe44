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

void setTrafficCounter(std::shared_ptr<TrafficCounter> counter) {
  std::lock_guard lock(counterMutex);
  installed = std::move(counter);
}

std::shared_ptr<TrafficCounter> trafficCounter() {
  std::lock_guard lock(counterMutex);
  return installed;
}

}  // namespace messaging::transport
