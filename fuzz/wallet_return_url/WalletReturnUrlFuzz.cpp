// Fuzzes what the wallet reads of a payment application's return: the URL
// the operating system hands over is taken apart as the facade's return
// handler takes it (scheme, host "safepay", the query the payment kit reads
// its result from), and the result dictionary a payment kit answers with is
// read for its status as the facade reads it. The confirmation that follows
// is a gateway query, fuzzed with the gateway's replies.
#include <cstddef>
#include <cstdint>
#include <string>

#include "kit/foundation/Url.h"
#include "kit/foundation/Value.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  // The URL, then (after a NUL byte) the payment kit's result as JSON.
  const size_t split = input.find('\0');
  const std::string url = input.substr(0, split);
  auto parsed = kit::Url::parse(url);
  if (parsed.ok() && parsed.value().host == "safepay" && parsed.value().query) {
    for (const auto& [key, value] : kit::dictionaryFromQuery(*parsed.value().query)) (void)(key.size() + value.size());
  }
  if (split != std::string::npos) {
    auto result = kit::Value::parseJson(std::string_view(input).substr(split + 1));
    if (result.ok()) {
      const kit::Value& r = result.value();
      (void)(r.isObject() && r["resultStatus"].textOr("") == "9000");
    }
  }
  return 0;
}
