// Fuzz target: the stream analyzer with the VSAV parser. The first byte picks
// how the rest is fed: after a well-formed VSAV lead-in (so detection settles on
// VSAV and every following byte goes through the VSAV parser) or raw (so the
// detection rules see it), cut into pieces whose sizes come from the same byte.
// Every record's bytes are read in full, so a record that points outside the
// bytes held shows up under AddressSanitizer. The object-list converter gets the
// same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/play/stream/StreamParser.h"
#include "platform/play/stream/VSAVStream.h"
#include "platform/play/stream/testing/VsavWriter.h"

using namespace Daver::StreamParser;

namespace {

const std::vector<uint8_t>& LeadIn() {
  static const std::vector<uint8_t> bytes = [] {
    std::vector<uint8_t> out;
    VsavWriter writer;
    std::vector<uint8_t> payload(4200);
    for (size_t i = 0; i < payload.size(); ++i) {
      payload[i] = static_cast<uint8_t>(i * 7);
    }
    writer.AppendVideo(VSAV_FRAME_I, payload, out);
    return out;
  }();
  return bytes;
}

volatile uint32_t gSink = 0;

void Touch(const uint8_t* p, int32_t n) {
  if (p == nullptr || n <= 0) {
    return;
  }
  uint32_t sum = 0;
  for (int32_t i = 0; i < n; ++i) {
    sum += p[i];
  }
  gSink = gSink + sum;
}

void CheckRecord(const ParsedFrameInfo& r) {
  if (r.nFrameLength < 0 || r.nBodyLength < 0) {
    std::abort();
  }
  Touch(r.pFrame, r.nFrameLength);
  Touch(r.pBody, r.nBodyLength);
  if (r.pFrame != nullptr && r.pBody != nullptr &&
      (r.pBody < r.pFrame || r.pBody + r.nBodyLength > r.pFrame + r.nFrameLength)) {
    std::abort();
  }
  Touch(r.pExt9CData, r.pExt9CData != nullptr ? r.nExt9CLength : 0);
  Touch(r.pExtB0Data, r.pExtB0Data != nullptr ? r.nExtB0Length : 0);
  if (r.nTileDataLength > 0 && r.pFrame != nullptr && r.nTileDataOffset + r.nTileDataLength > r.nFrameLength) {
    // Offsets are kept to 16 bits; only a frame that fits them is checked.
    if (r.nFrameLength < 65536) {
      std::abort();
    }
  }
}

void IvsCallback(int32_t, const void* entries, int32_t length, void*) {
  Touch(static_cast<const uint8_t*>(entries), length);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) {
    return 0;
  }
  const uint8_t mode = data[0];
  const uint8_t* rest = data + 1;
  const auto restLength = static_cast<int32_t>(size - 1);

  const int32_t handle = StreamParser_Create(1048576);
  if (handle == 0) {
    return 0;
  }
  std::vector<uint8_t> stream;
  if ((mode & 0x80) == 0) {
    stream = LeadIn();
  }
  stream.insert(stream.end(), rest, rest + restLength);

  // Piece sizes 1..(mode & 0x3F)*37+1, varying along the stream.
  const size_t step = static_cast<size_t>(mode & 0x3F) * 37 + 1;
  size_t at = 0;
  size_t k = 0;
  while (at < stream.size()) {
    const size_t n = std::min(stream.size() - at, 1 + (step * (k + 1)) % (step + 1400));
    // A fresh copy per piece, freed after the records are read: a record that
    // points into a dead piece is caught.
    std::vector<uint8_t> piece(stream.begin() + static_cast<std::ptrdiff_t>(at),
                               stream.begin() + static_cast<std::ptrdiff_t>(at + n));
    StreamParser_InputData(handle, piece.data(), static_cast<int32_t>(piece.size()));
    ParsedFrameInfo record{};
    while (StreamParser_GetFrame(handle, &record) == SP_OK) {
      CheckRecord(record);
      record = ParsedFrameInfo{};
    }
    const uint8_t* remain = nullptr;
    int32_t remainLength = 0;
    StreamParser_GetRemainData(handle, &remain, &remainLength);
    Touch(remain, remainLength);
    at += n;
    ++k;
  }
  StreamParser_Destroy(handle);

  StreamParser_ConvertIvsObjects(rest, restLength, mode & 1, IvsCallback, nullptr);
  return 0;
}
