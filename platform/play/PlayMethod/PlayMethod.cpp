#include "platform/play/PlayMethod/PlayMethod.h"

#include <cmath>
#include <cstring>

#include "platform/play/ImageConvert.h"
#include "platform/play/PlayClock.h"
#include "platform/play/PlayLog.h"

namespace playsdk {
namespace {

constexpr double kCatchUpSpeed = 1.2;
constexpr float kRateEpsilon = 0.000001f;

bool IsKeyEntry(const PlayItem& item) { return IsKeySubType(item.node.frame.nSubType); }

}  // namespace

CPlayMethod::CPlayMethod(int) { m_refFrames.Init(kInitialRefFrames); }

CPlayMethod::~CPlayMethod() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  for (PlayItem& item : m_queue) ReleaseAudio(item);
  m_queue.clear();
}

int CPlayMethod::Start(IPlayMethod* sink) {
  if (!sink) return -1;
  const int slot = CPlayTimer::Instance().Register(this);
  if (slot < 0) return -1;
  m_timerSlot.store(slot);
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  m_sink = sink;
  m_bufferedVideoTime.store(0);
  m_audioCount = 0;
  m_videoCount = 0;
  m_fastMode.store(0);
  m_speed.store(1.0f);
  m_hasShown = false;
  m_shownUndrawn = false;
  std::memset(&m_shown, 0, sizeof(m_shown));
  m_stopped.store(0);
  m_pause = 0;
  m_flushing.store(0);
  return 1;
}

int CPlayMethod::Stop() {
  const int slot = m_timerSlot.load();
  if (slot < 0) {
    PLAY_LOG(kPlayLogError, "stop failed. invalid timeid:%d", slot);
    return -1;
  }
  CPlayTimer::Instance().Unregister(slot);  // waits for a running timer call
  m_timerSlot.store(-1);
  Flush();
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  m_sink = nullptr;
  m_stopped.store(1);
  m_flushing.store(1);
  std::memset(&m_lastAudio, 0, sizeof(m_lastAudio));
  std::memset(&m_shown, 0, sizeof(m_shown));
  m_hasShown = false;
  m_shownUndrawn = false;
  return 1;
}

int CPlayMethod::IsPlaying() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  return m_timerSlot.load() >= 0 && m_stopped.load() == 0 ? 1 : 0;
}

int CPlayMethod::Pause(int flag) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  m_pause = flag;
  // A resumed queue plays at once, a paused picture refreshes at its own pace.
  const int slot = m_timerSlot.load();
  if (slot >= 0) CPlayTimer::Instance().Poke(slot);
  return m_sink ? 1 : 0;
}

int CPlayMethod::AddVideoFrame(DecodeOutParam* picture, FrameNode* node, int intervalUs) {
  if (m_stopped.load()) return -1;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  PlayItem item;
  std::memset(&item, 0, sizeof(item));
  item.kind = 0;
  if (picture) {
    item.picture = *picture;
  } else {
    item.picture.index = -1;
  }
  item.interval = intervalUs;
  item.node = *node;
  item.frameRate = node->frame.fFrameRate;
  item.fastAtQueue = m_fastMode.load();
  item.speedAtQueue = m_speed.load();
  ++m_videoCount;
  m_bufferedVideoTime.fetch_add(intervalUs);
  m_queue.push_back(item);
  m_refFrames.SetInUse(item.picture.index, 1);
  WakeTimerIfIdle();
  return 1;
}

void CPlayMethod::WakeTimerIfIdle() {
  if (m_idle.exchange(false)) CPlayTimer::Instance().Poke(m_timerSlot.load());
}

void CPlayMethod::FrameReturned() {
  m_framesReturned.fetch_add(1);
  PlayClock::Current().Wake(&m_refFrameWakeup);
}

int CPlayMethod::AddAudioFrame(PlayFrameInfo* frame, AudioOutParam* audio) {
  if (m_stopped.load() || !frame || !audio) return -1;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  AudioOutParam copy = *audio;
  copy.nRenderIndex = frame->byExt96[1];
  copy.nTrackCount = frame->byExt96[0];
  if (copy.nDataLen > static_cast<uint32_t>(INT32_MAX)) return -1;
  uint8_t* block = m_audioMemory.Alloc(static_cast<int>(copy.nDataLen));
  if (!block) return -1;
  if (copy.nDataLen > 0 && copy.pBuffer) std::memcpy(block, copy.pBuffer, copy.nDataLen);
  copy.pBuffer = block;
  PlayItem item;
  std::memset(&item, 0, sizeof(item));
  item.kind = 1;
  item.node.frame = *frame;
  item.picture.index = -1;
  item.audio = copy;
  m_queue.push_back(item);
  ++m_audioCount;
  WakeTimerIfIdle();
  return 1;
}

void CPlayMethod::ReleaseAudio(PlayItem& item) {
  if (item.kind == 1 && item.audio.pBuffer && item.audio.nDataLen > 0) {
    m_audioMemory.Free(item.audio.pBuffer, static_cast<int>(item.audio.nDataLen));
  }
}

