// Record locking and deletion, and playback and talk between servers: their
// bodies, widths and reading orders, and the sweep through the registry.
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
using cfl::testing::request;
using cfl::testing::decodeText;

// Checks how record locking, deletion, playback and talk messages are written and read, with
// stress on where classes differ: the width of a number, the room for a text, and which reply
// elements are required. Requests come from the shared request helper and replies from the builder
// here, which wraps elements in an XML body and can announce a longer length than it sends.
// Encoded bodies are compared as text, and decodes by returned count and by the fields left
// behind.
std::string playbackReply(const char* operation, const std::string& elements, int32_t contentLength = -1) {
  std::string body = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<body>" + elements + "</body>\n";
  if (contentLength < 0) contentLength = static_cast<int32_t>(body.size());
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(contentLength) + "\r\nCFL_Asynch:operation=" +
         operation + "&session=1&sequence=9&unit=OP_CLIENT&id=2\r\n\r\n" + body;
}

int32_t playbackWhole(const std::string& bytes) { return static_cast<int32_t>(bytes.size()); }

class PlaybackLock : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_GT(registerRecordingOperations(), 0); }
};

}  // namespace

TEST_F(PlaybackLock, EveryDefaultObjectRoundTrips) {
  CFL_RECORD_LOCK_OPERATIONS(CFL_SWEEP_ROW)
  CFL_PLAYBACK_TALK_OPERATIONS(CFL_SWEEP_ROW)
}

TEST_F(PlaybackLock, LockingAndDeletion) {
  CFLDeleteRecordRequest del;
  ASSERT_EQ(del.encode(), 0);
  EXPECT_EQ(bodyOf(del), "id=0&ssId=0&dbId=0&handle=0&diskid=&filename=&useless=");
  std::memset(del.diskid, 'd', 1000);
  EXPECT_EQ(del.encode(), -1);  // its pair would be cut and lose its "&"

  CFLDeleteRecordRequest in;
  // A number is read up to its first non-digit, so 12ab gives 12, and useless keeps three
  // characters of five.
  std::string bytes = request("deleteRecord", "ssId=12ab&useless=abcde");
  EXPECT_EQ(decodeText(in, bytes), playbackWhole(bytes));
  EXPECT_EQ(in.ssId, 12u);
  EXPECT_STREQ(in.useless, "abc");
  CFLLockRecordRequest lock;
  // Here ssId is text and keeps 12ab whole, unlike the numeric field of the delete request. source
  // keeps only its low 8 bits: 258 - 256 = 2.
  bytes = request("LockRecord", "ssId=12ab&source=258");
  EXPECT_EQ(decodeText(lock, bytes), playbackWhole(bytes));
  EXPECT_STREQ(lock.ssId, "12ab");
  EXPECT_EQ(lock.source, 2u);

  CFLLockRecordResponse lockReply;
  // The body without elements is 54 bytes long, short of the announced 100. The lock reply asks
  // for more data with -2, while the delete reply below answers -1 to the same shortage.
  EXPECT_EQ(decodeText(lockReply, playbackReply("LockRecord", "", 100)), -2);
  CFLDeleteRecordResponse delReply;
  EXPECT_EQ(decodeText(delReply, playbackReply("deleteRecord", "", 100)), -1);
  CFLUnLockRecordResponse noUseless;
  EXPECT_EQ(decodeText(noUseless, playbackReply("UnlockRecord", "")), -1);
  CFLDeleteRecordResponse noFile;
  // These four elements are not enough for a delete reply, yet the values read before the refusal
  // stay in the object.
  EXPECT_EQ(decodeText(noFile, playbackReply("deleteRecord",
                                             "<id>1</id><ssId>2</ssId><handle>3</handle><diskid>d</diskid>")),
            -1);
  EXPECT_EQ(noFile.handle, 3u);
  EXPECT_STREQ(noFile.diskid, "d");
}

