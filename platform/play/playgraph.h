#pragma once
// CPlayGraph: the pipeline of one play port.
//
// Created with its port number by the port table when the port is first used
// and deleted when the port is set free. It owns every stage: the stream
// source, the video and audio decode stages, the play method and the two render
// stages. It offers the operations behind the PLAY_ functions (called under the
// port's lock), receives parsed frames from the source's delivery thread (where
// it decodes them) and due pictures and sound from the play method on a play
// timer thread (where it renders them). Scalar state shared by those threads is
// held in relaxed atomics: each field has one writer and no decision depends
// on an order between two of them.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>

#include "platform/play/AudioDecode/AudioDecode.h"
#include "platform/play/AudioRender/AudioRender.h"
#include "platform/play/CallBackManager.h"
#include "platform/play/DecodeParams.h"
#include "platform/play/ImageConvert.h"
#include "platform/play/IvsOverlay.h"
#include "platform/play/NetSource/NetStreamSource.h"
#include "platform/play/PlayFrameInfo.h"
#include "platform/play/PlayMethod/PlayMethod.h"
#include "platform/play/PlayUtil.h"
#include "platform/play/VideoAlgorithm.h"
#include "platform/play/VideoDecode/MultiDecode.h"
#include "platform/play/VideoDecode/VideoDecode.h"
#include "platform/play/VideoRender/VideoRender.h"

namespace playsdk {

class CPlayGraph : public INetFrame, public IPlayMethod, public IMultiVideoDecode {
 public:
  static constexpr int kDelayThresholdUs = 120000;
  static constexpr int kSpeedUpThresholdUs = 240000;
  static constexpr float kMinSpeed = 1.0f / 64;
  static constexpr float kMaxSpeed = 64.0f;
  static constexpr float kNoWindowSpeed = 60.0f;

  explicit CPlayGraph(int port);
  ~CPlayGraph() override;
  CPlayGraph(const CPlayGraph&) = delete;
  CPlayGraph& operator=(const CPlayGraph&) = delete;

  // Operations of the port interface.
  int OpenStream(int poolSize);
  int CloseStream();
  int SetStreamOpenMode(int mode);
  int Play(void* window);
  int Stop();
  int Pause(int pause);
  int PlaySound();
  int StopSound();
  int InputData(const uint8_t* data, int len);
  int SnapPicture(const char* path, int type);
  int QueryInfo(int cmd, char* buf, int bufLen, int* retLen);
  int SetPlaySpeed(float speed);
  // Whether the last input was refused as a stream the port cannot parse (not
  // for want of room or time).
  bool InputRefused() const { return m_netSource.InputRefused(); }

  // INetFrame, on the delivery thread.
  int OnFrame(PlayFrameInfo* frame) override;
  int OnRawData(const uint8_t* data, int len, int flag) override { return 0; }

  // IPlayMethod, on a play timer thread.
  int OnPlayVideo(DecodeOutParam* picture, PlayFrameInfo* frame, int skip) override;
  int OnRefreshVideo(DecodeOutParam* picture, PlayFrameInfo* frame, int flag) override;
  int OnPlayAudio(AudioOutParam* audio, PlayFrameInfo* frame, int skip) override;
  int OnPlayEnd(int value) override { return 1; }

  // IMultiVideoDecode, on the delivery thread inside the tiled decode.
  int OnMultiDecodeOutput(int value, FrameNode* node, DecodeOutParam* picture) override;

  // Video frame admission and timing.
  int CheckFastPlaySkip(const PlayFrameInfo& frame);
  int CheckFrameContinuity(const PlayFrameInfo& frame);
  int CheckSvcFrame(const PlayFrameInfo& frame);
  int GetFrameInterval(const PlayFrameInfo& frame);
  void AdjustRealTimeSpeed();

  // State read by tests and diagnostics.
  int Port() const { return m_port; }
  float PlaySpeed() const { return m_speed.load(std::memory_order_relaxed); }
  int StreamMode() const { return m_streamMode.load(std::memory_order_relaxed); }
  int StopFlag() const { return m_stopFlag.load(std::memory_order_relaxed); }
  int FastSkipMode() const { return m_fastSkipMode.load(std::memory_order_relaxed); }
  int LastSequence() const { return m_lastSequence.load(std::memory_order_relaxed); }
  void SetFailThreshold(int us) { m_failThreshold.store(us, std::memory_order_relaxed); }
  void SetLastState(int sequence, int subType) {
    m_lastSequence.store(sequence);
    m_lastSubType.store(subType);
  }
  void SetFrameRates(int rate, float exact) {
    m_frameRate.store(rate);
    m_exactFrameRate.store(exact);
  }
  CNetStreamSource& NetSource() { return m_netSource; }
  CPlayMethod& PlayMethod() { return m_playMethod; }
  CVideoDecode& VideoDecode() { return m_videoDecode; }
  CAudioRender& AudioRender() { return m_audioRender; }
  CVideoRender& VideoRender() { return m_videoRender; }
  CRecorder& Recorder() { return m_recorder; }
  CCallBackManager& CallBacks() { return m_callBacks; }
  CIvsOverlay& Overlay() { return m_overlay; }
  CVideoAlgorithmProc& Algorithms() { return m_algorithms; }
  // The tiled multi-decoder, null until the first tiled frame.
  CMultiDecode* MultiDecode() { return m_multiDecode.get(); }