int CPlayMethod::OnTimer(int late, int* nextDelayUs) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  m_idle.store(m_queue.empty());
  if (!m_queue.empty() && m_pause != 1) return PlayNext(late, late, nextDelayUs, false);
  const uint32_t period = m_pause ? kPausedRefreshMs : kStarvedRefreshMs;
  uint32_t since = PlayClock::Current().NowMs32() - m_lastRefreshMs;
  // A pause after a late call shows the picture it stands at at once.
  if (since >= period || (m_pause && m_shownUndrawn)) {
    Refresh();
    since = PlayClock::Current().NowMs32() - m_lastRefreshMs;
  }
  // Nothing to play: sleep until the next refresh is due (a whole period when
  // no picture is shown). A queued frame or Pause pokes the timer, so nothing
  // waits for this.
  *nextDelayUs = static_cast<int>(since < period ? period - since : period) * 1000;
  return -1;
}

void CPlayMethod::Refresh() {
  if (m_sink && !m_hasShown) return;
  if (m_sink) m_sink->OnRefreshVideo(&m_shown.picture, &m_shown.node.frame, 0);
  m_shownUndrawn = false;
  m_lastRefreshMs = PlayClock::Current().NowMs32();
}

int CPlayMethod::ComputedDelay(const PlayItem& item) const {
  const float speed = m_fastMode.load() != item.fastAtQueue ? item.speedAtQueue : m_speed.load();
  return static_cast<int>(static_cast<float>(item.interval) / speed);
}

void CPlayMethod::HandOver(PlayItem& item, int skip, bool draining, int* delay) {
  m_lastRefreshMs = PlayClock::Current().NowMs32();
  *delay = ComputedDelay(item);
  const int index = item.picture.index;
  if (!item.picture.pY) {
    if (m_sink) m_sink->OnPlayVideo(nullptr, &item.node.frame, 1);
    m_refFrames.SetInUse(index, 0);
    return;
  }
  if (!draining && item.fastAtQueue) skip = 0;
  // A late call skips drawing a picture that another queued one will replace
  // at once; the last one queued (the end of a playback) nothing replaces, so
  // it is drawn.
  if (!draining && m_videoCount <= 1) skip = 0;
  if (m_sink) m_sink->OnPlayVideo(&item.picture, &item.node.frame, skip);
  if (!draining) {
    // Drawn or not, this is the picture the playback stands at: a pause or
    // a refresh shows it, snapshots and queries read it.
    m_shown = item;
    m_hasShown = true;
    m_shownUndrawn = skip != 0;
    m_refFrames.SetCurrent(index);
  }
  m_refFrames.SetInUse(index, 0);
}

// Called with the lock held after a video entry left the queue. A waiting
// decoder is woken only when it can take frames (the one that left the screen
// may still be one of its references). A recorded stream wakes it for several
// at once: each wake of the delivery thread costs about as much as drawing a
// picture, so it is woken when kRefFrameBatch frames are free, or sooner when
// the queue is down to its last picture and would otherwise run dry. A live
// stream wakes it for every frame, so that no picture waits longer to be
// decoded.
void CPlayMethod::WakeDecoderIfFed() {
  const int free = m_refFrames.HandOutCount(m_refWaitExclude.load());
  const int batch = m_streamMode.load(std::memory_order_relaxed) == 0 ? 1 : kRefFrameBatch;
  if (free >= batch || (free > 0 && m_videoCount <= kRefFrameLowWater)) FrameReturned();
}

void CPlayMethod::PreDealAudioFrame() {
  if (m_lastAudioDurationMs <= 0 || m_maxAudioDelayMs <= 0) return;
  const int maxCount = m_maxAudioDelayMs / m_lastAudioDurationMs;
  if (m_audioCount <= maxCount) return;
  PLAY_LOG(kPlayLogInfo, "PreDealAudioFrame, Need adjust, nMaxDelayCnt:%d, m_nAudioCount:%d", maxCount, m_audioCount);
  for (auto it = m_queue.begin(); it != m_queue.end() && m_audioCount > maxCount;) {
    if (it->kind != 1) {
      ++it;
      continue;
    }
    ReleaseAudio(*it);
    it = m_queue.erase(it);
    --m_audioCount;
  }
}

