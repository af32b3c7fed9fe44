#pragma once
// AudioOutput: the process-wide sound output.
//
// It stands in for the phone's audio unit: interleaved PCM at the format of
// the last block written (rate, sample size, channel count), fed from one
// shared queue of 2 MiB that every open user appends to. A block that does not
// fit is dropped; a block of another format switches the format and empties
// the queue first. The queue is drained at the sample rate by a thread of its own,
// or at once when drainAtOnce is set (tests, hosts without a sound device). What
// has been played can be watched through a listener and written to a WAV file.
// All calls are safe from any thread; the instance lives for the whole process.
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kit::media {

class AudioOutput {
 public:
  static constexpr size_t kQueueCapacity = 2 * 1024 * 1024;
  static constexpr int kMaxChannels = 8;
  // Longest stretch of sound the drain thread hands on at once.
  static constexpr int kDrainPeriodMs = 10;

  using PlayedListener = std::function<void(const uint8_t* data, size_t length, int sampleRate, int bitsPerSample)>;

  static AudioOutput& shared();

  // One more user of the device; false when no sound device is available.
  bool open();
  // One user fewer; the last one stops playing and empties the queue.
  void close();
  int openCount() const;

  // Appends a block of PCM, its channels interleaved; 0 in every case (a block
  // that does not fit is dropped), -1 only for bad arguments.
  int write(const uint8_t* data, size_t length, int sampleRate, int bitsPerSample, int channels = 1);
  // Drops what is queued.
  void clear();
  size_t queuedBytes() const;
  uint64_t playedBytes() const;

  // Tests and hosts: play everything at once instead of at the sample rate.
  void setDrainAtOnce(bool atOnce);
  // Tests and hosts: whether a sound device is there (open() fails without).
  void setDeviceAvailable(bool available);
  // Called on the draining thread with every piece that has been played.
  void setPlayedListener(PlayedListener listener);

  // Writes every played byte to a WAV file until stopWav(); false when the file
  // cannot be created. The file takes the format of the first sound played
  // into it; sound of another format is left out.
  bool startWav(const std::string& path);
  void stopWav();

  ~AudioOutput();

 private:
  AudioOutput() = default;
  void drainLocked(size_t maxBytes, std::unique_lock<std::mutex>& lock);
  void drainLoop();
  void stopThreadLocked(std::unique_lock<std::mutex>& lock);
  void writeWavHeader(uint32_t dataBytes);

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<uint8_t> queue_;
  int sampleRate_ = 0;
  int bitsPerSample_ = 0;
  int channels_ = 1;
  int openCount_ = 0;
  bool drainAtOnce_ = false;
  bool deviceAvailable_ = true;
  bool stopping_ = false;
  uint64_t played_ = 0;
  std::thread drainer_;
  PlayedListener listener_;
  std::FILE* wav_ = nullptr;
  int wavRate_ = 0;
  int wavBits_ = 0;
  int wavChannels_ = 0;
  uint32_t wavBytes_ = 0;
};

}  // namespace kit::media