TEST_F(PlaybackLock, PlaybackAndTalk) {
  CFLStartPlaybackRequest start;
  ASSERT_EQ(start.encode(), 0);
  EXPECT_EQ(bodyOf(start),
            "token=0&id=0&ssId=0&handle=0&source=0&diskid=&cameraid=&filename=&remoteChnlIP=&playbackMode=0&"
            "remoteChnlPort=0&cvrType=0");
  // A filename too long to send makes encode fail, while the same 300 characters arriving in a
  // request are cut to 182 and accepted.
  std::memset(start.filename, 'f', 300);
  EXPECT_EQ(start.encode(), -1);

  CFLStartPlaybackRequest in;
  // Numbers in a request wrap to the field's width: source 258 becomes 2 in 8 bits, and port 65536
  // becomes 0 in 16 bits.
  std::string bytes = request("startPlayback", "source=258&remoteChnlPort=65536&filename=" + std::string(300, 'f'));
  EXPECT_EQ(decodeText(in, bytes), playbackWhole(bytes));
  EXPECT_EQ(in.source, 2u);
  EXPECT_EQ(in.remoteChnlPort, 0u);
  EXPECT_EQ(std::string(in.filename), std::string(182, 'f'));

  CFLStartTalkResponse talk;
  ASSERT_EQ(talk.encode(), 0);
  EXPECT_NE(bodyOf(talk).find("<audiobit>8</audiobit>\n  <auSampleRate>8000</auSampleRate>"), std::string::npos);
  bytes = playbackReply("startTalk",
                        "<token>1</token><session>2</session><autiotype>3</autiotype><cameraid>c</cameraid>"
                        "<url>u</url><registerAddr>r</registerAddr>");
  EXPECT_EQ(decodeText(talk, bytes), playbackWhole(bytes));
  // The reply carries no audiobit, so the default of 8 survives the decode. Its registerAddr
  // element does not fill _registerAddr either, as the names differ by the underscore.
  EXPECT_EQ(talk.audiobit, 8u);
  EXPECT_STREQ(talk._registerAddr, "");

  CFLTimePlayResponse time;
  bytes = playbackReply("startTimePlayback", "<url>u</url><prot>4</prot><session>1</session><md5Token>" +
                                                 std::string(200, 'm') + "</md5Token>");
  EXPECT_EQ(decodeText(time, bytes), playbackWhole(bytes));
  EXPECT_EQ(time.prot, 4u);
  EXPECT_EQ(std::string(time.md5Token), std::string(127, 'm'));
  CFLTimePlayResponse wideProt;
  // XML numbers are range-checked where request numbers wrap. Cut to 8 bits, 300 would be 44;
  // instead the reply is refused and prot stays 0.
  bytes = playbackReply("startTimePlayback", "<url>u</url><prot>300</prot><session>1</session>");
  EXPECT_EQ(decodeText(wideProt, bytes), -1) << "300 is no 8-bit value";
  EXPECT_EQ(wideProt.prot, 0u);

  CFLDomainPlayResponse domain;
  EXPECT_EQ(
      decodeText(domain, playbackReply("startDomainPlayback", "<session>1</session><url>u</url><token>2</token>")), -1);
  // The token was stored although the decode failed, so callers have to go by the return value.
  EXPECT_EQ(domain.token, 2u);
  CFLStartPlaybackResponse noToken;
  // A playback reply without a token is accepted, so token cannot be treated as required here.
  bytes = playbackReply("startPlayback", "<url>u</url><prot>1</prot><session>2</session>");
  EXPECT_EQ(decodeText(noToken, bytes), playbackWhole(bytes));

  CFLStopTalkResponse stop;
  ASSERT_EQ(stop.encode(), 0);
  EXPECT_NE(bodyOf(stop).find("<cameraid></cameraid>\n  <useless></useless>"), std::string::npos);
  // The encoder writes useless even when it is empty, and the decoder insists on it: cameraid
  // alone is refused.
  EXPECT_EQ(decodeText(stop, playbackReply("stopTalk", "<cameraid>c</cameraid>")), -1);
}
