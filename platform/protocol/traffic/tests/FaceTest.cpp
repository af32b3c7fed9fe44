// Face recognition and fingerprints: payloads that go in by their length
// (never cut by the pairs before them), the Base64 picture, the replies and
// the alarm read by parseBody with stated counts held to the bytes that
// arrived, and the fingerprint pairs refused rather than cut.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "platform/protocol/framework/tests/FamilySweep.h"
#include "platform/protocol/framework/tests/WireText.h"
#include "platform/protocol/traffic/TrafficMessages.h"

using namespace cfl;

namespace {

using cfl::testing::bodyOf;
using cfl::testing::decodeText;
using cfl::testing::request;
using cfl::testing::shortPdu;
using cfl::testing::wireOf;
using cfl::testing::xmlReply;

// Copies the body by its stated length, so a zero byte inside a payload stays in the comparison. A
// string built from the pointer alone would end at that byte, and the 7-byte payload below would
// seem to match after only five characters.
std::string built(const CFLAttachedDataRequest& m) { return std::string(m.getBody(), m.getBodyLength()); }

}  // namespace

TEST(Faces, PayloadsGoInByTheirLength) {
  CFLCUFaceCongnitionRegRequest reg;
  std::strcpy(reg._devId, "dev");
  reg.setData("", 0);
  ASSERT_EQ(reg.buildBody(), 0);
  EXPECT_EQ(built(reg), "_devId=dev&type=0&count=0&data=");

  // The payload holds a pair separator, an equals sign and a zero byte in its 7 bytes. The
  // explicit 7 is needed because the literal would otherwise end at the zero. The body must carry
  // all seven, with count=7 taken from the size given to setData.
  const std::string records("a&b=c\0d", 7);
  reg.setData(records.data(), static_cast<int32_t>(records.size()));
  ASSERT_EQ(reg.buildBody(), 0);
  EXPECT_EQ(built(reg), "_devId=dev&type=0&count=7&data=" + records);
  ASSERT_EQ(reg.buildBody(), 0);  // twice: the same body
  EXPECT_EQ(built(reg), "_devId=dev&type=0&count=7&data=" + records);

  // The pairs before the payload took room from its tail when they ran past
  // 99 characters: the body is now sized from both.
  std::memset(reg._devId, 'd', 63);
  // The largest type adds ten digits to a 63-character _devId. The head is then 7 + 63 for the
  // first pair, 6 + 10 for type, 7 + 2 for count and 6 for "&data=", which makes 101 characters,
  // just past the 99 named above.
  reg.type = 4294967295u;
  const std::string tail(10, 't');
  reg.setData(tail.data(), 10);
  ASSERT_EQ(reg.buildBody(), 0);
  EXPECT_EQ(built(reg).substr(built(reg).size() - 16), "&data=tttttttttt");

  // This class writes count before its own two pairs and puts data last. The payload has to stay
  // last in each of these forms, since its bytes may look like pairs and are told apart only by
  // their position and count.
  CFLCUStartFindFaceRequest start;
  std::strcpy(start._devId, "d");
  start.setData("abc", 3);
  ASSERT_EQ(start.buildBody(), 0);
  EXPECT_EQ(built(start), "_devId=d&count=3&faceType=0&chnId=0&data=abc");

  // Text fields have no escaping in this form, so a separator or a line break in _devId would
  // change how the receiver splits the body. buildBody answers -1 instead of writing it. The
  // payload is exempt because its count delimits it.
  for (const char* bad : {"a&b", "a=b", "cr\r", "lf\n"}) {
    CFLCUStartFindFaceRequest refused;
    std::strcpy(refused._devId, bad);
    EXPECT_EQ(refused.buildBody(), -1) << bad;
  }
  start.count = 9;
  start.setData(nullptr, 0);
  // count is a public field and can be set apart from the bytes. With 9 stated and a null pointer
  // held, building must fail before anything is copied, or it would read from nowhere.
  start.count = 9;  // a count without its bytes
  EXPECT_EQ(start.buildBody(), -1);
}

