// A received record's extension (ExtContent) as the gateway sends it: parsed
// with the nesting limit and round-tripped, then carried by a record of each
// kind the delivery reads it for (message, voice, file, chat room,
// subscription) to a delegate that takes every callback.
#include <cstdint>
#include <string>

#include "fuzz/messaging_support/TakesEverything.h"
#include "fuzz/messaging_support/WireRoundTrip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace messaging;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  (void)fuzzing::parseAndRoundTrip<wire::ExtContent>(bytes);

  struct Route {
    const char* folder;
    uint8_t kind;
    bool voice;
  };
  static const Route routes[] = {{"10086-conv-bob", 1, false},       {"10086-grou-G$7$1", 2, true},
                                 {"10086-conv-bob", 3, false},       {"10086-grou-G$7$1", 18, false},
                                 {"10086-room-r1", 1, false},        {"10086-sub-news", 4, false},
                                 {"10086-conv-contact", 1, false}};
  for (const Route& r : routes) {
    wire::SyncResp response;
    response.set_folderid(r.folder);
    response.set_nextkey("p1.");
    wire::Meta* m = response.add_serverchanges();
    m->set_index(std::string(r.folder) + "-1");
    m->set_type(std::string(1, static_cast<char>(r.kind)));
    m->set_from("bob");
    m->set_content("10086-bob-1700000000000-1234");
    m->set_contentext(std::string(bytes));
    if (r.voice) {
      m->set_spanid("bob-10086-1700000000000-1001");
      m->set_sequenceno(1);
    }
    fuzzing::deliverToEverything(response);
  }
  return 0;
}
