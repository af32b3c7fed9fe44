// The VSAV parser through the analyzer handles: frame records, checks,
// lost-frame reports, extensions and resynchronisation, fed whole and in pieces.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/play/stream/StreamParser.h"
#include "platform/play/stream/VSAVStream.h"
#include "platform/play/stream/testing/VsavWriter.h"
#include "platform/play/stream/tests/StreamTestSupport.h"

namespace Daver::StreamParser {
namespace {

// Frames are only cut once detection has seen 4,096 bytes; a lead-in frame of
// this size makes sure the frames under test are always parsed.
constexpr size_t kLeadInPayload = 4200;

// Overwrites four bytes in place, lowest byte first: 0xFFFFFFF0 becomes F0 FF FF FF. The caller
// makes sure that at + 4 does not pass the end.
void PutLe32At(std::vector<uint8_t>& bytes, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) {
    bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
  }
}

// Byte 23 of the header holds the low 8 bits of the sum of bytes 0 to 22. Call this after the last
// change to the header; otherwise the parser reports the wrong sum and not the fault the test is
// about.
void FixHeaderSum(std::vector<uint8_t>& frame) {
  uint32_t sum = 0;
  for (int i = 0; i < 23; ++i) {
    sum += frame[i];
  }
  frame[23] = static_cast<uint8_t>(sum);
}

// The fields of a record that the tests compare. Several tables below write them as bare numbers:
// type 0 is none, 1 video, 2 audio and 3 data, and check 0 is FRAME_CHECK_OK.
struct Expected {
  int32_t type;
  int32_t check;
  int32_t sequence;
};

void ExpectRecords(const std::vector<CollectedFrame>& got, const std::vector<Expected>& want) {
  // The count is asserted first because the loop indexes got by the size of want.
  ASSERT_EQ(got.size(), want.size()) << Describe(got);
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].info.nType, want[i].type) << "record " << i << "\n" << Describe(got);
    EXPECT_EQ(got[i].info.nCheckResult, want[i].check) << "record " << i << "\n" << Describe(got);
    EXPECT_EQ(got[i].info.nSequence, want[i].sequence) << "record " << i << "\n" << Describe(got);
  }
}

// A stream with one frame of every check result, in a known order.
struct DamagedStream {
  std::vector<uint8_t> bytes;
  std::vector<Expected> expected;
};

// Appends bytes and the records they must produce side by side, so a new frame needs its
// expectation pushed at the same place. VideoFrame takes the next video sequence number even when
// its bytes are spoiled afterwards, which is why the numbers run on through the damaged frames.
DamagedStream BuildDamagedStream() {
  DamagedStream s;
  VsavWriter w;
  auto& out = s.bytes;
  const auto big = Pattern(kLeadInPayload, 1);
  const auto small = Pattern(700, 3);

  w.AppendVideo(VSAV_FRAME_I, big, out);  // seq 0
  s.expected.push_back({FRAME_TYPE_VIDEO, FRAME_CHECK_OK, 0});
  w.AppendAudio(Pattern(320, 5), out);
  s.expected.push_back({FRAME_TYPE_AUDIO, FRAME_CHECK_OK, 0});
  w.AppendVideo(VSAV_FRAME_P, small, out);  // seq 1
  s.expected.push_back({FRAME_TYPE_VIDEO, FRAME_CHECK_OK, 1});

  {  // trailer magic broken: damaged, skipped by its length
    auto f = w.VideoFrame(VSAV_FRAME_P, small);  // seq 2
    // The trailer is the last 8 bytes, the magic and then the length, so this hits the first
    // letter of the magic. The header still gives the right length, so the parser lands on the
    // next frame.
    f[f.size() - 8] = 'x';
    out.insert(out.end(), f.begin(), f.end());
    s.expected.push_back({FRAME_TYPE_VIDEO, FRAME_CHECK_DAMAGED, 2});
  }
  {  // header sum wrong
    auto f = w.VideoFrame(VSAV_FRAME_P, small);  // seq 3
    // The sum in byte 23 is left as it was, so it no longer matches the header. The length field
    // is untouched, and the whole frame is still skipped.
    f[6] = 0x5A;
    out.insert(out.end(), f.begin(), f.end());
    s.expected.push_back({FRAME_TYPE_VIDEO, FRAME_CHECK_HEADER_SUM, 3});
  }
  {  // payload changed after its CRC was written
    auto f = w.VideoFrame(VSAV_FRAME_P, small);  // seq 4
    // Twenty bytes from the end is 12 bytes before the trailer, inside the payload. Header and
    // trailer stay valid, so only the CRC can object.
    f[f.size() - 20] ^= 0xFF;
    out.insert(out.end(), f.begin(), f.end());
    s.expected.push_back({FRAME_TYPE_VIDEO, FRAME_CHECK_DATA, 4});
  }
  // a trailer where a header should be
  out.insert(out.end(), {'v', 's', 'a', 'v'});
  s.expected.push_back({FRAME_TYPE_NONE, FRAME_CHECK_STRAY_TRAILER, 0});

  // The last number seen was 4. The whole gap gives one report, numbered one below the frame that
  // revealed it: 10 - 1 = 9.
  w.videoSequence = 10;  // frames 5 to 9 lost
  w.AppendVideo(VSAV_FRAME_P, small, out);
  s.expected.push_back({FRAME_TYPE_VIDEO, FRAME_CHECK_LOST, 9});
  s.expected.push_back({FRAME_TYPE_VIDEO, FRAME_CHECK_OK, 10});

  {  // attachment whose stored CRC is wrong, in a frame whose own check passes
    auto payload = MakeVsavAttachment("JPEG", Pattern(900, 9));
    // Bytes 4 to 7 of the attachment head hold its CRC. This change must come before AddExtCrc, so
    // that the frame's own check covers the altered byte and passes; otherwise the result would be
    // FRAME_CHECK_DATA.
    payload[4] ^= 0x01;
    VsavFrameFields fields;
    fields.frameType = VSAV_FRAME_PICTURE;
    fields.subType = kVsavAttachmentSubType;
    fields.sequence = w.videoSequence++;  // 11
    AddExtCrc(fields.extensions, payload);
    fields.payload = payload;
    AppendVsavFrame(fields, out);
    s.expected.push_back({FRAME_TYPE_VIDEO, FRAME_CHECK_ATTACHMENT, 11});
  }
  {  // trailer length differs from the header's
    auto f = w.VideoFrame(VSAV_FRAME_P, small);  // seq 12
    // The last four bytes repeat the frame length. Here they say one byte more than the header,
    // while the magic before them is intact.
    PutLe32At(f, f.size() - 4, static_cast<uint32_t>(f.size() + 1));
    out.insert(out.end(), f.begin(), f.end());
    s.expected.push_back({FRAME_TYPE_VIDEO, FRAME_CHECK_TRAILER_LENGTH, 12});
  }
  {  // header with a non-positive frame length: costs the 4 magic bytes
    auto f = w.VideoFrame(VSAV_FRAME_P, small);  // seq 13, never seen
    // Offset 12 holds the frame length, and 0xFFFFFFF0 is -16 as a signed number. The header sum
    // is repaired next, so that the length is the fault found.
    PutLe32At(f, 12, 0xFFFFFFF0u);
    FixHeaderSum(f);
    // Sixty bytes are the header, 16 bytes of extensions and 20 of payload. Without its trailer
    // the cut frame cannot add a stray-trailer record while the parser searches on for the next
    // magic.
    out.insert(out.end(), f.begin(), f.begin() + 60);
    s.expected.push_back({FRAME_TYPE_NONE, FRAME_CHECK_DAMAGED, 0});
  }
  // The writer has moved on to 14. Without this step back the next video frame would bring a
  // lost-frame report.
  w.videoSequence = 13;  // the unreadable header was never counted
  // Audio and data share one counter, separate from video: the audio frame above took 0, so this
  // one is 1. Attachments count with the video frames instead.
  w.AppendData(5, Pattern(64, 11), out);
  s.expected.push_back({FRAME_TYPE_DATA, FRAME_CHECK_OK, 1});
  w.AppendAttachment("TEXT", Pattern(50, 13), out);  // seq 13
  s.expected.push_back({FRAME_TYPE_VIDEO, FRAME_CHECK_OK, 13});
  w.AppendVideo(VSAV_FRAME_I, big, out);  // seq 14
  s.expected.push_back({FRAME_TYPE_VIDEO, FRAME_CHECK_OK, 14});
  // A last frame so that the one before it is followed by 48 bytes.
  w.AppendVideo(VSAV_FRAME_P, small, out);  // seq 15
  s.expected.push_back({FRAME_TYPE_VIDEO, FRAME_CHECK_OK, 15});
  return s;
}