TEST(Faces, PictureTravelsAsBase64) {
  CFLCUDetectFaceRequest detect;
  detect._picWidth = 640;
  // A null picture with a length of 12 counts as no picture: the stated length becomes 0 and the
  // form is still valid, with an empty picData at its end.
  detect.setPicData(nullptr, 12);
  EXPECT_EQ(detect.picDataLen(), 0u);
  ASSERT_EQ(detect.buildBody(), 0);
  EXPECT_EQ(built(detect), "_devId=&_picHeight=0&_picWidth=640&picDataLen=0&picData=");
  const uint8_t picture[] = {1, 2, 3};
  detect.setPicData(picture, 3);
  // picDataLen counts the Base64 text, not the raw picture. Three bytes become one group of four
  // characters, so 1, 2, 3 travels as AQID with a length of 4.
  EXPECT_EQ(detect.picDataLen(), 4u);
  ASSERT_EQ(detect.buildBody(), 0);
  EXPECT_EQ(built(detect), "_devId=&_picHeight=0&_picWidth=640&picDataLen=4&picData=AQID");

  std::strcpy(detect.host, "10.0.0.1");
  detect.port = 9;
  ASSERT_EQ(detect.encode(), 0);
  // rfind with position 0 tests for a prefix only, so the assertion covers the request line built
  // from host and port and leaves the later header lines open.
  EXPECT_EQ(wireOf(detect).rfind("POST http://10.0.0.1:9/CU_DetectFace HTTP/1.1\r\n", 0), 0u);
  EXPECT_EQ(detect.contentTypeCode, HTTP_CONTENT_OCTET_STREAM);
}

TEST(Faces, RepliesHoldTheStatedCountToTheBytesThatCame) {
  struct Case {
    std::string body;
    uint32_t count;
    std::string payload;
  };
  // Where the data stands decides how it ends. After the count it runs to the stated length and
  // may hold "&", as in a&b=c with count 5. Before the count it ends at the next "&", so xyz still
  // matches count 3. Extra bytes are dropped: long with count 2 gives lo. The last body is 13
  // characters of head plus 3 payload bytes, hence the explicit 16.
  const Case cases[] = {
      {"count=5&data=a&b=c", 5, "a&b=c"},
      {"data=xyz&count=3", 3, "xyz"},
      {"count=2&data=long", 2, "lo"},
      {std::string("count=3&data=a\0b", 16), 3, std::string("a\0b", 3)},
  };
  for (const Case& c : cases) {
    CFLCUDoFindFaceResponse page;
    ASSERT_EQ(page.parseBody(c.body.data(), static_cast<int32_t>(c.body.size())), 0);
    EXPECT_EQ(page.count, c.count) << c.body;
    EXPECT_EQ(page.payload(), c.payload) << c.body;
    CFLCUDetectFaceResponse face;
    ASSERT_EQ(face.parseBody(c.body.data(), static_cast<int32_t>(c.body.size())), 0);
    EXPECT_EQ(face.payload(), c.payload) << c.body;
  }
  // No count, or data shorter than its count: a page cut off is no page (a
  // paging caller would stop, believing the search exhausted).
  for (const std::string body : {"&count=5", "data=x&count=3", "count=99&data=short", "data=abc", "", "count=x"}) {
    CFLCUDoFindFaceResponse cut;
    EXPECT_EQ(cut.parseBody(body.data(), static_cast<int32_t>(body.size())), -1) << body;
    CFLCUDetectFaceResponse face;
    EXPECT_EQ(face.parseBody(body.data(), static_cast<int32_t>(body.size())), -1) << body;
  }
  CFLCUDoFindFaceResponse page;
  const std::string first = "count=1&data=a";
  ASSERT_EQ(page.parseBody(first.data(), static_cast<int32_t>(first.size())), 0);
  // A null body fails even with a positive length, and the failure leaves the object as it was:
  // the payload from the earlier good parse can still be read.
  EXPECT_EQ(page.parseBody(nullptr, 4), -1);
  EXPECT_EQ(page.payload(), "a");
}

