#pragma once
// CPlayMethod: decides when each decoded frame of a port is shown or heard.
//
// The play graph queues decoded pictures (lying in reference frames of this
// object's pool) and PCM blocks (copied into this object's FIFO audio memory) on
// the port's delivery thread. Registered with the play timer, the play method
// plays the head of its queue through its sink (the graph's IPlayMethod) at each
// timer call and answers the delay to the next call: the frame interval divided
// by the play speed. In real-time mode it keeps audio short; while paused or
// starved it shows the last picture again. It also hands free reference frames
// to the decoder, which waits for one (the back-pressure from display to
// decoding). Owned by the play graph; the owner stops it before destroying it.
#include <atomic>
#include <cstdint>
#include <list>
#include <mutex>

#include "platform/play/DecodeParams.h"
#include "platform/play/NetSource/FIFOMemPool.h"
#include "platform/play/PlayFrameInfo.h"
#include "platform/play/PlayMethod/PlayTimer.h"
#include "platform/play/PlayMethod/RefFramePool.h"

namespace playsdk {

class CYuvConvert;

class IPlayMethod {
 public:
  virtual ~IPlayMethod() = default;
  virtual int OnPlayVideo(DecodeOutParam* picture, PlayFrameInfo* frame, int skip) = 0;
  virtual int OnRefreshVideo(DecodeOutParam* picture, PlayFrameInfo* frame, int flag) = 0;
  virtual int OnPlayAudio(AudioOutParam* audio, PlayFrameInfo* frame, int skip) = 0;
  virtual int OnPlayEnd(int value) = 0;
};

struct PlayItem {
  int32_t kind;  // 0 video, 1 audio
  FrameNode node;
  DecodeOutParam picture;
  int32_t interval;
  float frameRate;
  int32_t fastAtQueue;
  float speedAtQueue;
  AudioOutParam audio;
};

class CPlayMethod : public IPlayTimer {
 public:
  static constexpr int kInitialRefFrames = 4;
  static constexpr int kAudioBlockSize = 65536;
  static constexpr int kMaxAudioDelayMs = 600;
  static constexpr uint32_t kPausedRefreshMs = 100;
  static constexpr uint32_t kStarvedRefreshMs = 500;
  // The longest GetRefFrame sleeps before it asks the pool again; frames given
  // back wake it sooner (below).
  static constexpr uint64_t kRefFrameWaitUs = 100000;
  // A decoder waiting for reference frames of a recorded stream is woken when
  // this many can be handed out, or when no more than kRefFrameLowWater
  // pictures are left queued and at least one can; of a live stream, when one
  // can.
  static constexpr int kRefFrameBatch = 2;
  static constexpr int kRefFrameLowWater = 1;

  // The port is the graph's; nothing here depends on it.
  explicit CPlayMethod(int port);
  ~CPlayMethod() override;

  int Start(IPlayMethod* sink);
  int Stop();
  int IsPlaying();
  int Pause(int flag);
  void SetSpeed(float speed) { m_speed.store(speed, std::memory_order_relaxed); }
  void SetFastMode(int flag) { m_fastMode.store(flag, std::memory_order_relaxed); }
  void SetStreamMode(int mode) { m_streamMode.store(mode, std::memory_order_relaxed); }
  int GetBufferedVideoTime() const { return m_bufferedVideoTime.load(std::memory_order_relaxed); }
  int AddVideoFrame(DecodeOutParam* picture, FrameNode* node, int intervalUs);
  int AddAudioFrame(PlayFrameInfo* frame, AudioOutParam* audio);
  int Flush();
  // A free reference frame (not `exclude`), waiting for one while none is
  // free; null when none can be had. withdrawn (when given) tells whether
  // the null answer is a stop's or a flush's, which take the frames back:
  // the frame being decoded goes with the queue, as it is meant to.
  RefFrame* GetRefFrame(const uint8_t* exclude, bool* withdrawn = nullptr);
  int SetPictureSize(int width, int height);
  int GetCurrentFrameInfo(PlayFrameInfo* out);
  // Packs the picture on screen into out; 0 when none is shown.
  int CopyCurrentPicture(CYuvConvert* out);
  int GetLastAudioFrame(AudioOutParam* out, int* sequence);

  // IPlayTimer
  int OnTimer(int late, int* nextDelayUs) override;

  float Speed() const { return m_speed.load(std::memory_order_relaxed); }
  int FastMode() const { return m_fastMode.load(std::memory_order_relaxed); }
  int QueuedVideoCount();
  int QueuedAudioCount();
  int TimerSlot() const { return m_timerSlot.load(); }

  static int StartUp() { return 1; }
  static int CleanUp() { return 1; }

 private:
  int PlayNext(int skip, int audioSkip, int* delay, bool draining);
  void HandOver(PlayItem& item, int skip, bool draining, int* delay);
  int ComputedDelay(const PlayItem& item) const;
  void PreDealAudioFrame();
  void Refresh();
  void WakeTimerIfIdle();
  void FrameReturned();
  void WakeDecoderIfFed();
  void ReleaseAudio(PlayItem& item);

  std::atomic<int> m_timerSlot{-1};
  std::atomic<int> m_stopped{1};
  std::atomic<int> m_flushing{0};
  // Set by a timer call that found the queue empty; the next queued entry then
  // pokes the timer, so that it is played at once rather than at the next due
  // time of an idle object.
  std::atomic<bool> m_idle{false};
  // Counts reference frames given back by the queue, so that a GetRefFrame
  // waiting for one wakes when it happens.
  std::atomic<uint32_t> m_framesReturned{0};
  // The frame a waiting GetRefFrame must not get (null: any), so that a frame
  // given back wakes it only when it can take one.
  std::atomic<const uint8_t*> m_refWaitExclude{nullptr};
  PlayWakeup m_refFrameWakeup;  // what GetRefFrame waits on
  IPlayMethod* m_sink = nullptr;  // the play graph; not owned, set between Start and Stop
  CRefFramePool m_refFrames;
  CFIFOMemPool m_audioMemory{kAudioBlockSize};
  std::recursive_mutex m_lock;
  int m_audioCount = 0;
  int m_videoCount = 0;
  std::atomic<int> m_bufferedVideoTime{0};
  std::atomic<int> m_fastMode{0};
  int m_pause = 0;
  std::atomic<float> m_speed{1.0f};
  PlayItem m_shown{};
  bool m_hasShown = false;
  bool m_shownUndrawn = false;  // the shown entry was handed over late, not drawn yet
  AudioOutParam m_lastAudio{};
  int m_lastAudioSequence = 0;
  uint32_t m_lastRefreshMs = 0;
  std::list<PlayItem> m_queue;
  std::atomic<int> m_streamMode{0};
  int m_audioLagMs = 0;
  int m_maxAudioDelayMs = kMaxAudioDelayMs;
  int m_lastAudioDurationMs = 0;
};

}  // namespace playsdk
