// Feeds peer bytes to the RTSP connection's reassembler (RTSP text and '$'
// frames with 16-bit or 32-bit lengths) in pieces whose sizes come from the
// input, and checks that every message and frame it hands on lies inside
// what was received, with the whole body its length announced. A length no
// message can have ends the connection; a stream that never ends the feed
// (a parse loop that makes no progress) fails the corpus run's time-out.
//
// Input: one byte choosing the client (bit 0: 32-bit framing) and seeding
// the piece sizes, then the stream.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/client/transit/RTSPClient.h"

namespace {

struct Listener : IRTSPListener {
  uint32_t sum = 0;
  bool closed = false;
  int onDisconnect(int, int) override {
    closed = true;
    return 0;
  }
  int onResponse(int, int, CRTSPPdu* pdu) override {
    cfl::HTTPCommon* h = pdu->getPdu();
    if (!h) std::abort();
    if (h->getBodyLength() > cfl::CFL_MAX_BODY_LEN) std::abort();
    // A dispatched message has the whole body its length announced.
    if (h->ContentLength < 0 || h->getBodyLength() != h->ContentLength) std::abort();
    sum += h->getBodyLength() > 0 ? h->getBody()[h->getBodyLength() - 1] : 0;
    if (auto* r = dynamic_cast<RtspResponse*>(h)) sum += static_cast<uint32_t>(r->location.size());
    return 0;
  }
};

struct Media : ITPListener {
  uint32_t sum = 0;
  int onData(int, int, const char* data, int len) override {
    if (len < 1) std::abort();
    sum += static_cast<unsigned char>(data[len - 1]);
    return 0;
  }
  int onClose(int, int) override { return 0; }
  int onConnect(int, int, const char*, int) override { return 0; }
  int onSendProgress(int, int, int, int) override { return 0; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t control = data[0];
  Listener listener;
  Media media;
  CRTSPDaverClient client(&listener, 0);
  client.setDaverFraming(control & 1);
  client.setRtpListener(&media);
  size_t off = 1;
  uint32_t seed = control;
  // A connection the client closed delivers nothing more.
  while (off < size && !listener.closed) {
    seed = seed * 1103515245u + 12345u;
    size_t piece = 1 + (seed >> 16) % 3000;
    if (piece > size - off) piece = size - off;
    client.feed(reinterpret_cast<const char*>(data + off), static_cast<int>(piece));
    off += piece;
  }
  return static_cast<int>((listener.sum + media.sum) & 0);
}
