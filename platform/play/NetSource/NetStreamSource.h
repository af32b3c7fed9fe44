#pragma once
// CNetStreamSource: the input end of a play port.
//
// Bytes given to InputData are parsed at once on the feeding thread (the
// PLAY_InputData caller) by the parser adapter; each frame is copied into the
// source's FIFO memory and queued. The port's frame delivery thread takes frames
// from the head of the queue and hands them to the sink (the play graph), so
// decoding and everything after it run on that thread. The source reports its
// buffered bytes and video time for back-pressure and holds video back while
// the graph's release flag is clear. Owned by the play graph; control calls
// come under the port's lock.
#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/play/NetSource/FIFOMemPool.h"
#include "platform/play/PlayClock.h"
#include "platform/play/PlayFrameInfo.h"
#include "platform/play/StreamAnalyzer/SFStreamParser.h"

namespace playsdk {

class INetFrame {
 public:
  virtual ~INetFrame() = default;
  // On the delivery thread; the record and its payload live until the return
  // (and so does CNetStreamSource::DeliveredCodecName's answer).
  virtual int OnFrame(PlayFrameInfo* frame) = 0;
  virtual int OnRawData(const uint8_t* data, int len, int flag) = 0;
};

struct SourceFrameItem {
  PlayFrameInfo frame;
  int32_t interval;
  uint32_t blockLength;  // bytes taken from the frame memory (0: none)
  // The parser's name of a codec without an encode type (empty: none). Kept
  // beside the record, whose layout has no room for it.
  std::string codecName;
};

class CNetStreamSource : public ISFParserCallback {
 public:
  static constexpr int kBlockSize = 1048576;
  // The longest the delivery thread sleeps with nothing to deliver, a safety
  // net only: a queued frame, a change of the release flag and Close wake it at
  // once (every wake-up of an idle port costs processor time).
  static constexpr uint64_t kIdleSleepUs = 60'000'000;

  CNetStreamSource();
  ~CNetStreamSource() override;
  CNetStreamSource(const CNetStreamSource&) = delete;
  CNetStreamSource& operator=(const CNetStreamSource&) = delete;

  int Open(INetFrame* sink, int poolSize);
  int Close();
  int InputData(const uint8_t* data, int len);
  int Reset();
  int GetBufferSize();
  int GetMaxBufferSize() const { return m_poolSize.load(std::memory_order_relaxed); }
  // The queued video time, and the interval of a video frame the delivery
  // thread is handing on: it counts as buffered until the play method has it,
  // so that the release decision the graph makes right after an input does not
  // take a frame in the decoder for one already played.
  int GetBufferedVideoTime() const {
    return m_queuedVideoTime.load(std::memory_order_relaxed) + m_deliveringVideoTime.load(std::memory_order_relaxed);
  }
  int SetReleaseFlag(int flag) {
    if (m_releaseFlag.exchange(flag, std::memory_order_relaxed) != flag) WakeDelivery();
    return 1;
  }
  int ReleaseFlag() const { return m_releaseFlag.load(std::memory_order_relaxed); }
  int QueuedCount();
  // The codec name of the frame the sink's OnFrame is being handed (see
  // CSFStreamParser::FrameCodecName): on the delivery thread, inside OnFrame
  // only; null when the frame has an encode type or no name.
  const char* DeliveredCodecName() const { return m_deliveredCodecName; }
  bool IsOpen() const { return m_thread.joinable(); }
  // Whether the parser refused the last input as a stream it cannot parse
  // (InputData then answers 0 whatever room the pool has).
  bool InputRefused() const { return m_inputRefused.load(std::memory_order_relaxed); }

  // ISFParserCallback, on the feeding thread.
  int OnFrame(PlayFrameInfo* frame) override;
  int OnRawData(const uint8_t* data, int len, int isContainer) override;

 private:
  void DeliveryLoop();
  void CloseSteps();
  void WakeDelivery();

  std::atomic<INetFrame*> m_sink{nullptr};  // the play graph; not owned
  CSFStreamParser m_parser;
  std::thread m_thread;
  std::unique_ptr<PlayEvent> m_stopEvent;
  CFIFOMemPool m_memory{kBlockSize};
  std::list<SourceFrameItem> m_queue;
  std::recursive_mutex m_lock;  // the queue, the counters and the frame memory
  std::atomic<int> m_queuedVideoTime{0};
  std::atomic<int> m_deliveringVideoTime{0};  // delivery thread only writes it
  int m_frameInterval = 0;
  std::atomic<int> m_releaseFlag{0};
  std::atomic<uint32_t> m_wakes{0};  // raised by what may let the delivery thread go on
  PlayWakeup m_wakeup;               // what the delivery thread waits on
  std::atomic<int> m_firstKeyPhase{1};
  std::atomic<int> m_poolSize{0};
  int m_queuedBytes = 0;
  int m_allocFailed = 0;
  int m_queuedVideoCount = 0;
  const char* m_deliveredCodecName = nullptr;  // delivery thread only
  std::atomic<bool> m_inputRefused{false};     // written by the feeding thread
};

}  // namespace playsdk
