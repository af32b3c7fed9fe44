/*
 * Turns fed bytes into queued frames and hands them to a sink on a separate thread. InputData runs
 * the parser, whose OnFrame callback copies the payload into ring memory, queues the record and
 * wakes DeliveryLoop; that loop takes the head item, calls the sink and then frees the block. One
 * recursive lock guards the queue, its counters and the memory, while the atomics can be read
 * without it. Open starts the thread and Close joins it.
 */
#include "platform/play/NetSource/NetStreamSource.h"

#include <cmath>
#include <cstring>

#include "platform/play/PlayLog.h"
#include "platform/play/PlayUtil.h"

namespace playsdk {
namespace {

constexpr float kEpsilon = 0.000001f;

bool IsContainerStream(uint8_t streamType) {
  return streamType == 7 || streamType == 12 || streamType == 144 || streamType == 145;
}

}  // namespace

CNetStreamSource::CNetStreamSource() { CloseSteps(); }

CNetStreamSource::~CNetStreamSource() { Close(); }

int CNetStreamSource::Open(INetFrame* sink, int poolSize) {
  // A second Open while the thread exists reports success but leaves the sink and pool size as
  // they were.
  if (m_thread.joinable()) return 1;
  if (m_parser.Open(this) < 0) return 0;
  m_stopEvent = std::make_unique<PlayEvent>(true);  // manual reset: the delivery loop tests it more than once
  m_sink.store(sink);
  try {
    m_thread = std::thread([this] { DeliveryLoop(); });
  } catch (...) {
    m_parser.Close();
    m_stopEvent.reset();
    m_sink.store(nullptr);
    return 0;
  }
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  m_frameInterval = 0;
  m_queuedVideoTime.store(0);
  m_poolSize.store(poolSize);
  m_queuedBytes = 0;
  return 1;
}

void CNetStreamSource::CloseSteps() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  m_sink.store(nullptr);
  m_queuedVideoTime.store(0);
  m_frameInterval = 0;
  m_releaseFlag.store(0);
  m_poolSize.store(0);
  m_queuedBytes = 0;
  m_allocFailed = 0;
  m_queuedVideoCount = 0;
  m_firstKeyPhase.store(1);
  m_inputRefused.store(false);
}

// Joins the delivery thread, so it must not be called from inside the sink's OnFrame. The event is
// released only after the join because DeliveryLoop keeps a raw pointer to it.
int CNetStreamSource::Close() {
  m_parser.Close();
  if (m_thread.joinable()) {
    m_stopEvent->Set();
    m_thread.join();
  }
  m_stopEvent.reset();
  CloseSteps();
  // Frames still queued keep their blocks until Reset or destruction; the
  // graph resets the source before it closes it.
  return 1;
}

int CNetStreamSource::InputData(const uint8_t* data, int len) {
  if (!data || len <= 0) return 0;
  const int answer = m_parser.InputData(data, static_cast<uint32_t>(len));
  m_inputRefused.store(answer == CSFStreamParser::kUnparsable, std::memory_order_relaxed);
  return answer > 0 ? 1 : 0;
}

int CNetStreamSource::OnFrame(PlayFrameInfo* frame) {
  if (!frame) return -1;
  const bool video = frame->nType == kFrameTypeVideo;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  const uint8_t frameRate = frame->nFrameRate;
  // The interval is in microseconds and changes only at key frames; frames in between inherit it.
  // A rate of 25 with fFrameRate 0 gives 40000, while fFrameRate 12.5 gives 80000.
  if (video && IsKeySubType(frame->nSubType) && frameRate > 0) {
    const float exact = frame->fFrameRate;
    m_frameInterval = std::fabs(exact) <= kEpsilon ? 1000000 / frameRate : static_cast<int>(1000000.0f / exact);
  }
  SourceFrameItem item;
  item.frame = *frame;
  item.interval = m_frameInterval;
  item.blockLength = 0;
  if (const char* codec = m_parser.FrameCodecName()) item.codecName = codec;
  // The caller's pointers are dropped first, so a frame queued without data carries none of them;
  // a damaged frame still reaches the sink as a record.
  item.frame.pFrame = nullptr;
  item.frame.pBody = nullptr;
  item.frame.nFrameLength = 0;
  if (frame->nCheckResult == 0) {
    const uint32_t frameLength = frame->nFrameLength;
    const uint32_t bodyLength = frame->nBodyLength;
    const bool container = IsContainerStream(frame->nStreamType);
    // The payload must lie inside the frame the parser cut; a record that says
    // otherwise is queued without data, like a damaged frame.
    bool sane = frame->pFrame != nullptr || frameLength == 0;
    size_t bodyOffset = 0;
    if (!container && sane && frame->pBody) {
      // The offset is checked before it is subtracted, so the unsigned remainder cannot wrap. A
      // frame of 1000 bytes with its body at offset 40 allows at most 960 body bytes.
      sane = frame->pBody >= frame->pFrame && static_cast<size_t>(frame->pBody - frame->pFrame) <= frameLength &&
             bodyLength <= frameLength - static_cast<size_t>(frame->pBody - frame->pFrame);
      if (sane) bodyOffset = static_cast<size_t>(frame->pBody - frame->pFrame);
    }
    if (container) sane = frame->pBody != nullptr || bodyLength == 0;
    if (!sane || frameLength > static_cast<uint32_t>(INT32_MAX) || bodyLength > static_cast<uint32_t>(INT32_MAX)) {
      item.frame.nCheckResult = 2;
      item.frame.nBodyLength = 0;
    } else {
      // A container frame whose payload is longer than its frame gets a block
      // large enough for the payload.
      const uint32_t blockLength = container ? std::max(frameLength, bodyLength) : frameLength;
      uint8_t* block = m_memory.Alloc(static_cast<int>(blockLength));
      // The frame is dropped before any counter changes. The flag makes GetBufferSize report the
      // whole pool as used until a later allocation succeeds or the source is reset.
      if (!block) {
        m_allocFailed = 1;
        PLAY_LOG(kPlayLogError, "alloc frame data memory failed.");
        return 2;
      }
      m_allocFailed = 0;
      if (container) {
        if (bodyLength) std::memcpy(block, frame->pBody, bodyLength);
        item.frame.pFrame = block;
        item.frame.pBody = block;
      } else {
        if (frameLength) std::memcpy(block, frame->pFrame, frameLength);
        item.frame.pFrame = block;
        item.frame.pBody = frame->pBody ? block + bodyOffset : nullptr;
      }
      item.frame.nFrameLength = blockLength;
      item.blockLength = blockLength;
    }
  }
  m_queue.push_back(item);
  if (video) {
    // Adds the interval stored in the item, so delivery later subtracts the same amount even if
    // m_frameInterval has changed.
    m_queuedVideoTime.fetch_add(item.interval);
    ++m_queuedVideoCount;
  }
  m_queuedBytes += static_cast<int>(item.blockLength);
  WakeDelivery();
  return 0;
}

