// A group operation (GroupOperation) as a kind-7 record of a group folder
// carries it: parsed with the nesting limit and round-tripped, then delivered
// to a delegate that takes every callback, as the sync delivery reads it.
#include <cstdint>
#include <string>

#include "fuzz/messaging_support/TakesEverything.h"
#include "fuzz/messaging_support/WireRoundTrip.h"
#include "messaging/session/KWSyncDelivery.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace messaging;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  (void)fuzzing::parseAndRoundTrip<wire::GroupOperation>(bytes);

  wire::SyncResp response;
  response.set_folderid("10086-grou-G$7$1");
  response.set_nextkey("p1.");
  wire::Meta* m = response.add_serverchanges();
  m->set_index("10086-grou-G$7$1-1");
  m->set_type(std::string(1, static_cast<char>(session::KWSyncDelivery::kGroupOperationKind)));
  m->set_from("bob");
  m->set_content(std::string(bytes));
  fuzzing::deliverToEverything(response);
  return 0;
}
