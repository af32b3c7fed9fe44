// What a sound record's number tells of it and the last record of its track
// (CutFrameJoin).
#include <gtest/gtest.h>

#include <vector>

#include "platform/play/AudioDecode/CutFrameJoin.h"

namespace playsdk {
namespace {

// What a sound payload's number tells of it and the last one of its track,
// over the numbers' domain: a counter once it has stepped by one for the
// records it takes, across 2^31 and the wrap at 2^32; from then on a record
// numbered one past continues the last, and records lost, delivered twice or
// overtaken are breaks that leave the counter known; never a continuation for
// numbers alike, behind or drawn, a counter that cycles through as many
// numbers as that run or fewer (a lap of it lost hides behind a step by one),
// numbers a parser counted or a counter that never steps by one for as long,
// and after a number behind or again that is no copy and no late record only
// once the counter has stepped by one again as long.
TEST(CutFrameJoinTest, OnlyOnePastAKnownCounterContinuesAndItsBreaksKeepItKnown) {
  // Steps by one in a row that show a counter: a counter that shows them
  // cycles through 32 numbers or more, so a lap of it lost in a row is at
  // least 32 records, more bytes than the longest AMR frame: a frame ends in
  // it, and moving time stamps show it. Not the join's own constant: a run
  // shorter or longer fails the rows.
  constexpr uint32_t kIn = 31;
  constexpr uint8_t kVsav = 8, kVsavExt94 = 13, kNew = 4;
  // A record: its number and its bytes (records of one identity are copies).
  struct Record {
    uint32_t number;
    int identity;
  };
  struct Row {
    const char* name;
    uint8_t streamType;
    std::vector<Record> records;
    std::vector<size_t> continuing;  // the records that continue the one before
    std::vector<size_t> breaking;    // the records the counter shows as breaks
  };
  int identities = 0;
  auto from = [&](uint32_t first, uint32_t count) {
    std::vector<Record> out;
    for (uint32_t i = 0; i < count; ++i) out.push_back({first + i, identities++});
    return out;
  };
  auto numbers = [&](const std::vector<uint32_t>& list) {
    std::vector<Record> out;
    for (const uint32_t n : list) out.push_back({n, identities++});
    return out;
  };
  auto join = [](std::vector<Record> a, const std::vector<Record>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  auto range = [](size_t first, size_t last) {
    std::vector<size_t> out;
    for (size_t i = first; i <= last; ++i) out.push_back(i);
    return out;
  };
  auto indexes = [](std::vector<size_t> a, const std::vector<size_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const uint32_t top = 0xFFFFFFFFu, half = 0x80000000u;
  std::vector<uint32_t> alike, cycling, lossy;
  for (uint32_t i = 0; i < 4 * kIn; ++i) alike.push_back(i / 2);
  // A counter that cycles through as many numbers as the run asked for: a
  // step by one in it may follow a whole lap lost.
  for (uint32_t i = 0; i < 4 * kIn; ++i) cycling.push_back(i % kIn);
  // A counter losing every third record never steps by one long enough.
  for (uint32_t i = 0; i < 4 * kIn; ++i)
    if (i % 3 != 2) lossy.push_back(i);
  // The counter shown, and 4 records more: c records numbered 5 on, `next`
  // the number after them.
  const uint32_t c = kIn + 4, next = 5 + c;
  const std::vector<Record> counted = from(5, c);
  // The last record again, byte for byte, then the counter going on.
  const std::vector<Record> copied = join(join(counted, {counted.back()}), from(next, 11));
  // The oldest record kept for telling a copy again, byte for byte.
  const std::vector<Record> copiedOld =
      join(join(counted, {counted[c - CutFrameJoin::kRecentPayloads]}), from(next, 11));
  // `next` overtaken by the one after it, which skips it; it comes late.
  const std::vector<Record> overtaken = join(counted, numbers({next + 1, next, next + 2, next + 3, next + 4}));
  const Row rows[] = {
      {"a counter", kVsav, from(5, c + 8), range(kIn, c + 7), {}},
      {"a counter in frames with extension 0x94", kVsavExt94, from(5, c + 8), range(kIn, c + 7), {}},
      {"across 2^31", kVsav, from(half - 10, c + 8), range(kIn, c + 7), {}},
      {"across the wrap", kVsav, from(top - 10, c + 8), range(kIn, c + 7), {}},
      {"records lost", kVsav, join(counted, from(next + 3, 12)), indexes(range(kIn, c - 1), range(c + 1, c + 11)), {c}},
      {"a record delivered twice", kVsav, copied, indexes(range(kIn, c - 1), range(c + 1, c + 11)), {c}},
      {"an old record delivered again", kVsav, copiedOld, indexes(range(kIn, c - 1), range(c + 2, c + 11)),
       {c, c + 1}},
      {"a record overtaken", kVsav, overtaken, indexes(range(kIn, c - 1), {c + 3, c + 4}), {c, c + 1, c + 2}},
      {"a number again, other bytes", kVsav, join(counted, from(next - 1, kIn + 4)),
       indexes(range(kIn, c - 1), range(c + kIn, c + kIn + 3)), {}},
      {"a number behind that no gap skipped", kVsav, join(counted, from(next - 2, kIn + 4)),
       indexes(range(kIn, c - 1), range(c + kIn, c + kIn + 3)), {}},
      {"a restart", kVsav, join(counted, from(0, kIn + 4)), indexes(range(kIn, c - 1), range(c + kIn, c + kIn + 3)),
       {}},
      {"a counter losing every third record", kVsav, numbers(lossy), {}, {}},
      {"numbers alike by two", kVsav, numbers(alike), {}, {}},
      {"a counter cycling through as many numbers as the run", kVsav, numbers(cycling), {}, {}},
      {"no numbers", kVsav, numbers(std::vector<uint32_t>(20, 0)), {}, {}},
      {"numbers a parser counted", kNew, from(1, c + 8), {}, {}},
  };
  for (const Row& row : rows) {
    CutFrameJoin joins;
    std::vector<size_t> continuing, breaking;
    for (size_t i = 0; i < row.records.size(); ++i) {
      const uint8_t body[4] = {static_cast<uint8_t>(row.records[i].identity), 0x3C, 0x55,
                               static_cast<uint8_t>(row.records[i].identity >> 8)};
      PlayFrameInfo frame{};
      frame.nType = kFrameTypeAudio;
      frame.nStreamType = row.streamType;
      frame.nSequence = row.records[i].number;
      frame.pBody = body;
      frame.nBodyLength = sizeof(body);
      const Join told = joins.Next(frame);
      if (told == Join::Continues) continuing.push_back(i);
      if (told == Join::Breaks) breaking.push_back(i);
    }
    EXPECT_EQ(continuing, row.continuing) << row.name;
    EXPECT_EQ(breaking, row.breaking) << row.name;
  }
}

}  // namespace
}  // namespace playsdk