int CPlayMethod::PlayNext(int skip, int audioSkip, int* delay, bool draining) {
  if (m_queue.empty()) return -1;
  const bool realTime = m_streamMode.load() == 0;
  if (realTime) PreDealAudioFrame();
  bool handedVideo = false;
  for (auto it = m_queue.begin(); it != m_queue.end();) {
    PlayItem& item = *it;
    if (item.kind == 0) {
      if (IsKeyEntry(item)) m_audioLagMs = 0;
      if (handedVideo) {
        if (IsKeyEntry(item)) break;
        ++it;
        continue;
      }
      HandOver(item, skip, draining, delay);
      const int interval = item.interval;
      if (realTime && *delay == static_cast<int>(interval / kCatchUpSpeed)) m_audioLagMs += (interval - *delay) / 1000;
      --m_videoCount;
      m_bufferedVideoTime.fetch_sub(interval);
      WakeDecoderIfFed();
      if (realTime && std::fabs(item.frameRate) > kRateEpsilon) *delay = 0;
      it = m_queue.erase(it);
      handedVideo = true;
      continue;
    }
    // Audio entry.
    AudioOutParam& audio = item.audio;
    // Rate, bits and channels come from the stream: multiplied in 64 bits.
    const uint64_t product = static_cast<uint64_t>(static_cast<uint32_t>(audio.nSampleRate)) *
                             static_cast<uint32_t>(audio.nBitsPerSample) * static_cast<uint32_t>(audio.nChannels);
    uint32_t duration = product ? static_cast<uint32_t>(static_cast<uint64_t>(audio.nDataLen) * 8000 / product) : 0;
    if (audio.nTrackCount > 0) duration /= audio.nTrackCount;
    const uint32_t fullLength = audio.nDataLen;
    const int eighth = static_cast<int>(duration / 8);
    // Only a lag still to be cut shortens a block (a block under 8 ms has no
    // eighth to give).
    if (m_audioLagMs > 0 && m_audioLagMs >= eighth) {
      PLAY_LOG(kPlayLogInfo, "Discard audio frame, %d, %d", m_audioLagMs, duration);
      m_audioLagMs -= eighth;
      audio.nDataLen = fullLength * 7 / 8;
    }
    if (m_sink) {
      --m_audioCount;
      m_sink->OnPlayAudio(&audio, &item.node.frame, audioSkip);
    }
    audio.nDataLen = fullLength;
    m_lastAudio = audio;
    m_lastAudioSequence = static_cast<int>(item.node.frame.nSequence);
    m_lastAudioDurationMs = static_cast<int>(duration);
    ReleaseAudio(item);
    const bool head = it == m_queue.begin();
    it = m_queue.erase(it);
    if (head && !m_hasShown && !draining) {
      *delay = static_cast<int>(duration * 1000);
      break;
    }
  }
  return 1;
}

int CPlayMethod::Flush() {
  m_flushing.store(1);
  PlayClock::Current().Wake(&m_refFrameWakeup);
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  int delay = 0;
  while (PlayNext(1, 1, &delay, true) != -1) {
  }
  if (m_hasShown) m_refFrames.SetInUse(m_shown.picture.index, 0);
  m_refFrames.SetCurrent(-1);
  FrameReturned();
  std::memset(&m_lastAudio, 0, sizeof(m_lastAudio));
  std::memset(&m_shown, 0, sizeof(m_shown));
  m_hasShown = false;
  m_shownUndrawn = false;
  m_flushing.store(0);
  return 1;
}

RefFrame* CPlayMethod::GetRefFrame(const uint8_t* exclude, bool* withdrawn) {
  if (withdrawn) *withdrawn = false;
  {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!m_refFrames.HasPictureSize()) return nullptr;
  }
  RefFrame* frame = nullptr;
  m_refWaitExclude.store(exclude);
  while (m_stopped.load() == 0 && m_flushing.load() == 0) {
    const uint32_t returned = m_framesReturned.load();
    bool grown = false;
    {
      std::lock_guard<std::recursive_mutex> lock(m_lock);
      const int count = m_refFrames.Count();
      frame = m_refFrames.GetFreeFrame(exclude);
      grown = m_refFrames.Count() != count;
    }
    if (frame) break;
    // A pool that has just grown hands its new frame out at once.
    if (grown) continue;
    // Frames given back, Stop and Flush cut the wait short.
    PlayClock& clock = PlayClock::Current();
    clock.WaitUntil(
        clock.NowUs() + kRefFrameWaitUs,
        [this, returned] { return m_framesReturned.load() != returned || m_stopped.load() || m_flushing.load(); },
        &m_refFrameWakeup);
  }
  // Without a frame the loop ended on a stop or a flush; a flush begun since
  // the frame was had takes it back too.
  if (frame == nullptr || m_flushing.load()) {
    if (withdrawn) *withdrawn = true;
    return nullptr;
  }
  return frame;
}

int CPlayMethod::SetPictureSize(int width, int height) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  return m_refFrames.SetPictureSize(width, height);
}

int CPlayMethod::GetCurrentFrameInfo(PlayFrameInfo* out) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (!m_hasShown || !out) return 0;
  *out = m_shown.node.frame;
  return 1;
}

int CPlayMethod::CopyCurrentPicture(CYuvConvert* out) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (!m_hasShown || !out) return 0;
  return out->Copy(&m_shown.picture);
}

int CPlayMethod::GetLastAudioFrame(AudioOutParam* out, int* sequence) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (!m_lastAudio.pBuffer) return 0;
  if (out) *out = m_lastAudio;
  if (sequence) *sequence = m_lastAudioSequence;
  return 1;
}

int CPlayMethod::QueuedVideoCount() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  return m_videoCount;
}

int CPlayMethod::QueuedAudioCount() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  return m_audioCount;
}

}  // namespace playsdk
