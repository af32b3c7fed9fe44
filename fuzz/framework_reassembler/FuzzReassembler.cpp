// Feeds peer bytes to the CFL stream reassembler in pieces whose sizes come
// from the input, with classes of every body family registered, and checks
// that every message the reassembler made is released again.
//
// Input: one byte that seeds the piece sizes, then the stream.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/protocol/framework/CFL_StreamBuffer.h"
#include "platform/protocol/framework/tests/SampleMessages.h"

namespace {

class TouchingListener : public cfl::ICmdListener {
 public:
  int onMessage(int32_t, int32_t, cfl::CFLMessage* m) override {
    // Encoding a decoded message back must stay inside its buffers.
    m->encode();
    sum += static_cast<uint32_t>(m->pdu().getStreamLength());
    return 0;
  }
  int onLargeMessage(int32_t, int32_t, cfl::CFLMessage* m, const char* body) override {
    int32_t n = m->pdu().ContentLength;
    if (body[n] != '\0') std::abort();
    sum += static_cast<unsigned char>(body[n / 2]);
    return 0;
  }
  int onStreamError(int32_t, int32_t, int32_t code) override {
    if (code < 1 || code > 5) std::abort();
    return 0;
  }
  uint32_t sum = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = (sample::registerSamples(), true);
  (void)registered;
  if (size == 0) return 0;
  uint32_t state = data[0] * 2654435761u + 1;
  const char* bytes = reinterpret_cast<const char*>(data + 1);
  size_t left = size - 1;

  int64_t before = cfl::CFLMessage::liveMessageCount();
  {
    TouchingListener listener;
    cfl::CFLStreamBuffer buffer(0, 0, &listener, 1 << 20);
    while (left > 0) {
      state = state * 1103515245u + 12345u;
      size_t piece = 1 + (state >> 8) % (data[0] & 1 ? 64 : 9000);
      if (piece > left) piece = left;
      buffer.inputData(bytes, static_cast<int32_t>(piece));
      bytes += piece;
      left -= piece;
    }
  }
  if (cfl::CFLMessage::liveMessageCount() != before) std::abort();

  // The classifier on the whole input at once, as the reassembler calls it.
  std::string copy(reinterpret_cast<const char*>(data + 1), size - 1);
  int32_t result = 0;
  (void)cfl::createMessageFromPacket(copy.c_str(), static_cast<int32_t>(copy.size()), &result);
  return 0;
}
