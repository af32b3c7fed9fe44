// ISCSI records: form bodies in their wire order and widths, the playback
// reply's reading order and required elements, the running-record document
// (refused rather than cut), and the sweep.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/protocol/framework/CFL_Operations.def"
#include "platform/protocol/framework/tests/FamilySweep.h"
#include "platform/protocol/framework/tests/WireText.h"
#include "platform/protocol/recording/RecordingMessages.h"

using namespace cfl;

namespace {

using cfl::testing::bodyOf;
using cfl::testing::decodeText;
using cfl::testing::request;
using cfl::testing::xmlReply;

// Builds a reply whose body goes out exactly as given. Content-Length is computed from the body,
// so a successful decode should consume the whole string, which lets callers compare the result
// with its size.
std::string rawReply(const char* operation, const std::string& body) {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\nCFL_Asynch:operation=" +
         operation + "&session=1&sequence=9&unit=OP_CLIENT&id=2\r\n\r\n" + body;
}

class Iscsi : public ::testing::Test {
 protected:
  // Registration runs once before the tests of this suite, and a count of zero or less counts as a
  // failure.
  static void SetUpTestSuite() { ASSERT_GT(registerRecordingOperations(), 0); }
};

}  // namespace

// The operation list expands the sweep macro once per row, so a row added to the list is covered
// here without a new test.
TEST_F(Iscsi, EveryDefaultObjectRoundTrips) { CFL_ISCSI_OPERATIONS(CFL_SWEEP_ROW) }

TEST_F(Iscsi, FormBodies) {
  CFLDelISCSIRecordNotifyRequest del;
  del.streamid = 7;
  del.begintime = 100;
  del.endtime = 200;
  ASSERT_EQ(del.encode(), 0);
  // This form ends with "&" after its last pair, unlike the others checked below; the exact
  // comparison keeps that difference.
  EXPECT_EQ(bodyOf(del), "streamid=7&begintime=100&endtime=200&");
  CFLDelISCSIRecordNotifyRequest back;
  ASSERT_GT(decodeText(back, cfl::testing::wireOf(del)), 0);
  EXPECT_EQ(back.endtime, 200u);

  CFLAddISCSIRecordNotifyRequest add;
  // "filename=" takes 9 bytes, the name 246 and the NUL 1, which makes 256.
  std::memset(add.filename, 'f', 246);  // the longest name its 256-byte piece holds
  ASSERT_EQ(add.encode(), 0);
  const std::string body = bodyOf(add);
  // Skips the 9 characters of "filename=" and compares up to the end of the body, so it also
  // proves that the file name is the last parameter.
  EXPECT_EQ(body.substr(body.find("filename=") + 9), std::string(246, 'f'));
  CFLAddISCSIRecordNotifyRequest width;
  // The channel number is kept in 16 bits: 70000 - 65536 = 4464. The parameter without "=" must
  // not stop the reader, which is why id is placed after it.
  ASSERT_GT(decodeText(width, request("addIscsiRecord", "channelno=70000&novalue&id=x")), 0);
  EXPECT_EQ(width.channelno, 4464u);
  EXPECT_STREQ(width.id, "x");

  CFLCUIscsiPlaybackByTimeRequest play;
  ASSERT_EQ(play.encode(), 0);
  // An untouched object still sends each key, with 0 or nothing as its value.
  EXPECT_EQ(bodyOf(play), "id=0&cameraid=&begintime=0&endtime=0&streamtype=0&size=0&diskid=");
  CFLCUStopIscsiPlayBackRequest cuStop;
  std::strcpy(cuStop.useless, "ok");
  ASSERT_EQ(cuStop.encode(), 0);
  EXPECT_EQ(bodyOf(cuStop), "session=0&useless=ok");
  CFLStopIscsiPlaybackRequest stop;
  ASSERT_EQ(stop.encode(), 0);
  EXPECT_EQ(bodyOf(stop), "session=0");

  // This request has no form at all: it announces a length of 0 and leaves out Content-Type.
  CFLIscsiPlaybackByTimeRequest raw;
  ASSERT_EQ(raw.encode(), 0);
  const std::string wire = cfl::testing::wireOf(raw);
  EXPECT_NE(wire.find("/issciTimePlayback HTTP/1.1"), std::string::npos);
  EXPECT_NE(wire.find("Content-Length: 0"), std::string::npos);
  EXPECT_EQ(wire.find("Content-Type"), std::string::npos);
}

