#pragma once
// The entry points of the two audio codec plug-ins the audio decode stage
// looks for in the play library's folder: ITU-T G.729 (Annexes A and B) in
// "libg729dec.so" and ITU-T G.722.1 in "libg7221dec.so". Shared by the stage's
// adapters, which bind them by name, and by the plug-ins this project builds.
// A plug-in keeps its own instance behind the handle; calls on one handle come
// from one thread at a time.
#include <cstdint>

extern "C" {

// What a decode call writes: the caller sets the output pointer (and, where the
// codec can tell, the room behind it) and zero-fills the rest; the codec reports
// the bytes it wrote.
struct PlugInAudioOutput {
  uint8_t* pOut;      // first: where the decoded PCM goes
  uint32_t nWritten;  // bytes of 16-bit PCM written
  uint32_t nRoom;     // bytes the caller has room for at pOut (0: unknown)
  int32_t nBitsPerSample;
};

// G.729: 10-byte speech frames, 2-byte comfort-noise frames (Annex B); any other
// length is taken as a lost frame. 80 samples of 16-bit PCM per frame.
using G729DecInit = int (*)(void** handle);
using G729Dec = int (*)(void* handle, const uint8_t* data, int length, PlugInAudioOutput* output);
using G729DecDeInit = int (*)(void** handle);
inline constexpr const char* kG729DecInit = "g729ab_dec_init";
inline constexpr const char* kG729Dec = "g729ab_dec";
inline constexpr const char* kG729DecDeInit = "g729ab_dec_deInit";
inline constexpr int kG729FrameBytes = 10;
inline constexpr int kG729FrameSamples = 80;

// G.722.1: the format record is {sample rate, bit rate, 0}.
struct G7221Format {
  int32_t sampleRate;
  int32_t bitRate;
  int32_t reserved;
};
using G7221DecInit = int (*)(void** handle);
using G7221DecSetFormat = int (*)(const G7221Format* format, void** handle);
using G7221Decode = int (*)(void* handle, const uint8_t* data, int length, PlugInAudioOutput* output);
using G7221DecDeInit = int (*)(void* handle);
inline constexpr const char* kG7221DecInit = "G7221_Dec_Init";
inline constexpr const char* kG7221DecSetFormat = "G7221_Dec_SetFormat";
inline constexpr const char* kG7221Decode = "G7221_Decode";
inline constexpr const char* kG7221DecDeInit = "G7221_Dec_DeInit";

}  // extern "C"
