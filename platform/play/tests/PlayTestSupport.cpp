/*
 * Makes video fixtures by running ffmpeg through the shell and observes the play library while a
 * test runs. MakeH264 writes an encoded stream into the caller's TempDir and returns its bytes;
 * SplitAccessUnits cuts those into units, and WrapVideoFrames turns each unit into one frame,
 * which WrapVideo joins end to end. The probes and VirtualTime change process-wide state in their
 * constructors and put it back in their destructors, so they must outlive the work they observe.
 */
#include "platform/play/tests/PlayTestSupport.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>

#include "kit/media/AudioOutput.h"
#include "platform/play/PlayLog.h"
#include "platform/play/stream/testing/VsavWriter.h"

namespace playtest {

TempDir::TempDir() {
  std::random_device rd;
  // The process id together with a random number keeps test processes running at the same time out
  // of each other's folders.
  path_ = std::filesystem::temp_directory_path() / ("vt_play_" + std::to_string(getpid()) + "_" + std::to_string(rd()));
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload reports failure without throwing, which matters because an exception
  // leaving a destructor would end the process.
  std::filesystem::remove_all(path_, ec);
}

bool Run(const std::string& command, int timeoutSeconds) {
  // After the time-out the command is asked to stop, and five seconds later it is killed. A
  // timed-out command gives a non-zero status, so it counts as a failure below.
  const std::string line = "timeout -k 5 " + std::to_string(timeoutSeconds) + " " + command + " >/dev/null 2>&1";
  const int status = std::system(line.c_str());
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool HaveFfmpeg() { return Run("ffmpeg -hide_banner -version", 30); }

Bytes ReadFile(const std::string& path) {
  // A file that can't be opened gives an empty result, not an error.
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<AccessUnit> SplitAccessUnits(const Bytes& s, bool hevc) {
  // NAL unit starts (after 00 00 01).
  std::vector<size_t> starts;
  // The bound leaves at least one byte after the 01, so the header read in the second loop stays
  // inside the stream.
  for (size_t i = 0; i + 3 < s.size(); ++i) {
    if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) {
      // A four-byte start code keeps its leading zero with its own NAL unit. With 00 00 00 01 at
      // offset 10, the match is at 11 and begin becomes 10, so the previous unit ends at 10.
      size_t begin = (i > 0 && s[i - 1] == 0) ? i - 1 : i;
      starts.push_back(begin);
      i += 2;
    }
  }
  std::vector<AccessUnit> units;
  for (size_t n = 0; n < starts.size(); ++n) {
    const size_t begin = starts[n];
    const size_t end = n + 1 < starts.size() ? starts[n + 1] : s.size();
    size_t header = begin;
    while (s[header] == 0) ++header;
    ++header;  // past the 01
    // The type sits in different bits per codec: H.264 0x65 & 0x1F gives 5, while H.265 (0x46 >>
    // 1) & 0x3F gives 35.
    const int type = hevc ? (s[header] >> 1) & 0x3F : s[header] & 0x1F;
    const bool delimiter = hevc ? type == 35 : type == 9;
    // Only a delimiter opens a further unit; the first NAL opens one regardless. A stream without
    // delimiters therefore comes back as a single unit.
    if (delimiter || units.empty()) units.push_back(AccessUnit{});
    units.back().bytes.insert(units.back().bytes.end(), s.begin() + static_cast<ptrdiff_t>(begin),
                              s.begin() + static_cast<ptrdiff_t>(end));
    if (hevc ? (type >= 16 && type <= 21) : type == 5) units.back().key = true;
  }
  return units;
}

std::optional<Bytes> MakeH264(const TempDir& dir, int width, int height, int frames, int rate,
                              const std::string& x264Params) {
  const std::string out = dir.file("video.h264");
  // SplitAccessUnits cuts at delimiters, so the encoder has to write them.
  std::string params = "aud=1";
  if (!x264Params.empty()) params += ":" + x264Params;
  const std::string cmd = "ffmpeg -hide_banner -y -f lavfi -i testsrc2=size=" + std::to_string(width) + "x" +
                          std::to_string(height) + ":rate=" + std::to_string(rate) + " -frames:v " +
                          std::to_string(frames) + " -pix_fmt yuv420p -c:v libx264 -preset veryfast -x264-params " +
                          params + " -f h264 " + out;
  if (!Run(cmd)) return std::nullopt;
  return ReadFile(out);
}

std::optional<Bytes> ReferenceYuv(const TempDir& dir, const std::string& input, const std::string& format,
                                  const std::string& pixelFormat) {
  const std::string out = dir.file("reference.yuv");
  const std::string cmd = "ffmpeg -hide_banner -y -threads 1 -f " + format + " -i " + input +
                          " -f rawvideo -pix_fmt " + pixelFormat + " " + out;
  if (!Run(cmd)) return std::nullopt;
  return ReadFile(out);
}

std::vector<Bytes> WrapVideoFrames(const std::vector<AccessUnit>& units, int width, int height, int codec,
                                   int frameRate) {
  namespace sp = Daver::StreamParser;
  sp::VsavVideoFormat format;
  format.width = width;
  format.height = height;
  format.codec = static_cast<uint8_t>(codec);
  format.frameRate = static_cast<uint8_t>(frameRate);
  sp::VsavWriter writer(format);
  std::vector<Bytes> frames;
  for (const AccessUnit& unit : units) frames.push_back(writer.VideoFrame(unit.key ? 0xFD : 0xFC, unit.bytes));
  return frames;
}

bool ResetPeakResident() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";  // resets the peak resident set size
  // Flushing forces the write now, so a refusal by the kernel shows in the stream state returned
  // below.
  clear.flush();
  return static_cast<bool>(clear);
}

int64_t PeakResidentBytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    // The prefix is six characters long; stoll skips the blanks and stops before the unit, so a
    // value of 2048 kB returns 2097152.
    if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6)) * 1024;  // in kB
  }
  return -1;
}

