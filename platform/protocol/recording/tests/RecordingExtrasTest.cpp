// TV-wall tasks, record status and backups, PTZ configuration and focus: the
// sweep over every class (the focus acknowledgement, which writes nothing,
// apart), every PDU through the stream reassembler, the seeded round trip
// with its known losses, and the bodies by hand: the task list and task
// information replies, the capture's Params, the 100-byte time-point records
// held to the bytes that arrived, and the focus values in the C locale.
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

#include "platform/protocol/framework/CFL_Operations.def"
#include "platform/protocol/framework/CFL_StreamBuffer.h"
#include "platform/protocol/framework/tests/FamilySweep.h"
#include "platform/protocol/framework/tests/GoldenStreams.h"
#include "platform/protocol/framework/tests/WireText.h"
#include "platform/protocol/recording/RecordingMessages.h"

using namespace cfl;
using cfl::testing::addGolden;
using cfl::testing::expectEachByteByByteGivesOneMessage;
using cfl::testing::expectRandomSplitsComeOutInOrder;
using cfl::testing::Golden;
using cfl::testing::bodyOf;
using cfl::testing::freshBody;
using cfl::testing::decodeText;
using cfl::testing::request;
using cfl::testing::SeedMode;
using cfl::testing::wireOf;
using cfl::testing::xmlReply;

// The three groups form one list, which the default sweep, the stream goldens and the seeded round
// trip each expand with a row macro of their own. All three thus cover the same classes.
#define CFL_RECORDING_EXTRA_OPERATIONS(X) \
  CFL_TV_WALL_TASK_OPERATIONS(X)          \
  CFL_RECORD_STATUS_OPERATIONS(X)         \
  CFL_PTZ_CONFIG_OPERATIONS(X)