TEST(Faces, SearchFormsAndTheirChecks) {
  // A search number beyond 32 bits is no search number (never read as 1),
  // and a reply without the number or the count is no answer.
  CFLCUStartFindFaceReponese wide;
  // 4294967297 is 2^32 + 1, which would become 1 if it were cut to 32 bits. The last argument is
  // the length stated in the head. It equals the 39 characters of the body here, so the -1 comes
  // from the value and not from missing bytes.
  EXPECT_EQ(decodeText(wide, shortPdu(false, "CU_StartFindFace", "_querySequence=4294967297&_totalCount=8", 39)), -1);
  CFLCUStartFindFaceReponese noCount;
  EXPECT_EQ(decodeText(noCount, shortPdu(false, "CU_StartFindFace", "_querySequence=1", 16)), -1);
  CFLCUStartFindFaceReponese opened;
  ASSERT_GT(decodeText(opened, shortPdu(false, "CU_StartFindFace", "_querySequence=4294967295&_totalCount=8", 39)),
            0);
  EXPECT_EQ(opened._querySequence, 4294967295u);
  EXPECT_EQ(opened._totalCount, 8u);
  opened._querySequence = 1;
  ASSERT_EQ(opened.encode(), 0);
  EXPECT_EQ(bodyOf(opened), "_querySequence=1&_totalCount=8");

  CFLCUDoFindFaceRequest page;
  // An 80-character _devId is cut to 63 and the terminator, and the cut does not disturb the next
  // pair: _needCount still reads 20.
  ASSERT_GT(decodeText(page, request("CU_DoFindFace", "_devId=" + std::string(80, 'd') + "&_needCount=20")), 0);
  EXPECT_EQ(std::string(page._devId), std::string(63, 'd'));
  EXPECT_EQ(page._needCount, 20u);
  CFLCUStopFindFaceRequest stop;
  stop._querySequence = 4;
  ASSERT_EQ(stop.encode(), 0);
  EXPECT_EQ(bodyOf(stop), "_devId=&_querySequence=4");

  // Each row gives a label, a factory, the operation and the expected result for an incomplete
  // PDU. -2 means the class asks for more bytes; -1 means it takes what came as all there is and
  // fails. A caller that reads a stream must tell these apart, so changing a row changes when a
  // message is given up.
  cfl::testing::expectCompletenessChecks({
      {"page request waits", [] { return new CFLCUDoFindFaceRequest; }, "CU_DoFindFace", -2},
      {"stop request waits", [] { return new CFLCUStopFindFaceRequest; }, "CU_StopFindFace", -2},
      {"library reply is whole", [] { return new CFLCUFaceCongnitionRegResponse; }, "CUFaceRecongnitionReg", -1},
      {"stop reply is whole", [] { return new CFLCUStopFindFaceResponse; }, "CU_StopFindFace", -1},
      {"page reply waits", [] { return new CFLCUDoFindFaceResponse; }, "CU_DoFindFace", -2},
      {"opened search reply is whole", [] { return new CFLCUStartFindFaceReponese; }, "CU_StartFindFace", -1},
      {"alarm waits", [] { return new CFLCUFaceRecognitionAlarmRequest; }, "CU_FaceRecognitionAlarm", -2},
      {"fingerprint reply waits", [] { return new CFLGetDactylogramResponse; }, "GetDactylogram", -2},
      {"check reply waits", [] { return new CFLCheckDactylogramResponse; }, "CheckDactylogram", -2},
      {"fingerprint request is whole", [] { return new CFLGetDactylogramRequest; }, "GetDactylogram", -1},
  });
}

TEST(Faces, AlarmJsonKeepsItsAmpersandsWhenLast) {
  const std::string nine = "id=cam&ptsIp=1.2.3.4&ptsIpy=5.6.7.8&picPort=80&picPorty=81&type=3&channelno=2&status=300&";
  const std::string json = "{\"a\":\"x&y\"}";
  CFLCUFaceRecognitionAlarmRequest last;
  // With jsonLen before it and nothing after it, jsonData is read by length. The text is 11 bytes,
  // so the "&" between x and y stays inside the JSON.
  const std::string body = nine + "jsonLen=" + std::to_string(json.size()) + "&jsonData=" + json;
  ASSERT_EQ(last.parseBody(body.data(), static_cast<int32_t>(body.size())), 0);
  EXPECT_EQ(last.json(), json);
  EXPECT_STREQ(last.ptsIpy, "5.6.7.8");
  EXPECT_EQ(last.picPorty, 81u);
  // status keeps only eight bits: 300 - 256 = 44.
  EXPECT_EQ(last.status, 44u);

  CFLCUFaceRecognitionAlarmRequest first;
  // Here jsonData comes first, so no length is known when it is reached and it ends at its own "&"
  // after seven characters. The later jsonLen=99 must not stretch it into the pairs that follow.
  const std::string early = "jsonData=" + json + "&jsonLen=99&id=" + std::string(80, 'i');
  ASSERT_EQ(first.parseBody(early.data(), static_cast<int32_t>(early.size())), 0);
  EXPECT_EQ(first.json(), "{\"a\":\"x");  // the stated 99 never reads past what came
  EXPECT_EQ(std::string(first.id), std::string(63, 'i'));
  EXPECT_EQ(first.parseBody(nullptr, 1), -1);
  EXPECT_STREQ(first.id, std::string(63, 'i').c_str());
}

