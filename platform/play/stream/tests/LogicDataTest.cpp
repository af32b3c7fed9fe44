// The input window and the small conversions the format parsers share.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <numeric>

#include "platform/play/stream/LogicData.h"
#include "platform/play/stream/StreamParseBase.h"

namespace Daver::StreamParser {
namespace {

std::vector<uint8_t> RisingBytes(size_t n, uint8_t first) {
  std::vector<uint8_t> v(n);
  std::iota(v.begin(), v.end(), first);
  return v;
}

// Growing an empty buffer gives 16,384 bytes. From there a step doubles the capacity up to 262,144
// and then adds 65,536: 262,144 + 65,536 = 327,680, then 393,216.
TEST(GrowBuffer, GrowthStepsDoubleThenAdd64K) {
  GrowBuffer b;
  const int32_t steps[] = {16384, 32768, 65536, 131072, 262144, 327680, 393216};
  for (int32_t step : steps) {
    ASSERT_EQ(b.grow(), 0);
    EXPECT_EQ(b.capacity(), step);
  }
}

// The buffer starts at 16 bytes, so the first 10 fit and the next 20,000 force it to grow. The
// second run starts at value 50, so a lost or shifted byte at the join would show.
TEST(GrowBuffer, AppendKeepsContentAcrossGrowth) {
  GrowBuffer b;
  ASSERT_EQ(b.initialise(16), 0);
  const auto first = RisingBytes(10, 0);
  const auto second = RisingBytes(20000, 50);
  ASSERT_EQ(b.append(first.data(), 10), 0);
  ASSERT_EQ(b.append(second.data(), 20000), 0);
  EXPECT_EQ(b.length(), 20010);
  EXPECT_EQ(0, std::memcmp(b.data(), first.data(), 10));
  EXPECT_EQ(0, std::memcmp(b.data() + 10, second.data(), 20000));
  // A null source with a positive length is refused, while a length of 0 succeeds and adds
  // nothing, so the length stays 20,010 through both calls.
  EXPECT_EQ(b.append(nullptr, 4), kWindowBadArgument);
  EXPECT_EQ(b.append(first.data(), 0), 0);
  EXPECT_EQ(b.length(), 20010);
}

// Position 0 is the first carried byte. After keepFrom(6) four bytes are carried, so positions 0
// to 3 read 6 to 9 and position 4 is the first byte of the new input, 14 in total.
TEST(LogicData, PositionsRunThroughCarriedBytesIntoTheInput) {
  CLogicData w;
  ASSERT_EQ(w.prepare(), 0);
  const auto a = RisingBytes(10, 0);
  ASSERT_EQ(w.setInput(a.data(), 10), 0);
  ASSERT_EQ(w.keepFrom(6), 0);  // carries 6..9
  const auto b = RisingBytes(10, 100);
  ASSERT_EQ(w.setInput(b.data(), 10), 0);
  EXPECT_EQ(w.length(), 14);
  EXPECT_EQ(w.byteAt(0), 6);
  EXPECT_EQ(w.byteAt(3), 9);
  EXPECT_EQ(w.byteAt(4), 100);
  EXPECT_EQ(w.byteAt(13), 109);
  // Reads outside the window return 0 instead of failing, so a caller must compare with length()
  // to tell a missing byte from a real zero.
  EXPECT_EQ(w.byteAt(14), 0);
  EXPECT_EQ(w.byteAt(-1), 0);
  // The six bytes dropped before position 0 count as consumed; the four carried ones do not.
  EXPECT_EQ(w.consumedTotal(), 6);
}

TEST(LogicData, SpanAcrossTheBoundaryMovesExactlyTheMissingInputBytes) {
  CLogicData w;
  ASSERT_EQ(w.prepare(), 0);
  const auto a = RisingBytes(10, 0);
  ASSERT_EQ(w.setInput(a.data(), 10), 0);
  ASSERT_EQ(w.keepFrom(6), 0);
  const auto b = RisingBytes(10, 100);
  ASSERT_EQ(w.setInput(b.data(), 10), 0);

  // Positions 2 and 3 are carried and 4 to 6 lie in the input. Three input bytes must join the
  // carried ones to make the span contiguous, which moves the carried end from 4 to 7.
  const uint8_t* s = w.span(2, 5);  // 8, 9, 100, 101, 102
  ASSERT_NE(s, nullptr);
  const uint8_t want[] = {8, 9, 100, 101, 102};
  EXPECT_EQ(0, std::memcmp(s, want, 5));
  EXPECT_EQ(w.length(), 14);  // the window itself is unchanged
  // A span starting at the new carried end reads straight from the input.
  const uint8_t* next = w.span(7, 3);
  EXPECT_EQ(next, b.data() + 3);
  // A span wholly inside the input points into it.
  EXPECT_EQ(w.span(10, 4), b.data() + 6);
  // Positions 12 to 14 would need a window of 15 bytes. A start equal to the length is refused as
  // well, even for a span of 0 bytes.
  EXPECT_EQ(w.span(12, 3), nullptr);
  EXPECT_EQ(w.span(-1, 2), nullptr);
  EXPECT_EQ(w.span(14, 0), nullptr);
}

// A parser may hold one span while it asks for another, so growth must not free the storage that
// earlier spans point into.
TEST(LogicData, SpansHandedOutStayValidWhenTheCarriedBufferGrows) {
  CLogicData w;
  ASSERT_EQ(w.prepare(), 0);
  const auto a = RisingBytes(16000, 0);
  ASSERT_EQ(w.setInput(a.data(), 16000), 0);
  ASSERT_EQ(w.keepFrom(0), 0);
  const auto b = RisingBytes(40000, 7);
  ASSERT_EQ(w.setInput(b.data(), 40000), 0);
  const uint8_t* early = w.span(0, 100);  // in the carried bytes
  ASSERT_NE(early, nullptr);
  // The span ends at 45,000, so 29,000 input bytes have to join the 16,000 carried ones. Its first
  // 1,000 bytes come from the first input and the rest from the second.
  const uint8_t* wide = w.span(15000, 30000);  // forces the carried buffer to grow
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(w.spanOverflow(), 1);
  EXPECT_EQ(0, std::memcmp(early, a.data(), 100));  // still readable (ASan would object)
  EXPECT_EQ(0, std::memcmp(wide, a.data() + 15000, 1000));
  EXPECT_EQ(0, std::memcmp(wide + 1000, b.data(), 29000));
}

TEST(LogicData, KeepFromRefusesPositionsOutsideTheWindow) {
  CLogicData w;
  ASSERT_EQ(w.prepare(), 0);
  EXPECT_EQ(w.keepFrom(0), kWindowNoMemory);  // no input yet
  const auto a = RisingBytes(8, 0);
  ASSERT_EQ(w.setInput(a.data(), 8), 0);
  // The length itself is already outside: at least one byte has to be kept. The refused calls
  // leave the window alone, which is why keepFrom(5) can still keep bytes 5, 6 and 7.
  EXPECT_EQ(w.keepFrom(8), kWindowBadArgument);
  EXPECT_EQ(w.keepFrom(-1), kWindowBadArgument);
  ASSERT_EQ(w.keepFrom(5), 0);
  const uint8_t* data = nullptr;
  int32_t length = 0;
  w.remain(&data, &length);
  ASSERT_EQ(length, 3);
  EXPECT_EQ(data[0], 5);
}

// Bytes survive the next input only if keepFrom was called before it; otherwise the new input
// replaces them.
TEST(LogicData, InputWithoutKeepDropsEverythingBefore) {
  CLogicData w;
  ASSERT_EQ(w.prepare(), 0);
  const auto a = RisingBytes(8, 0);
  ASSERT_EQ(w.setInput(a.data(), 8), 0);
  const auto b = RisingBytes(4, 50);
  ASSERT_EQ(w.setInput(b.data(), 4), 0);
  EXPECT_EQ(w.length(), 4);
  EXPECT_EQ(w.byteAt(0), 50);
  EXPECT_EQ(w.setInput(nullptr, 4), kWindowNoMemory);
  EXPECT_EQ(w.length(), 4);  // a refused input leaves the window as it was
}

TEST(LogicData, ResetEmptiesBytesAndTotals) {
  CLogicData w;
  ASSERT_EQ(w.prepare(), 0);
  const auto a = RisingBytes(8, 0);
  ASSERT_EQ(w.setInput(a.data(), 8), 0);
  ASSERT_EQ(w.keepFrom(2), 0);
  // Six carried bytes and eight input bytes are now in the window, so reset has to clear both
  // parts.
  ASSERT_EQ(w.setInput(a.data(), 8), 0);
  w.setFramePosition(5, 1);
  w.reset();
  EXPECT_EQ(w.length(), 0);
  // Starting at -1 proves that the zeros below were written by framePositions.
  int64_t body = -1, frame = -1;
  w.framePositions(&body, &frame);
  EXPECT_EQ(body, 0);
  EXPECT_EQ(frame, 0);
}

TEST(LogicData, ManySmallInputsOfOneFrameCopyEachPieceOnce) {
  // A frame arriving in 1,400-byte pieces: each input keeps everything since the
  // frame start. The kept bytes must stay in place, not be copied again per input.
  CLogicData w;
  ASSERT_EQ(w.prepare(), 0);
  const auto piece = RisingBytes(1400, 0);
  const uint8_t* firstCarried = nullptr;
  for (int i = 0; i < 8; ++i) {  // 11,200 bytes: within the first buffer
    ASSERT_EQ(w.setInput(piece.data(), 1400), 0);
    // The second input is the first one that finds carried bytes, so the address is taken here.
    // The eight pieces total 11,200 bytes, below the first capacity of 16,384, so no growth may
    // move it.
    if (i == 1) {
      firstCarried = w.span(0, 1);
    } else if (i > 1) {
      EXPECT_EQ(w.span(0, 1), firstCarried) << "input " << i;
    }
    ASSERT_EQ(w.keepFrom(0), 0);
  }
}

// ---- Shared conversions

TEST(Conversions, PackedDateTime) {
  ParsedFrameInfo r{};
  // Zero unpacks to year 2000 with month 0 and day 0: the fields are not corrected into a valid
  // date.
  UnpackDateTime(0, r);
  EXPECT_EQ(r.nYear, 2000);
  EXPECT_EQ(r.nMonth, 0);
  EXPECT_EQ(r.nDay, 0);
  EXPECT_EQ(r.nHour, 0);
  // From the top bit down: 6 bits of year counted from 2000, 4 of month, 5 of day, 5 of hour, 6 of
  // minute and 6 of second.
  const uint32_t packed = (26u << 26) | (12u << 22) | (13u << 17) | (23u << 12) | (59u << 6) | 58u;
  UnpackDateTime(packed, r);
  EXPECT_EQ(r.nYear, 2026);
  EXPECT_EQ(r.nMonth, 12);
  EXPECT_EQ(r.nDay, 13);
  EXPECT_EQ(r.nHour, 23);
  EXPECT_EQ(r.nMinute, 59);
  EXPECT_EQ(r.nSecond, 58);
  EXPECT_EQ(r.nMillisecond, 0);
}

TEST(Conversions, CalendarSecondsInUtc) {
  // The zone is pinned so that the expected seconds do not depend on the machine. It stays set for
  // the rest of the process.
  setenv("TZ", "UTC", 1);
  tzset();
  ParsedFrameInfo r{};
  r.nYear = 2026;
  r.nMonth = 12;
  r.nDay = 13;
  r.nHour = 8;
  r.nMinute = 30;
  r.nSecond = 15;
  // 20,800 days of 86,400 seconds give 1,797,120,000, and 08:30:15 adds 30,615.
  EXPECT_EQ(CalendarSeconds(r), 1797150615);
  r.nYear = 1970;
  r.nMonth = 1;
  r.nDay = 1;
  r.nHour = r.nMinute = r.nSecond = 0;
  EXPECT_EQ(CalendarSeconds(r), 0);
}

TEST(Conversions, SampleRatesAndSampleSizes) {
  // The position in this table is the rate index. Indexes 0 and 2 both mean 8,000, and an index
  // without a rate gives 0, as does a negative one.
  const int32_t rates[] = {8000, 4000, 8000, 11025, 16000, 20000, 22050, 32000, 44100, 48000, 0, 0};
  for (int32_t i = 0; i < 12; ++i) {
    EXPECT_EQ(AudioSampleRate(i), rates[i]) << i;
  }
  EXPECT_EQ(AudioSampleRate(-1), 0);
  EXPECT_EQ(AudioBitsPerSample(7), 8);
  EXPECT_EQ(AudioBitsPerSample(48), 8);
  EXPECT_EQ(AudioBitsPerSample(14), 16);
}

TEST(Conversions, FrameHelperCarriesIFrameFieldsToLaterFrames) {
  CFrameHelper helper;
  ParsedFrameInfo i{};
  i.nType = FRAME_TYPE_VIDEO;
  i.nSubType = FRAME_SUBTYPE_I;
  i.nEncodeType = 2;
  i.nWidth = 1920;
  i.nHeight = 1080;
  i.nFrameRate = 25;
  i.nScanMode = 1;
  helper.Apply(i);
  ParsedFrameInfo p{};
  p.nType = FRAME_TYPE_VIDEO;
  p.nSubType = FRAME_SUBTYPE_P;
  p.nWidth = 5;
  helper.Apply(p);
  EXPECT_EQ(p.nEncodeType, 2);
  EXPECT_EQ(p.nWidth, 1920);
  EXPECT_EQ(p.nScanMode, 1);
}

}  // namespace
}  // namespace Daver::StreamParser
