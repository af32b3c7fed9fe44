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

namespace {

// Where a tiled frame's picture goes: its full size, and whether the tiles of
// the table fill its width and the target can hold it packed. Every tile but
// the last must be an even number of columns wide: then every tile starts on
// an even column, its chroma columns (half as many) start where its luma
// columns do, and neighbouring tiles never write the same byte.
bool PictureFits(const TileJob jobs[], int count, int width, int height, const RefFrame& target) {
  if (width <= 0 || height <= 0) return false;
  int sum = 0;
  for (int i = 0; i < count; ++i) {
    if (i + 1 < count && jobs[i].width % 2 != 0) return false;
    sum += jobs[i].width;
  }
  if (sum != width) return false;
  const int64_t pitches[3] = {width, width / 2, width / 2};
  const int64_t rows[3] = {height, height / 2, height / 2};
  for (int p = 0; p < 3; ++p) {
    if (static_cast<int64_t>(target.stride[p]) * target.rows[p] < pitches[p] * rows[p]) return false;
  }
  return target.pY && target.pU && target.pV;
}

}  // namespace

CMultiDecode::CMultiDecode(IMultiVideoDecode* sink) : m_sink(sink) {
  m_workers.reserve(kMaxTiles);
  ResetState();
}

CMultiDecode::~CMultiDecode() { Stop(); }

// With no worker running, under the control lock (or in the constructor).
void CMultiDecode::ResetState() {
  m_tileCount = kDefaultTileCount;
  m_stop = true;
  m_started = false;
  m_error = false;
  m_remaining = 0;
  m_next = kMaxTiles;
  m_rows = m_columns = 0;
  for (int i = 0; i < kMaxTiles; ++i) {
    std::lock_guard<std::mutex> lock(m_wakers[i].lock);
    m_wakers[i].posted = 0;
    m_posts[i] = TilePost{};
  }
}

int CMultiDecode::WorkerCount() {
  std::lock_guard<std::recursive_mutex> lock(m_control);
  return static_cast<int>(m_workers.size());
}

int CMultiDecode::Start() {
  std::lock_guard<std::recursive_mutex> control(m_control);
  m_stop = false;
  const int count = m_tileCount;
  for (int i = 0; i < count; ++i) {
    m_pools[i].Clear();
    m_pools[i].Init(kTileRefFrames);
  }
  // One worker per tile; the frame thread takes any tile none of them has
  // taken yet.
  for (int i = 0; i < count; ++i) {
    uint32_t posted;
    {
      std::lock_guard<std::mutex> lock(m_wakers[i].lock);
      posted = m_wakers[i].posted;
    }
    try {
      m_workers.emplace_back(&CMultiDecode::WorkerLoop, this, i, count, posted);
    } catch (const std::system_error&) {
      PLAY_LOG(kPlayLogError, "tile worker %d could not start", i);
      return 0;
    }
  }
  m_started = true;
  return 1;
}

int CMultiDecode::Stop() {
  // Taking the control lock first lets a frame being set up, or the tiles the
  // frame thread decodes itself, finish; then no new frame can start workers
  // until the old ones are joined.
  std::lock_guard<std::recursive_mutex> control(m_control);
  m_stop = true;
  m_started = false;
  for (Waker& waker : m_wakers) {
    { std::lock_guard<std::mutex> lock(waker.lock); }
    waker.wake.notify_one();
  }
  { std::lock_guard<std::mutex> lock(m_doneLock); }
  m_done.notify_all();
  for (std::thread& worker : m_workers) worker.join();
  m_workers.clear();
  for (int i = 0; i < kMaxTiles; ++i) {
    m_pools[i].Clear();
    m_decoders[i].Reset();
  }
  ResetState();
  return 1;
}

// count is the number of tiles per frame, fixed while the worker lives.
void CMultiDecode::WorkerLoop(int worker, int count, uint32_t seen) {
  NameThisThread("play-tile");
  Waker& mine = m_wakers[worker];
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mine.lock);
      mine.wake.wait(lock, [&] { return m_stop || mine.posted != seen; });
      if (m_stop) return;
      seen = mine.posted;
    }
    TakeTiles(count, true);
  }
}

// Takes tiles of the open frame until none is left. A worker woken late may
// find the frame finished, or the next one open: either is fine, the index
// says which tiles are still to do.
void CMultiDecode::TakeTiles(int count, bool worker) {
  while (!m_stop) {
    const int tile = m_next.fetch_add(1, std::memory_order_acq_rel);
    if (tile >= count) return;
    if (worker && m_tileHook) m_tileHook(tile);
    FinishTile(RunTile(tile, m_posts[tile]));
  }
}

