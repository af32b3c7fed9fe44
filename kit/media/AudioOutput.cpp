/*
 * Plays PCM for the whole process from one byte queue behind one mutex. write() appends under the
 * format of the newest block; drainLocked() takes bytes off the front, counts them, copies them to
 * an open WAV file and hands them to the listener. Either the drain thread calls it, paced by a
 * steady clock, or the writer itself when draining at once. The first open() starts that thread
 * and the last close() joins it. A WAV header is written as a placeholder first and again with the
 * real sizes at the end.
 */
#include "kit/media/AudioOutput.h"

#include <algorithm>
#include <chrono>

namespace kit::media {
namespace {

constexpr size_t kWavHeaderSize = 44;

// Lowest byte first, as RIFF wants: 8000 (0x1F40) in 4 bytes becomes 40 1F 00 00.
void putLe(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

AudioOutput& AudioOutput::shared() {
  // Never destroyed: players may still close their outputs while the process
  // tears down its other statics.
  static AudioOutput* output = new AudioOutput;
  return *output;
}

AudioOutput::~AudioOutput() {
  std::unique_lock<std::mutex> lock(mutex_);
  stopThreadLocked(lock);
  if (wav_) {
    writeWavHeader(wavBytes_);
    std::fclose(wav_);
    wav_ = nullptr;
  }
}

bool AudioOutput::open() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!deviceAvailable_) return false;
  if (openCount_++ == 0 && !drainAtOnce_ && !drainer_.joinable()) {
    stopping_ = false;
    drainer_ = std::thread([this] { drainLoop(); });
  }
  return true;
}

void AudioOutput::close() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (openCount_ == 0) return;
  if (--openCount_ == 0) {
    queue_.clear();
    stopThreadLocked(lock);
  }
}

int AudioOutput::openCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return openCount_;
}

void AudioOutput::stopThreadLocked(std::unique_lock<std::mutex>& lock) {
  if (!drainer_.joinable()) return;
  stopping_ = true;
  wake_.notify_all();
  // Moving the handle out makes drainer_ unjoinable before the lock is released, so a second
  // caller returns early instead of joining the same thread. The lock has to go during join(),
  // because the drain thread needs the mutex to wake and see stopping_.
  std::thread drainer = std::move(drainer_);
  lock.unlock();
  drainer.join();
  lock.lock();
  stopping_ = false;
}

int AudioOutput::write(const uint8_t* data, size_t length, int sampleRate, int bitsPerSample, int channels) {
  if (!data || sampleRate <= 0 || (bitsPerSample != 8 && bitsPerSample != 16) || channels < 1 ||
      channels > kMaxChannels) {
    return -1;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  if (sampleRate != sampleRate_ || bitsPerSample != bitsPerSample_ || channels != channels_) {
    // Queued bytes carry no format of their own; anything left from the old format would be played
    // at the new rate and sample size.
    queue_.clear();
    sampleRate_ = sampleRate;
    bitsPerSample_ = bitsPerSample;
    channels_ = channels;
  }
  // A block goes in whole or not at all. Filling the queue exactly is allowed: four blocks of
  // 524,288 bytes make 2,097,152, and one byte more is dropped.
  if (queue_.size() + length > kQueueCapacity) return 0;
  queue_.insert(queue_.end(), data, data + length);
  if (drainAtOnce_) {
    drainLocked(queue_.size(), lock);
  } else {
    wake_.notify_all();
  }
  return 0;
}

void AudioOutput::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  queue_.clear();
}

size_t AudioOutput::queuedBytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return queue_.size();
}

uint64_t AudioOutput::playedBytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return played_;
}

void AudioOutput::setDrainAtOnce(bool atOnce) {
  std::unique_lock<std::mutex> lock(mutex_);
  drainAtOnce_ = atOnce;
  if (atOnce) {
    // The thread is joined first; what it left in the queue is then played here, on the caller's
    // thread.
    stopThreadLocked(lock);
    drainLocked(queue_.size(), lock);
  } else if (openCount_ > 0 && !drainer_.joinable()) {
    drainer_ = std::thread([this] { drainLoop(); });
  }
}

void AudioOutput::setDeviceAvailable(bool available) {
  std::lock_guard<std::mutex> lock(mutex_);
  deviceAvailable_ = available;
}

void AudioOutput::setPlayedListener(PlayedListener listener) {
  std::lock_guard<std::mutex> lock(mutex_);
  listener_ = std::move(listener);
}

