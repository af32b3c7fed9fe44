/*
 * Keeps a fixed table of frames, of which the first m_count are in service, and reuses one only
 * when three separate marks agree: its state word, its queued flag and the current index. Init
 * comes first, as it sets m_count and clears the size. SetPictureSize then only records the
 * rounded size; GetFreeFrame makes or replaces a frame's buffer when it next picks that frame.
 * When the decoder holds nearly all frames, GetFreeFrame puts one more in service for a later call
 * to find.
 */
#include "platform/play/PlayMethod/RefFramePool.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace playsdk {
namespace {

constexpr int kAlignment = 16;
constexpr int kStrideMargin = 32;
constexpr int kBufferMargin = 160;
constexpr int kTailBytes = 128;

int RoundUp16(int value) { return (value + 15) / 16 * 16; }

// State words are written by the decoder thread; read them as such.
int32_t LoadState(int32_t* word) { return std::atomic_ref<int32_t>(*word).load(std::memory_order_acquire); }
// Release here pairs with the acquire in LoadState: whoever reads the new state also sees the
// writes made before it.
void StoreState(int32_t* word, int32_t v) { std::atomic_ref<int32_t>(*word).store(v, std::memory_order_release); }

}  // namespace

CRefFramePool::CRefFramePool() {
  std::memset(m_frames, 0, sizeof(m_frames));
  for (int i = 0; i < kMaxFrames; ++i) {
    m_states[i] = kRefStateFree;
    m_queued[i] = 0;
    m_frames[i].pState = &m_states[i];
    m_frames[i].index = i;
  }
}

CRefFramePool::~CRefFramePool() { Clear(); }

int64_t CRefFramePool::BufferSize(int w, int h) {
  // For an aligned 1920x1120 this is 2080 * 1280 for luma, twice 1040 * 640 for chroma, and 128
  // more: 3,993,728 bytes.
  return static_cast<int64_t>(w + kBufferMargin) * (h + kBufferMargin) +
         2 * (static_cast<int64_t>(w / 2 + kBufferMargin / 2) * (h / 2 + kBufferMargin / 2)) + kTailBytes;
}

int CRefFramePool::Init(int count) {
  if (count < 1 || count > kMaxFrames || m_count > 0) return -1;
  for (int i = 0; i < kMaxFrames; ++i) {
    std::free(m_frames[i].pY);
    std::memset(&m_frames[i], 0, sizeof(RefFrame));
    m_states[i] = kRefStateFree;
    m_queued[i] = 0;
    m_frames[i].pState = &m_states[i];
    m_frames[i].index = i;
  }
  m_count = count;
  m_maxCount = kMaxFrames;
  m_current = -1;
  m_width = m_height = 0;
  return 1;
}

int CRefFramePool::SetPictureSize(int width, int height) {
  // The size comes from the stream: frames are not made larger than the
  // largest picture the decoders take.
  if (width <= 0 || height <= 0 || int64_t{width} * height > kMaxPicturePixels) return -1;
  const int w = RoundUp16(width);
  const int h = RoundUp16(height + 32);
  if (w != m_width || h != m_height) {
    // Old buffers stay allocated here; their stride and rows no longer match, so GetFreeFrame
    // replaces each one. Queued flags are kept, so pictures still waiting are not overwritten.
    for (int i = 0; i < m_count; ++i) StoreState(&m_states[i], kRefStateFree);
  }
  m_width = w;
  m_height = h;
  return 1;
}

bool CRefFramePool::MakeBuffer(RefFrame& frame) {
  // Freed and nulled first, so a failed allocation leaves a frame without a buffer, not one with a
  // dangling pointer.
  std::free(frame.pY);
  frame.pY = frame.pU = frame.pV = nullptr;
  const int64_t size = BufferSize(m_width, m_height);
  void* buffer = std::aligned_alloc(kAlignment, static_cast<size_t>((size + kAlignment - 1) / kAlignment * kAlignment));
  if (!buffer) return false;
  std::memset(buffer, 0, static_cast<size_t>(size));
  frame.pY = static_cast<uint8_t*>(buffer);
  frame.pU = frame.pY + static_cast<int64_t>(m_width + kBufferMargin) * (m_height + kBufferMargin);
  frame.pV = frame.pU + static_cast<int64_t>(m_width / 2 + kBufferMargin / 2) * (m_height / 2 + kBufferMargin / 2);
  frame.stride[0] = m_width + kStrideMargin;
  frame.stride[1] = frame.stride[2] = m_width / 2 + kStrideMargin;
  frame.rows[0] = m_height + kStrideMargin;
  frame.rows[1] = frame.rows[2] = m_height / 2 + kStrideMargin;
  return true;
}

// Picking a frame does not reserve it: until its state, queued flag or the current index changes,
// the next call may return the same one.
RefFrame* CRefFramePool::GetFreeFrame(const uint8_t* exclude) {
  for (int i = 0; i < m_count; ++i) {
    int32_t state = LoadState(&m_states[i]);
    if (state == kRefStateReleased) {
      StoreState(&m_states[i], kRefStateFree);
      state = kRefStateFree;
    }
    RefFrame& frame = m_frames[i];
    if (!Available(i, state, exclude)) continue;
    if (frame.pY && frame.stride[0] == m_width + kStrideMargin && frame.rows[0] == m_height + kStrideMargin) return &frame;
    if (!MakeBuffer(frame)) return nullptr;
    return &frame;
  }
  int notHeld = 0;
  for (int i = 0; i < m_count; ++i) {
    if (LoadState(&m_states[i]) != kRefStateHeld) ++notHeld;
  }
  // Queued and displayed frames count as not held, so a long queue alone does not grow the pool.
  // With 4 frames, 3 of them held and no exclude, notHeld is 1 and m_count becomes 5.
  if (notHeld < (exclude ? 3 : 2) && m_count < m_maxCount) ++m_count;
  return nullptr;
}

// A frame the decoder has let go (released or free), not queued, not on screen
// and not the excluded one.
bool CRefFramePool::Available(int index, int32_t state, const uint8_t* exclude) const {
  const bool letGo = state == kRefStateFree || state == kRefStateReleased;
  if (!letGo || m_queued[index] != 0 || index == m_current) return false;
  // The null test matters: without it, a null exclude would match every frame that has no buffer
  // yet.
  return !(m_frames[index].pY && m_frames[index].pY == exclude);
}

int CRefFramePool::HandOutCount(const uint8_t* exclude) {
  int count = 0;
  for (int i = 0; i < m_count; ++i) {
    if (Available(i, LoadState(&m_states[i]), exclude)) ++count;
  }
  return count;
}

void CRefFramePool::SetInUse(int index, int flag) {
  if (index >= 0 && index < m_count) m_queued[index] = flag > 0 ? 1 : 0;
}

int CRefFramePool::SetCurrent(int index) {
  if (index < -1 || index >= m_count) return -1;
  m_current = index;
  return 1;
}

void CRefFramePool::Clear() {
  for (int i = 0; i < m_count; ++i) {
    std::free(m_frames[i].pY);
    m_frames[i].pY = m_frames[i].pU = m_frames[i].pV = nullptr;
  }
  m_width = m_height = 0;
  // A count of 0 is what lets Init accept the pool again.
  m_count = 0;
}

}  // namespace playsdk
