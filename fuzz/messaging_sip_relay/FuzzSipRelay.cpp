// A SIP packet's content from the gateway (a push, or a synced SIP record
// with or without the gateway's stamped sender), as the relay reads it: JSON
// with the sender, the invitation flag and the Base64 SIP text, judged late
// or handed to the media engine's port on this device.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "kit/foundation/RunLoop.h"
#include "messaging/sip/SIPManager.h"
#include "messaging/transport/KWCoreManager.h"

namespace {
// A loopback socket standing for the engine, so the relay's sends go somewhere.
int engineSocket(int32_t* port) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t length = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
  *port = ntohs(a.sin_port);
  return fd;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace messaging;
  static int32_t port = 0;
  static const int engine = engineSocket(&port);
  static sip::SIPManager* relay = [] {
    auto* r = new sip::SIPManager(sip::SipSettings{0, "sip.example.test", "conf.example.test"});
    r->setMediaPort(port);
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
  char buffer[65'536];
  while (recv(engine, buffer, sizeof buffer, 0) > 0) {
  }
  return 0;
}
