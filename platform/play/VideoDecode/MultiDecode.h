#pragma once
// CMultiDecode: decodes the tiles of one tiled frame (one row of up to eight
// independently coded pictures side by side) in parallel and joins them into
// one packed picture in a reference frame the play graph supplies. Each tile
// has its own decode stage and reference-frame pool. There is one worker
// thread per tile; the frame thread wakes them and then itself takes any tile
// no worker has taken yet, so a late worker does not hold the frame up. A
// frame costs one wake per worker and one wake of the frame thread, by the
// last tile to finish.
//
// Owned by the play graph, created on its first tiled frame. DecodeFrame runs
// on the graph's delivery thread and calls the sink there; Stop may come from a
// control thread and wakes a waiting DecodeFrame. Each tile, once decoded, is
// copied (Y, U and V rows) into its own columns of the target by the thread
// that decoded it, so nothing is left to copy after the last tile; tiles touch
// disjoint bytes of the target. Workers block on their own condition variable
// until a frame is posted; nothing polls. A tile is taken by exactly one
// thread per frame, so its decoder and pool are used by one thread at a time,
// and by Start and Stop (under the control lock) while no frame is in flight.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <shared_mutex>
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

  // Tests: worker threads started (one per tile), and a hook a
  // worker thread runs before each tile it takes.
  int WorkerCount();
  void SetTileHook(std::function<void(int tile)> hook) { m_tileHook = std::move(hook); }

 private:
  // What a thread needs to decode one tile and place it in the picture.
  struct TilePost {
    TileJob job;
    int column = 0;  // first luma column of the tile in the picture
    RefFrame* target = nullptr;
    int width = 0;  // the whole picture
    int height = 0;
  };
  // Where a worker sleeps between frames. Its own cache line: workers never
  // share one.
  struct alignas(64) Waker {
    std::mutex lock;
    std::condition_variable wake;
    uint32_t posted = 0;  // counts the frames posted; guarded by lock
  };

  int Start();
  void WorkerLoop(int worker, int count, uint32_t seen);
  void TakeTiles(int count, bool worker);
  bool RunTile(int tile, const TilePost& post);
  bool PlaceTile(const TilePost& post, const DecodeOutParam& tile);
  void FinishTile(bool placed);
  void ResetState();

  IMultiVideoDecode* m_sink;       // the play graph, which owns and outlives us
  // Serialises Start, Stop and a frame's set-up with the tiles the frame
  // thread decodes itself.
  std::recursive_mutex m_control;
  // Guarded by m_control: the worker threads, the layout and the started flag.
  std::vector<std::thread> m_workers;
  int m_tileCount = kDefaultTileCount;
  int m_rows = 0;
  int m_columns = 0;
  bool m_started = false;

  Waker m_wakers[kMaxTiles];
  // The tiles of the frame in flight: written by the frame thread before it
  // opens the frame (m_next to 0), read by the thread that takes each.
  TilePost m_posts[kMaxTiles];
  alignas(64) std::atomic<int> m_next{kMaxTiles};  // the next tile to take
  std::atomic<bool> m_stop{true};
  std::atomic<bool> m_error{false};
  alignas(64) std::atomic<int> m_remaining{0};  // tiles of the frame in flight not yet finished
  std::mutex m_doneLock;                        // with m_done: the frame thread's wait for the last tile
  std::condition_variable m_done;
  // Shared while a tile is copied into the target, taken whole by a
  // DecodeFrame that gives up on Stop: once it answers, no copy is under way
  // and none starts.
  std::shared_mutex m_targetFence;

  CRefFramePool m_pools[kMaxTiles];
  CVideoDecode m_decoders[kMaxTiles];
  std::function<void(int)> m_tileHook;  // set before the first frame
};

}  // namespace playsdk
