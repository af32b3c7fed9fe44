// Audio frames of any content through the audio decode stage: the first byte
// picks the encode type, the second the channel count, the rest is the
// payload. Nothing may be written past the stage's work buffer. The payload
// is decoded whole, twice, and then again in pieces as the sound records of a
// VSAV stream: each piece's length, track, number and time stamp come from the
// byte before it, so that frames cut by a piece's end are kept, completed,
// held for a run and let go across tracks, numbers (going on, alike, ahead
// and behind), time stamps (standing still, moving, jumping) and stops.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/play/AudioDecode/AudioDecode.h"

namespace {

constexpr uint8_t kTypes[] = {7, 8, 9, 10, 12, 13, 14, 15, 16, 20, 21, 22, 25, 26, 31, 32, 33, 34, 48, 49};
constexpr uint8_t kStreamTypeVsav = 8;
constexpr uint8_t kStop = 0xFF;  // a piece byte that stops play before the piece
constexpr uint32_t kNumberSteps[4] = {0, 1, 3, static_cast<uint32_t>(-2)};
constexpr uint32_t kStampSteps[4] = {0, 20, 40, 1000};  // milliseconds

bool Decode(playsdk::CAudioDecode& stage, playsdk::PlayFrameInfo& frame) {
  playsdk::AudioOutParam out{};
  return stage.Decode(&frame, &out) != 0 || out.nDataLen <= playsdk::AUDIO_WORK_BUFFER_SIZE;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  playsdk::CAudioDecode stage;
  std::vector<uint8_t> payload(data + 2, data + size);
  playsdk::PlayFrameInfo frame{};
  frame.nType = playsdk::kFrameTypeAudio;
  frame.nEncodeType = kTypes[data[0] % sizeof(kTypes)];
  frame.nChannels = static_cast<uint8_t>(data[1] % 3);
  frame.nSampleRate = 8000;
  frame.nBitsPerSample = 16;
  frame.pBody = payload.data();
  frame.nBodyLength = static_cast<uint32_t>(payload.size());
  // Twice: the second call goes to the adapter the first one made.
  for (int i = 0; i < 2; ++i) {
    if (!Decode(stage, frame)) __builtin_trap();
  }
  frame.nStreamType = kStreamTypeVsav;
  uint32_t number = 0;
  for (size_t at = 0; at < payload.size();) {
    const uint8_t control = payload[at++];
    if (control == kStop) stage.Restart();
    const size_t length = std::min<size_t>(1 + (control & 0x1F), payload.size() - at);
    frame.byExt96[1] = (control >> 5) & 1;  // the track
    // 0: alike, 1: the next, 2: records lost, 3: behind (a copy or a late
    // record once a counter is known, a counter starting again otherwise).
    number += kNumberSteps[control >> 6];
    frame.nSequence = number;
    frame.nTimeStamp = (frame.nTimeStamp + kStampSteps[(control >> 3) & 3]) & 0xFFFF;
    frame.pBody = payload.data() + at;
    frame.nBodyLength = static_cast<uint32_t>(length);
    if (!Decode(stage, frame)) __builtin_trap();
    at += length;
  }
  return 0;
}
