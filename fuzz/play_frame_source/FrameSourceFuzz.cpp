// Peer bytes through the parser adapter into a play port's stream source: the
// frames the source queues must lie inside the blocks it copied them to, and
// the codec name handed on beside a frame must be a whole string. Each frame is
// checked as the delivery thread hands it on, every byte of the record read,
// and its sound records numbered as the AMR decoder reads their numbers.
#include <atomic>
#include <chrono>
#include <thread>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/play/NetSource/NetStreamSource.h"
#include "platform/play/AudioDecode/CutFrameJoin.h"

namespace {

class CheckingSink : public playsdk::INetFrame {
 public:
  int OnFrame(playsdk::PlayFrameInfo* frame) override {
    const uint8_t* begin = frame->pFrame;
    const uint8_t* body = frame->pBody;
    const uint32_t frameLength = frame->nFrameLength;
    const uint32_t bodyLength = frame->nBodyLength;
    if (body && (body < begin || body + bodyLength > begin + frameLength)) __builtin_trap();
    // Touch every byte, so a bad length shows under the address sanitizer.
    unsigned sum = 0;
    for (uint32_t i = 0; i < frameLength && begin; ++i) sum += begin[i];
    for (uint32_t i = 0; i < bodyLength && body; ++i) sum += body[i];
    if (const char* codec = source.load()->DeliveredCodecName()) sum += static_cast<unsigned>(std::strlen(codec));
    if (frame->nType == playsdk::kFrameTypeAudio) sum += joins.Next(*frame) == playsdk::Join::Continues ? 1u : 0u;
    seen.fetch_add(sum & 1);
    return 0;
  }
  int OnRawData(const uint8_t*, int, int) override { return 0; }
  std::atomic<unsigned> seen{0};
  std::atomic<const playsdk::CNetStreamSource*> source{nullptr};  // the one delivering
  playsdk::CutFrameJoin joins;  // delivery thread only (one source at a time)
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CheckingSink sink;
  playsdk::CNetStreamSource source;
  sink.source.store(&source);
  if (!source.Open(&sink, 4 * 1024 * 1024)) return 0;
  source.SetReleaseFlag(1);
  // In pieces of varying size, as the network delivers them.
  size_t at = 0;
  size_t piece = 1;
  while (at < size) {
    const size_t n = piece < size - at ? piece : size - at;
    source.InputData(data + at, static_cast<int>(n));
    at += n;
    piece = piece * 3 + 1;
  }
  // Let the delivery thread hand on what was queued (bounded: a stuck queue
  // is dropped by the reset below).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  while (source.QueuedCount() > 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  source.Reset();
  source.Close();
  return 0;
}