int CNetStreamSource::OnRawData(const uint8_t* data, int len, int isContainer) {
  if (INetFrame* sink = m_sink.load()) sink->OnRawData(data, len, isContainer);
  return 0;
}

void CNetStreamSource::WakeDelivery() {
  m_wakes.fetch_add(1);
  PlayClock::Current().Wake(&m_wakeup);
}

void CNetStreamSource::DeliveryLoop() {
  NameThisThread("play-source");
  PlayEvent* stop = m_stopEvent.get();
  PlayClock& clock = PlayClock::Current();
  bool idle = false;
  uint32_t seen = m_wakes.load();
  while (!stop->Wait(0)) {
    if (idle) {
      clock.WaitUntil(
          clock.NowUs() + kIdleSleepUs, [&] { return m_wakes.load() != seen || stop->Wait(0); }, &m_wakeup);
      if (stop->Wait(0)) break;
    }
    // Taken before the queue is examined: a frame queued after that check changes m_wakes, and the
    // next wait ends at once. Read after the check, such a wake-up could be missed for the full
    // idle sleep.
    seen = m_wakes.load();  // what wakes from here on is seen by the next wait
    SourceFrameItem item;
    INetFrame* sink = nullptr;
    {
      std::lock_guard<std::recursive_mutex> lock(m_lock);
      sink = m_sink.load();
      // With the release flag clear and the first key frame delivered, a queued video frame holds
      // back everything, including audio ahead of it; a queue without video still drains.
      if (m_queue.empty() || !sink ||
          !(m_releaseFlag.load() || m_firstKeyPhase.load() || m_queuedVideoCount == 0)) {
        idle = true;
        continue;
      }
      item = m_queue.front();
      m_queue.pop_front();
      if (item.frame.nType == kFrameTypeVideo) {
        // Set before the subtraction, so the interval does not drop out of the buffered time while
        // the frame changes hands.
        m_deliveringVideoTime.store(item.interval);
        m_queuedVideoTime.fetch_sub(item.interval);
        --m_queuedVideoCount;
      }
      m_queuedBytes -= static_cast<int>(item.blockLength);
    }
    idle = false;
    // Until the first undamaged key frame arrives, frames pass whatever the release flag says.
    // CloseSteps starts this phase again, Reset does not.
    if (m_firstKeyPhase.load() == 1 && item.frame.nType == kFrameTypeVideo && IsKeySubType(item.frame.nSubType) &&
        item.frame.nCheckResult == 0) {
      m_firstKeyPhase.store(0);
    }
    m_deliveredCodecName = item.codecName.empty() ? nullptr : item.codecName.c_str();
    // Called without the lock, so the feeding thread can go on queueing while the sink works. The
    // sink must leave pFrame unchanged, since the block is freed through it below.
    sink->OnFrame(&item.frame);
    m_deliveredCodecName = nullptr;
    m_deliveringVideoTime.store(0);
    if (item.blockLength) {
      std::lock_guard<std::recursive_mutex> lock(m_lock);
      m_memory.Free(item.frame.pFrame, static_cast<int>(item.blockLength));
    }
  }
}

// The parser's unparsed remainder counts only while frame bytes are queued; with none queued the
// answer is 0, unless an allocation has failed.
int CNetStreamSource::GetBufferSize() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  const int poolSize = m_poolSize.load();
  if (m_allocFailed && poolSize > 0) return poolSize;
  if (m_queuedBytes > 0) return m_queuedBytes + m_parser.GetRemainSize();
  return 0;
}

int CNetStreamSource::Reset() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  // Newest first: each block is then the newest one of its ring, which the
  // ring takes back even while an older block is still being delivered.
  for (auto it = m_queue.rbegin(); it != m_queue.rend(); ++it) {
    if (it->blockLength) m_memory.Free(it->frame.pFrame, static_cast<int>(it->blockLength));
  }
  m_queue.clear();
  m_queuedVideoTime.store(0);
  m_frameInterval = 0;
  m_queuedVideoCount = 0;
  m_parser.Reset();
  m_parser.Restart();
  m_queuedBytes = 0;
  m_allocFailed = 0;
  return 1;
}

int CNetStreamSource::QueuedCount() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  return static_cast<int>(m_queue.size());
}

}  // namespace playsdk
