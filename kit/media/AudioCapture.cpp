/*
 * Delivers recorded sound in blocks of 20 ms, either from an ALSA device or from a WAV file played
 * at the pace of the clock. In both sources start() opens the input and launches one thread, which
 * passes each block to the stored block function, and stop() joins that thread before anything it
 * uses is released. A start() while the thread is still joinable just swaps the function and
 * leaves the format as it was. makeMicrophone() asks the installed factory, or falls back to ALSA
 * when there is none.
 */
#include "kit/media/AudioCapture.h"

#include <alsa/asoundlib.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "kit/foundation/Clock.h"

namespace kit::media {
namespace {

// Bytes of one 20 ms block of the format.
size_t BlockBytes(const CaptureFormat& f) {
  // Frames are worked out first, so a block holds whole frames: 16000 Hz mono at 16 bits gives 320
  // frames and 640 bytes, and 11025 Hz gives 220 frames, the half frame being cut off.
  return static_cast<size_t>(f.sampleRate) * AudioCapture::kBlockMs / 1000 * f.channels * (f.bitsPerSample / 8);
}

// The swap of a block function, so that start() can replace it while the
// capture thread delivers.
class BlockSlot {
 public:
  void set(CaptureBlock block) {
    std::lock_guard<std::mutex> lock(mutex_);
    block_ = std::move(block);
  }
  void deliver(const uint8_t* data, size_t length) {
    // The lock is held during the call, so once set() returns the old function is no longer
    // running. The block function must therefore not call start() on its own capture, which would
    // wait for this same lock.
    std::lock_guard<std::mutex> lock(mutex_);
    if (block_) block_(data, length);
  }

 private:
  std::mutex mutex_;
  CaptureBlock block_;
};

// ---------------------------------------------------------------- WAV file

class WavFileCapture final : public AudioCapture {
 public:
  explicit WavFileCapture(std::string path) : path_(std::move(path)) {}
  ~WavFileCapture() override { stop(); }

  bool start(const CaptureFormat& format, CaptureBlock block) override {
    // The thread stays joinable after the samples have run out, so playing the file again takes a
    // stop() first.
    if (thread_.joinable()) {
      slot_.set(std::move(block));
      return true;
    }
    if (!load(format)) return false;
    format_ = format;
    slot_.set(std::move(block));
    stopping_ = false;
    listener_ = kit::Clock::addAdvanceListener([this] {
      // Taking the lock keeps the wake-up from falling between the thread's look at the time and
      // its wait.
      std::lock_guard<std::mutex> lock(mutex_);
      wake_.notify_all();
    });
    // Pacing counts from now, not from when the thread gets to run.
    thread_ = std::thread([this, clock = kit::Clock::current(), begin = kit::Clock::steadyNow()] { run(clock, begin); });
    return true;
  }

  // Sets the flag under the lock so that the waiting thread cannot miss it, then joins. The
  // listener refers to this object and so has to be removed before the object goes. A repeated
  // call finds nothing left to do. It must not be called from the block function, as the thread
  // cannot join itself.
  void stop() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
      wake_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
    if (listener_) kit::Clock::removeAdvanceListener(listener_);
    listener_ = 0;
  }

