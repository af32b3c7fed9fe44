// Fuzz target: the parser of the published formats (FFmpeg's demuxers behind
// the stream parser interface) fed directly, without detection. The first byte
// picks the format (its low 4 bits index the table below) and the piece sizes
// the rest is cut into (high bits). Every record's bytes are read in full, so a
// record pointing at bytes the parser no longer holds shows up under
// AddressSanitizer; the header parsers read every picture.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/play/stream/ESParsers.h"
#include "platform/play/stream/testing/RecordReader.h"
#include "platform/play/stream/FFDemuxStream.h"

using namespace Daver::StreamParser;

namespace {

constexpr int32_t kTypes[] = {STREAM_TYPE_PS,       STREAM_TYPE_TS,       STREAM_TYPE_AVI,     STREAM_TYPE_WAVE,
                              STREAM_TYPE_FLV,      STREAM_TYPE_H264_ES,  STREAM_TYPE_H265_ES, STREAM_TYPE_MPEG2_ES,
                              STREAM_TYPE_REALMEDIA};

class Collector : public IFrameCallBack {
 public:
  int32_t OnFrame(const ParsedFrameInfo& r) override {
    ReadRecordBytes(r);
    if (r.nType == FRAME_TYPE_VIDEO && r.pBody && r.nBodyLength > 0) {
      ParsedFrameInfo scratch{};
      h264_.ParseHeader(r.pBody, r.nBodyLength, scratch);
      CH264ESParser::SliceNumber number;
      h264_.SliceFrameNumber(r.pBody, r.nBodyLength, number);
      h265_.ParseHeader(r.pBody, r.nBodyLength, scratch);
      mpeg2_.ParseHeader(r.pBody, r.nBodyLength, scratch);
    }
    return 0;
  }

 private:
  CH264ESParser h264_;
  CH265ESParser h265_;
  CMPEG2ESParser mpeg2_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t mode = data[0];
  const DemuxFormat* format = FindDemuxFormat(kTypes[(mode & 0xF) % (sizeof(kTypes) / sizeof(kTypes[0]))]);
  if (!format) return 0;
  CFFDemuxStream parser(*format);
  if (parser.Initialise() != 0) return 0;
  CLogicData window;
  window.prepare();
  Collector collector;
  const size_t piece = 64u << ((mode >> 4) & 0xF);
  for (size_t at = 1; at < size;) {
    const size_t n = std::min(piece, size - at);
    // A fresh copy per piece: a record that outlives its piece shows up.
    std::vector<uint8_t> bytes(data + at, data + at + n);
    window.setInput(bytes.data(), static_cast<int32_t>(bytes.size()));
    parser.Parse(&window, &collector);
    at += n;
  }
  return 0;
}
