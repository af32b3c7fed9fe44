// Pictures and snapshots, device streams and frame types: bodies, defaults,
// keys, the raw bodies' checks, and the sweep through the registry.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/protocol/framework/CFL_Operations.def"
#include "platform/protocol/framework/tests/FamilySweep.h"
#include "platform/protocol/framework/tests/WireText.h"
#include "platform/protocol/recording/RecordingMessages.h"

using namespace cfl;
using cfl::testing::wireOf;

namespace {

using cfl::testing::bodyOf;
using cfl::testing::xmlReply;
using cfl::testing::decodeText;

// Encodes picture, snapshot, stream and storage server messages to compare their text, and decodes
// hand-built packets to compare the returned count and the fields. In these tests decodeText gives
// the packet's full size on success, -1 for a refusal and -2 for a body still short of its
// announced length. The request builder announces the real body size unless a non-negative length
// is passed, which lets a test promise more bytes than it sends. Registration runs once before the
// tests, since the sweep goes through the registry.
std::string pictureRequest(const char* operation, const std::string& body, int32_t contentLength = -1) {
  if (contentLength < 0) contentLength = static_cast<int32_t>(body.size());
  return std::string("POST http://h:1/") + operation + " HTTP/1.1\r\nContent-Length: " +
         std::to_string(contentLength) + "\r\nCFL_Asynch:operation=" + operation +
         "&session=1&sequence=9&unit=OP_CLIENT&id=2\r\n\r\n" + body;
}

int32_t pictureWhole(const std::string& bytes) { return static_cast<int32_t>(bytes.size()); }

class PictureStream : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_GT(registerRecordingOperations(), 0); }
};

}  // namespace

TEST_F(PictureStream, EveryDefaultObjectRoundTrips) {
  CFL_STREAM_OPERATIONS(CFL_SWEEP_ROW)
  CFL_PICTURE_OPERATIONS(CFL_SWEEP_ROW)
  CFL_STORAGE_SERVER_OPERATIONS(CFL_SWEEP_ROW)
}

TEST_F(PictureStream, StorageServerBodies) {
  CFLGetEssInfoRequest ess;
  ASSERT_EQ(ess.encode(), 0);
  const std::string wire = wireOf(ess);
  // With no target set, the address between POST and HTTP is empty, hence two spaces. Searching
  // backwards from position 0 can match only at the start, so a result of 0 means "begins with".
  EXPECT_EQ(wire.rfind("POST  HTTP/1.1\r\n", 0), 0u);
  EXPECT_NE(wire.find("Content-Type: text/xml\r\n"), std::string::npos);
  EXPECT_NE(wire.find("CFL_Asynch:operation=getEssInfo&"), std::string::npos);
  CFLGetEssInfoRequest back;
  EXPECT_EQ(decodeText(back, wire), pictureWhole(wire));
  // The default object's own encoding has just read back whole, but a bare body element under the
  // same operation is refused.
  EXPECT_EQ(decodeText(back, pictureRequest("getEssInfo", "<body></body>")), -1);

  CFLEssInfoNotifyRequest notify;
  notify.operation = 2;
  std::strcpy(notify.password, "pw");
  ASSERT_EQ(notify.encode(), 0);
  EXPECT_EQ(bodyOf(notify), "operation=2&id=0&ip=&port=0&username=&password=pw");
  // The class has its own operation field, sent in the body as 2, which hides the base one. Only
  // the qualified name reaches the message's operation number, 339.
  EXPECT_EQ(notify.CFLMessage::operation, 339);

  CFLGetMdsInfoResponse mds;
  std::string bytes = xmlReply("getMdsInfo", "<useless></useless>");
  EXPECT_EQ(decodeText(mds, bytes), pictureWhole(bytes));
  EXPECT_STREQ(mds.clientname, "");
  CFLGetMdsInfoResponse noUseless;
  // The useless element is required even though it may be empty, as above. The failure comes after
  // clientname and password were stored, so filled fields do not prove a successful decode.
  EXPECT_EQ(decodeText(noUseless, xmlReply("getMdsInfo", "<clientname>c</clientname><password>p</password>")), -1);
  EXPECT_STREQ(noUseless.clientname, "c");
  EXPECT_STREQ(noUseless.password, "p");
  ASSERT_EQ(mds.encode(), 0);
  EXPECT_NE(bodyOf(mds).find("<password></password>\n  <useless></useless>\n</body>"), std::string::npos);

  CFLIscsiStorePlanNotifyRequest plan;
  ASSERT_EQ(plan.encode(), 0);
  EXPECT_EQ(plan.ContentLength, 0);
  EXPECT_NE(wireOf(plan).find("Content-Type: text/xml\r\n"), std::string::npos);
}