void RestateJpegSize(Bytes& jpeg, int width, int height) {
  // Every start-of-frame marker (baseline, extended, progressive): length,
  // precision, then the height and the width, big-endian.
  for (size_t i = 0; i + 9 <= jpeg.size(); ++i) {
    if (jpeg[i] != 0xFF || (jpeg[i + 1] != 0xC0 && jpeg[i + 1] != 0xC1 && jpeg[i + 1] != 0xC2)) continue;
    // High byte first: a height of 1080 (0x0438) is stored as 04 38, a width of 1920 (0x0780) as
    // 07 80.
    jpeg[i + 5] = static_cast<uint8_t>(height >> 8);
    jpeg[i + 6] = static_cast<uint8_t>(height);
    jpeg[i + 7] = static_cast<uint8_t>(width >> 8);
    jpeg[i + 8] = static_cast<uint8_t>(width);
  }
}

Bytes WrapVideo(const std::vector<AccessUnit>& units, int width, int height, int codec, int frameRate) {
  Bytes out;
  for (const Bytes& frame : WrapVideoFrames(units, width, height, codec, frameRate)) {
    out.insert(out.end(), frame.begin(), frame.end());
  }
  return out;
}

LogProbe::LogProbe() {
  // The sink holds a pointer to this probe, so the destructor has to detach it before the lines
  // and mutex go away.
  playsdk::SetPlayLogSink([this](const playsdk::PlayLogRecord& record) {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(record.text);
  });
}

LogProbe::~LogProbe() { playsdk::SetPlayLogSink(nullptr); }

size_t LogProbe::Count(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<size_t>(
      std::count_if(lines_.begin(), lines_.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; }));
}

std::vector<std::string> LogProbe::Lines() {
  std::lock_guard<std::mutex> lock(mutex_);
  return lines_;
}

SoundProbe::SoundProbe() {
  kit::media::AudioOutput::shared().setDrainAtOnce(true);
  kit::media::AudioOutput::shared().setPlayedListener([this](const uint8_t* d, size_t n, int, int) {
    std::lock_guard<std::mutex> lock(mutex_);
    heard_.insert(heard_.end(), d, d + n);
  });
}

SoundProbe::~SoundProbe() {
  // The listener goes first, since it writes into this object's buffer.
  kit::media::AudioOutput::shared().setPlayedListener(nullptr);
  kit::media::AudioOutput::shared().setDrainAtOnce(false);
}

Bytes SoundProbe::Heard() {
  std::lock_guard<std::mutex> lock(mutex_);
  return heard_;
}

VirtualTime::VirtualTime(int timerThreads) {
  playsdk::SetProcessorCountOverride(timerThreads);
  playsdk::PlayClock::SetCurrent(&clock_);
}

VirtualTime::~VirtualTime() {
  // This body runs before clock_ is destroyed, so the library no longer points at the clock when
  // it goes.
  playsdk::PlayClock::SetCurrent(nullptr);
  playsdk::SetProcessorCountOverride(0);
}

}  // namespace playtest
