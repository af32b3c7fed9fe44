// The old audio stream's hand-over: another format's start code makes it run
// detection over its window, and detection may answer the old audio stream
// again (its statistics count the same F0 codes) or a format without a parser.
// Neither may become a delegate: the parser stays and goes on, so no chain of
// hand-overs can grow and no window grows without end. A table of streams, each
// fed whole and in small pieces, straight to the parser and through the
// analyzer handles.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/play/stream/StreamTypeDetector.h"
#include "platform/play/stream/VendorStreams.h"
#include "platform/play/stream/testing/VendorWriter.h"
#include "platform/play/stream/tests/StreamTestSupport.h"

namespace Daver::StreamParser {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr int kFrames = 40;
constexpr size_t kPayload = 200;
const Bytes kVopStart = {0x00, 0x00, 0x01, 0xB6};

void Append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

Bytes Audio(int index) { return OldAudioFrame(14, 2, Pattern(kPayload, static_cast<uint8_t>(index))); }

// kFrames audio frames, with `between` after frame `at`.
Bytes AudioWith(int at, const Bytes& between) {
  Bytes out;
  for (int i = 0; i < kFrames; ++i) {
    Append(out, Audio(i));
    if (i == at) Append(out, between);
  }
  return out;
}

struct Outcome {
  std::vector<ParsedFrameInfo> records;
  int32_t delegateType = 0;
  bool delegateIsOldStream = false;
  int32_t largestKept = 0;  // the most bytes the window kept after one input
};

// Drives a CVSOldStream as its analyzer would, in pieces of `piece` bytes.
Outcome FeedParser(const Bytes& stream, size_t piece) {
  struct Sink : IFrameCallBack {
    int32_t OnFrame(const ParsedFrameInfo& record) override {
      records.push_back(record);
      return 0;
    }
    std::vector<ParsedFrameInfo> records;
  } sink;
  CVSOldStream parser;
  CLogicData window;
  window.prepare();
  Outcome out;
  for (size_t at = 0; at < stream.size(); at += piece) {
    const Bytes bytes(stream.begin() + static_cast<std::ptrdiff_t>(at),
                      stream.begin() + static_cast<std::ptrdiff_t>(std::min(stream.size(), at + piece)));
    window.setInput(bytes.data(), static_cast<int32_t>(bytes.size()));
    parser.Parse(&window, &sink);
    const uint8_t* kept = nullptr;
    int32_t keptLength = 0;
    window.remain(&kept, &keptLength);
    out.largestKept = std::max(out.largestKept, keptLength);
  }
  out.records = sink.records;
  if (const IStreamAnalzyer* delegate = parser.Delegate()) {
    out.delegateType = delegate->StreamType();
    out.delegateIsOldStream = dynamic_cast<const CVSOldStream*>(delegate) != nullptr;
  }
  return out;
}

struct HandOverCase {
  std::string name;
  Bytes stream;
  int32_t delegateType;  // 0: the old audio parser keeps the stream
  // Old-audio records expected (the last frame waits for the start code after it).
  size_t oldAudioRecords;
  size_t damaged;  // of those, cut short by what followed them
};

std::vector<HandOverCase> Cases() {
  Bytes vspt = AudioWith(-1, {});
  Append(vspt, kVopStart);
  for (int i = 0; i < 20; ++i) Append(vspt, VsptFrame(Pattern(300, static_cast<uint8_t>(i))));
  // A code after the last frame too: the frames around it wait for detection's
  // 4,096 bytes when they come in small pieces, so more audio follows.
  Bytes twoVops = AudioWith(10, kVopStart);
  Append(twoVops, kVopStart);
  Append(twoVops, AudioWith(-1, {}));
  Bytes ftypInPayload = AudioWith(20, kVopStart);
  const Bytes ftyp = {'f', 't', 'y', 'p'};
  std::copy(ftyp.begin(), ftyp.end(), ftypInPayload.begin() + 3 * static_cast<std::ptrdiff_t>(kPayload + 8) + 50);
  return {
      // Detection over such a window counts many F0 and one B6: the old audio stream again.
      {"VopCodeBetweenAudioFrames", AudioWith(10, kVopStart), 0, kFrames - 1, 1},
      {"VopCodesAfterTheLastFrameToo", twoVops, 0, 2 * kFrames - 1, 2},
      {"VisualObjectCodeBetweenFrames", AudioWith(5, {0, 0, 1, 0xB0}), 0, kFrames - 1, 1},
      // A format without a parser here earlier in the window: the stream stays too.
      {"IsoMediaMagicInsideAPayload", ftypInPayload, 0, kFrames - 1, 1},
      // A format with a parser: handed over for good.
      {"VsptAfterTheAudio", vspt, STREAM_TYPE_VSPT, 0, 0},
  };
}

class OldStreamHandOver : public ::testing::TestWithParam<size_t> {};

TEST_P(OldStreamHandOver, StaysOrHandsOverOnceWithNothingLost) {
  const size_t piece = GetParam();
  for (const HandOverCase& c : Cases()) {
    SCOPED_TRACE(c.name + " in pieces of " + std::to_string(piece));
    const Outcome out = FeedParser(c.stream, piece);
    EXPECT_EQ(out.delegateType, c.delegateType);
    EXPECT_FALSE(out.delegateIsOldStream) << "the old audio stream never hands over to itself";
    std::vector<ParsedFrameInfo> audio;
    for (const ParsedFrameInfo& r : out.records) {
      if (r.nStreamType == 4) audio.push_back(r);
    }
    if (c.delegateType == 0) {
      ASSERT_EQ(audio.size(), c.oldAudioRecords);
      size_t damaged = 0;
      for (size_t i = 0; i < audio.size(); ++i) {
        EXPECT_EQ(audio[i].nSequence, static_cast<int32_t>(i + 1)) << "frames read again keep their numbers";
        damaged += audio[i].nCheckResult == FRAME_CHECK_DAMAGED;
      }
      EXPECT_EQ(damaged, c.damaged);
      // The window waits for detection's 4,096 bytes at most, then keeps only
      // the frame that waits for its successor.
      const size_t bound = piece >= c.stream.size() ? kPayload + 8 + 4 : kDetectMinimumBytes + piece;
      EXPECT_LE(static_cast<size_t>(out.largestKept), bound);
    } else {
      EXPECT_GE(out.records.size(), 10u);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Pieces, OldStreamHandOver, ::testing::Values(size_t{64}, size_t{1000}, size_t{1} << 20));

// Through the public entry: the analyzer detects the old audio stream, which
// then meets VOP start codes among its frames (the campaign's crash had six F0
// and two B6 in 4,097 bytes).
TEST(OldStreamHandOverThroughAnalyzer, VopCodesAmongAudioFramesPlayOn) {
  Bytes stream = AudioWith(3, kVopStart);
  Append(stream, kVopStart);
  Append(stream, AudioWith(-1, {}));
  for (const size_t piece : {size_t{64}, size_t{777}, stream.size()}) {
    SCOPED_TRACE(piece);
    std::vector<size_t> pieces(stream.size() / piece + 1, piece);
    const auto out = FeedInPieces(stream, pieces);
    ASSERT_EQ(out.size(), 2u * kFrames - 1) << Describe(out);
    for (const auto& f : out) EXPECT_EQ(f.info.nType, FRAME_TYPE_AUDIO);
  }
}

}  // namespace
}  // namespace Daver::StreamParser
