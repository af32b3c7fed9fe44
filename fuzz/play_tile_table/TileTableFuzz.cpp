// Fuzz target: the tile table of a tiled frame. The first 8 bytes give the grid
// (rows, columns), the table's offset and length in the frame and where the
// body starts; the rest is the frame. Every tile the reader accepts is read in
// full, so a tile reaching outside the frame shows up under AddressSanitizer.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/play/VideoDecode/MultiDecode.h"

using namespace playsdk;

namespace {
volatile uint32_t gSink = 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kHead = 8;
  if (size < kHead) return 0;
  // A copy of exactly the frame's bytes: nothing after it is readable.
  std::vector<uint8_t> bytes(data + kHead, data + size);
  PlayFrameInfo frame{};
  frame.nTileRows = data[0] & 3;
  frame.nTileColumns = data[1] & 15;
  frame.nTileDataOffset = static_cast<uint16_t>(data[2] | data[3] << 8);
  frame.nTileDataLength = static_cast<uint16_t>(data[4] | data[5] << 8);
  const size_t bodyStart = std::min<size_t>(static_cast<size_t>(data[6] | data[7] << 8), bytes.size());
  frame.pFrame = bytes.data();
  frame.nFrameLength = static_cast<uint32_t>(bytes.size());
  frame.pBody = bytes.data() + bodyStart;
  frame.nBodyLength = static_cast<uint32_t>(bytes.size() - bodyStart);
  frame.nEncodeType = 2;
  TileJob jobs[kMaxTiles];
  const int count = ReadTileTable(frame, jobs);
  uint32_t sum = 0;
  for (int i = 0; i < count; ++i) {
    for (int32_t k = 0; k < jobs[i].length; ++k) sum += jobs[i].data[k];
  }
  gSink = gSink + sum;
  return 0;
}
