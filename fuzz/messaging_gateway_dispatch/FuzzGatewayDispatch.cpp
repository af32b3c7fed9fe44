// Gateway bytes as the connection reads them: cut into frames, each packet
// dispatched by result code, callback id and sort to a real session (sync
// delivery, files, groups, conference, notices, unread counts, services) and
// a real SIP relay, on to a delegate that takes every callback. The socket is
// never connected: what the dispatch writes back goes nowhere. Runs on the
// connection queue, as the socket's reports do.
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "fuzz/messaging_support/TakesEverything.h"
#include "kit/foundation/RunLoop.h"
#include "messaging/session/KWSessionManager.h"
#include "messaging/sip/SIPManager.h"
#include "messaging/transport/KWHttpConnection.h"

namespace {

using namespace messaging;

// What lives for the whole run (never destroyed: its threads outlive it).
struct Process {
  transport::SerialQueue queue{"syncHttpConnection"};
  transport::SerialQueue callbacks{"synccallbackqueue"};
  std::shared_ptr<fuzzing::TakesEverything> delegate = std::make_shared<fuzzing::TakesEverything>();
  sip::SIPManager relay{sip::SipSettings{0, "sip.example.test", "conf.example.test"}};
  std::string cache;
  Process() {
    char folder[] = "/tmp/fuzz-messaging-dispatch-XXXXXX";
    cache = mkdtemp(folder) ? folder : ".";
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Process* process = new Process();
  // A fresh session and connection per input: nothing read before carries over.
  session::KWSessionServices services;
  services.delegate = process->delegate;
  services.sip = &process->relay;
  services.enterGroups = [] { return std::vector<std::string>{"7"}; };
  auto session = std::make_unique<session::KWSessionManager>(process->cache, process->queue, process->callbacks,
                                                             services);
  auto connection = std::make_unique<transport::KWHttpConnection>(*session, process->queue, &process->relay);
  session->setClient(connection.get());
  session->setRetry(false);  // a lost stream is told, not retried on a schedule
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  process->queue.sync([&] { connection->socketDidRead(bytes); });
  // What the dispatch queued behind itself runs before the client goes: a
  // bad header's reconnect (one hop: its connect fails at once, no host is
  // set) is the only work of the connection's own that it queues.
  process->queue.sync([] {});
  process->queue.sync([] {});
  kit::RunLoop::main().runOnce();  // reports handed to the main run loop
  session->setClient(nullptr);
  connection.reset();
  session.reset();
  return 0;
}