TEST(VsavStream, DamagedStreamGivesEveryCheckResultInOrder) {
  const DamagedStream s = BuildDamagedStream();
  const auto records = FeedWhole(s.bytes);
  ExpectRecords(records, s.expected);

  // Damaged frames are handed on with their bytes: pFrame = pBody = the frame.
  const CollectedFrame& brokenTrailer = records[3];
  EXPECT_EQ(brokenTrailer.info.nFrameLength, 24 + 16 + 700 + 8);
  EXPECT_EQ(brokenTrailer.body.size(), static_cast<size_t>(brokenTrailer.info.nBodyLength));
  EXPECT_EQ(0, std::memcmp(brokenTrailer.frame.data(), "VSAV", 4));
  const CollectedFrame& stray = records[6];
  EXPECT_EQ(stray.info.nFrameLength, 4);
  const CollectedFrame& lost = records[7];
  // A lost-frame report stands for no bytes at all, so code that reads records must expect a null
  // pFrame and a length of 0.
  EXPECT_EQ(lost.info.nFrameLength, 0);
  EXPECT_EQ(lost.info.pFrame, nullptr);
  const CollectedFrame& badHeader = records[11];
  EXPECT_EQ(badHeader.info.nFrameLength, 4);
  EXPECT_EQ(badHeader.frame, std::vector<uint8_t>({'V', 'S', 'A', 'V'}));
}

// Where the input is cut must not change the records. SameFrame leaves out the pointers, which
// differ between feeds, and compares the bytes they pointed to.
TEST(VsavStream, RandomSplitsGiveTheSameRecordsAsOneWholeFeed) {
  const DamagedStream s = BuildDamagedStream();
  const auto whole = FeedWhole(s.bytes);
  ASSERT_EQ(whole.size(), s.expected.size());
  struct Split {
    uint32_t seed;
    size_t maxPiece;
  };
  // Piece sizes run from 1 to maxPiece. The first split feeds single bytes, and the one with 48
  // stays at or below the number of bytes a header needs. How a seed turns into sizes depends on
  // the standard library, so a failing seed may not repeat elsewhere.
  const Split splits[] = {{1, 1}, {2, 3}, {3, 17}, {4, 100}, {5, 1400}, {6, 1400}, {7, 5000}, {8, 48}, {9, 700}};
  for (const Split& split : splits) {
    const auto pieces = RandomPieces(s.bytes.size(), split.seed, split.maxPiece);
    const auto got = FeedInPieces(s.bytes, pieces);
    ASSERT_EQ(got.size(), whole.size()) << "seed " << split.seed << "\n" << Describe(got);
    for (size_t i = 0; i < whole.size(); ++i) {
      EXPECT_TRUE(SameFrame(got[i], whole[i]))
          << "seed " << split.seed << " record " << i << ": " << Describe(got[i]) << " vs " << Describe(whole[i]);
    }
  }
}

