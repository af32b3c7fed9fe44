// Audio frames of any content through the audio decode stage: the first byte
// picks the encode type, the second the channel count, the rest is the
// payload. Nothing may be written past the stage's work buffer.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/play/AudioDecode/AudioDecode.h"

namespace {

constexpr uint8_t kTypes[] = {7, 8, 9, 10, 12, 13, 14, 15, 16, 20, 21, 22, 25, 26, 31, 32, 33, 34, 48, 49};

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
  playsdk::AudioOutParam out{};
  // Twice: the second call goes to the adapter the first one made.
  for (int i = 0; i < 2; ++i) {
    if (stage.Decode(&frame, &out) == 0 && out.nDataLen > playsdk::AUDIO_WORK_BUFFER_SIZE) __builtin_trap();
  }
  return 0;
}
