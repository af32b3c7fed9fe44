// Feeds peer bytes to the parser of RTP over a session's own TCP connection
// (every packet carrying its length in a header extension) in pieces whose
// sizes come from the input, and checks that every packet handed on has its
// payload inside the packet.
//
// Input: one byte seeding the piece sizes, then the stream.
#include <cstdint>
#include <cstdlib>

#include "platform/client/transit/RTPSession.h"

namespace {

struct Listener : IRTPListener {
  uint32_t sum = 0;
  int onRTPPacket(int, int, CRTPPacket* packet) override {
    int32_t len = 0;
    uint8_t* p = packet->payload(&len);
    if (len < 0 || p + len > packet->rtpData() + packet->capacity()) std::abort();
    if (len > 0) sum += p[len - 1];
    return 0;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  Listener listener;
  CRTPSession session(1, kRtcpReceiver, nullptr, kRtpKindTcp);
  session.setRtpListener(&listener);
  size_t off = 1;
  uint32_t seed = data[0];
  while (off < size) {
    seed = seed * 1103515245u + 12345u;
    size_t piece = 1 + (seed >> 16) % 4000;
    if (piece > size - off) piece = size - off;
    session.onData(off % 2 ? kRtpClientId : kRtpServerId, 0, reinterpret_cast<const char*>(data + off),
                   static_cast<int>(piece));
    off += piece;
  }
  return static_cast<int>(listener.sum & 0);
}
