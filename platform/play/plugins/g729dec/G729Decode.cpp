// The G.729 plug-in ("libg729dec.so"): the entry points of PlugInAudio.h over
// bcg729, a decoder of ITU-T G.729 Annex A with the comfort noise of Annex B.
// Built as its own shared library and placed beside the programs that may load
// it; nothing of the play library links it.
extern "C" {  // the library's header declares C functions without saying so
#include <bcg729/decoder.h>
}

#include <new>

#include "platform/play/AudioDecode/PlugInAudio.h"

namespace {

constexpr int kSidFrameBytes = 2;
constexpr uint32_t kFrameOutputBytes = kG729FrameSamples * sizeof(int16_t);

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int g729ab_dec_init(void** handle) {
  if (!handle) return -1;
  *handle = initBcg729DecoderChannel();
  return *handle ? 0 : -1;
}

__attribute__((visibility("default"))) int g729ab_dec(void* handle, const uint8_t* data, int length,
                                                       PlugInAudioOutput* output) {
  if (!handle || !output || !output->pOut || length < 0 || (length > 0 && !data)) return -1;
  if (output->nRoom != 0 && output->nRoom < kFrameOutputBytes) return -1;
  const bool speech = length == kG729FrameBytes;
  const bool comfortNoise = length == kSidFrameBytes;
  // Anything else is a frame the network lost: the decoder conceals it.
  const bool erased = !speech && !comfortNoise;
  static const uint8_t kNothing[kG729FrameBytes] = {};
  bcg729Decoder(static_cast<bcg729DecoderChannelContextStruct*>(handle), erased ? kNothing : data,
                static_cast<uint8_t>(erased ? kG729FrameBytes : length), erased ? 1 : 0, comfortNoise ? 1 : 0, 0,
                reinterpret_cast<int16_t*>(output->pOut));
  output->nWritten = kFrameOutputBytes;
  return 0;
}

__attribute__((visibility("default"))) int g729ab_dec_deInit(void** handle) {
  if (!handle || !*handle) return -1;
  closeBcg729DecoderChannel(static_cast<bcg729DecoderChannelContextStruct*>(*handle));
  *handle = nullptr;
  return 0;
}

}  // extern "C"
