#pragma once
// CRefFramePool: the picture buffers a port decodes into.
//
// Up to 18 reference frames, each one 16-byte-aligned buffer holding the three
// planes of a YUV 4:2:0 picture with a margin around each. The decoder takes a
// free frame for every picture and marks in the frame's state word whether its
// codec still holds it; the play method marks frames waiting in its queue and
// the one on screen. A frame is handed out again only when nobody needs it. The
// pool has no lock: its owner (the play method) keeps the calls apart; state
// words are single int32 stores from the decoder.
#include <cstdint>

#include "platform/play/DecodeParams.h"

namespace playsdk {

class CRefFramePool {
 public:
  static constexpr int kMaxFrames = 18;

  CRefFramePool();
  virtual ~CRefFramePool();
  CRefFramePool(const CRefFramePool&) = delete;
  CRefFramePool& operator=(const CRefFramePool&) = delete;

  int Init(int count);
  int SetPictureSize(int width, int height);
  int HasPictureSize() const { return m_width > 0 && m_height > 0 ? 1 : 0; }
  RefFrame* GetFreeFrame(const uint8_t* exclude);
  // How many frames GetFreeFrame(exclude) would hand out one after another if
  // nothing else changed; changes nothing.
  int HandOutCount(const uint8_t* exclude);
  void SetInUse(int index, int flag);
  int SetCurrent(int index);
  void Clear();

  int Count() const { return m_count; }
  int AlignedWidth() const { return m_width; }
  int AlignedHeight() const { return m_height; }
  RefFrame* Frame(int index) { return index >= 0 && index < m_count ? &m_frames[index] : nullptr; }

  // Buffer size for an aligned width and height.
  static int64_t BufferSize(int alignedWidth, int alignedHeight);

 private:
  bool MakeBuffer(RefFrame& frame);
  bool Available(int index, int32_t state, const uint8_t* exclude) const;

  RefFrame m_frames[kMaxFrames];
  int32_t m_states[kMaxFrames];
  int32_t m_queued[kMaxFrames];
  int32_t m_current = -1;
  int32_t m_count = 0;
  int32_t m_maxCount = kMaxFrames;
  int32_t m_width = 0;
  int32_t m_height = 0;
};

}  // namespace playsdk
