#pragma once
// CMultiDecode: decodes the tiles of one tiled frame (one row of up to eight
// independently coded pictures side by side) in parallel, one worker thread per
// tile with its own decode stage and reference-frame pool, and joins them row
// by row into one packed picture in a reference frame the play graph supplies.
//
// Owned by the play graph, created on its first tiled frame. DecodeFrame runs
// on the graph's delivery thread and calls the sink there; Stop may come from a
// control thread and wakes a waiting DecodeFrame. Workers sleep on a condition
// variable until a tile is posted for them; DecodeFrame sleeps on another until
// every tile of its frame has finished (so no worker touches a tile's pool or
// decoder after DecodeFrame returned). Everything the threads share is guarded
// by one state mutex; a tile's decoder and pool are used only by its worker
// while a tile is posted, and by the frame thread while none is.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/play/DecodeParams.h"
#include "platform/play/PlayFrameInfo.h"
#include "platform/play/PlayMethod/RefFramePool.h"
#include "platform/play/VideoDecode/VideoDecode.h"

namespace playsdk {

class IMultiVideoDecode {
 public:
  virtual int OnMultiDecodeOutput(int value, FrameNode* node, DecodeOutParam* picture) = 0;

 protected:
  ~IMultiVideoDecode() = default;
};

// One tile of a frame: where its coded picture lies and its size.
struct TileJob {
  uint16_t encodeType = 0;
  const uint8_t* data = nullptr;
  int32_t length = 0;
  uint16_t width = 0;
  uint16_t height = 0;
  int32_t offset = 0;  // from the frame's body
};

constexpr int kMaxTiles = 8;
constexpr int kTileTableEntry = 16;

// Reads and checks the tile table of a tiled frame: the grid (one row, one to
// eight columns), the table's length and place inside the frame, and tiles that
// follow one another inside the body. The number of tiles, or 0 when refused.
int ReadTileTable(const PlayFrameInfo& frame, TileJob jobs[kMaxTiles]);

class CMultiDecode {
 public:
  static constexpr int kDefaultTileCount = 4;
  static constexpr int kTileRefFrames = 4;

  explicit CMultiDecode(IMultiVideoDecode* sink);
  ~CMultiDecode();
  CMultiDecode(const CMultiDecode&) = delete;
  CMultiDecode& operator=(const CMultiDecode&) = delete;

  // Decodes the tiled frame of node into target; the sink's answer when the
  // picture was made and handed on, else 0.
  int DecodeFrame(int value, FrameNode* node, RefFrame* target);
  // Ends and joins every worker, clears the tile pools and decoders; 1.
  int Stop();

  // Tests: started workers, and a hook run by a worker before each tile.
  int WorkerCount();
  void SetTileHook(std::function<void(int slot)> hook) { m_tileHook = std::move(hook); }

 private:
  int Start();
  void WorkerLoop(int slot);
  bool Stitch(RefFrame* target, DecodeOutParam* out);
  void ResetState();

  IMultiVideoDecode* m_sink;  // the play graph, which owns and outlives us
  std::recursive_mutex m_control;  // serialises Start, Stop and a frame's set-up
  std::vector<std::thread> m_workers;

  std::mutex m_state;
  std::condition_variable m_work[kMaxTiles];
  std::condition_variable m_completed;
  TileJob m_jobs[kMaxTiles];
  bool m_pending[kMaxTiles] = {};
  bool m_done[kMaxTiles] = {};
  DecodeOutParam m_pictures[kMaxTiles] = {};
  int m_busy = 0;  // tiles posted and not finished
  bool m_stop = true;
  bool m_started = false;
  bool m_error = false;

  CRefFramePool m_pools[kMaxTiles];
  CVideoDecode m_decoders[kMaxTiles];
  int m_tileCount = kDefaultTileCount;
  int m_width = 0;
  int m_height = 0;
  int m_rows = 0;
  int m_columns = 0;
  std::function<void(int)> m_tileHook;  // set before the first frame
};

}  // namespace playsdk