 private:
  // Reads the data chunk of a PCM WAV file of exactly the asked format.
  bool load(const CaptureFormat& format) {
    std::ifstream in(path_, std::ios::binary);
    char riff[12];
    if (!in.read(riff, 12) || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) return false;
    bool formatOk = false;
    for (;;) {
      char head[8];
      if (!in.read(head, 8)) return false;
      uint32_t size;
      std::memcpy(&size, head + 4, 4);
      if (std::memcmp(head, "fmt ", 4) == 0) {
        std::vector<char> fmt(size);
        // The bit depth is the last field read and ends at byte 16, so a shorter chunk cannot hold
        // it.
        if (size < 16 || !in.read(fmt.data(), size)) return false;
        uint16_t tag, channels, bits;
        uint32_t rate;
        std::memcpy(&tag, fmt.data(), 2);
        std::memcpy(&channels, fmt.data() + 2, 2);
        std::memcpy(&rate, fmt.data() + 4, 4);
        std::memcpy(&bits, fmt.data() + 14, 2);
        // Tag 1 is plain PCM. Nothing is converted, so rate, channels and depth must match
        // exactly.
        formatOk = tag == 1 && channels == format.channels && static_cast<int>(rate) == format.sampleRate &&
                   bits == format.bitsPerSample;
      } else if (std::memcmp(head, "data", 4) == 0) {
        // The format has to come before the data, as samples of unknown layout cannot be accepted.
        if (!formatOk) return false;
        samples_.resize(size);
        in.read(reinterpret_cast<char*>(samples_.data()), size);
        // A file cut short plays as far as it goes, whatever size its header claims.
        samples_.resize(static_cast<size_t>(in.gcount()));
        return true;
      } else {
        // Chunks are padded to an even length: an unknown chunk of 5 bytes is skipped as 6.
        in.seekg(size + (size & 1), std::ios::cur);
      }
      if (size & 1 && std::memcmp(head, "fmt ", 4) == 0) in.seekg(1, std::ios::cur);
    }
  }

  void run(const std::shared_ptr<kit::Clock>& clock, kit::Clock::TimePoint due) {
    const size_t block = BlockBytes(format_);
    for (size_t at = 0; at < samples_.size(); at += block) {
      // The due time grows from the starting moment and not from the last delivery, so delays do
      // not add up. The first block comes 20 ms after the start, as it would from a real
      // microphone.
      due += std::chrono::milliseconds(kBlockMs);
      {
        std::unique_lock<std::mutex> lock(mutex_);
        // Both conditions are checked again after every wake-up, since a wait may end early or the
        // clock may have moved by too little.
        while (!stopping_ && clock->now() < due) {
          // A virtual clock tells us when it moves; the real one is waited out.
          if (clock->isVirtual()) {
            wake_.wait_for(lock, std::chrono::milliseconds(100));
          } else {
            wake_.wait_for(lock, due - clock->now());
          }
        }
        if (stopping_) return;
      }
      // The last block may be shorter: 1500 bytes in blocks of 640 go out as 640, 640 and 220. It
      // is called without mutex_, so a slow receiver does not hold up the clock's listener.
      slot_.deliver(samples_.data() + at, std::min(block, samples_.size() - at));
    }
  }

  std::string path_;
  CaptureFormat format_;
  std::vector<uint8_t> samples_;
  BlockSlot slot_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  kit::Clock::ListenerId listener_ = 0;
  std::thread thread_;
};

// ---------------------------------------------------------------- ALSA

class AlsaCapture final : public AudioCapture {
 public:
  AlsaCapture(std::string device, std::string configText)
      : device_(std::move(device)), configText_(std::move(configText)) {}
  ~AlsaCapture() override { stop(); }

  bool start(const CaptureFormat& format, CaptureBlock block) override {
    if (thread_.joinable()) {
      slot_.set(std::move(block));
      return true;
    }
    // open() knows just these two sample formats and would treat any other depth as 8 bits.
    if (format.bitsPerSample != 16 && format.bitsPerSample != 8) return false;
    if (!open(format)) return false;
    format_ = format;
    slot_.set(std::move(block));
    stopping_ = false;
    thread_ = std::thread([this] { run(); });
    return true;
  }

  void stop() override {
    // The thread looks at this flag between reads, so the join lasts until the current read
    // returns. Only then may the device be closed, and after it the configuration it was opened
    // from.
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
    if (pcm_) snd_pcm_close(pcm_);
    pcm_ = nullptr;
    if (config_) snd_config_delete(config_);
    config_ = nullptr;
  }

