// Frame headers and the frame reader: accepted and refused headers, and the
// same bodies whatever the split of the byte stream.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "messaging/wire/Frame.h"
#include "messaging/wire/tests/WireTestUtil.h"

namespace messaging::wire {
namespace {

using testing::hex;
using testing::unhex;

// Records what the reader reports. Each body is copied out of its view, so the frames can still be
// compared after feed has returned.
struct Collect : FrameReader::Sink {
  std::vector<std::string> frames;
  std::vector<KWMessageHeader> bad;
  void onFrame(std::string_view body) override { frames.emplace_back(body); }
  void onBadHeader(const KWMessageHeader& h) override { bad.push_back(h); }
};

TEST(Framing, HeaderReadsBigEndianLength) {
  // The string from unhex is a temporary that lives until the end of this statement, just long
  // enough for the pointer.
  const auto h = headerWithData(reinterpret_cast<const uint8_t*>(unhex("02 00 00 00 01 00").data()));
  EXPECT_EQ(h.version, 2);
  EXPECT_EQ(h.extension, 0);
  EXPECT_EQ(h.length, 256u);
  EXPECT_EQ(hex(frame(unhex("08 01"))), "02 00 00 00 00 02 08 01");
}

TEST(Framing, OutOfStepHeadersStopTheReaderWithoutAllocating) {
  const std::pair<const char*, const char*> bad[] = {
      {"length 0", "02 00 00 00 00 00"},
      {"version 1", "01 00 00 00 00 10"},
      {"10,000,000 bytes", "02 00 00 98 96 80"},
      {"all ones", "02 00 ff ff ff ff"},
  };
  for (const auto& [name, bytes] : bad) {
    FrameReader reader;
    Collect sink;
    const std::string stream = unhex(bytes) + unhex("08 01");
    // Six of the eight bytes count as consumed: the refused header alone, not the two bytes behind
    // it.
    EXPECT_EQ(reader.feed(stream, sink), 6u) << name;
    ASSERT_EQ(sink.bad.size(), 1u) << name;
    EXPECT_EQ(reader.state(), FrameReader::State::Stopped) << name;
    EXPECT_EQ(reader.wanted(), 0u) << name;
    reader.reset();
    EXPECT_EQ(reader.state(), FrameReader::State::Header);
  }
}

TEST(Framing, ExtensionByteIsIgnoredAndTheLargestBodyIsAccepted) {
  FrameReader reader;
  Collect sink;
  // The second byte, ff, must not change the outcome; the length 0x10 matches the 16 bytes that
  // follow.
  reader.feed(unhex("02 ff 00 00 00 10") + std::string(16, 'x'), sink);
  ASSERT_EQ(sink.frames.size(), 1u);
  EXPECT_EQ(sink.frames[0].size(), 16u);

  FrameReader large;
  // One below the 10,000,000 refused above, so the limit itself is exclusive.
  large.feed(unhex("02 00 00 98 96 7f"), sink);  // 9,999,999
  EXPECT_TRUE(sink.bad.empty());
  EXPECT_EQ(large.state(), FrameReader::State::Body);
  EXPECT_EQ(large.wanted(), kMaxReadChunk);
  large.feed(std::string(1000, 'y'), sink);
  // With 9,998,999 bytes still to come, the reader goes on asking for one full chunk, not for the
  // whole rest.
  EXPECT_EQ(large.wanted(), kMaxReadChunk);
}

TEST(Framing, AnySplitOfTheStreamGivesTheSameFrames) {
  std::vector<std::string> bodies;
  std::string stream;
  for (int i = 1; i <= 40; ++i) {
    // Lengths and letters vary so that a lost or shifted byte shows up: i = 9 gives 333 % 300 + 1
    // = 34 times 'j'.
    bodies.push_back(std::string(static_cast<size_t>(i * 37 % 300 + 1), static_cast<char>('a' + i % 26)));
    stream += frame(bodies.back());
  }
  // Cuts are ascending offsets into the stream; the last feed, after the loop, delivers what
  // remains behind the final cut.
  auto run = [&](const std::vector<size_t>& cuts) {
    FrameReader reader;
    Collect sink;
    size_t at = 0;
    for (size_t cut : cuts) {
      reader.feed(std::string_view(stream).substr(at, cut - at), sink);
      at = cut;
    }
    reader.feed(std::string_view(stream).substr(at), sink);
    return sink.frames;
  };
  // Steps of 1 to 5 bytes cannot hold a six-byte header, so the reader has to assemble it across
  // calls.
  for (size_t step = 1; step <= 13; ++step) {
    std::vector<size_t> cuts;
    for (size_t c = step; c < stream.size(); c += step) cuts.push_back(c);
    EXPECT_EQ(run(cuts), bodies) << "every " << step << " bytes";
  }
  // The fixed seed makes a failing round repeatable.
  std::mt19937 random(7);
  for (int round = 0; round < 50; ++round) {
    std::vector<size_t> cuts;
    // The first cut is at 0, so each round also starts with an empty feed; a piece of up to 700
    // bytes can span several frames.
    for (size_t c = 0; c < stream.size(); c += random() % 700 + 1) cuts.push_back(c);
    EXPECT_EQ(run(cuts), bodies) << "random round " << round;
  }
}

}  // namespace
}  // namespace messaging::wire
