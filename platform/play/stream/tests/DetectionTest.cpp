// Stream type detection over the first bytes of a stream, and the factory.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include <cstring>

#include "platform/play/stream/LogicData.h"
#include "platform/play/stream/StreamTypeDetector.h"

namespace Daver::StreamParser {
namespace {

// 4,096 filler bytes that match no rule, with `magic` placed at `at`.
std::vector<uint8_t> Filled(size_t size, size_t at, const std::vector<uint8_t>& magic) {
  std::vector<uint8_t> v(size, 0x33);
  std::memcpy(v.data() + at, magic.data(), magic.size());
  return v;
}

std::vector<uint8_t> Text(const char* s) {
  return std::vector<uint8_t>(s, s + std::strlen(s));
}

int32_t Detect(StreamTypeDetector& d, const std::vector<uint8_t>& bytes, CLogicData& w) {
  w.setInput(bytes.data(), static_cast<int32_t>(bytes.size()));
  return DetectStreamType(d, w);
}

int32_t DetectOnce(const std::vector<uint8_t>& bytes) {
  StreamTypeDetector d;
  CLogicData w;
  w.prepare();
  return Detect(d, bytes, w);
}

TEST(Detection, MagicValuesGiveTheirTypes) {
  struct Case {
    std::vector<uint8_t> magic;
    int32_t type;
  };
  const Case cases[] = {
      {Text("VSAV"), STREAM_TYPE_VSAV},
      {Text("vsav"), STREAM_TYPE_VSAV},
      {{0x56, 0x53, 0x49, 0x49}, STREAM_TYPE_VSAV},
      {Text("VSPT"), STREAM_TYPE_VSPT},
      {{0, 0, 1, 0xBA}, STREAM_TYPE_PS},
      {{0, 0, 1, 0xF2}, STREAM_TYPE_HB},
      {{0, 0, 1, 0xFA}, STREAM_TYPE_NEW},
      {{0, 0, 1, 0xFD}, STREAM_TYPE_NEW},
      {{0x1A, 0x45, 0xDF, 0xA3}, STREAM_TYPE_MKV},
      {Text("ftyp"), STREAM_TYPE_MP4},
      {Text("AVI "), STREAM_TYPE_AVI},
      {Text("WAVE"), STREAM_TYPE_WAVE},
      {Text("HHDV"), 130},
      {{0x55, 0xAA, 0xAA, 0x55}, 133},
      {Text("LAUNCHDIGITAL"), 131},
      {{0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11, 0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65}, STREAM_TYPE_ASF},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DetectOnce(Filled(4096, 700, c.magic)), c.type) << c.type;
  }
}

TEST(Detection, FewerThan4096BytesAreNotExamined) {
  EXPECT_EQ(DetectOnce(Filled(4095, 0, Text("VSAV"))), 0);
  EXPECT_EQ(DetectOnce(Filled(4096, 0, Text("VSAV"))), STREAM_TYPE_VSAV);
}

TEST(Detection, EarliestPositionWinsAndIsKept) {
  auto bytes = Filled(6000, 5000, Text("VSAV"));
  const uint8_t ps[] = {0, 0, 1, 0xBA};
  std::memcpy(bytes.data() + 100, ps, 4);
  StreamTypeDetector d;
  CLogicData w;
  w.prepare();
  EXPECT_EQ(Detect(d, bytes, w), STREAM_TYPE_PS);
  const uint8_t* kept = nullptr;
  int32_t keptLength = 0;
  w.remain(&kept, &keptLength);
  EXPECT_EQ(keptLength, 5900);
  EXPECT_EQ(0, std::memcmp(kept, ps, 4));
}

TEST(Detection, FlvOnlyAtTheFirstByte) {
  EXPECT_EQ(DetectOnce(Filled(4096, 0, Text("FLV\x01"))), STREAM_TYPE_FLV);
  EXPECT_EQ(DetectOnce(Filled(4096, 10, Text("FLV\x01"))), 0);
}

TEST(Detection, TransportStreamNeedsElevenSyncBytes) {
  std::vector<uint8_t> ts(4096, 0x33);
  for (size_t i = 300; i < ts.size(); i += 188) {
    ts[i] = 0x47;
  }
  EXPECT_EQ(DetectOnce(ts), STREAM_TYPE_TS);
  // One missing sync byte: every run of eleven either crosses it or runs past
  // the bytes held.
  ts[300 + 188 * 10] = 0x46;
  EXPECT_EQ(DetectOnce(ts), 0);
}

TEST(Detection, ImkhHeadDecidesByKindAndCodec) {
  struct Case {
    uint16_t kind;
    uint16_t codec;
    int32_t type;
  };
  const Case cases[] = {{0, 256, STREAM_TYPE_H264_ES}, {0, 3, STREAM_TYPE_MPEG4_ES}, {0, 9, 0}, {1, 0, 144},
                        {2, 0, 145},                    {5, 0, STREAM_TYPE_MP4},      {6, 0, STREAM_TYPE_ASF}, {3, 0, 0}};
  for (const Case& c : cases) {
    std::vector<uint8_t> head = Text("IMKH");
    head.resize(40, 0);
    head[8] = static_cast<uint8_t>(c.kind);
    head[9] = static_cast<uint8_t>(c.kind >> 8);
    head[10] = static_cast<uint8_t>(c.codec);
    head[11] = static_cast<uint8_t>(c.codec >> 8);
    EXPECT_EQ(DetectOnce(Filled(4096, 64, head)), c.type) << c.kind << "/" << c.codec;
  }
}

TEST(Detection, RepeatedValuesCountAcrossAttempts) {
  // Six positions of 4A 56 53 xx, three per input: the sixth gives 142.
  StreamTypeDetector d;
  CLogicData w;
  w.prepare();
  auto first = Filled(4096, 100, {0x4A, 0x56, 0x53, 0x01});
  std::memcpy(first.data() + 200, "\x4A\x56\x53\x02", 4);
  std::memcpy(first.data() + 300, "\x4A\x56\x53\x03", 4);
  EXPECT_EQ(Detect(d, first, w), 0);
  auto second = Filled(4096, 100, {0x4A, 0x56, 0x53, 0x04});
  std::memcpy(second.data() + 200, "\x4A\x56\x53\x05", 4);
  EXPECT_EQ(Detect(d, second, w), 0);
  auto third = Filled(4096, 100, {0x4A, 0x56, 0x53, 0x06});
  EXPECT_EQ(Detect(d, third, w), 142);
}

TEST(Detection, ElementaryStreamsByTheirStartCodes) {
  auto units = [](const std::vector<uint8_t>& codes) {
    std::vector<uint8_t> v;
    while (v.size() < 4096) {
      for (uint8_t c : codes) {
        v.insert(v.end(), {0, 0, 1, c});
        v.insert(v.end(), 20, 0x33);
      }
    }
    return v;
  };
  EXPECT_EQ(DetectOnce(units({0x67, 0x68, 0x65, 0x41, 0x41, 0x41, 0x41})), STREAM_TYPE_H264_ES);
  EXPECT_EQ(DetectOnce(units({0x40, 0x42, 0x44, 0x26, 0x02})), STREAM_TYPE_H265_ES);
  EXPECT_EQ(DetectOnce(units({0xB6})), STREAM_TYPE_MPEG4_ES);
  EXPECT_EQ(DetectOnce(units({0xB3, 0xB5, 0xB8, 0x00, 0x01})), STREAM_TYPE_MPEG2_ES);
  EXPECT_EQ(DetectOnce(units({0xF0})), STREAM_TYPE_VSOLD);
  // Slices without parameter sets are not enough.
  EXPECT_EQ(DetectOnce(units({0x41})), 0);
}

// MPEG-2 pictures number their slice rows 01, 02 ... in their start codes: a
// picture of eight rows holds 05, 07 and 08, and one of 64 rows 40 to 44, the
// bytes of H.264 and H.265 parameter sets and key slices. Those standards make
// the real ones recognisable (H.264 reference units, the H.265 base layer), so
// a few large MPEG-2 pictures are not taken for either while their own
// statistics still grow.
TEST(Detection, MpegTwoSliceRowsAreNotTakenForParameterSets) {
  auto pictures = [](int rows, int count) {
    std::vector<uint8_t> v;
    auto code = [&](uint8_t c, size_t payload) {
      v.insert(v.end(), {0, 0, 1, c});
      v.insert(v.end(), payload, 0x33);
    };
    code(0xB3, 8);
    code(0xB5, 6);
    code(0xB8, 4);
    for (int p = 0; p < count; ++p) {
      code(0x00, 4);
      code(0xB5, 5);
      for (int row = 1; row <= rows; ++row) code(static_cast<uint8_t>(row), 4096 / rows);
    }
    return v;
  };
  EXPECT_EQ(DetectOnce(pictures(9, 2)), 0) << "two pictures of nine rows";
  EXPECT_EQ(DetectOnce(pictures(68, 1)), 0) << "a picture of 68 rows";
  StreamTypeDetector d;
  CLogicData w;
  w.prepare();
  int32_t type = 0;
  for (int attempt = 0; attempt < 10 && type == 0; ++attempt) type = Detect(d, pictures(9, 1), w);
  EXPECT_EQ(type, STREAM_TYPE_MPEG2_ES);
}

TEST(Detection, FailedAttemptKeepsTheLastThreeBytes) {
  StreamTypeDetector d;
  CLogicData w;
  w.prepare();
  // "VS" + "AV" split by the end of the input is found on the next attempt.
  auto first = Filled(4096, 4094, Text("VS"));
  first[4093] = 'x';
  EXPECT_EQ(Detect(d, first, w), 0);
  const uint8_t* kept = nullptr;
  int32_t keptLength = 0;
  w.remain(&kept, &keptLength);
  ASSERT_EQ(keptLength, 3);
  auto second = Filled(4096, 0, Text("AV"));
  EXPECT_EQ(Detect(d, second, w), STREAM_TYPE_VSAV);
}

// The factory column of the stream type table: every type with a parser gets
// one, ready to parse and naming its type (the old audio stream names the
// format it hands over to, none before); ASF, ISO media, Matroska, the other
// vendors' recorder formats and numbers outside the table get none.
TEST(Detection, FactoryBuildsTheParserOfEveryTypeThatHasOne) {
  const int32_t withParser[] = {STREAM_TYPE_VSPT, STREAM_TYPE_NEW,   STREAM_TYPE_HB,     STREAM_TYPE_VSOLD,
                                STREAM_TYPE_PS,   STREAM_TYPE_VSAV,  STREAM_TYPE_TS,     STREAM_TYPE_AVI,
                                STREAM_TYPE_WAVE, STREAM_TYPE_FLV,   STREAM_TYPE_MPEG4_ES, STREAM_TYPE_H264_ES,
                                STREAM_TYPE_H265_ES, STREAM_TYPE_MPEG2_ES, STREAM_TYPE_REALMEDIA};
  for (const int32_t type : withParser) {
    auto parser = CreateStreamParser(type);
    ASSERT_NE(parser, nullptr) << type;
    EXPECT_EQ(parser->Initialise(), 0) << type;
    EXPECT_EQ(parser->StreamType(), type == STREAM_TYPE_VSOLD ? 0 : type);
  }
  for (int32_t type = -1; type <= 300; ++type) {
    if (std::find(std::begin(withParser), std::end(withParser), type) == std::end(withParser)) {
      EXPECT_EQ(CreateStreamParser(type), nullptr) << type;
    }
  }
}

}  // namespace
}  // namespace Daver::StreamParser