TEST(VsavStream, SplitRightAfterAStrayTrailerDoesNotRepeatIt) {
  VsavWriter w;
  std::vector<uint8_t> bytes;
  w.AppendVideo(VSAV_FRAME_I, Pattern(kLeadInPayload, 1), bytes);
  const size_t strayEnd = bytes.size() + 4;
  bytes.insert(bytes.end(), {'v', 's', 'a', 'v'});
  w.AppendVideo(VSAV_FRAME_P, Pattern(100, 2), bytes);
  // The first piece ends exactly with the stray trailer and the rest follows as a second piece.
  // The parser has to remember that those four bytes are used up, or the next input would report
  // them again.
  const auto got = FeedInPieces(bytes, {strayEnd});
  ExpectRecords(got, {{FRAME_TYPE_VIDEO, 0, 0}, {FRAME_TYPE_NONE, FRAME_CHECK_STRAY_TRAILER, 0}, {FRAME_TYPE_VIDEO, 0, 1}});
}

TEST(VsavStream, FrameRecordCarriesHeaderAndExtensionFields) {
  // The audio format is channels, codec and rate index: index 4 comes out as 16,000 Hz below.
  VsavWriter w(VsavVideoFormat{704, 576, 8, 25, 1}, VsavAudioFormat{2, 10, 4});
  w.setTime(PackVsavTime(2026, 12, 13, 8, 30, 15));
  std::vector<uint8_t> bytes;
  const auto payload = Pattern(kLeadInPayload, 1);
  w.AppendVideo(VSAV_FRAME_I, payload, bytes);
  w.AppendAudio(Pattern(320, 2), bytes);
  w.AppendVideo(VSAV_FRAME_P, Pattern(100, 2), bytes);
  const auto got = FeedWhole(bytes);
  ASSERT_EQ(got.size(), 3u) << Describe(got);

  const ParsedFrameInfo& i = got[0].info;
  EXPECT_EQ(i.nType, FRAME_TYPE_VIDEO);
  EXPECT_EQ(i.nSubType, FRAME_SUBTYPE_I);
  EXPECT_EQ(i.nStreamType, STREAM_TYPE_VSAV);
  EXPECT_EQ(i.nEncodeType, 4);  // codec byte 8
  EXPECT_EQ(i.nCodecCode, 1);
  EXPECT_EQ(i.nWidth, 704);
  EXPECT_EQ(i.nHeight, 576);
  EXPECT_EQ(i.nFrameRate, 25);
  EXPECT_EQ(i.nScanMode, 1);
  EXPECT_EQ(i.nYear, 2026);
  EXPECT_EQ(i.nMonth, 12);
  EXPECT_EQ(i.nDay, 13);
  EXPECT_EQ(i.nHour, 8);
  EXPECT_EQ(i.nMinute, 30);
  EXPECT_EQ(i.nSecond, 15);
  EXPECT_EQ(i.nFrameLength, static_cast<int32_t>(24 + 16 + payload.size() + 8));
  EXPECT_EQ(got[0].body, payload);
  EXPECT_EQ(i.pBody - i.pFrame, 24 + 16);

  const ParsedFrameInfo& a = got[1].info;
  EXPECT_EQ(a.nType, FRAME_TYPE_AUDIO);
  EXPECT_EQ(a.nChannels, 2);
  EXPECT_EQ(a.nEncodeType, 22);  // audio codec 10 is reported as 22
  EXPECT_EQ(a.nBitsPerSample, 16);
  EXPECT_EQ(a.nSampleRate, 16000);

  const ParsedFrameInfo& p = got[2].info;
  EXPECT_EQ(p.nSubType, FRAME_SUBTYPE_P);
  EXPECT_EQ(p.nEncodeType, 4);
  EXPECT_EQ(p.nWidth, 704);
  EXPECT_EQ(p.nTimeStamp, 40);  // the writer steps 40 per video frame
}

// A video number that is neither the last one nor its successor gives one report, numbered one
// below the new frame. After 6, frame 9 reports 8; after 9, frame 3 reports 2. A repeated number
// reports nothing, and neither does the first frame, whatever its number.
TEST(VsavStream, LostFrameReportsFollowVideoSequenceNumbers) {
  struct Case {
    const char* name;
    std::vector<int32_t> sequences;
    std::vector<Expected> expected;
  };
  const Case cases[] = {
      {"gap", {5, 6, 9}, {{1, 0, 5}, {1, 0, 6}, {1, FRAME_CHECK_LOST, 8}, {1, 0, 9}}},
      {"backwards", {9, 3}, {{1, 0, 9}, {1, FRAME_CHECK_LOST, 2}, {1, 0, 3}}},
      {"repeated", {4, 4, 5}, {{1, 0, 4}, {1, 0, 4}, {1, 0, 5}}},
  };
  for (const Case& c : cases) {
    VsavWriter w;
    std::vector<uint8_t> bytes;
    for (size_t k = 0; k < c.sequences.size(); ++k) {
      // Set before every append, since the writer would otherwise count on by itself. The first
      // frame also carries the lead-in payload that gets the stream past detection.
      w.videoSequence = c.sequences[k];
      w.AppendVideo(k == 0 ? VSAV_FRAME_I : VSAV_FRAME_P, Pattern(k == 0 ? kLeadInPayload : 50, 1), bytes);
    }
    w.AppendAudio(Pattern(200, 1), bytes);  // lets the last video frame out
    auto expected = c.expected;
    expected.push_back({FRAME_TYPE_AUDIO, 0, 0});
    SCOPED_TRACE(c.name);
    ExpectRecords(FeedWhole(bytes), expected);
  }
}

