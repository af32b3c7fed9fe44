// The analyzer behind the handle functions: detection before the first frame,
// the frame queue, reset, the handle table and object-list conversion.
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/play/stream/ParsedFrameInfo.h"
#include "platform/play/stream/StreamParser.h"
#include "platform/play/stream/VSAVStream.h"
#include "platform/play/stream/testing/VsavWriter.h"
#include "platform/play/stream/tests/StreamTestSupport.h"

namespace Daver::StreamParser {
namespace {

// Owns one analyzer for the length of a test, so an early return from a failed ASSERT still frees
// its table slot. Use it as a local and do not copy it: a copy would destroy the same handle
// number again.
class Handle {
 public:
  Handle() : h_(StreamParser_Create(1048576)) {}
  ~Handle() {
    // 0 is what Create returns when it has no handle to give, so there is nothing to destroy.
    if (h_ != 0) {
      StreamParser_Destroy(h_);
    }
  }
  int32_t operator*() const { return h_; }
  int32_t Feed(const std::vector<uint8_t>& bytes) {
    return StreamParser_InputData(h_, bytes.data(), static_cast<int32_t>(bytes.size()));
  }
  int32_t Remain() const {
    const uint8_t* data = nullptr;
    // Starts at -1, which no real remainder can be, so a call that leaves it unset is not mistaken
    // for an empty buffer.
    int32_t length = -1;
    StreamParser_GetRemainData(h_, &data, &length);
    return length;
  }
  // Takes the waiting records out of the queue to count them. Call it while the bytes last fed are
  // still alive, since records point into them.
  size_t Count() {
    std::vector<CollectedFrame> got;
    DrainFrames(h_, got);
    return got.size();
  }