// A pair longer than the peer's 384-byte buffer lost its "&" and ran into the
// next one: such a value is refused now.
TEST(Fingerprints, OverLongPairsAreRefusedNotCut) {
  CFLCheckDactylogramRequest check;
  // The longest str that still goes out: 4 characters of "str=" and 379 of value make 383, which
  // leaves one byte of the 384 for the terminator. It is the last pair, so no "&" is added.
  check.str = std::string(379, 's');
  ASSERT_EQ(check.encode(), 0);
  EXPECT_EQ(bodyOf(check), "envID=&str=" + check.str);
  check.str = std::string(500, 's');
  EXPECT_EQ(check.encode(), -1);

  CFLGetDactylogramRequest get;
  // rid is followed by another pair, so its "&" counts as well: 4 + 378 + 1 = 383. One more
  // character reaches 384 and encode answers -1, which puts its limit one below that of str.
  get.rid = std::string(378, 'r');
  get.did = "d";
  ASSERT_EQ(get.encode(), 0);
  EXPECT_EQ(bodyOf(get), "rid=" + get.rid + "&did=d");
  get.rid.push_back('r');
  EXPECT_EQ(get.encode(), -1);

  CFLGetDactylogramRequest back;
  // Reading is more lenient than writing: a long value is cut, not refused. Of the 4,224 bytes, 4
  // go to "rid=" and 1 to the terminator, which leaves 4,219. The pair after it is still found.
  ASSERT_GT(decodeText(back, request("GetDactylogram", "rid=" + std::string(5000, 'r') + "&did=x")), 0);
  EXPECT_EQ(back.rid.size(), 4219u);  // the 4,224-byte pair buffer
  EXPECT_EQ(back.did, "x");
}

TEST(Fingerprints, RepliesReadAnOptionalElement) {
  CFLCheckDactylogramResponse state;
  state.state = 7;
  ASSERT_EQ(state.encode(), 0);
  EXPECT_NE(bodyOf(state).find("<state>7</state>"), std::string::npos);
  CFLCheckDactylogramResponse none;
  const std::string empty = xmlReply("CheckDactylogram", "");
  // A reply without the element is a valid answer. decode returns the full size of the PDU as the
  // bytes used, and state keeps the 0 it had.
  EXPECT_EQ(decodeText(none, empty), static_cast<int32_t>(empty.size()));
  EXPECT_EQ(none.state, 0u);
  ASSERT_GT(decodeText(none, xmlReply("CheckDactylogram", "<state>4294967295</state>")), 0);
  EXPECT_EQ(none.state, 4294967295u);

  CFLGetDactylogramResponse text;
  text.str = "kept";
  // An empty element counts as absent, so the text already held is kept. A caller that reuses a
  // response object therefore cannot take a non-empty str as proof that this reply carried one.
  ASSERT_GT(decodeText(text, xmlReply("GetDactylogram", "<str/>")), 0);
  EXPECT_EQ(text.str, "kept");
  ASSERT_GT(decodeText(text, xmlReply("GetDactylogram", "<str>a&amp;b</str>")), 0);
  EXPECT_EQ(text.str, "a&b");
  const std::string noBody = "<?xml version=\"1.0\"?><other/>";
  // The body is complete and well formed, but its root element is not the expected one, so the
  // result is -1. An optional child does not make the document around it optional.
  EXPECT_EQ(decodeText(text, shortPdu(false, "GetDactylogram", noBody, noBody.size())), -1);
}