namespace {

class RecordingExtras : public ::testing::Test {
 protected:
  // Registers the operations once for the suite; a count of 0 stops the setup, so no test runs its
  // body against an empty registry.
  static void SetUpTestSuite() { ASSERT_GT(registerRecordingOperations(), 0); }
};

// The one class whose encode writes no bytes at all.
template <class T>
constexpr bool kWritesNothing = std::is_same_v<T, CFLCUFocuseControlResponse>;

// Chooses the check at compile time. A class that writes no bytes has nothing to read back, so it
// is held to an encode result of 0 and a stream length of 0; every other class goes through the
// full round trip.
template <class T>
void sweep(const char* name) {
  if constexpr (kWritesNothing<T>) {
    T m;
    EXPECT_EQ(m.encode(), 0) << name;
    EXPECT_EQ(m.getStreamLength(), 0) << name;
  } else {
    cfl::testing::expectRoundTrip<T>(name);
  }
}

// Writes the reply's head by hand because the announced length is a parameter apart from the body.
// A test can thus announce 300 bytes and deliver 3, as the PTZ configuration test does to get a
// reply that is cut off.
std::string reply(const char* operation, const std::string& body, size_t announced) {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(announced) + "\r\nCFL_Asynch:operation=" +
         operation + "&session=1&sequence=9&unit=OP_CLIENT&id=2\r\n\r\n" + body;
}

// Collects one encoded message per request and per response that writes bytes, all from default
// objects, then adds three with values set: point-time records, a playback speed and focus values.
std::vector<Golden> goldens() {
  std::vector<Golden> out;
// The braces give each row its own scope, so rq and rs can be declared again in the next row. This
// function is no template, so the branch skipped by if constexpr must still compile for every
// Response.
#define CFL_STREAM_ROW(opcode, name, Request, Response) \
  {                                                     \
    Request rq;                                         \
    addGolden(out, #name, rq);                          \
    if constexpr (!kWritesNothing<Response>) {          \
      Response rs;                                      \
      addGolden(out, #name, rs);                        \
    }                                                   \
  }
  CFL_RECORDING_EXTRA_OPERATIONS(CFL_STREAM_ROW)
#undef CFL_STREAM_ROW
  CFLCUQueryPointTimeResponse points;
  // Three records of 100 bytes each, which is why 300 bytes are filled on the next line. The two
  // numbers have to change together.
  points.pointCount = 3;
  std::memset(points.points, 'p', 300);
  addGolden(out, "queryPointTime+records", points);
  CFLCUMatrixPlaybackControlRequest speed;
  speed.speed = 2.5f;
  addGolden(out, "cfl_matrixplaypack+speed", speed);
  CFLCUGetFocuseControlValueResponse focus;
  focus.zoom = 10.25f;
  addGolden(out, "getFocuseControlValue+values", focus);
  return out;
}

}  // namespace

TEST_F(RecordingExtras, EveryDefaultObjectRoundTrips) {
#define CFL_EXTRA_SWEEP_ROW(opcode, name, Request, Response) \
  sweep<Request>(#name);                                    \
  sweep<Response>(#name);
  CFL_RECORDING_EXTRA_OPERATIONS(CFL_EXTRA_SWEEP_ROW)
#undef CFL_EXTRA_SWEEP_ROW
}

TEST_F(RecordingExtras, EveryPduByteByByteAndInRandomSplitsGivesItsMessage) {
  const std::vector<Golden> all = goldens();
  // The checks below loop over the list, and over an empty or shrunken one they would pass while
  // proving little. The lower bound catches a group that dropped out of the expansion.
  ASSERT_GT(all.size(), 40u);
  expectEachByteByByteGivesOneMessage(all);
  expectRandomSplitsComeOutInOrder(all, 700, {5u, 2026u});
}

namespace {
// A loss the seeded round trip may show. The pattern is compared as a whole string, with no
// wildcards, so it has to match the reported loss exactly; the reason is there for the reader and
// takes no part in the check.
struct KnownLoss {
  const char* pattern;
  const char* reason;
};
// An entry is held to both sides: a loss that is not listed fails the test, and so does an entry
// that no seed mode loses any more.
const KnownLoss kKnownLosses[] = {
    {"CFLCUFocuseControlResponse:decode", "the focus acknowledgement writes no bytes, so nothing comes back"},
};

// The expanded rows use the local names lost and mode, so neither can be renamed here alone. The
// set keeps each loss once per mode, however many rows report it.
std::set<std::string> lossesIn(SeedMode mode) {
  std::set<std::string> lost;
  CFL_RECORDING_EXTRA_OPERATIONS(CFL_SEEDED_ROW)
  return lost;
}
}  // namespace

TEST_F(RecordingExtras, SeededRoundTripLosesOnlyTheKnownFields) {
  std::map<std::string, int> seen;
  // A known loss need not appear under every seed; one of the three modes is enough for the count
  // checked at the end.
  for (SeedMode mode : {SeedMode::Zero, SeedMode::Low, SeedMode::High}) {
    for (const std::string& loss : lossesIn(mode)) {
      const KnownLoss* known = nullptr;
      for (const KnownLoss& k : kKnownLosses) {
        if (loss == k.pattern) known = &k;
      }
      // This is an EXPECT and not an ASSERT, so one run reports every unlisted loss. The run
      // therefore goes on with a null pointer, which the next line has to guard against.
      EXPECT_NE(known, nullptr) << loss << " is lost with the " << cfl::testing::seedModeName(mode) << " seed";
      if (known != nullptr) ++seen[known->pattern];
    }
  }
  // Indexing the map inserts 0 for a pattern that was never counted, so an outdated entry fails
  // here and does not go unnoticed.
  for (const KnownLoss& k : kKnownLosses) EXPECT_GT(seen[k.pattern], 0) << k.pattern << " is no longer lost";
}

TEST(RecordingExtraBodies, FreshRequestsWriteTheirPairsInWireOrder) {
  struct Case {
    const char* what;
    // Held as a function, so each row encodes its own new object when the loop reaches it.
    std::function<std::string()> body;
    std::string expect;
  };
  // Bodies are compared whole, so the end counts too: the backup query, focus values and focus
  // control end with an ampersand, the other rows with their last pair. Floats carry six decimals.
  // The task update's sort priority starts at -1 but is written unsigned, as 4294967295, while the
  // channel state reply writes its -1 values signed.
  const Case cases[] = {
      {"task list", freshBody<CFLCUQueryTVWallTaskListRequest>, "tvwallId=0"},
      {"task info", freshBody<CFLCUGetTVWallTaskInfoRequest>, "taskId=0&tvwallId=0&deviceCode=&type=0"},
      {"task delete", freshBody<CFLCUDeleteUserfileRequest>, "filename=&tvwallId=0&taskId=0"},
      {"task update: -1 as unsigned", freshBody<CFLCUTVWallTaskUpdateRequest>,
       "taskId=0&tvwallId=0&name=&desc=&tasksortpri=4294967295"},
      {"matrix playback", freshBody<CFLCUMatrixPlaybackControlRequest>, "speed=0.000000&port=0&devid="},
      {"video-wall record", freshBody<CFLCUVideoWallRecordRequest>,
       "recordFlag=0&cameraId=&devId=&subStream=0&duration=0&type=0"},
      {"backup query", freshBody<CFLCUQueryBackupRecordRequest>, "begintime=0&endtime=0&channelid=&"},
      {"record status", freshBody<CFLCUQueryRecordStatusRequest>, "id=0&cameraid="},
      {"record delete", freshBody<CFLCuDelRecordRequest>, "ssId=0&diskid=&handle=0&name="},
      {"point time", freshBody<CFLCUQueryPointTimeRequest>, "clientid=0&channelno=0&cameraid=&devid="},
      {"focus values", freshBody<CFLCUGetFocuseControlValueRequest>, "id=&channelno=0&"},
      {"focus control", freshBody<CFLCUFocuseControlRequest>,
       "focuseControl=0&id=&focus=0.000000&zoom=0.000000&channelno=0&"},
      {"channel state: label 1 last", freshBody<CFLCUGetSCSChnStateRequest>, "deviceId=&chnId=&label=1"},
      {"channel state reply", freshBody<CFLCUGetSCSChnStateResponse>,
       "res=-1&chnId=&devType=0&time=&var=-1&des="},
      {"related channels", freshBody<CFLCUGetDynRelChnRequest>, "_cameraId="},
  };
  for (const Case& c : cases) EXPECT_EQ(c.body(), c.expect) << c.what;
}

// The parser looks for Task elements at the top level and gives 0 for a readable text even when it
// finds none, so a result of 0 does not mean that the list has entries.
TEST(RecordingExtraBodies, TaskListReadsTopLevelTasksOnly) {
  struct Case {
    const char* what;
    std::string text;
    int32_t result;
    std::vector<int32_t> sortPRIs;
  };
  // sortPRI may be missing and then reads as -1, distinct from a written 0: the first row gives 4,
  // -1, 0. des may be empty but not missing. A task without it ends the parse with -1, and the
  // tasks read before it stay in the list, so the list may be partly filled after a failure.
  const Case cases[] = {
      {"three tasks in order",
       "<Task id=\"1\" sortPRI=\"4\" name=\"a\" des=\"x\"/><Task id=\"2\" name=\"b\" des=\"\"/>"
       "<Task id=\"3\" sortPRI=\"0\" name=\"c&amp;d\" des=\"z\"/>",
       0, {4, -1, 0}},
      {"tasks wrapped in another root", "<List><Task id=\"1\" name=\"a\" des=\"x\"/></List>", 0, {}},
      {"a task without des: the one before kept",
       "<Task id=\"1\" name=\"a\" des=\"x\"/><Task id=\"2\" name=\"b\"/>", -1, {-1}},
      {"not XML", "<Task id=\"1\"", -1, {}},
  };
  for (const Case& c : cases) {
    CFLCUQueryTVWallTaskListResponse r;
    EXPECT_EQ(r.parseBody(c.text.c_str(), static_cast<int32_t>(c.text.size())), c.result) << c.what;
    std::vector<int32_t> got;
    // Comparing the collected priorities checks the number of tasks, their order and their values
    // in one step.
    for (const TVWallTask& t : r.Task) got.push_back(t.sortPRI);
    EXPECT_EQ(got, c.sortPRIs) << c.what;
  }
  std::list<TVWallTask> tasks(2);
  // The angle brackets, ampersand and quotes have to be escaped inside an attribute; written as
  // they are, they would break the element and the parse below would fail.
  tasks.front().name = "night <1> & \"2\"";
  tasks.back().id = 9;
  // Two tasks make a text with two root elements. The class's own parser has to accept this form,
  // which a strict reader of single-rooted XML would not.
  const std::string written = CFLCUQueryTVWallTaskListResponse::writeBody(tasks);
  CFLCUQueryTVWallTaskListResponse back;
  ASSERT_EQ(back.parseBody(written.c_str(), static_cast<int32_t>(written.size())), 0);
  ASSERT_EQ(back.Task.size(), 2u);
  EXPECT_EQ(back.Task.front().name, tasks.front().name);
  EXPECT_EQ(back.Task.back().id, 9u);
}

// The data is the last pair and takes everything after its equals sign, so an ampersand inside it
// belongs to the data. The count gives its length: "ab&cd" is 5 characters, matching count=5.
TEST(RecordingExtraBodies, TaskInfoReadsItsDataToTheBodysEndAndNeverPastIt) {
  struct Case {
    const char* what;
    std::string body;
    uint32_t count;
    std::string data;
    uint32_t length;
  };
  const Case cases[] = {
      {"count then data with an ampersand", "count=5&data=ab&cd", 5, "ab&cd", 5},
  };
  for (const Case& c : cases) {
    CFLCUGetTVWallTaskInfoResponse r;
    ASSERT_EQ(r.parseBody(c.body.c_str(), static_cast<int32_t>(c.body.size())), 0) << c.what;
    EXPECT_EQ(r.count, c.count) << c.what;
    EXPECT_EQ(r.data, c.data) << c.what;
    EXPECT_EQ(r.getDataLength(), c.length) << c.what;
  }
  // A document without its length, or shorter than it (cut off on the way),
  // is no document.
  for (const std::string body : {"data=abc", "count=4096&data=ab"}) {
    // The first body has no count. The second announces 4096 characters and brings 2, so reading
    // by the count alone would run past the end of the body.
    CFLCUGetTVWallTaskInfoResponse r;
    EXPECT_EQ(r.parseBody(body.c_str(), static_cast<int32_t>(body.size())), -1) << body;
  }
}

TEST(RecordingExtraBodies, RepliesKeepWhatTheyMayLack) {
  CFLCUDeleteUserfileResponse deleted;
  // A reply without a result still decodes and leaves the field at 0, so a 0 here does not show
  // that the peer sent one.
  ASSERT_GT(decodeText(deleted, xmlReply("deletuserfile", "<other>1</other>")), 0);
  EXPECT_EQ(deleted.result, 0u);
  CFLCUGetRecordStatusPlusResponse status;
  // The text set beforehand shows that a reply without a day leaves the field as it was and does
  // not clear it. A caller that reuses the object sees the old value.
  std::strcpy(status.day, "before");
  ASSERT_GT(decodeText(status, xmlReply("cuGetRecordStatusPlus", "")), 0);
  EXPECT_STREQ(status.day, "before");
  // 200 characters are cut to 127 plus the ending NUL; an overlong day is shortened, not refused.
  ASSERT_GT(decodeText(status, xmlReply("cuGetRecordStatusPlus", "<day>" + std::string(200, 'd') + "</day>")), 0);
  EXPECT_EQ(std::strlen(status.day), 127u);
  // A well-formed document with a different root is refused, while the reply above that lacked
  // only its day was accepted.
  const std::string noBody = "<?xml version=\"1.0\"?><other/>";
  CFLCUGetRecordStatusPlusResponse none;
  EXPECT_EQ(decodeText(none, reply("cuGetRecordStatusPlus", noBody, noBody.size())), -1);

  CFLCUQueryRecordStatusResponse recording;
  ASSERT_GT(decodeText(recording, xmlReply("cfl_queryRecordStatus",
                                           "<recordingStatus>1</recordingStatus><begintime>1700000000123</begintime>")),
            0);
  // The value is above 4294967295, so it survives only if the field is read with 64 bits.
  EXPECT_EQ(recording.begintime, 1700000000123ull);
  CFLCUQueryRecordStatusResponse lacking;
  // begintime alone is not enough: without recordingStatus the reply does not read.
  EXPECT_EQ(decodeText(lacking, xmlReply("cfl_queryRecordStatus", "<begintime>1</begintime>")), -1);

  CFLCUGetFocuseControlValueResponse focus;
  ASSERT_GT(decodeText(focus, xmlReply("getFocuseControlValue",
                                       "<zoom>2.5</zoom><focus>0.125</focus><channelno>3</channelno><statue>1</statue>")),
            0);
  EXPECT_FLOAT_EQ(focus.zoom, 2.5f);
  EXPECT_EQ(focus.statue, 1u);
  CFLCUGetFocuseControlValueResponse noStatue;
  EXPECT_EQ(decodeText(noStatue, xmlReply("getFocuseControlValue",
                                          "<zoom>2.5</zoom><focus>1</focus><channelno>3</channelno>")),
            -1);
  // A failed decode is not rolled back. zoom was read before the missing statue was noticed and
  // stays at 2.5, so the result has to be checked before any field is used.
  EXPECT_FLOAT_EQ(noStatue.zoom, 2.5f);

  CFLCUGetSCSChnStateResponse state;
  // The body is 19 bytes long, the length announced. des is missing from it and stays empty
  // without failing the reply.
  ASSERT_GT(decodeText(state, reply("cuGetSCSChnStatus", "res=0&chnId=c&var=2", 19)), 0);
  EXPECT_STREQ(state.des, "");
  EXPECT_EQ(state.var, 2);
}

TEST(RecordingExtraBodies, WriteBackupRecordGoesWholeAndTheSameTwice) {
  CFLCUWriteBackupRecordRequest r;
  // memset writes no NUL; the name ends after 255 characters because the array of a new object
  // starts zeroed.
  std::memset(r.devicename, 'n', 255);
  std::strcpy(r.storagefilename, "f.mp4");
  ASSERT_EQ(r.encode(), 0);
  const std::string first = bodyOf(r);
  // The second encode starts from the state left by the first. A body that was appended to, or a
  // field changed by encoding, would show as a difference.
  ASSERT_EQ(r.encode(), 0);
  EXPECT_EQ(bodyOf(r), first);
  EXPECT_NE(first.find("devicename=" + std::string(255, 'n') + "&"), std::string::npos);
  // 23 is the length of the expected ending, including both ampersands, so this checks that the
  // file name is the last pair and that an ampersand closes the body.
  EXPECT_EQ(first.substr(first.size() - 23), "&storagefilename=f.mp4&");
  CFLCUQueryBackupRecordRequest q;
  q.begintime = 1;
  q.endtime = 2;
  std::strcpy(q.channelid, "c1");
  ASSERT_EQ(q.encode(), 0);
  EXPECT_EQ(bodyOf(q), "begintime=1&endtime=2&channelid=c1&");
}

TEST(RecordingExtraBodies, CaptureParamsReadBackAndAnEmptyListCannot) {
  CFLDMSStartCatchPicRequest sent;
  devInfo a, b;
  std::strcpy(a.DeviceId, "d1");
  std::strcpy(a.DeviceIp, "10.0.0.1");
  a.Channel = 3;
  std::strcpy(b.DeviceId, "d2");
  sent.DevList = {a, b};
  std::strcpy(sent.doorCardId, "card<9>");
  // Above 2147483647, so a signed 32-bit read or write would not bring the same value back.
  sent.extendInt = 4000000000u;
  // The capture's document is built and read through the large-body calls, not through encode. The
  // length is taken along with the pointer, so the copy below does not depend on a NUL at the end.
  ASSERT_EQ(sent.buildLargeBody(), 0);
  const std::string body(sent.getLargeBody(), sent.getLargeBodyLength());
  // Position in the text shows the order: the devices are written as they stand in the list. If d1
  // were missing, find would give npos, the largest value, and the comparison would fail.
  EXPECT_LT(body.find("<DeviceId>d1</DeviceId>"), body.find("<DeviceId>d2</DeviceId>"));
  CFLDMSStartCatchPicRequest got;
  ASSERT_EQ(got.parseLargeBody(body.c_str(), static_cast<int32_t>(body.size())), 0);
  ASSERT_EQ(got.DevList.size(), 2u);
  EXPECT_EQ(got.DevList.front().Channel, 3);
  // The card id holds angle brackets, so equality shows that they were escaped when written and
  // restored when read.
  EXPECT_STREQ(got.doorCardId, "card<9>");
  EXPECT_EQ(got.extendInt, 4000000000u);

  CFLDMSStartCatchPicRequest empty;
  // The two directions differ on an empty list: building accepts it and writes an empty DevList
  // element, while parsing that same text gives -2, not the -1 used for failures elsewhere in
  // these tests.
  ASSERT_EQ(empty.buildLargeBody(), 0);
  const std::string emptyBody(empty.getLargeBody(), empty.getLargeBodyLength());
  EXPECT_NE(emptyBody.find("<DevList />"), std::string::npos) << emptyBody;
  CFLDMSStartCatchPicRequest none;
  EXPECT_EQ(none.parseLargeBody(emptyBody.c_str(), static_cast<int32_t>(emptyBody.size())), -2);
}

TEST(RecordingExtraBodies, PointTimeRepliesReadOnlyAsWholeRecords) {
  struct Case {
    const char* what;
    size_t bodyBytes;
    uint8_t count;
  };
  // A record cut short reads as none: never the records before it as the list.
  const Case cases[] = {{"250 bytes: a record cut short", 250, 0}, {"an empty body", 0, 0}, {"exactly one", 100, 1},
                        {"two", 200, 2}};
  // Records are 100 bytes, so 250 bytes are two records and a half. The count is then 0 and not 2.
  for (const Case& c : cases) {
    CFLCUQueryPointTimeResponse r;
    // The decode itself succeeds for the cut record too, since the message arrived as announced.
    // On this path the count alone tells that nothing was read, whereas parseBody below answers
    // -1.
    ASSERT_GT(decodeText(r, reply("queryPointTime", std::string(c.bodyBytes, 'x'), c.bodyBytes)), 0) << c.what;
    EXPECT_EQ(r.pointCount, c.count) << c.what;
  }
  // A large body collected apart: 128 records at most; more, or a record
  // cut short, does not read.
  CFLCUQueryPointTimeResponse big;
  // 12800 bytes are exactly 128 records, the largest body that reads.
  const std::string full(12800, 'y');
  ASSERT_EQ(big.parseBody(full.c_str(), static_cast<int32_t>(full.size())), 0);
  EXPECT_EQ(big.pointCount, 128);
  // 12900 bytes are 129 whole records and 20000 are 200, both too many; 150 bytes are one record
  // and a half. The same object is used on purpose: its count was 128 after the good body and has
  // to fall to 0 on the first failure.
  for (const size_t bytes : {size_t{12900}, size_t{20000}, size_t{150}}) {
    const std::string large(bytes, 'y');
    EXPECT_EQ(big.parseBody(large.c_str(), static_cast<int32_t>(large.size())), -1) << bytes;
    EXPECT_EQ(big.pointCount, 0) << bytes;
  }
  // A null body is refused even though the length claims 10 bytes.
  EXPECT_EQ(big.parseBody(nullptr, 10), -1);

  CFLCUQueryPointTimeResponse sent;
  sent.pointCount = 3;
  // Offsets within the first record: the code is byte 0, text starts at 1, first at 4 and third at
  // 68, filling the 32 bytes up to 100. The copies of 3 and 6 bytes include the NUL of their
  // strings.
  sent.points[0] = 7;
  std::memcpy(sent.points + 1, "ab", 3);
  std::memcpy(sent.points + 4, "first", 6);
  std::memcpy(sent.points + 68, std::string(32, 'z').c_str(), 32);  // no NUL: cut at 31
  ASSERT_EQ(sent.encode(), 0);
  EXPECT_EQ(bodyOf(sent).size(), 300u);
  // record() turns the raw bytes into ended strings. The 32 bytes of third hold no NUL, so its
  // last place goes to the terminator and 31 characters remain.
  const PointTimeRecord rec = sent.record(0);
  EXPECT_EQ(rec.code, 7);
  EXPECT_STREQ(rec.text, "ab");
  EXPECT_STREQ(rec.first, "first");
  EXPECT_EQ(std::strlen(rec.third), 31u);

  // The body is written whole or the encode fails: 81 records fit the PDU's
  // body, 82 and more do not.
  struct Size {
    uint8_t records;
    int32_t result;
  } const sizes[] = {{0, 0}, {81, 0}, {82, -1}, {128, -1}, {200, -1}};
  // 81 records make 8100 bytes and 82 make 8200, so the body's limit lies between them. 200 is
  // also above the 128 records a reply may hold.
  for (const Size& z : sizes) {
    CFLCUQueryPointTimeResponse r;
    r.pointCount = z.records;
    std::memset(r.points, 'q', sizeof r.points);
    // The braces turn the uint8_t into an int, which prints as a number; streamed as it is, it
    // would print as a character.
    EXPECT_EQ(r.encode(), z.result) << int{z.records};
    if (z.result == 0) {
      EXPECT_EQ(r.ContentLength, z.records * 100) << int{z.records};
      EXPECT_EQ(bodyOf(r), std::string(static_cast<size_t>(z.records) * 100, 'q')) << int{z.records};
    }
  }
}

TEST(RecordingExtraBodies, FocusValuesTravelInTheCLocale) {
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  // The name is copied because the storage behind setlocale's result may be overwritten by the
  // next call, and that call follows at once.
  const std::string saved = previous ? previous : "C";
  // If the locale is not installed, setlocale returns null and changes nothing, so the checks
  // still run, but with the locale that was active before.
  const bool comma = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
  CFLCUFocuseControlRequest r;
  r.focus = 2.5f;
  r.zoom = 10.f;
  ASSERT_EQ(r.encode(), 0);
  // In a German locale plain printf formatting would give 2,500000. The point shows that the text
  // does not follow the process's locale.
  EXPECT_EQ(bodyOf(r), "focuseControl=0&id=&focus=2.500000&zoom=10.000000&channelno=0&");
  CFLCUFocuseControlRequest back;
  // The reading side is checked under the same locale: a parser that follows it would stop at the
  // point and give 2 in place of 2.5.
  ASSERT_GT(decodeText(back, request("focuseControl", bodyOf(r))), 0);
  EXPECT_FLOAT_EQ(back.focus, 2.5f);
  CFLCUMatrixPlaybackControlRequest speed;
  speed.speed = 2.f;
  ASSERT_EQ(speed.encode(), 0);
  // rfind with position 0 looks at the start of the body only, so a result of 0 means that the
  // body begins with this pair.
  EXPECT_EQ(bodyOf(speed).rfind("speed=2.000000&", 0), 0u);
  std::setlocale(LC_NUMERIC, saved.c_str());
  if (!comma) GTEST_LOG_(INFO) << "no comma locale installed: checked in the C locale only";
}

TEST(RecordingExtraBodies, PtzConfigTravelsEscapedAndWhole) {
  CFLCUGetPtzCfgRequset get;
  get.devCode = "1000001";
  get.channelNo = 3;
  ASSERT_EQ(get.encode(), 0);
  EXPECT_EQ(bodyOf(get), "devCode=1000001&channelNo=3");
  // 15 characters for devCode=1000001, 1 for the ampersand and 11 for channelNo=3 make 27.
  EXPECT_EQ(get.ContentLength, 27);

  CFLCUSetPtzCfgRequest set;
  set.devCode = "d";
  set.channelNo = -1;
  set.cfg = "<task a=\"1\"> & more";
  EXPECT_EQ(set.buildBody(), 0);
  const std::string first = set.builtBody;
  // Building again has to replace the earlier body; appending to it, or escaping the already
  // escaped text once more, would make the two differ.
  EXPECT_EQ(set.buildBody(), 0);
  EXPECT_EQ(set.builtBody, first);
  // The angle brackets and the ampersand are escaped in cfg, while the quotes stay as they are,
  // which element text allows.
  EXPECT_EQ(first,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PtzCfgInfo>\n\t<devCode>d</devCode>\n"
            "\t<channelNo>-1</channelNo>\n\t<cfg>&lt;task a=\"1\"&gt; &amp; more</cfg>\n</PtzCfgInfo>\n");
  ASSERT_EQ(set.encode(), 0);
  EXPECT_NE(wireOf(set).find("Content-Type: text/xml"), std::string::npos);

  CFLCUGetPtzCfgResponse cfg;
  // The reply takes its whole body as the configuration without looking inside: an entire XML
  // document given as the body comes back unchanged in cfg.
  EXPECT_EQ(cfg.parseBody(first), 0);
  EXPECT_EQ(cfg.cfg, first);
  CFLCUGetPtzCfgResponse partial;
  // 300 bytes are announced and 3 arrive, so the reply fails and "abc" is not passed off as the
  // whole configuration.
  EXPECT_EQ(decodeText(partial, reply("cuGetPtzCfg", "abc", 300)), -1);
}