// The shared audio and data counter jumps forward to 40 and back to 2. Neither jump may add a
// record, and the video numbers 0 and 1 stay consecutive across them.
TEST(VsavStream, AudioAndDataSequenceGapsReportNothing) {
  VsavWriter w;
  std::vector<uint8_t> bytes;
  w.AppendVideo(VSAV_FRAME_I, Pattern(kLeadInPayload, 1), bytes);
  w.AppendAudio(Pattern(200, 1), bytes);
  w.otherSequence = 40;
  w.AppendAudio(Pattern(200, 1), bytes);
  w.otherSequence = 2;
  w.AppendData(8, Pattern(200, 1), bytes);
  w.AppendVideo(VSAV_FRAME_P, Pattern(200, 1), bytes);
  ExpectRecords(FeedWhole(bytes), {{1, 0, 0}, {2, 0, 0}, {2, 0, 40}, {3, 0, 2}, {1, 0, 1}});
}

// A frame can be complete and still wait, because the parser wants 48 bytes from the magic on
// before it reads a header. The tiny frame needs just 36: 24 of header, 4 of payload and 8 of
// trailer, with no extensions.
TEST(VsavStream, HeaderIsReadOnlyWith48BytesBuffered) {
  VsavWriter w;
  std::vector<uint8_t> bytes;
  w.AppendVideo(VSAV_FRAME_I, Pattern(kLeadInPayload, 1), bytes);
  const size_t tinyStart = bytes.size();
  VsavFrameFields tiny;  // a whole frame of 36 bytes
  tiny.frameType = VSAV_FRAME_AUDIO;
  const auto four = Pattern(4, 1);
  tiny.payload = four;
  AppendVsavFrame(tiny, bytes);
  ASSERT_EQ(bytes.size() - tinyStart, 36u);

  // The handle is driven directly because the test looks at the remaining bytes between inputs,
  // which FeedInPieces does not show.
  const int32_t h = StreamParser_Create(0);
  ASSERT_NE(h, 0);
  std::vector<CollectedFrame> got;
  StreamParser_InputData(h, bytes.data(), static_cast<int32_t>(bytes.size()));
  DrainFrames(h, got);
  ASSERT_EQ(got.size(), 1u);  // the tiny frame waits: fewer than 48 bytes from its start
  const uint8_t* remain = nullptr;
  int32_t remainLength = 0;
  ASSERT_EQ(StreamParser_GetRemainData(h, &remain, &remainLength), SP_OK);
  ASSERT_EQ(remainLength, 36);
  EXPECT_EQ(0, std::memcmp(remain, bytes.data() + tinyStart, 36));

  // 36 + 11 = 47, one short of the limit. The bytes are zeros, so they contain no magic and serve
  // purely as filling.
  std::vector<uint8_t> more(11, 0);  // 47 bytes from the magic: still waiting
  StreamParser_InputData(h, more.data(), static_cast<int32_t>(more.size()));
  DrainFrames(h, got);
  ASSERT_EQ(got.size(), 1u);
  const uint8_t one = 0;
  StreamParser_InputData(h, &one, 1);  // 48 bytes
  DrainFrames(h, got);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].info.nType, FRAME_TYPE_AUDIO);
  EXPECT_EQ(got[1].info.nFrameLength, 36);
  EXPECT_EQ(got[1].info.nCheckResult, FRAME_CHECK_OK);
  StreamParser_Destroy(h);
}

// The second frame begins in the first input and ends in the third. Each piece is destroyed at the
// end of its loop pass, so the parser has to hold its own copy of the earlier bytes for the frame
// to be readable.
TEST(VsavStream, FrameSplitOverThreeInputsPointsIntoCarriedBytes) {
  VsavWriter w;
  std::vector<uint8_t> bytes;
  w.AppendVideo(VSAV_FRAME_I, Pattern(kLeadInPayload, 1), bytes);
  const size_t second = bytes.size();
  w.AppendVideo(VSAV_FRAME_P, Pattern(3000, 2), bytes);
  w.AppendAudio(Pattern(100, 3), bytes);

  const int32_t h = StreamParser_Create(0);
  std::vector<CollectedFrame> got;
  const size_t cuts[] = {second + 1000, second + 2000, bytes.size()};
  size_t at = 0;
  std::vector<size_t> remainAfter;
  for (size_t cut : cuts) {
    std::vector<uint8_t> piece(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                               bytes.begin() + static_cast<std::ptrdiff_t>(cut));
    StreamParser_InputData(h, piece.data(), static_cast<int32_t>(piece.size()));
    const uint8_t* remain = nullptr;
    int32_t remainLength = 0;
    // Asked before the frames are fetched: the remainder must already exclude the finished frames,
    // and asking must not spoil the records still queued.
    StreamParser_GetRemainData(h, &remain, &remainLength);
    remainAfter.push_back(static_cast<size_t>(remainLength));
    ParsedFrameInfo info{};
    while (StreamParser_GetFrame(h, &info) == SP_OK) {
      if (info.nSubType == FRAME_SUBTYPE_P) {
        // The frame began two inputs ago: its bytes must be the carried ones,
        // not the piece just given.
        EXPECT_FALSE(info.pFrame >= piece.data() && info.pFrame < piece.data() + piece.size());
      }
      CollectedFrame f;
      f.info = info;
      // Copied while the piece is alive, because the pointers in a record do not outlast the next
      // input.
      f.frame.assign(info.pFrame, info.pFrame + info.nFrameLength);
      got.push_back(f);
    }
    at = cut;
  }
  // The first two inputs keep the second frame's bytes from its start.
  EXPECT_EQ(remainAfter[0], 1000u);
  EXPECT_EQ(remainAfter[1], 2000u);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[1].frame, std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(second),
                                               bytes.begin() + static_cast<std::ptrdiff_t>(second) + got[1].info.nFrameLength));
  StreamParser_Destroy(h);
}

