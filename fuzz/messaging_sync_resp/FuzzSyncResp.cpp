// A sync reply as the gateway sends it: parsed with the nesting limit, and
// when it parses it must re-encode to an equal reply whose records all hold
// their required fields.
#include <cstdint>
#include <cstdlib>

#include "messaging/wire/Message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace messaging::wire;
  auto parsed = parse<SyncResp>(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!parsed.ok()) return 0;
  const SyncResp& r = *parsed.message;
  for (const auto& m : r.serverchanges())
    if (!m.has_index() || !m.has_type()) std::abort();
  auto bytes = toBytes(r);
  if (!bytes.ok()) std::abort();
  auto back = parse<SyncResp>(bytes.value());
  if (!back.ok() || !isEqual(*back.message, r) || hash(*back.message) != hash(r)) std::abort();
  (void)describe(r);
  return 0;
}