 private:
  bool open(const CaptureFormat& f) {
    int rc;
    // A given text replaces the system's ALSA configuration for this device, so a device can be
    // defined without touching the machine's files.
    if (!configText_.empty()) {
      snd_input_t* input = nullptr;
      if (snd_config_top(&config_) < 0) return false;
      if (snd_input_buffer_open(&input, configText_.data(), static_cast<ssize_t>(configText_.size())) < 0) return false;
      rc = snd_config_load(config_, input);
      snd_input_close(input);
      if (rc < 0) return false;
      rc = snd_pcm_open_lconf(&pcm_, device_.c_str(), SND_PCM_STREAM_CAPTURE, 0, config_);
    } else {
      rc = snd_pcm_open(&pcm_, device_.c_str(), SND_PCM_STREAM_CAPTURE, 0);
    }
    if (rc < 0) {
      pcm_ = nullptr;
      return false;
    }
    const snd_pcm_format_t sample = f.bitsPerSample == 16 ? SND_PCM_FORMAT_S16_LE : SND_PCM_FORMAT_U8;
    // Four blocks, 80000 microseconds, of buffering leave the receiver some slack before the
    // device overruns.
    const unsigned latencyUs = kBlockMs * 1000 * 4;
    // The 0 before the latency turns off ALSA's own resampling, so a rate the device lacks makes
    // the call fail.
    if (snd_pcm_set_params(pcm_, sample, SND_PCM_ACCESS_RW_INTERLEAVED, static_cast<unsigned>(f.channels),
                           static_cast<unsigned>(f.sampleRate), 0, latencyUs) < 0) {
      snd_pcm_close(pcm_);
      pcm_ = nullptr;
      return false;
    }
    return true;
  }

  void run() {
    const size_t bytes = BlockBytes(format_);
    // ALSA counts in frames, not bytes: a 640-byte block of 16-bit mono is asked for as 320, and
    // the result is turned back into bytes for delivery.
    const size_t frameBytes = static_cast<size_t>(format_.channels) * (format_.bitsPerSample / 8);
    std::vector<uint8_t> buffer(bytes);
    while (!stopping_) {
      const snd_pcm_sframes_t n =
          snd_pcm_readi(pcm_, buffer.data(), static_cast<snd_pcm_uframes_t>(bytes / frameBytes));
      if (n < 0) {
        // An overrun, a suspend or an interrupted call can be recovered, and reading goes on. Any
        // other error ends the thread, and no more blocks arrive until stop() and a new start().
        if (snd_pcm_recover(pcm_, static_cast<int>(n), 1) < 0) return;
        continue;
      }
      if (n > 0) slot_.deliver(buffer.data(), static_cast<size_t>(n) * frameBytes);
    }
  }

  std::string device_;
  std::string configText_;
  snd_config_t* config_ = nullptr;
  snd_pcm_t* pcm_ = nullptr;
  CaptureFormat format_;
  BlockSlot slot_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// Created on first use, so the factory can be set even while other static objects are still being
// initialised.
std::mutex& FactoryMutex() {
  static std::mutex mutex;
  return mutex;
}
MicrophoneFactory& Factory() {
  static MicrophoneFactory factory;
  return factory;
}

}  // namespace

std::unique_ptr<AudioCapture> makeAlsaCapture(std::string device, std::string configText) {
  return std::make_unique<AlsaCapture>(std::move(device), std::move(configText));
}

std::unique_ptr<AudioCapture> makeWavFileCapture(std::string path) {
  return std::make_unique<WavFileCapture>(std::move(path));
}

void setMicrophoneFactory(MicrophoneFactory factory) {
  std::lock_guard<std::mutex> lock(FactoryMutex());
  // An empty factory brings back the ALSA default.
  Factory() = std::move(factory);
}

std::unique_ptr<AudioCapture> makeMicrophone() {
  MicrophoneFactory factory;
  {
    std::lock_guard<std::mutex> lock(FactoryMutex());
    // The copy is called after the lock is released, so a factory may itself install another one
    // without a deadlock.
    factory = Factory();
  }
  return factory ? factory() : makeAlsaCapture();
}

}  // namespace kit::media