 private:
  int32_t h_;
};

// A new writer each time means that every stream starts again at sequence 0, which the reset test
// relies on. With the default format a frame is its payload plus 48 bytes: 24 header, 16
// extensions and 8 trailer.
std::vector<uint8_t> VsavStream(int frames, size_t payload) {
  VsavWriter w;
  std::vector<uint8_t> out;
  for (int i = 0; i < frames; ++i) {
    w.AppendVideo(i == 0 ? VSAV_FRAME_I : VSAV_FRAME_P, Pattern(payload, static_cast<uint8_t>(i)), out);
  }
  return out;
}

TEST(Analyzer, FirstFramesComeOutOnceDetectionHas4096Bytes) {
  const auto stream = VsavStream(20, 300);  // 348 bytes a frame
  Handle h;
  ASSERT_NE(*h, 0);
  size_t fed = 0;
  size_t frames = 0;
  // Four pieces go in here, 4000 bytes in all, which stays just below the 4096 that detection
  // waits for. The remaining 2960 of the 6960 bytes then release all 20 frames at once.
  while (fed + 1000 < 4096) {
    std::vector<uint8_t> piece(stream.begin() + static_cast<std::ptrdiff_t>(fed),
                               stream.begin() + static_cast<std::ptrdiff_t>(fed + 1000));
    EXPECT_EQ(h.Feed(piece), SP_ERR_NOT_RECOGNISED);
    fed += 1000;
    EXPECT_EQ(h.Remain(), static_cast<int32_t>(fed));  // everything is kept
    EXPECT_EQ(h.Count(), 0u);
  }
  std::vector<uint8_t> rest(stream.begin() + static_cast<std::ptrdiff_t>(fed), stream.end());
  EXPECT_EQ(h.Feed(rest), SP_OK);
  frames = h.Count();
  EXPECT_EQ(frames, 20u);
  EXPECT_EQ(h.Remain(), 0);  // the stream ended with a whole frame
}

TEST(Analyzer, RecordsNotTakenBeforeTheNextInputAreLost) {
  const auto stream = VsavStream(30, 300);
  Handle h;
  // The stream is 30 x 348 = 10440 bytes, so the half is 5220, exactly 15 frames. Frames 0 to 14
  // are in the first piece and 15 to 29 in the second; had the early records survived, the front
  // one would carry 0.
  const size_t half = stream.size() / 2;
  // Records point into the pieces: both stay alive while they are read.
  const std::vector<uint8_t> first(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(half));
  const std::vector<uint8_t> second(stream.begin() + static_cast<std::ptrdiff_t>(half), stream.end());
  EXPECT_EQ(h.Feed(first), SP_OK);
  EXPECT_EQ(h.Feed(second), SP_OK);
  std::vector<CollectedFrame> got;
  DrainFrames(*h, got);
  ASSERT_FALSE(got.empty());
  EXPECT_GT(got.front().info.nSequence, 5);  // the first half's records are gone
  ParsedFrameInfo record{};
  EXPECT_EQ(StreamParser_GetFrame(*h, &record), SP_ERR_NO_FRAME);
}

TEST(Analyzer, UnrecognisedBytesAreKeptUpToOneMegabyteThenCutToFour) {
  Handle h;
  const std::vector<uint8_t> junk(64 * 1024, 0x33);
  int32_t expected = 0;
  // Sixteen pieces of 65536 bytes fill the limit of 1048576 exactly and are all kept. Only the
  // seventeenth, fed after the loop, goes over it and triggers the cut.
  while (expected + 64 * 1024 <= 1048576) {
    EXPECT_EQ(h.Feed(junk), SP_ERR_NOT_RECOGNISED);
    expected += 64 * 1024;
    ASSERT_EQ(h.Remain(), expected);
  }
  EXPECT_EQ(h.Feed(junk), SP_ERR_NOT_RECOGNISED);
  EXPECT_EQ(h.Remain(), 4);
  // Detection goes on: a VSAV stream after the junk is still found.
  const auto stream = VsavStream(20, 300);
  EXPECT_EQ(h.Feed(stream), SP_OK);
  EXPECT_EQ(h.Count(), 20u);
}

TEST(Analyzer, TypeWithoutParserLeavesTheAnalyzerInertAndSaysSo) {
  Handle h;
  // 5000 bytes are enough for detection to run on the first call. The type found then sticks: the
  // valid VSAV stream fed next gets the same refusal, and none of its bytes are kept.
  std::vector<uint8_t> mp4(5000, 0x33);
  std::memcpy(mp4.data() + 4, "ftyp", 4);
  EXPECT_EQ(h.Feed(mp4), SP_ERR_NO_PARSER);
  const auto stream = VsavStream(20, 300);
  EXPECT_EQ(h.Feed(stream), SP_ERR_NO_PARSER);
  EXPECT_EQ(h.Count(), 0u);
  EXPECT_EQ(h.Remain(), 0);
}

TEST(Analyzer, ResetDropsBytesButKeepsTheParser) {
  Handle h;
  auto stream = VsavStream(20, 300);
  stream.resize(stream.size() - 100);  // the last frame is cut
  EXPECT_EQ(h.Feed(stream), SP_OK);
  // Nineteen whole frames are consumed, and of the twentieth 348 - 100 = 248 bytes wait for their
  // end.
  EXPECT_EQ(h.Remain(), 248);
  EXPECT_EQ(StreamParser_Reset(*h), SP_OK);
  EXPECT_EQ(h.Remain(), 0);
  ParsedFrameInfo record{};
  // The 19 records were never taken, so this shows that the reset empties the queue as well as the
  // byte buffer.
  EXPECT_EQ(StreamParser_GetFrame(*h, &record), SP_ERR_NO_FRAME);
  // No new detection is needed: small frames come out right away, and the
  // parser's sequence tracking goes on from the old stream.
  std::vector<CollectedFrame> got;
  const auto more = VsavStream(2, 100);
  EXPECT_EQ(h.Feed(more), SP_OK);
  DrainFrames(*h, got);
  // The old stream got as far as sequence 18 and the new one starts at 0, so a lost record with
  // number -1 comes ahead of the two real frames.
  ASSERT_EQ(got.size(), 3u) << Describe(got);
  EXPECT_EQ(got[0].info.nCheckResult, FRAME_CHECK_LOST);
  EXPECT_EQ(got[0].info.nSequence, -1);
  EXPECT_EQ(got[1].info.nSequence, 0);
}

TEST(Analyzer, NullArgumentsAreRefused) {
  Handle h;
  // A null input pointer has its own code here, unlike the null output pointers below.
  EXPECT_EQ(StreamParser_InputData(*h, nullptr, 10), SP_ERR_NO_MEMORY);
  const uint8_t* data = nullptr;
  int32_t length = 0;
  EXPECT_EQ(StreamParser_GetRemainData(*h, nullptr, &length), SP_ERR_BAD_ARGUMENT);
  EXPECT_EQ(StreamParser_GetRemainData(*h, &data, nullptr), SP_ERR_BAD_ARGUMENT);
  EXPECT_EQ(StreamParser_GetFrame(*h, nullptr), SP_ERR_BAD_ARGUMENT);
}

// A parser's own record count steps by one over the whole 32-bit domain: from
// its start, across 2^31 (where a signed count would overflow) and across the
// wrap at 2^32, the numbers the records carry read one above the last as the
// play record reads them, unsigned; a skipped number and a restart too.
TEST(RecordCounterTest, NumbersStepByOneAcross2To31AndTheWrap) {
  // Six steps from 0x7FFFFFFD end at 0x80000002, past the signed limit, and six from 0xFFFFFFFD
  // end at 2, past the wrap.
  for (const uint32_t first : {0u, 1u, 0x7FFFFFFDu, 0xFFFFFFFDu}) {
    RecordCounter count(first);
    uint32_t expected = first;
    for (int i = 0; i < 6; ++i) {
      const int32_t number = count.Take();
      EXPECT_EQ(static_cast<uint32_t>(number), expected) << "from " << first << ", record " << i;
      ++expected;
    }
    // Next only looks at the coming number. Skip then uses up first + 6, which leaves first + 7
    // for the following Take.
    EXPECT_EQ(count.Next(), first + 6);
    count.Skip();
    EXPECT_EQ(static_cast<uint32_t>(count.Take()), first + 7) << "from " << first << ": a lost record's number";
  }
  // The same counter seen as signed values: INT32_MAX is followed by INT32_MIN, and further down
  // -1 by 0.
  RecordCounter count(0x7FFFFFFFu);
  EXPECT_EQ(count.Take(), INT32_MAX);
  EXPECT_EQ(count.Take(), INT32_MIN);
  count.Restart(INT32_MAX);
  EXPECT_EQ(count.Take(), INT32_MAX) << "read again with its number";
  RecordCounter top(0xFFFFFFFFu);
  EXPECT_EQ(top.Take(), -1);
  EXPECT_EQ(top.Take(), 0);
}

TEST(Handles, UnknownHandlesAreRefused) {
  ParsedFrameInfo record{};
  const uint8_t byte = 0;
  // These lie outside the valid range of 1 to 1023 on both sides. The handle destroyed further
  // down covers the other case, a number in range whose slot is free.
  for (int32_t bad : {0, -1, 1023 + 1, 5000}) {
    EXPECT_EQ(StreamParser_InputData(bad, &byte, 1), SP_ERR_BAD_HANDLE);
    EXPECT_EQ(StreamParser_GetFrame(bad, &record), SP_ERR_BAD_HANDLE);
    EXPECT_EQ(StreamParser_Reset(bad), SP_ERR_BAD_HANDLE);
    EXPECT_EQ(StreamParser_Destroy(bad), SP_ERR_BAD_HANDLE);
  }
  const int32_t h = StreamParser_Create(0);
  ASSERT_EQ(StreamParser_Destroy(h), SP_OK);
  EXPECT_EQ(StreamParser_InputData(h, &byte, 1), SP_ERR_BAD_HANDLE);
  EXPECT_EQ(StreamParser_Destroy(h), SP_ERR_BAD_HANDLE);
}

// Needs an empty table at the start, so other tests in the process must have released their
// handles by then.
TEST(Handles, TableHolds1023AnalyzersAndReusesTheLowestFreeSlot) {
  std::vector<int32_t> handles;
  for (;;) {
    const int32_t h = StreamParser_Create(0);
    if (h == 0) {
      break;
    }
    handles.push_back(h);
    // Stops the loop if Create never reports a full table.
    ASSERT_LE(handles.size(), 1023u);
  }
  EXPECT_EQ(handles.size(), 1023u);  // this test holds every slot
  EXPECT_EQ(handles.front(), 1);
  EXPECT_EQ(handles.back(), 1023);
  // The higher slot is freed first, so getting 20 back before 500 shows that the lowest free slot
  // is chosen, not the one freed first.
  ASSERT_EQ(StreamParser_Destroy(500), SP_OK);
  ASSERT_EQ(StreamParser_Destroy(20), SP_OK);
  EXPECT_EQ(StreamParser_Create(0), 20);
  EXPECT_EQ(StreamParser_Create(0), 500);
  // Empties the table again; otherwise later tests could not create a handle.
  for (int32_t h = 1; h <= 1023; ++h) {
    EXPECT_EQ(StreamParser_Destroy(h), SP_OK);
  }
}

TEST(Handles, DestroyDuringInputOnAnotherThreadIsSafe) {
  // The feeding thread keeps calling while the handle is destroyed under it
  // (twice: the second destroy must not take the running call's reference).
  const auto stream = VsavStream(40, 2000);
  for (int round = 0; round < 20; ++round) {
    const int32_t h = StreamParser_Create(0);
    ASSERT_NE(h, 0);
    std::atomic<bool> started{false};
    std::atomic<int> refused{0};
    std::thread feeder([&] {
      for (int k = 0; k < 200; ++k) {
        const int32_t rc = StreamParser_InputData(h, stream.data(), static_cast<int32_t>(stream.size()));
        // Set after the first call has returned, whatever its result, so the main thread cannot
        // wait forever and destroys a handle that has already been used.
        started = true;
        ParsedFrameInfo record{};
        while (StreamParser_GetFrame(h, &record) == SP_OK) {
          if (record.nCheckResult != FRAME_CHECK_LOST) {  // each round restarts the sequence
            ASSERT_EQ(0, std::memcmp(record.pFrame, "VSAV", 4));
          }
        }
        if (rc == SP_ERR_BAD_HANDLE) {
          ++refused;
          break;
        }
      }
    });
    while (!started) {
      std::this_thread::yield();
    }
    // EXPECT and not ASSERT, because leaving the test before the join would destroy a joinable
    // thread, and that ends the process.
    EXPECT_EQ(StreamParser_Destroy(h), SP_OK);
    StreamParser_Destroy(h);
    feeder.join();
    // Checked only after the join, when the feeder can no longer be inside a call.
    EXPECT_EQ(StreamParser_InputData(h, stream.data(), 10), SP_ERR_BAD_HANDLE);
  }
}

// ---- Object lists

struct Capture {
  // -1 is none of the kinds the tests pass, so it marks a callback that has not run.
  int32_t kind = -1;
  std::vector<uint8_t> bytes;
  int calls = 0;
};

// Copies the entries so that a test can look at them after the conversion has returned. `length`
// is used as a number of bytes, not of entries.
void CaptureEntries(int32_t kind, const void* entries, int32_t length, void* user) {
  auto* c = static_cast<Capture*>(user);
  c->kind = kind;
  ++c->calls;
  if (entries != nullptr) {
    c->bytes.assign(static_cast<const uint8_t*>(entries), static_cast<const uint8_t*>(entries) + length);
  }
}

// Each object is a 12-byte head, then its words of 4 bytes, then its points of 8 bytes holding
// four little-endian 16-bit values. The sizes are 4 + (12 + 4 + 16) + (12 + 80) = 128 bytes, which
// the truncation test depends on.
std::vector<uint8_t> ObjectList() {
  std::vector<uint8_t> v = {1, 0, 2, 0x77};  // version 1, two objects, common byte
  // object 1: id 0x01020304, class 1, 2 points, A 0x0A, one word, B 0x0B
  v.insert(v.end(), {4, 3, 2, 1, 1, 2, 0x0A, 1, 0, 0, 0, 0x0B, 9, 9, 9, 9});
  for (int p = 0; p < 2; ++p) {
    v.insert(v.end(), {static_cast<uint8_t>(p + 1), 0, 2, 0, 3, 0, 4, 0});
  }
  // object 2: id 5, class 3, 12 points of which 10 are read, no words
  v.insert(v.end(), {5, 0, 0, 0, 3, 12, 0, 0, 0, 0, 0, 0});
  for (int p = 0; p < 10; ++p) {
    v.insert(v.end(), {static_cast<uint8_t>(p), 0, 0, 0, 0, 0, 0, 0});
  }
  return v;
}

TEST(IvsObjects, InfoEntriesCarryEveryField) {
  const auto list = ObjectList();
  Capture c;
  ASSERT_EQ(StreamParser_ConvertIvsObjects(list.data(), static_cast<int32_t>(list.size()), IVS_KIND_INFO,
                                           CaptureEntries, &c),
            SP_OK);
  // Has to be an ASSERT: the copy below reads two full entries from these bytes.
  ASSERT_EQ(c.bytes.size(), 2 * sizeof(IvsObjectInfo));
  IvsObjectInfo e[2];
  std::memcpy(e, c.bytes.data(), sizeof(e));
  EXPECT_EQ(e[0].nObjectId, 0x01020304);
  EXPECT_EQ(e[0].nIsTarget, 1);
  EXPECT_EQ(e[0].nPointCount, 2);
  EXPECT_EQ(e[0].points[1].value[0], 2);
  EXPECT_EQ(e[0].points[1].value[3], 4);
  EXPECT_EQ(e[0].byCommon, 0x77);
  EXPECT_EQ(e[0].byA, 0x0A);
  EXPECT_EQ(e[0].byB, 0x0B);
  EXPECT_EQ(e[1].nObjectId, 5);
  // Class 1 became a target and class 3 does not.
  EXPECT_EQ(e[1].nIsTarget, 0);
  EXPECT_EQ(e[1].nPointCount, 10);
  EXPECT_EQ(e[1].nIndex, 1);
  EXPECT_EQ(e[1].points[9].value[0], 9);
}

TEST(IvsObjects, BriefEntriesKeepTheReceivedPointCount) {
  const auto list = ObjectList();
  Capture c;
  ASSERT_EQ(StreamParser_ConvertIvsObjects(list.data(), static_cast<int32_t>(list.size()), IVS_KIND_BRIEF,
                                           CaptureEntries, &c),
            SP_OK);
  ASSERT_EQ(c.bytes.size(), 2 * sizeof(IvsObjectBrief));
  IvsObjectBrief e[2];
  std::memcpy(e, c.bytes.data(), sizeof(e));
  EXPECT_EQ(e[0].nIsTarget, 1);
  EXPECT_EQ(e[1].nIsTarget, 0);
  // The 12 is what the list states; the info entry for the same object reports 10, the number of
  // points it holds.
  EXPECT_EQ(e[1].nPointCount, 12);
}

TEST(IvsObjects, RefusalsAndEmptyLists) {
  const auto list = ObjectList();
  const auto n = static_cast<int32_t>(list.size());
  Capture c;
  EXPECT_EQ(StreamParser_ConvertIvsObjects(nullptr, 4, 0, CaptureEntries, &c), SP_ERR_BAD_ARGUMENT);
  EXPECT_EQ(StreamParser_ConvertIvsObjects(list.data(), 0, 0, CaptureEntries, &c), SP_ERR_BAD_ARGUMENT);
  EXPECT_EQ(StreamParser_ConvertIvsObjects(list.data(), n, 2, CaptureEntries, &c), SP_ERR_BAD_KIND);
  auto wrongVersion = list;
  wrongVersion[0] = 2;
  EXPECT_EQ(StreamParser_ConvertIvsObjects(wrongVersion.data(), n, 0, CaptureEntries, &c), SP_ERR_NOT_RECOGNISED);
  std::vector<uint8_t> many = {1, 0, 201, 0};
  // Four bytes cannot hold 201 objects either, so this code shows that the count is checked before
  // the length.
  EXPECT_EQ(StreamParser_ConvertIvsObjects(many.data(), 4, IVS_KIND_INFO, CaptureEntries, &c), SP_ERR_TOO_MANY_OBJECTS);
  // Counts that run past the given bytes: refused before the callback.
  for (int32_t cut = 5; cut < n; cut += 7) {
    EXPECT_EQ(StreamParser_ConvertIvsObjects(list.data(), cut, 0, CaptureEntries, &c), SP_ERR_BAD_ARGUMENT) << cut;
  }
  // One capture served all the refusals above, so a callback from any of them would show here.
  EXPECT_EQ(c.calls, 0);
  std::vector<uint8_t> none = {1, 0, 0, 0};
  EXPECT_EQ(StreamParser_ConvertIvsObjects(none.data(), 4, 0, CaptureEntries, &c), SP_OK);
  // An empty list is a success and still reports once, with no entries.
  EXPECT_EQ(c.calls, 1);
  EXPECT_TRUE(c.bytes.empty());
}

}  // namespace
}  // namespace Daver::StreamParser
