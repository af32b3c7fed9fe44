#pragma once
// Helpers of the play library's tests: fixtures made at test time by the real
// encoders of the ffmpeg program (run with a time-out, output into a temporary
// folder), Annex B splitting, VSAV wrapping through the stream writer, and a
// virtual-clock harness.
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/play/PlayClock.h"

namespace playtest {

using Bytes = std::vector<uint8_t>;

// A fresh temporary folder, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// Runs a shell command line under a time-out (seconds); true when it exited 0.
bool Run(const std::string& command, int timeoutSeconds = 120);
bool HaveFfmpeg();
Bytes ReadFile(const std::string& path);

// One access unit of an H.264/H.265 Annex B stream and whether it holds a key
// picture (IDR / IRAP).
struct AccessUnit {
  Bytes bytes;
  bool key = false;
};
// Splits an Annex B stream written with access-unit delimiters.
std::vector<AccessUnit> SplitAccessUnits(const Bytes& stream, bool hevc);

// x264-encoded test pattern: frames x (width x height) at rate, with AUDs.
// extra goes to the x264 options (e.g. "bframes=0").
std::optional<Bytes> MakeH264(const TempDir& dir, int width, int height, int frames, int rate,
                              const std::string& x264Params = "");
// The reference decode of an Annex B or MJPEG file: raw yuv420p frames.
// pixelFormat yuvj420p keeps a JPEG's full-range samples as they are.
std::optional<Bytes> ReferenceYuv(const TempDir& dir, const std::string& input, const std::string& format,
                                  const std::string& pixelFormat = "yuv420p");

// The most bytes of memory the process held resident since the last
// ResetPeakResident (or its start); ResetPeakResident is false where the
// system cannot reset the mark.
bool ResetPeakResident();
int64_t PeakResidentBytes();
// The JPEG pictures with the size their frame header (SOF) states changed to
// width x height; the pictures' data stay as they were.
void RestateJpegSize(Bytes& jpeg, int width, int height);

// VSAV stream of the access units (I frames for key units, P otherwise).
Bytes WrapVideo(const std::vector<AccessUnit>& units, int width, int height, int codec, int frameRate);
// VSAV frames of one frame each.
std::vector<Bytes> WrapVideoFrames(const std::vector<AccessUnit>& units, int width, int height, int codec,
                                   int frameRate);

// Collects what the process-wide sound output plays (drained at once) while
// it lives.
class SoundProbe {
 public:
  SoundProbe();
  ~SoundProbe();
  Bytes Heard();

 private:
  std::mutex mutex_;
  Bytes heard_;
};

// Collects the play library's log lines (their texts) while it lives.
class LogProbe {
 public:
  LogProbe();
  ~LogProbe();
  // The lines that hold `text`.
  size_t Count(const std::string& text);
  std::vector<std::string> Lines();

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

// Installs a virtual play clock and a timer of `threads` threads for a test.
class VirtualTime {
 public:
  explicit VirtualTime(int timerThreads = 1);
  ~VirtualTime();
  playsdk::VirtualPlayClock& clock() { return clock_; }
  // Steps the clock by stepUs until totalUs passed, letting the given number of
  // pipeline threads settle after each step.
  bool Run(uint64_t totalUs, int sleepers, uint64_t stepUs = 1000) { return clock_.Run(totalUs, stepUs, sleepers); }

 private:
  playsdk::VirtualPlayClock clock_;
};

}  // namespace playtest