// Hands up to maxBytes of the queue to the listener and the WAV file. Called
// with the lock held; the listener runs with it held too, so it must not call
// back into the output.
void AudioOutput::drainLocked(size_t maxBytes, std::unique_lock<std::mutex>& lock) {
  const size_t n = std::min(maxBytes, queue_.size());
  if (n == 0) return;
  std::vector<uint8_t> piece(queue_.begin(), queue_.begin() + static_cast<ptrdiff_t>(n));
  queue_.erase(queue_.begin(), queue_.begin() + static_cast<ptrdiff_t>(n));
  played_ += n;
  if (wav_) {
    // The first piece played after startWav() fixes the file's format, since a WAV header can
    // describe only one.
    if (wavRate_ == 0) {
      wavRate_ = sampleRate_;
      wavBits_ = bitsPerSample_;
      wavChannels_ = channels_;
    }
    if (wavRate_ == sampleRate_ && wavBits_ == bitsPerSample_ && wavChannels_ == channels_) {
      wavBytes_ += static_cast<uint32_t>(std::fwrite(piece.data(), 1, piece.size(), wav_));
    }
  }
  if (listener_) listener_(piece.data(), piece.size(), sampleRate_, bitsPerSample_);
  (void)lock;
}

void AudioOutput::drainLoop() {
  using Clock = std::chrono::steady_clock;
  std::unique_lock<std::mutex> lock(mutex_);
  auto last = Clock::now();
  double owed = 0;  // bytes the sample rate allows but not yet played
  while (!stopping_) {
    if (queue_.empty()) {
      // Nothing to play: sleep until sound comes or the output stops.
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // Time spent waiting in silence must not count as playing time, or the first sound after a
      // pause would be drained in one burst.
      last = Clock::now();
      owed = 0;
    }
    // There is no predicate, so a write() can end this wait early. That does no harm to the pace,
    // because the amount comes from the measured time and not from the period.
    wake_.wait_for(lock, std::chrono::milliseconds(kDrainPeriodMs));
    const auto now = Clock::now();
    const double seconds = std::chrono::duration<double>(now - last).count();
    last = now;
    if (queue_.empty() || sampleRate_ <= 0) {
      owed = 0;
      continue;
    }
    // For 8000 Hz, 16 bits, mono, 10 ms gives 0.01 * 8000 * 2 * 1 = 160 bytes. The fraction cut
    // off below stays in owed, so rounding does not slow playback over time.
    owed += seconds * sampleRate_ * (bitsPerSample_ / 8) * channels_;
    const size_t n = static_cast<size_t>(owed);
    owed -= static_cast<double>(n);
    drainLocked(n, lock);
  }
}

bool AudioOutput::startWav(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (wav_) {
    writeWavHeader(wavBytes_);
    std::fclose(wav_);
  }
  wav_ = std::fopen(path.c_str(), "wb");
  if (!wav_) return false;
  wavRate_ = 0;
  wavBits_ = 0;
  wavChannels_ = 0;
  wavBytes_ = 0;
  // Reserves the 44 bytes ahead of the samples; the sizes are filled in when the file is closed.
  writeWavHeader(0);
  return true;
}

void AudioOutput::stopWav() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!wav_) return;
  writeWavHeader(wavBytes_);
  std::fclose(wav_);
  wav_ = nullptr;
}

// Writes (or rewrites) the 44-byte RIFF header of a PCM file and leaves the
// file position at its end. Before any sound: 8 kHz, 16 bits, mono.
void AudioOutput::writeWavHeader(uint32_t dataBytes) {
  const uint32_t rate = wavRate_ > 0 ? static_cast<uint32_t>(wavRate_) : 8000;
  const uint32_t bits = wavBits_ > 0 ? static_cast<uint32_t>(wavBits_) : 16;
  const uint32_t channels = wavChannels_ > 0 ? static_cast<uint32_t>(wavChannels_) : 1;
  std::vector<uint8_t> h;
  h.reserve(kWavHeaderSize);
  h.insert(h.end(), {'R', 'I', 'F', 'F'});
  // The RIFF size leaves out its own 8 leading bytes: 44 - 8 = 36, plus the samples.
  putLe(h, 36 + dataBytes, 4);
  h.insert(h.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  putLe(h, 16, 4);
  putLe(h, 1, 2);  // PCM
  putLe(h, channels, 2);
  putLe(h, rate, 4);
  putLe(h, rate * channels * bits / 8, 4);  // bytes a second
  putLe(h, channels * bits / 8, 2);         // bytes a sample frame
  putLe(h, bits, 2);
  h.insert(h.end(), {'d', 'a', 't', 'a'});
  putLe(h, dataBytes, 4);
  std::fseek(wav_, 0, SEEK_SET);
  std::fwrite(h.data(), 1, h.size(), wav_);
  std::fseek(wav_, 0, SEEK_END);
}

}  // namespace kit::media