TEST(VsavStream, PFrameBeforeAnyIFrameHasNoCodecOrSize) {
  VsavWriter w(VsavVideoFormat{352, 288, 8, 25, 1});
  std::vector<uint8_t> bytes;
  w.AppendVideo(VSAV_FRAME_P, Pattern(kLeadInPayload, 1), bytes);
  w.AppendVideo(VSAV_FRAME_I, Pattern(100, 1), bytes);
  w.AppendVideo(VSAV_FRAME_B, Pattern(100, 1), bytes);
  w.AppendAudio(Pattern(100, 1), bytes);
  const auto got = FeedWhole(bytes);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].info.nEncodeType, 0);
  EXPECT_EQ(got[0].info.nWidth, 0);
  EXPECT_EQ(got[0].info.nFrameRate, 0);
  EXPECT_EQ(got[0].info.nScanMode, 0);
  EXPECT_EQ(got[2].info.nSubType, FRAME_SUBTYPE_B);
  EXPECT_EQ(got[2].info.nEncodeType, 4);
  EXPECT_EQ(got[2].info.nWidth, 352);
}

TEST(VsavStream, GarbageBeforeTheFirstFrameIsSkipped) {
  VsavWriter w;
  // Detection fails on the garbage once and tries again 4,096 bytes later.
  std::vector<uint8_t> bytes(5000, 0x11);
  w.AppendVideo(VSAV_FRAME_I, Pattern(kLeadInPayload, 1), bytes);
  w.AppendAudio(Pattern(100, 1), bytes);
  // The 5,000 garbage bytes produce no record of their own, not even a damaged one.
  ExpectRecords(FeedInPieces(bytes, RandomPieces(bytes.size(), 3, 900)), {{1, 0, 0}, {2, 0, 0}});
}

// ---- Extensions

// One I frame with the given extension area (plus the lead-in), parsed.
std::vector<CollectedFrame> ParseWithExtensions(const std::vector<uint8_t>& extensions,
                                                 const std::vector<uint8_t>& payload, uint8_t frameType = VSAV_FRAME_I) {
  // The frame under test sits between two audio frames: the first gets the stream past detection
  // and, not being video, leaves no codec or size to inherit; the second gives the 48 bytes that
  // follow. The frame is built by hand, so its extension area holds exactly the given bytes and
  // has a payload check only if the caller adds one.
  std::vector<uint8_t> bytes;
  VsavWriter w;
  w.AppendAudio(Pattern(kLeadInPayload, 1), bytes);
  VsavFrameFields fields;
  fields.frameType = frameType;
  fields.extensions = extensions;
  fields.payload = payload;
  AppendVsavFrame(fields, bytes);
  w.AppendAudio(Pattern(100, 1), bytes);
  auto got = FeedWhole(bytes);
  // An ASSERT would need a function returning void. With a wrong count the result is empty, so
  // callers assert a size of 1 before they index it.
  EXPECT_EQ(got.size(), 3u) << Describe(got);
  if (got.size() == 3u) {
    return {got[1]};
  }
  return {};
}

TEST(VsavExtensions, ScanCodesMapToScanModes) {
  // Scan code 2 weaves the two halves (mode 0); codes 0 and 1 do not.
  struct Case {
    uint8_t code;
    uint8_t codec;
    int32_t mode;
  };
  // The mode depends on the codec as well as the code: code 2 gives mode 0 with codecs 8 and 12
  // but mode 2 with codec 1, and code 1 gives mode 1 with codec 8 but mode 2 with codec 2. The
  // unknown code 7 falls to mode 2.
  const Case cases[] = {{2, 8, 0}, {1, 8, 1}, {0, 8, 2}, {7, 8, 2}, {1, 2, 2}, {2, 1, 2}, {2, 12, 0}};
  for (const Case& c : cases) {
    const auto got = ParseWithExtensions({0x80, c.code, 44, 36, 0x81, 0, c.codec, 25}, Pattern(64, 1));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].info.nScanMode, c.mode) << "code " << int(c.code) << " codec " << int(c.codec);
  }
}

TEST(VsavExtensions, VideoCodecTable) {
  struct Case {
    uint8_t codec;
    int32_t encode;
    int32_t code;
  };
  // One codec byte feeds two separate numberings. Code 0 is shared by codecs 1, 11 and 12, so
  // nCodecCode alone does not identify a codec. Codec 3 is not in the table and gives encode type
  // 0 with code 15.
  const Case cases[] = {{1, 1, 0}, {2, 2, 2}, {5, 3, 5}, {8, 4, 1}, {11, 11, 0}, {12, 12, 0}, {3, 0, 15}};
  for (const Case& c : cases) {
    const auto got = ParseWithExtensions({0x81, 0, c.codec, 30}, Pattern(64, 1));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].info.nEncodeType, c.encode) << int(c.codec);
    EXPECT_EQ(got[0].info.nCodecCode, c.code) << int(c.codec);
  }
}

TEST(VsavExtensions, LaterPictureExtensionWins) {
  // The second extension is 8 bytes long with 16-bit sizes, low byte first: 80 07 is 0x0780 = 1920
  // and 38 04 is 0x0438 = 1080. The 0x80 in it is therefore part of the width and not the start of
  // another extension.
  const auto got = ParseWithExtensions({0x80, 1, 44, 36, 0x82, 1, 0, 0, 0x80, 0x07, 0x38, 0x04}, Pattern(64, 1));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].info.nWidth, 1920);
  EXPECT_EQ(got[0].info.nHeight, 1080);
}

