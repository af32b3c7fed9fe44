#include "platform/play/VideoDecode/MultiDecode.h"

#include <cstring>

#include "platform/play/PlayLog.h"
#include "platform/play/PlayUtil.h"

namespace playsdk {

int ReadTileTable(const PlayFrameInfo& frame, TileJob jobs[kMaxTiles]) {
  const int rows = frame.nTileRows;
  const int columns = frame.nTileColumns;
  if (rows > 1 || columns > kMaxTiles || rows * columns == 0) return 0;
  const int count = rows * columns;
  const uint32_t tableOffset = frame.nTileDataOffset;
  const uint32_t tableLength = frame.nTileDataLength;
  if (tableLength != static_cast<uint32_t>(kTileTableEntry * count)) return 0;
  // The table and the tiles come from the stream: all of them must lie inside
  // the frame and its body.
  if (!frame.pFrame || !frame.pBody || tableOffset + tableLength > frame.nFrameLength) return 0;
  const uint8_t* table = frame.pFrame + tableOffset;
  const int64_t bodyLength = frame.nBodyLength;
  int64_t others = 0;
  for (int i = 0; i < count; ++i) {
    const uint8_t* e = table + i * kTileTableEntry;
    uint16_t left, top, right, bottom;
    int32_t offset;
    std::memcpy(&left, e, 2);
    std::memcpy(&top, e + 2, 2);
    std::memcpy(&right, e + 4, 2);
    std::memcpy(&bottom, e + 6, 2);
    std::memcpy(&offset, e + 8, 4);
    jobs[i] = TileJob{};
    jobs[i].width = static_cast<uint16_t>(right - left);
    jobs[i].height = static_cast<uint16_t>(bottom - top);
    jobs[i].offset = offset;
    jobs[i].encodeType = frame.nEncodeType;
    if (offset < 0 || (i > 0 && offset <= jobs[i - 1].offset)) return 0;
    if (i > 0) {
      jobs[i - 1].length = offset - jobs[i - 1].offset;
      others += jobs[i - 1].length;
    }
  }
  jobs[count - 1].length = static_cast<int32_t>(bodyLength - others);
  for (int i = 0; i < count; ++i) {
    if (jobs[i].length <= 0 || static_cast<int64_t>(jobs[i].offset) + jobs[i].length > bodyLength) return 0;
    jobs[i].data = frame.pBody + jobs[i].offset;
  }
  return count;
}

CMultiDecode::CMultiDecode(IMultiVideoDecode* sink) : m_sink(sink) { ResetState(); }

CMultiDecode::~CMultiDecode() { Stop(); }

void CMultiDecode::ResetState() {
  std::lock_guard<std::mutex> lock(m_state);
  m_tileCount = kDefaultTileCount;
  m_stop = true;
  m_started = false;
  m_error = false;
  m_busy = 0;
  m_width = m_height = 0;
  m_rows = m_columns = 0;
  for (int i = 0; i < kMaxTiles; ++i) {
    m_jobs[i] = TileJob{};
    m_pictures[i] = DecodeOutParam{};
    m_pending[i] = false;
    m_done[i] = false;
  }
}

int CMultiDecode::WorkerCount() {
  std::lock_guard<std::recursive_mutex> lock(m_control);
  return static_cast<int>(m_workers.size());
}

int CMultiDecode::Start() {
  std::lock_guard<std::recursive_mutex> control(m_control);
  int count;
  {
    std::lock_guard<std::mutex> lock(m_state);
    m_stop = false;
    count = m_tileCount;
  }
  for (int i = 0; i < count; ++i) {
    try {
      m_workers.emplace_back(&CMultiDecode::WorkerLoop, this, i);
    } catch (const std::system_error&) {
      PLAY_LOG(kPlayLogError, "tile worker %d could not start", i);
      return 0;
    }
    m_pools[i].Clear();
    m_pools[i].Init(kTileRefFrames);
  }
  std::lock_guard<std::mutex> lock(m_state);
  m_started = true;
  return 1;
}

int CMultiDecode::Stop() {
  {
    std::lock_guard<std::mutex> lock(m_state);
    m_stop = true;
    m_started = false;
  }
  for (auto& cv : m_work) cv.notify_all();
  m_completed.notify_all();
  std::lock_guard<std::recursive_mutex> control(m_control);
  {
    // A frame set up meanwhile may have started workers again: they end too.
    std::lock_guard<std::mutex> lock(m_state);
    m_stop = true;
  }
  for (auto& cv : m_work) cv.notify_all();
  for (size_t i = 0; i < m_workers.size(); ++i) {
    m_workers[i].join();
    m_pools[i].Clear();
    m_decoders[i].Reset();
  }
  m_workers.clear();
  ResetState();
  return 1;
}

void CMultiDecode::WorkerLoop(int slot) {
  NameThisThread("play-tile");
  for (;;) {
    TileJob job;
    {
      std::unique_lock<std::mutex> lock(m_state);
      m_work[slot].wait(lock, [&] { return m_stop || m_pending[slot]; });
      if (m_stop) return;
      m_pending[slot] = false;
      job = m_jobs[slot];
    }
    if (m_tileHook) m_tileHook(slot);
    DecodeOutParam out{};
    int result = -1;
    if (RefFrame* ref = m_pools[slot].GetFreeFrame(nullptr)) {
      DecodeInParam in{};
      in.pRef = ref;
      in.pData = job.data;
      in.nDataLen = job.length;
      in.nOption = 1;
      in.nOutputType = 1;
      in.nSpeedFlags = kDecodeSpeedNormal;
      in.nFrameSubType = 0;
      result = m_decoders[slot].Decode(job.encodeType, &in, &out);
    }
    std::lock_guard<std::mutex> lock(m_state);
    if (result >= 1) {
      m_pictures[slot] = out;
      m_done[slot] = true;
    } else {
      m_error = true;
    }
    --m_busy;
    m_completed.notify_all();
  }
}

int CMultiDecode::DecodeFrame(int value, FrameNode* node, RefFrame* target) {
  if (!node || !target) return 0;
  const PlayFrameInfo& frame = node->frame;
  {
    std::unique_lock<std::recursive_mutex> control(m_control);
    bool started;
    {
      std::lock_guard<std::mutex> lock(m_state);
      started = m_started;
      if (!started) m_tileCount = frame.nTileRows * frame.nTileColumns;
    }
    if (!started && Start() != 1) {
      Stop();
      return 0;
    }
    TileJob jobs[kMaxTiles];
    const int count = ReadTileTable(frame, jobs);
    if (count == 0) return 0;
    if (m_rows == 0 && m_columns == 0) {
      m_rows = frame.nTileRows;
      m_columns = frame.nTileColumns;
    }
    if (frame.nTileRows != m_rows || frame.nTileColumns != m_columns) {
      Stop();
      {
        std::lock_guard<std::mutex> lock(m_state);
        m_rows = frame.nTileRows;
        m_columns = frame.nTileColumns;
        m_tileCount = count;
      }
      if (Start() != 1) {
        Stop();
        return 0;
      }
    }
    if (static_cast<int>(m_workers.size()) < count) return 0;
    for (int i = 0; i < count; ++i) {
      m_pools[i].SetPictureSize(jobs[i].width, jobs[i].height);
      m_decoders[i].SetPictureSize(jobs[i].width, jobs[i].height);
    }
    std::lock_guard<std::mutex> lock(m_state);
    m_width = frame.nWidth;
    m_height = frame.nHeight;
    m_error = false;
    m_busy = count;
    for (int i = 0; i < count; ++i) {
      m_jobs[i] = jobs[i];
      m_pending[i] = true;
      m_done[i] = false;
    }
    m_tileCount = count;
    for (int i = 0; i < count; ++i) m_work[i].notify_one();
  }
  DecodeOutParam out{};
  {
    std::unique_lock<std::mutex> lock(m_state);
    m_completed.wait(lock, [&] { return m_stop || m_busy == 0; });
    if (m_stop) return 0;
    if (m_error || !Stitch(target, &out)) return 0;
  }
  return m_sink ? m_sink->OnMultiDecodeOutput(value, node, &out) : 0;
}

// Under the state lock, with every worker idle.
bool CMultiDecode::Stitch(RefFrame* target, DecodeOutParam* out) {
  const int width = m_width;
  const int height = m_height;
  int sum = 0;
  for (int i = 0; i < m_tileCount; ++i) {
    if (!m_done[i] || m_pending[i]) return false;
    // The stitched picture is packed: tiles must fill its width and height.
    if (m_pictures[i].nHeight[0] < height) return false;
    sum += m_pictures[i].nWidth[0];
  }
  if (width <= 0 || height <= 0 || sum != width) return false;
  if (static_cast<int64_t>(target->stride[0]) * target->rows[0] < static_cast<int64_t>(width) * height ||
      static_cast<int64_t>(target->stride[1]) * target->rows[1] < static_cast<int64_t>(width / 2) * (height / 2)) {
    return false;
  }
  uint8_t* planes[3] = {target->pY, target->pU, target->pV};
  for (int p = 0; p < 3; ++p) {
    const int rows = p == 0 ? height : height / 2;
    uint8_t* dst = planes[p];
    for (int row = 0; row < rows; ++row) {
      for (int i = 0; i < m_tileCount; ++i) {
        const DecodeOutParam& tile = m_pictures[i];
        const uint8_t* src = p == 0 ? tile.pY : p == 1 ? tile.pU : tile.pV;
        const int w = tile.nWidth[p];
        std::memcpy(dst, src + static_cast<int64_t>(row) * tile.nStride[p], static_cast<size_t>(w));
        dst += w;
      }
    }
  }
  *out = DecodeOutParam{};
  out->pY = target->pY;
  out->pU = target->pU;
  out->pV = target->pV;
  const int widths[3] = {width, width / 2, width / 2};
  const int heights[3] = {height, height / 2, height / 2};
  for (int p = 0; p < 3; ++p) {
    out->nStride[p] = widths[p];
    out->nWidth[p] = widths[p];
    out->nHeight[p] = heights[p];
  }
  out->index = target->index;
  for (int i = 0; i < m_tileCount; ++i) m_done[i] = false;
  return true;
}

}  // namespace playsdk