 private:
  void DispatchFrame(FrameNode* node);
  int OnVideoFrame(FrameNode* node);
  int OnAudioFrame(PlayFrameInfo* frame);
  int OnDataFrame(PlayFrameInfo* frame);
  int DecodeVideo(FrameNode* node, DecodeOutParam* out);
  int ProcessPicture(int decodeResult, const PlayFrameInfo& frame, DecodeInParam* in, DecodeOutParam* out);
  void ConfigureChain(const PlayFrameInfo& frame, const DecodeOutParam* out);
  bool Weave(const DecodeOutParam& top, const DecodeOutParam& bottom, bool halves, DecodeOutParam* out);
  // A reference frame for the picture being decoded; a stop or a flush that
  // withdrew the frames is noted (m_framesWithdrawn).
  RefFrame* TakeRefFrame(const uint8_t* exclude);
  int DelayUs();
  static bool IsLayered(const PlayFrameInfo& frame);

  // Whether frames of this kind and encode type have no decoder here, and if
  // so logs it, once per encode type and codec; frames of encode type 0 carry
  // the name of their codec (or none).
  bool ReportRefusedCodec(uint8_t kind, int encodeType);

  CNetStreamSource m_netSource;
  CVideoDecode m_videoDecode;
  CAudioDecode m_audioDecode;
  CPlayMethod m_playMethod;
  CVideoRender m_videoRender;
  CAudioRender m_audioRender;
  CRecorder m_recorder;  // never records here: frames always go the normal way
  CCallBackManager m_callBacks;
  CIvsOverlay m_overlay;              // fed by the callback manager
  CVideoAlgorithmProc m_algorithms;   // the first picture chain; a second one is never made here
  // Made on the first tiled frame by the delivery thread; stopped by Stop and
  // destroyed with the graph (the delivery thread has ended by then).
  std::unique_ptr<CMultiDecode> m_multiDecode;
  std::mutex m_multiDecodeLock;  // guards creation against a Stop from the control thread
  const int m_port;
  DecodeExtraInfo m_extra{};  // delivery thread only
  // The frame being decoded lost its reference frames to a stop or a flush of
  // the play method: dropped with the queue, no fault to report. Delivery
  // thread only.
  bool m_framesWithdrawn = false;
  // What was already reported as refused: kind, encode type and codec name
  // (empty when the frame named none), and the picture sizes refused as too
  // large. The graph lives as long as the port's open stream, so each is told
  // once per open. Delivery thread only.
  std::set<std::tuple<uint8_t, int, std::string>> m_refusedCodecs;
  static constexpr size_t kMaxRefusedCodecs = 64;  // codecs a port names in its log at most
  std::set<std::pair<int, int>> m_refusedSizes;
  static constexpr size_t kMaxRefusedSizes = 64;  // sizes a port names in its log at most
  CFrameTimeCache m_frameTimes;  // delivery thread only

  std::atomic<int> m_streamMode{0};
  std::atomic<void*> m_window{nullptr};
  std::atomic<int> m_stopFlag{0};
  // Set by Stop: the delivery thread drops what the sound decoder kept of the
  // last payloads, and the numbers it read, before it takes the next record.
  std::atomic<bool> m_audioBreak{false};
  std::atomic<int> m_pauseFlag{0};
  std::atomic<int> m_delayThreshold{kDelayThresholdUs};
  std::atomic<int> m_slowDownThreshold{0};
  std::atomic<int> m_speedUpThreshold{kSpeedUpThresholdUs};
  std::atomic<int> m_failThreshold{0};
  std::atomic<int> m_frameRate{0};
  std::atomic<float> m_exactFrameRate{0.0f};
  std::atomic<int> m_pictureWidth{0};
  std::atomic<int> m_pictureHeight{0};
  std::atomic<int> m_pictureStride{0};
  std::atomic<int> m_lastSequence{-1};
  std::atomic<int> m_lastSubType{1};
  std::atomic<int> m_baseSequence{-1};
  std::atomic<int> m_synchronised{0};
  std::atomic<float> m_speed{1.0f};
  std::atomic<int> m_fastSkipMode{1};
};

}  // namespace playsdk
