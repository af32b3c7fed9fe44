// The play frame record: its conversion from the parser's and the tiled-frame rule.
#include <gtest/gtest.h>

#include "platform/play/StreamAnalyzer/SFStreamParser.h"
#include "platform/play/stream/StreamParser.h"

namespace playsdk {
namespace {

namespace sp = Daver::StreamParser;

// Convert is fed values it cannot pass on as they are: 0 channels become 1, a check result of 4
// becomes 0, and an extension of 257 bytes is dropped together with its value. The rate is the
// quotient 30000 / 1001 = 29.97003.
TEST(FrameRecordTest, ConversionAdjustsTheFieldsItMust) {
  sp::ParsedFrameInfo in{};
  in.nType = 2;
  in.nChannels = 0;
  in.nEncryptType = 1;
  in.nCheckResult = 4;
  in.nRateNumerator = 30000;
  in.nRateDenominator = 1001;
  uint8_t big[300] = {};
  in.pExt9CData = big;
  in.nExt9CLength = 257;
  in.nExt9CValue = 9;
  uint8_t key[40];
  for (int i = 0; i < 40; ++i) key[i] = static_cast<uint8_t>(i);
  in.pExtB0Data = key;
  in.nExtB0Length = 40;
  in.nWidth = 1280;
  in.nHeight = 720;
  PlayFrameInfo out;
  CSFStreamParser::Convert(in, &out);
  EXPECT_EQ(+out.nSize, 423u);
  EXPECT_EQ(out.nChannels, 1);
  EXPECT_EQ(out.byExt96[0], 1);
  EXPECT_EQ(+out.nCheckResult, 0u);
  EXPECT_FLOAT_EQ(+out.fFrameRate, 29.97003f);
  EXPECT_EQ(+out.nExt9CLength, 0u);
  EXPECT_EQ(+out.nExt9CValue, 0u);
  EXPECT_EQ(out.extB0Data[31], 31);
  EXPECT_EQ(+out.nExt9B[0], 1280u);
  // The second conversion writes into the same record, so a zero denominator must overwrite the
  // earlier rate with 0 instead of dividing or leaving 29.97 behind.
  in.nRateDenominator = 0;
  CSFStreamParser::Convert(in, &out);
  EXPECT_EQ(+out.fFrameRate, 0.0f);
}

// Both counts matter: 1 row by 4 columns is tiled, but 9 columns are too many and 0 rows rule out
// tiling whatever the columns are.
TEST(FrameRecordTest, TiledFrameRule) {
  PlayFrameInfo f{};
  f.nTileRows = 1;
  f.nTileColumns = 4;
  EXPECT_TRUE(IsTiledFrame(f));
  f.nTileColumns = 9;
  EXPECT_FALSE(IsTiledFrame(f));
  f.nTileRows = 0;
  f.nTileColumns = 4;
  EXPECT_FALSE(IsTiledFrame(f));
}

}  // namespace
}  // namespace playsdk
