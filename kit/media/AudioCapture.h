#pragma once
// AudioCapture: the microphone, behind a small interface with two back ends.
//
// It stands in for the phone's voice-processing audio unit on the capture side:
// start() begins delivering blocks of signed little-endian PCM (one channel, the
// asked rate and sample size) to a block function on the back end's own
// capture thread until stop(). Back ends:
//   - ALSA: a capture device by name (the system's "default" unless told
//     otherwise), optionally from a configuration text of the caller's, read in
//     periods of 20 ms;
//   - a WAV file: its samples replayed in 20 ms blocks paced by the installed
//     kit::Clock (so tests run it on virtual time); it must hold the asked
//     format; delivery ends with the file.
// Which back end "the microphone" is comes from a factory the host (or a test)
// installs; without one it is ALSA's default device. An object is used by one
// controlling thread; the block function runs on the capture thread.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace kit::media {

struct CaptureFormat {
  int sampleRate = 8000;
  int bitsPerSample = 16;
  int channels = 1;
};

// One captured block; the bytes are valid only during the call.
using CaptureBlock = std::function<void(const uint8_t* data, size_t length)>;

class AudioCapture {
 public:
  static constexpr int kBlockMs = 20;

  virtual ~AudioCapture() = default;
  // Starts delivery; false when the device or file cannot give that format. A
  // second start replaces the block function (the format stays).
  virtual bool start(const CaptureFormat& format, CaptureBlock block) = 0;
  // Stops delivery and joins the capture thread; no block arrives afterwards.
  virtual void stop() = 0;
};

std::unique_ptr<AudioCapture> makeAlsaCapture(std::string device = "default", std::string configText = {});
std::unique_ptr<AudioCapture> makeWavFileCapture(std::string path);

using MicrophoneFactory = std::function<std::unique_ptr<AudioCapture>()>;
// Installs the factory makeMicrophone() uses (empty: ALSA's default device).
void setMicrophoneFactory(MicrophoneFactory factory);
// A new capture object of the installed kind; null when none can be made.
std::unique_ptr<AudioCapture> makeMicrophone();

}  // namespace kit::media