TEST_F(PictureStream, PictureBodies) {
  CFLCUGetPicInfoRequest info;
  std::strcpy(info.id, "7");
  ASSERT_EQ(info.encode(), 0);
  // An unset channelno goes out as 4294967295, the largest 32-bit unsigned value, not as 0.
  EXPECT_EQ(bodyOf(info), "id=7&channelno=4294967295&begintime=0&endtime=0");

  CFLSnapRequest snap;
  std::strcpy(snap.cameraid, "1000001$1$0$0");
  ASSERT_EQ(snap.encode(), 0);
  EXPECT_EQ(bodyOf(snap), "cameraid=1000001$1$0$0&snapType=1&snapStorePath=&snapPixel=0");
  std::memset(snap.snapStorePath, 'p', 200);  // beyond its pair buffer
  EXPECT_EQ(snap.encode(), -1);

  CFLFunDeletePicInfoRequest del;
  // Keys are case-sensitive: the trailing starttime=5 must not overwrite startTime, which stays
  // 100.
  std::string bytes = pictureRequest("funDeletePicInfo", "startTime=100&endtime=200&starttime=5");
  EXPECT_EQ(decodeText(del, bytes), pictureWhole(bytes));
  EXPECT_EQ(del.startTime, 100u);
  EXPECT_EQ(del.endtime, 200u);

  CFLCUDownLoadPicFileRequest download;
  bytes = pictureRequest("cuDownLoadPicFile", "id=abcdefghijabcdefghijabcdefghijabcdefghij");
  EXPECT_EQ(decodeText(download, bytes), pictureWhole(bytes));
  // Of the 40 characters sent 31 are kept, three runs of ten and one more; the cut does not fail
  // the decode.
  EXPECT_EQ(std::string(download.id), "abcdefghijabcdefghijabcdefghija");

  CFLCUSnapBakRequest notice;
  // 50 of 100 announced bytes ask for more data, but below 8192 bytes are accepted although 20000
  // were announced.
  EXPECT_EQ(decodeText(notice, pictureRequest("cuSnapPicBak", std::string(50, 'j'), 100)), -2);
  bytes = pictureRequest("cuSnapPicBak", std::string(8192, 'j'), 20000);
  EXPECT_EQ(decodeText(notice, bytes), pictureWhole(bytes));
}

TEST_F(PictureStream, StreamBodies) {
  CFLCUGetDeviceStreamTypeRequest type;
  std::strcpy(type.id, "d7");
  ASSERT_EQ(type.encode(), 0);
  EXPECT_EQ(bodyOf(type), "id=d7");
  CFLCUGetDeviceStreamTypeRequest longId;
  std::string bytes = pictureRequest("cuGetDeviceStreamType", "id=" + std::string(80, 'i'));
  EXPECT_EQ(decodeText(longId, bytes), pictureWhole(bytes));
  EXPECT_EQ(std::string(longId.id), std::string(63, 'i'));

  CFLCUGetDeviceStreamTypeResponse reply;
  bytes = xmlReply("cuGetDeviceStreamType", "<streamtype>2</streamtype>");
  EXPECT_EQ(decodeText(reply, bytes), pictureWhole(bytes));
  EXPECT_EQ(reply.streamtype, 2u);
  bytes = xmlReply("cuGetDeviceStreamType", "<streamtype></streamtype>");
  EXPECT_EQ(decodeText(reply, bytes), -1) << "a number element without its number does not read";
  // The same object is decoded again, so this 2 is left from the earlier reply: the refused one
  // did not reset it.
  EXPECT_EQ(reply.streamtype, 2u);
  EXPECT_EQ(decodeText(reply, xmlReply("cuGetDeviceStreamType", "<useless></useless>")), -1);

  CFLDevStreamInfoNotifyRequest notify;
  std::strcpy(notify.host, "h");
  notify.port = 3;
  ASSERT_EQ(notify.encode(), 0);
  EXPECT_EQ(notify.ContentLength, 0);
  // The request line is built from host and port, whereas the request below has neither set and
  // keeps an empty address.
  EXPECT_EQ(wireOf(notify).rfind("POST http://h:3/devStreamNotify HTTP/1.1\r\n", 0), 0u);

  CFLGetDevStreamInfoRequest get;
  ASSERT_EQ(get.encode(), 0);
  EXPECT_EQ(wireOf(get).rfind("POST  HTTP/1.1\r\n", 0), 0u);
  EXPECT_NE(bodyOf(get).find("<useless></useless>"), std::string::npos);
}