TEST_F(Iscsi, PlaybackReplyReadsInItsOwnOrder) {
  // The missing token is noticed before prot and url are stored, so the preset 9 survives and url
  // stays empty although both elements are in the reply.
  CFLCUIscsiPlaybackByTimeResponse noToken;
  noToken.prot = 9;
  EXPECT_EQ(decodeText(noToken, xmlReply("cuIssciTimePlayback", "<session>1</session><prot>2</prot><url>u</url>")),
            -1);
  EXPECT_EQ(noToken.prot, 9u);
  EXPECT_STREQ(noToken.url, "");
  // Here session is the element read last: the decode fails, yet token, url and prot have already
  // been stored. The same kind of failure therefore leaves different fields changed in the two
  // classes.
  CFLIscsiPlaybackByTimeResponse noSession;
  EXPECT_EQ(decodeText(noSession, xmlReply("issciTimePlayback", "<prot>44</prot><url>rtsp://a</url><token>4</token>")),
            -1);
  EXPECT_EQ(noSession.token, 4u);
  EXPECT_STREQ(noSession.url, "rtsp://a");
  EXPECT_EQ(noSession.prot, 44u);
  // An 8-bit value ends at 255, so 300 is refused instead of being wrapped to 44, and prot keeps
  // its 0.
  CFLIscsiPlaybackByTimeResponse wideProt;
  EXPECT_EQ(decodeText(wideProt, xmlReply("issciTimePlayback", "<session>1</session><prot>300</prot><url>rtsp://a</url>"
                                                               "<token>4</token>")),
            -1)
      << "300 is no 8-bit value";
  EXPECT_EQ(wideProt.prot, 0u);
  ASSERT_EQ(noSession.encode(), 0);
  EXPECT_EQ(bodyOf(noSession).find("useless"), std::string::npos);
  // Writing puts session ahead of token, although reading takes session last.
  EXPECT_LT(bodyOf(noSession).find("<session>"), bodyOf(noSession).find("<token>"));
}

TEST_F(Iscsi, RunningRecords) {
  CFLQueryIscsiRunningRecordResponse sent;
  // Deliberately different from the two records added below: the count travels as its own
  // attribute and is not derived from the list.
  sent.count = 5;
  for (uint32_t i = 0; i < 2; ++i) {
    IscsiRunningRecord r;
    std::strcpy(r.devid, "dev");
    r.channelno = static_cast<uint16_t>(i + 1);
    r.totalsize = 1000 + i;
    // The "&" has to be escaped in the XML and come back unchanged.
    std::strcpy(r.filename, "a&b.mp4");
    sent.ISCSIList.push_back(r);
  }
  ASSERT_EQ(sent.encode(), 0);
  CFLQueryIscsiRunningRecordResponse read;
  ASSERT_GT(decodeText(read, cfl::testing::wireOf(sent)), 0);
  EXPECT_EQ(read.count, 5);
  ASSERT_EQ(read.ISCSIList.size(), 2u);
  EXPECT_EQ(read.ISCSIList[1].channelno, 2u);
  EXPECT_EQ(read.ISCSIList[1].totalsize, 1001u);
  EXPECT_STREQ(read.ISCSIList[0].filename, "a&b.mp4");

  // A count without records is accepted, while a wrong root or a missing count is refused. In the
  // last row a record with only devid fails the reply and is not left in the list.
  const struct {
    const char* body;
    int32_t result;  // 0: the consumed count
    size_t records;
  } cases[] = {
      {"<ISCSI count=\"3\"/>", 0, 0},
      {"<Other count=\"3\"/>", -1, 0},
      {"<ISCSI/>", -1, 0},
      {"<ISCSI count=\"1\"><ISCSIList devid=\"d\"/></ISCSI>", -1, 0},
  };
  for (const auto& c : cases) {
    CFLQueryIscsiRunningRecordResponse r;
    const std::string bytes = rawReply("queryIscsiRunningRecord", c.body);
    // A 0 in the table stands for success, where the decoder returns the number of bytes consumed.
    EXPECT_EQ(decodeText(r, bytes), c.result ? c.result : static_cast<int32_t>(bytes.size())) << c.body;
    EXPECT_EQ(r.ISCSIList.size(), c.records);
  }

  // A document past the body buffer is refused, never sent cut.
  CFLQueryIscsiRunningRecordResponse many;
  // Sixty copies of a valid record make the document too long, so size is the only reason for the
  // refusal.
  many.ISCSIList.assign(60, sent.ISCSIList[0]);
  EXPECT_EQ(many.encode(), -1);
}

// A disk id or file name that its piece buffer would cut names another disk or
// file: the form refuses it whole instead.
TEST_F(Iscsi, ValuesThePieceWouldCutAreRefused) {
  CFLGetBlockInfoRequest block;
  std::memset(block.diskid, 'd', 120);  // "diskid=" + 120 + NUL fills the 128-byte piece
  ASSERT_EQ(block.encode(), 0);
  EXPECT_EQ(bodyOf(block), "streamid=0&begintime=0&endtime=0&diskid=" + std::string(120, 'd'));
  // One more character needs 7 + 121 + 1 = 129 bytes, one over the piece.
  std::memset(block.diskid, 'd', 121);
  EXPECT_EQ(block.encode(), -1);

  CFLAddISCSIRecordNotifyRequest added;
  // The name fits its own field, but 9 + 255 + 1 = 265 bytes do not fit the 256-byte piece.
  std::memset(added.filename, 'f', 255);
  EXPECT_EQ(added.encode(), -1);
}