TEST(VsavExtensions, FixedFieldsReachTheRecord) {
  // Extensions of 4 and 8 bytes follow one another without separators. A wrong length for one type
  // would make the parser read the next one from the middle, so the later values also prove the
  // earlier lengths. For the rate, 30 75 is 0x7530 = 30000 and E9 03 is 0x03E9 = 1001.
  const std::vector<uint8_t> ext = {
      0x85, 1, 2, 3,                      // byExt85
      0x8A, 0, 2, 0, 0x30, 0x75, 0xE9, 0x03,  // 30000 / 1001, H.264
      0x8B, 9, 0, 0,                      // byExt8B
      0x91, 4, 5, 6, 0, 0, 0, 0,          // byExt91
      0x92, 0, 1, 0, 16, 0, 0, 0,         // nested stream at 16
      0x93, 7, 8, 9, 10, 0, 0, 0,         // ext 93
      0x94, 11, 12, 0,                    // stream type 13
      0x96, 13, 14, 0,                    // byExt96
      0x9A, 15, 1, 0, 2, 0, 3, 0,         // byExt9A and values
      0x9B, 16, 17, 18, 19, 0, 0, 0,      // byExt9B
      0x77, 0, 0, 0,                      // unknown: skipped
  };
  const auto got = ParseWithExtensions(ext, Pattern(64, 1));
  ASSERT_EQ(got.size(), 1u);
  const ParsedFrameInfo& r = got[0].info;
  EXPECT_EQ(r.nCheckResult, FRAME_CHECK_OK);
  EXPECT_EQ(r.byExt85[2], 3);
  EXPECT_EQ(r.nRateNumerator, 30000);
  EXPECT_EQ(r.nRateDenominator, 1001);
  EXPECT_EQ(r.nEncodeType, 2);
  EXPECT_EQ(r.byExt8B, 9);
  EXPECT_EQ(r.byExt91[0], 4);
  EXPECT_EQ(r.nNestedFlag, 1);
  EXPECT_EQ(r.nNestedOffset, 16);
  EXPECT_EQ(r.nExt93Flag, 1);
  EXPECT_EQ(r.nExt93Value[3], 10);
  // Extension 94 changes the stream type of the record, which is STREAM_TYPE_VSAV for an ordinary
  // frame.
  EXPECT_EQ(r.nStreamType, STREAM_TYPE_VSAV_EXT94);
  EXPECT_EQ(r.byExt94[1], 12);
  EXPECT_EQ(r.byExt96[0], 13);
  EXPECT_EQ(r.byExt9A, 15);
  EXPECT_EQ(r.nExt9AValue[2], 3);
  EXPECT_EQ(r.byExt9B[3], 19);
}

TEST(VsavExtensions, TileGridIsColumnsThenRows) {
  // The 8-byte head gives 4 columns, 1 row and two 16-bit values, low byte first. Columns times
  // rows cells of 16 bytes follow it: 4 x 1 x 16 = 64.
  std::vector<uint8_t> ext = {0x80, 1, 44, 36, 0x99, 4, 1, 0x10, 0x00, 0x20, 0x00, 0};
  for (int i = 0; i < 4 * 16; ++i) {
    ext.push_back(static_cast<uint8_t>(i));
  }
  const auto got = ParseWithExtensions(ext, Pattern(64, 1));
  ASSERT_EQ(got.size(), 1u);
  const ParsedFrameInfo& r = got[0].info;
  EXPECT_EQ(r.nTileColumns, 4);
  EXPECT_EQ(r.nTileRows, 1);
  EXPECT_EQ(r.nExt99Value1, 0x10);
  EXPECT_EQ(r.nExt99Value2, 0x20);
  // The offset counts from pFrame: the header, the 4-byte extension 80 and the 8-byte head of
  // extension 99 make 36. Each cell byte holds its own index, so the byte at offset + 5 must be 5.
  EXPECT_EQ(r.nTileDataOffset, 24 + 4 + 8);
  EXPECT_EQ(r.nTileDataLength, 64);
  EXPECT_EQ(got[0].frame[r.nTileDataOffset + 5], 5);
}

TEST(VsavExtensions, VariablePayloadsAreCopied) {
  // The two length rules differ. Extension 9C states its payload alone, so it takes 8 + 3 = 11
  // bytes and the next one starts right after them without padding. Extension B0 states its total,
  // 10, and also the 2 payload bytes behind its 8-byte head.
  const std::vector<uint8_t> ext = {
      0x9C, 0x01, 0x02, 0x03, 3, 0, 0, 1, 'a', 'b', 'c',  // 24-bit value, 3 bytes, first flag set
      0xB0, 10, 0x34, 0x12, 0, 0, 0, 2, 'x', 'y',          // total 10, 2 bytes
  };
  const auto got = ParseWithExtensions(ext, Pattern(64, 1));
  ASSERT_EQ(got.size(), 1u);
  const ParsedFrameInfo& r = got[0].info;
  EXPECT_EQ(r.nCheckResult, FRAME_CHECK_OK);
  EXPECT_EQ(r.nExt9CValue, 0x030201);
  EXPECT_EQ(r.nExt9CLength, 3);
  EXPECT_EQ(r.byExt9CFlag[0], 1);
  EXPECT_EQ(r.byExt9CFlag[1], 0);
  EXPECT_EQ(got[0].ext9C, std::vector<uint8_t>({'a', 'b', 'c'}));
  EXPECT_EQ(r.nExtB0Value, 0x1234);
  EXPECT_EQ(got[0].extB0, std::vector<uint8_t>({'x', 'y'}));
}

TEST(VsavExtensions, ExtensionRunningPastTheAreaMarksTheFrameDamaged) {
  // The frames carry no payload check, so the result can come only from reading the extensions. In
  // the last two cases the leading 4-byte extension is valid, and what is left is too short: 4
  // bytes where 8 are needed, and 2 where 4 are needed.
  const std::vector<std::vector<uint8_t>> cases = {
      {0x9C, 0, 0, 0, 200, 0, 0, 0},          // 200 payload bytes that are not there
      {0x99, 8, 8, 0, 0, 0, 0, 0},            // 64 cells that are not there
      {0xB0, 0, 0, 0, 0, 0, 0, 0},            // total length 0 would not advance
      {0xB0, 8, 0, 0, 0, 0, 0, 5},            // 5 bytes in a total of 8
      {0xB0, 40, 0, 0, 0, 0, 0, 0},           // total past the area
      {0x80, 1, 44, 36, 0x88, 0, 0, 0},       // 8-byte extension cut by the area end
      {0x80, 1, 44, 36, 0x85, 1},             // 4-byte extension cut by the area end
  };
  for (const auto& ext : cases) {
    const auto got = ParseWithExtensions(ext, Pattern(64, 1));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].info.nCheckResult, FRAME_CHECK_DAMAGED) << int(ext[0]);
    // Skipped by its stated length: the frame after it still comes out (checked
    // by ParseWithExtensions), and the record spans the whole frame.
    EXPECT_EQ(got[0].info.pBody, got[0].info.pFrame);
  }
}

