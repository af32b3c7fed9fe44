// Fuzz target: the parsers of the vendor's earlier formats (VSPT, old audio,
// new stream, HB stream) fed directly, without detection. The first byte picks
// the parser (low 2 bits) and the piece sizes the rest is cut into (high bits).
// Every record's frame and body bytes are read in full, so a record pointing
// outside the bytes held shows up under AddressSanitizer; every video body also
// goes through the elementary-stream header parsers.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/play/stream/ESParsers.h"
#include "platform/play/stream/testing/RecordReader.h"
#include "platform/play/stream/VendorStreams.h"

using namespace Daver::StreamParser;

namespace {

class Collector : public IFrameCallBack {
 public:
  int32_t OnFrame(const ParsedFrameInfo& r) override {
    ReadRecordBytes(r);
    if (r.nType == FRAME_TYPE_VIDEO && r.pBody && r.nBodyLength > 0) {
      ParsedFrameInfo scratch{};
      h264_.ParseHeader(r.pBody, r.nBodyLength, scratch);
      h264_.FrameType(r.pBody, r.nBodyLength);
      h265_.ParseHeader(r.pBody, r.nBodyLength, scratch);
      mpeg2_.ParseHeader(r.pBody, r.nBodyLength, scratch);
      mpeg2_.FrameType(r.pBody, r.nBodyLength);
      mpeg4_.ParseHeader(r.pBody, r.nBodyLength, scratch);
      svac_.ParseHeader(r.pBody, r.nBodyLength, scratch);
      flv_.ParseHeader(r.pBody, r.nBodyLength, scratch);
    }
    return 0;
  }

 private:
  CH264ESParser h264_;
  CH265ESParser h265_;
  CMPEG2ESParser mpeg2_;
  CMPEG4ESParser mpeg4_;
  CSvacESParser svac_;
  CFLV1ESParser flv_;
};

std::unique_ptr<IStreamAnalzyer> MakeParser(uint8_t which) {
  switch (which & 3) {
    case 0: return std::make_unique<CVSPTStream>();
    case 1: return std::make_unique<CVSOldStream>();
    case 2: return std::make_unique<CNewStream>();
    default: return std::make_unique<CHBStream>();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t mode = data[0];
  std::unique_ptr<IStreamAnalzyer> parser = MakeParser(mode);
  if (parser->Initialise() != 0) return 0;
  CLogicData window;
  window.prepare();
  Collector collector;
  const size_t piece = 64u << ((mode >> 2) & 7);
  for (size_t at = 1; at < size;) {
    const size_t n = std::min(piece, size - at);
    // A fresh copy per piece: a record that outlives its piece shows up.
    std::vector<uint8_t> bytes(data + at, data + at + n);
    window.setInput(bytes.data(), static_cast<int32_t>(bytes.size()));
    parser->Parse(&window, &collector);
    at += n;
  }
  return 0;
}