bool CMultiDecode::RunTile(int tile, const TilePost& post) {
  RefFrame* ref = m_pools[tile].GetFreeFrame(nullptr);
  if (!ref) return false;
  DecodeInParam in{};
  in.pRef = ref;
  in.pData = post.job.data;
  in.nDataLen = post.job.length;
  in.nOption = 1;
  in.nOutputType = 1;
  in.nSpeedFlags = kDecodeSpeedNormal;
  in.nFrameSubType = 0;
  DecodeOutParam out{};
  if (m_decoders[tile].Decode(post.job.encodeType, &in, &out) < 1) return false;
  return PlaceTile(post, out);
}

// Copies a decoded tile into its columns of the packed picture: luma from
// post.column, chroma from half of it, every row of each plane.
bool CMultiDecode::PlaceTile(const TilePost& post, const DecodeOutParam& tile) {
  const int width = post.width;
  const int height = post.height;
  const int copy[3] = {post.job.width, post.job.width / 2, post.job.width / 2};
  const int pitch[3] = {width, width / 2, width / 2};
  const int rows[3] = {height, height / 2, height / 2};
  const int column[3] = {post.column, post.column / 2, post.column / 2};
  // The picture is packed: the tile must be as wide as the table says and
  // cover every row.
  if (tile.nWidth[0] != post.job.width) return false;
  for (int p = 0; p < 3; ++p) {
    if (tile.nWidth[p] < copy[p] || tile.nHeight[p] < rows[p]) return false;
  }
  const uint8_t* from[3] = {tile.pY, tile.pU, tile.pV};
  uint8_t* to[3] = {post.target->pY, post.target->pU, post.target->pV};
  std::shared_lock<std::shared_mutex> fence(m_targetFence);
  if (m_stop) return false;  // DecodeFrame has given the target up
  for (int p = 0; p < 3; ++p) {
    const uint8_t* src = from[p];
    uint8_t* dst = to[p] + column[p];
    for (int row = 0; row < rows[p]; ++row) {
      std::memcpy(dst, src, static_cast<size_t>(copy[p]));
      src += tile.nStride[p];
      dst += pitch[p];
    }
  }
  return true;
}

// The last tile of a frame to finish wakes the frame thread.
void CMultiDecode::FinishTile(bool placed) {
  if (!placed) m_error = true;
  if (m_remaining.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    { std::lock_guard<std::mutex> lock(m_doneLock); }
    m_done.notify_one();
  }
}

int CMultiDecode::DecodeFrame(int value, FrameNode* node, RefFrame* target) {
  if (!node || !target) return 0;
  const PlayFrameInfo& frame = node->frame;
  {
    std::lock_guard<std::recursive_mutex> control(m_control);
    // The table is read before any worker starts: a refused frame starts none.
    TileJob jobs[kMaxTiles];
    const int count = ReadTileTable(frame, jobs);
    if (count == 0) return 0;
    const int width = frame.nWidth;
    const int height = frame.nHeight;
    if (!PictureFits(jobs, count, width, height, *target)) return 0;
    if (m_started && (frame.nTileRows != m_rows || frame.nTileColumns != m_columns)) Stop();
    if (!m_started) {
      m_tileCount = count;
      if (Start() != 1) {
        Stop();
        return 0;
      }
      m_rows = frame.nTileRows;
      m_columns = frame.nTileColumns;
    }
    int column = 0;
    for (int i = 0; i < count; ++i) {
      m_pools[i].SetPictureSize(jobs[i].width, jobs[i].height);
      m_decoders[i].SetPictureSize(jobs[i].width, jobs[i].height);
      m_posts[i] = TilePost{jobs[i], column, target, width, height};
      column += jobs[i].width;
    }
    m_error = false;
    m_remaining.store(count, std::memory_order_relaxed);
    m_next.store(0, std::memory_order_release);  // opens the frame
    for (int i = 0; i < count; ++i) {
      Waker& waker = m_wakers[i];
      {
        std::lock_guard<std::mutex> lock(waker.lock);
        ++waker.posted;
      }
      waker.wake.notify_one();
    }
    TakeTiles(count, false);
  }
  {
    std::unique_lock<std::mutex> lock(m_doneLock);
    m_done.wait(lock, [&] { return m_stop || m_remaining.load(std::memory_order_acquire) == 0; });
  }
  if (m_stop) {
    // Wait out a worker still copying into the target: once we answer, the
    // graph may hand the target to another picture.
    std::unique_lock<std::shared_mutex> fence(m_targetFence);
    return 0;
  }
  if (m_error) return 0;
  DecodeOutParam out{};
  out.pY = target->pY;
  out.pU = target->pU;
  out.pV = target->pV;
  const int width = frame.nWidth;
  const int height = frame.nHeight;
  const int widths[3] = {width, width / 2, width / 2};
  const int heights[3] = {height, height / 2, height / 2};
  for (int p = 0; p < 3; ++p) {
    out.nStride[p] = widths[p];
    out.nWidth[p] = widths[p];
    out.nHeight[p] = heights[p];
  }
  out.index = target->index;
  return m_sink ? m_sink->OnMultiDecodeOutput(value, node, &out) : 0;
}

}  // namespace playsdk