// With encryption stated, a wrong payload check is ignored, so FRAME_CHECK_OK on such a frame says
// nothing about its payload bytes.
TEST(VsavExtensions, EncryptedFramesSkipThePayloadCheck) {
  const auto payload = Pattern(64, 1);
  const std::vector<uint8_t> wrongCheck = {0x88, 1, 2, 3, 4, 0, 0, 2};
  struct Case {
    std::vector<uint8_t> encryption;
    int32_t type;
    int32_t length;
  };
  // The reported type is not the kind byte: extension 89 with kind 0 gives type 1 and with kind 2
  // gives type 3, both over the whole payload of 64 bytes. Extension 95 gives type 2 and states
  // its own length, here 32.
  const Case cases[] = {
      {{0x89, 0, 0, 0}, 1, 64},
      {{0x89, 2, 0, 0}, 3, 64},
      {{0x95, 1, 4, 0, 32, 0, 0, 0}, 2, 32},
  };
  for (const Case& c : cases) {
    // The encryption extension comes before the check, so the parser already knows of it when it
    // reads the check value.
    auto ext = c.encryption;
    ext.insert(ext.end(), wrongCheck.begin(), wrongCheck.end());
    const auto got = ParseWithExtensions(ext, payload);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].info.nCheckResult, FRAME_CHECK_OK);
    EXPECT_EQ(got[0].info.nEncryptType, c.type);
    EXPECT_EQ(got[0].info.nEncryptLength, c.length);
  }
  // Kind 3 is no encryption: the wrong check counts.
  auto ext = std::vector<uint8_t>{0x89, 3, 0, 0};
  ext.insert(ext.end(), wrongCheck.begin(), wrongCheck.end());
  const auto got = ParseWithExtensions(ext, payload);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].info.nCheckResult, FRAME_CHECK_DATA);
}

TEST(VsavChecks, PayloadCheckKinds) {
  const uint8_t bytes[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
  // The sum takes 32-bit words, low byte first, and adds the leftover bytes as one shorter number:
  // 0x04030201 + 0x0605 = 0x04030806.
  EXPECT_EQ(VsavPayloadCheck(kVsavCheckWordSum, bytes, 6), 0x04030201u + 0x0605u);
  EXPECT_EQ(VsavPayloadCheck(kVsavCheckWordSum, bytes, 4), 0x04030201u);
  EXPECT_EQ(VsavPayloadCheck(kVsavCheckXor, bytes, 6), 0x01u ^ 0x02 ^ 0x03 ^ 0x04 ^ 0x05 ^ 0x06);
  // A single byte gives 0 here and not the byte itself. The unknown kind 9 below gives 0 too.
  EXPECT_EQ(VsavPayloadCheck(kVsavCheckXor, bytes, 1), 0u);
  const uint8_t text[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  // The well-known check value of CRC-32 for the digits 1 to 9, which fixes polynomial, start
  // value and bit order at once.
  EXPECT_EQ(VsavPayloadCheck(kVsavCheckCrc32, text, 9), 0xCBF43926u);
  EXPECT_EQ(VsavPayloadCheck(9, bytes, 6), 0u);
}

TEST(VsavChecks, StatedCheckOfEachKindIsVerified) {
  // 103 = 25 x 4 + 3, so the word sum also meets a tail of three bytes.
  const auto payload = Pattern(103, 9);  // not a multiple of 4
  for (uint8_t kind : {kVsavCheckWordSum, kVsavCheckXor, kVsavCheckCrc32}) {
    // The expected value comes from VsavPayloadCheck itself. This test therefore covers how the
    // stated value and kind are read and compared, while PayloadCheckKinds pins the arithmetic.
    const uint32_t value = VsavPayloadCheck(kind, payload.data(), static_cast<int32_t>(payload.size()));
    std::vector<uint8_t> ext = {0x88, static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                                static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24), 0, 0, kind};
    auto good = ParseWithExtensions(ext, payload);
    ASSERT_EQ(good.size(), 1u);
    EXPECT_EQ(good[0].info.nCheckResult, FRAME_CHECK_OK) << int(kind);
    // Flips a bit in the low byte of the stated value. Kind and payload stay the same, so the
    // mismatch must be reported as FRAME_CHECK_DATA.
    ext[1] ^= 0x40;
    auto bad = ParseWithExtensions(ext, payload);
    ASSERT_EQ(bad.size(), 1u);
    EXPECT_EQ(bad[0].info.nCheckResult, FRAME_CHECK_DATA) << int(kind);
  }
}

TEST(VsavChecks, AttachmentsAreCheckedAndUnwrapped) {
  const auto data = Pattern(300, 4);
  struct Case {
    const char* kind;
    int32_t subType;
  };
  // Kinds are four characters, so BMP is padded with a space. GIF8 has no sub type of its own and
  // is reported as a general picture.
  for (const Case c : {Case{"JPEG", FRAME_SUBTYPE_JPEG}, Case{"TEXT", FRAME_SUBTYPE_TEXT}, Case{"BMP ", FRAME_SUBTYPE_BMP},
                       Case{"GIF8", FRAME_SUBTYPE_PICTURE}}) {
    std::vector<uint8_t> bytes;
    VsavWriter w;
    w.AppendAudio(Pattern(kLeadInPayload, 1), bytes);
    w.AppendAttachment(c.kind, data, bytes);
    w.AppendAudio(Pattern(100, 1), bytes);
    const auto got = FeedWhole(bytes);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[1].info.nCheckResult, FRAME_CHECK_OK) << c.kind;
    EXPECT_EQ(got[1].info.nSubType, c.subType) << c.kind;
    // The body is the wrapped data alone, without the 12-byte attachment head.
    EXPECT_EQ(got[1].body, data) << c.kind;
  }
}

