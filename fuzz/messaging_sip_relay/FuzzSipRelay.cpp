// A SIP packet's content from the gateway (a push, or a synced SIP record
// with or without the gateway's stamped sender), as the relay reads it: JSON
// with the sender, the invitation flag and the Base64 SIP text, judged late
// or handed to the media engine's port on this device.
#include <cstdint>
#include <string>

#include "kit/foundation/RunLoop.h"
#include "messaging/sip/SIPManager.h"
#include "messaging/sip/tests/SipTestSupport.h"
#include "messaging/transport/KWCoreManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace messaging;
  // A loopback socket standing for the engine, so the relay's sends go somewhere.
  static sip::testing::Engine* engine = new sip::testing::Engine();
  static sip::SIPManager* relay = [] {
    auto* r = new sip::SIPManager(sip::SipSettings{0, "sip.example.test", "conf.example.test"});
    r->setMediaPort(engine->port);
    transport::KWCoreManager::sharedInstance()->update([](transport::KWCoreFields& f) {
      f.userId = "10086";
      f.serverTime = 1'700'000'000;
    });
    return r;
  }();
  const std::string_view content(reinterpret_cast<const char*>(data), size);
  const uint32_t time = size >= 4 ? (uint32_t{data[0]} << 24 | uint32_t{data[1]} << 16 | uint32_t{data[2]} << 8 | data[3])
                                  : 1'700'000'000;
  relay->recvSIPMessage(content, time, std::nullopt);
  relay->recvSIPMessage(content, time, std::string("20002"));
  // The socket's send reports run, and whatever reached the engine is read away.
  kit::RunLoop::main().runOnce();
  while (engine->receive(0)) {
  }
  return 0;
}