// The length in the attachment head comes from the stream and must not carry the body past the
// payload. A full payload is 12 + 300 = 312 bytes, so a huge length is limited to 300 and a short
// one of 100 is used as it is. With 8 bytes there is no complete head, and the payload itself
// becomes the body.
TEST(VsavChecks, AttachmentLengthsAreBoundedByThePayload) {
  struct Case {
    const char* name;
    size_t payloadCut;     // bytes kept of the attachment payload
    uint32_t statedLength;  // data length written into the head
    int32_t bodyLength;     // what the record may show
  };
  const Case cases[] = {
      {"length past the payload", 312, 0xFFFFFFF0u, 300},
      {"length short of the payload", 312, 100, 100},
      {"no room for the head", 8, 0, 8},
  };
  for (const Case& c : cases) {
    auto payload = MakeVsavAttachment("JPEG", Pattern(300, 4));
    payload.resize(c.payloadCut);
    // The length field takes bytes 8 to 11 of the head, so the payload cut to 8 bytes has no place
    // for it.
    if (payload.size() >= 12) {
      PutLe32At(payload, 8, c.statedLength);
    }
    std::vector<uint8_t> bytes;
    VsavWriter w;
    w.AppendAudio(Pattern(kLeadInPayload, 1), bytes);
    VsavFrameFields fields;
    fields.frameType = VSAV_FRAME_PICTURE;
    fields.subType = kVsavAttachmentSubType;
    // Computed after the payload was cut and changed, so the frame's own check passes and the
    // attachment is what gets reported.
    AddExtCrc(fields.extensions, payload);
    fields.payload = payload;
    AppendVsavFrame(fields, bytes);
    w.AppendAudio(Pattern(100, 1), bytes);
    const auto got = FeedWhole(bytes);
    ASSERT_EQ(got.size(), 3u) << c.name;
    const ParsedFrameInfo& r = got[1].info;
    EXPECT_EQ(r.nCheckResult, FRAME_CHECK_ATTACHMENT) << c.name;
    EXPECT_EQ(r.nBodyLength, c.bodyLength) << c.name;
    // Holds for whatever length was stated: the body ends inside the frame, so a reader of the
    // record stays within its bytes.
    EXPECT_LE(r.pBody + r.nBodyLength, r.pFrame + r.nFrameLength) << c.name;
  }
}

TEST(VsavStream, OversizedOrShortFrameLengthCostsOnlyTheMagic) {
  // One above the limit, the largest signed value, to which no position can be added without
  // overflow, and 30, which is positive but less than header and trailer together (24 + 8 = 32).
  for (uint32_t stated : {uint32_t{kVsavMaxFrameLength + 1}, 0x7FFFFFFFu, 30u}) {
    VsavWriter w;
    std::vector<uint8_t> bytes;
    w.AppendAudio(Pattern(kLeadInPayload, 1), bytes);
    auto f = w.VideoFrame(VSAV_FRAME_I, Pattern(100, 1));
    PutLe32At(f, 12, stated);
    // With a stale sum the header would be rejected for that reason, and the length would not be
    // what is tested.
    FixHeaderSum(f);
    bytes.insert(bytes.end(), f.begin(), f.end());
    w.AppendAudio(Pattern(100, 1), bytes);
    const auto got = FeedWhole(bytes);
    // The bad header costs 4 bytes; its own trailer is then met as a stray one.
    ExpectRecords(got, {{2, 0, 0}, {0, FRAME_CHECK_DAMAGED, 0}, {0, FRAME_CHECK_STRAY_TRAILER, 0}, {2, 0, 1}});
  }
}

TEST(VsavStream, ParseOneFrameReadsAnEmbeddedFrame) {
  // Makes the inherited ParseOneFrame callable from the test.
  class Probe : public CVSAVStream {
   public:
    using CVSAVStream::ParseOneFrame;
  };
  VsavWriter w(VsavVideoFormat{640, 480, 8, 30, 1});
  const auto payload = Pattern(100, 1);
  const auto f = w.VideoFrame(VSAV_FRAME_I, payload);
  Probe probe;
  // The caller fills in pFrame and nFrameLength, and ParseOneFrame fills the rest from those
  // bytes. No analyzer, window or detection takes part.
  ParsedFrameInfo r{};
  r.pFrame = f.data();
  r.nFrameLength = static_cast<int32_t>(f.size());
  ASSERT_EQ(probe.ParseOneFrame(r), 0);
  EXPECT_EQ(r.nWidth, 640);
  EXPECT_EQ(r.nBodyLength, 100);
  EXPECT_EQ(0, std::memcmp(r.pBody, payload.data(), payload.size()));

  ParsedFrameInfo shorter{};  // a cut frame: the body is limited to what is there
  shorter.pFrame = f.data();
  // The stated frame length still covers the full payload, but 50 of its 100 bytes are given and
  // the trailer is gone. That still counts as success, so a caller has to use nBodyLength and not
  // the length in the header.
  shorter.nFrameLength = 24 + 16 + 50;
  ASSERT_EQ(probe.ParseOneFrame(shorter), 0);
  EXPECT_EQ(shorter.nBodyLength, 50);

  ParsedFrameInfo tooShort{};
  tooShort.pFrame = f.data();
  // Thirty bytes leave 6 for the 16 bytes of extensions. The body could not be located, so the
  // call returns 6 instead of 0.
  tooShort.nFrameLength = 30;  // extensions do not fit
  EXPECT_EQ(probe.ParseOneFrame(tooShort), 6);
}

}  // namespace
}  // namespace Daver::StreamParser
