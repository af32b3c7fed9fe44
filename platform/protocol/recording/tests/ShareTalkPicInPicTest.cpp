// Video sharing, talk records and picture-in-picture: the sweep over their
// classes, the share document both ways (two top-level elements), the helper
// forms, the talk-record list, the broadcast replies, the four-screen layout,
// each class's completeness check and the seeded round trip.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "platform/protocol/framework/CFL_Operations.def"
#include "platform/protocol/framework/tests/FamilySweep.h"
#include "platform/protocol/framework/tests/WireText.h"
#include "platform/protocol/recording/RecordingMessages.h"

using namespace cfl;

namespace {

using cfl::testing::bodyOf;
using cfl::testing::freshBody;
using cfl::testing::decodeText;
using cfl::testing::request;
using cfl::testing::shortPdu;
using cfl::testing::SeedMode;
using cfl::testing::wireOf;
using cfl::testing::xmlReply;

// One list for the three groups, so the default sweep and the seeded round trip below cover the
// same classes.
#define CFL_SHARE_TALK_GROUPS(X)   \
  CFL_VIDEO_SHARE_OPERATIONS(X)    \
  CFL_TALK_RECORD_OPERATIONS(X)    \
  CFL_PIC_IN_PIC_OPERATIONS(X)

class ShareTalk : public ::testing::Test {
 protected:
  // The operations are registered once before the suite's tests; a count of 0 fails the setup.
  static void SetUpTestSuite() { ASSERT_GT(registerRecordingOperations(), 0); }
};

// Sets three of the fields and leaves subStream, mobile and playbackTime at their defaults, which
// the document test below sees as 0. The id is copied with strcpy, so it has to fit the array.
ShareVideoEntry entry(const char* id, uint32_t type, uint64_t plan) {
  ShareVideoEntry v;
  std::strcpy(v.id, id);
  v.type = type;
  v.planID = plan;
  return v;
}

}  // namespace

TEST_F(ShareTalk, EveryDefaultObjectRoundTrips) { CFL_SHARE_TALK_GROUPS(CFL_SWEEP_ROW) }

TEST_F(ShareTalk, ShareDocumentHasTheVideosThenTheReceivers) {
  CFLCUShareVideoRequest share;
  std::strcpy(share.Message, "look at this");
  std::strcpy(share.Name, "operator");
  share.VideoList.push_back(entry("1", 1, 0));
  share.userIdList.push_back(7);
  ASSERT_EQ(share.buildBody(), 0);
  // The text is compared whole, down to indentation and line ends. userId follows the closed Video
  // element as a second root, so a strict XML reader would not take this as one document.
  EXPECT_EQ(std::string(share.getBody()),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Video>\n  <Message>look at this</Message>\n"
            "  <Name>operator</Name>\n  <VideoList id=\"1\" type=\"1\" subStream=\"0\" mobile=\"0\">\n"
            "    <planID>0</planID>\n    <playbackTime>0</playbackTime>\n  </VideoList>\n</Video>\n"
            "<userId>\n  <userIdList id=\"7\" />\n</userId>\n");
  // The length counts the text without its ending NUL.
  EXPECT_EQ(share.getBodyLength(), static_cast<int32_t>(std::strlen(share.getBody())));

  CFLCUShareVideoRequest none;
  ASSERT_EQ(none.buildBody(), 0);
  // With both lists empty no VideoList element is written, but userId stays as an empty element,
  // so the second root is there in either case. The empty name keeps an opening and a closing tag.
  EXPECT_NE(std::string(none.getBody()).find("<Name></Name>\n</Video>\n<userId />\n"), std::string::npos)
      << none.getBody();

  // The head: "text/xml" and an empty URL; the operation is in the CFL_Asynch line.
  std::strcpy(share.host, "10.0.0.1");
  ASSERT_EQ(share.encode(), 0);
  const std::string wire = wireOf(share);
  EXPECT_EQ(wire.rfind("POST  HTTP/1.1\r\n", 0), 0u) << wire;
  EXPECT_NE(wire.find("Content-Type: text/xml\r\n"), std::string::npos);
  EXPECT_NE(wire.find("operation=shareVideo"), std::string::npos);

  // An ampersand, an equals sign, CR or LF in the message makes the build fail; the text is not
  // escaped or shortened.
  for (const char* bad : {"a&b", "a=b", "cr\r", "lf\n"}) {
    std::strcpy(share.Message, bad);
    const std::string before = share.getBody();
    EXPECT_EQ(share.buildBody(), -1) << bad;
    // The body built earlier is still there after the failure, so the result of buildBody has to
    // be checked: getBody alone would return the old document.
    EXPECT_EQ(share.getBody(), before);
  }
}

// One class writes the document and another reads it, so the two have to agree on names and order.
// The userId root after Video must not disturb the reading.
TEST_F(ShareTalk, PushedShareReadsItsVideosInOrder) {
  CFLCUShareVideoRequest sent;
  std::strcpy(sent.Message, "two");
  std::strcpy(sent.Name, "op");
  // 9000000000 is beyond 32 bits, and the playback time set on the next line is the largest 64-bit
  // value; both have to come back exactly.
  sent.VideoList = {entry("cam-1", 2, 9000000000ull), entry("cam-2", 1, 0)};
  sent.VideoList.back().playbackTime = UINT64_MAX;
  sent.userIdList = {1, 2};
  ASSERT_EQ(sent.buildBody(), 0);
  CFLFunShareVideoRequest got;
  ASSERT_EQ(got.parseBody(sent.getBody(), sent.getBodyLength()), 0);
  ASSERT_EQ(got.VideoList.size(), 2u);
  EXPECT_STREQ(got.VideoList.front().id, "cam-1");
  EXPECT_EQ(got.VideoList.front().planID, 9000000000ull);
  EXPECT_EQ(got.VideoList.back().playbackTime, UINT64_MAX);
  EXPECT_STREQ(got.Message, "two");
  EXPECT_STREQ(got.Name, "op");

  struct Case {
    const char* what;
    std::string body;
    int32_t result;
    size_t videos;
  };
  // A plan and a playback time may be missing and then read as 0, and a document may have no video
  // at all. The name is required, and so is mobile in each video. One bad video discards the whole
  // document: in the row without mobile, the good video "a" is not kept either.
  const Case cases[] = {
      {"no plan or playback time", "<Video><Message>m</Message><Name>n</Name>"
                                   "<VideoList id=\"a\" type=\"0\" subStream=\"1\" mobile=\"0\"/></Video>", 0, 1},
      {"a type that is no number", "<Video><Message>m</Message><Name>n</Name>"
                                   "<VideoList id=\"a\" type=\"x\" subStream=\"1\" mobile=\"0\"/></Video>", -1, 0},
      {"no video", "<Video><Message>m</Message><Name>n</Name></Video>", 0, 0},
      {"no name", "<Video><Message>m</Message></Video>", -1, 0},
      {"a video without mobile", "<Video><Message>m</Message><Name>n</Name><VideoList id=\"a\" type=\"1\" "
                                 "subStream=\"1\" mobile=\"0\"/><VideoList id=\"b\" type=\"1\" subStream=\"1\"/>"
                                 "</Video>", -1, 0},
      {"not XML", "<Video><Message>", -1, 0},
      {"another document", "<Other/>", -1, 0},
  };
  for (const Case& c : cases) {
    CFLFunShareVideoRequest push;
    // A marker for the failing rows: the message must still be "kept" afterwards, which shows that
    // the object is changed only once the whole document has read well.
    std::strcpy(push.Message, "kept");
    EXPECT_EQ(push.parseBody(c.body.c_str(), static_cast<int32_t>(c.body.size())), c.result) << c.what;
    EXPECT_EQ(push.VideoList.size(), c.videos) << c.what;
    EXPECT_STREQ(push.Message, c.result == 0 ? "m" : "kept") << c.what;
    if (c.videos == 1) {
      EXPECT_EQ(push.VideoList.front().type, 0u);
      EXPECT_EQ(push.VideoList.front().planID, 0u);
    }
  }
  CFLFunShareVideoRequest push;
  EXPECT_EQ(push.parseBody(nullptr, 4), -1);
  // The length given bounds the text read.
  const std::string doc = "<Video><Message>m</Message><Name>n</Name></Video>";
  EXPECT_EQ(push.parseBody((doc + "garbage<").c_str(), static_cast<int32_t>(doc.size())), 0);
}

TEST_F(ShareTalk, HelperFormsCarryTheirPairsInWireOrder) {
  struct Case {
    const char* what;
    std::function<std::string()> body;
    std::string expect;
  };
  // Order and names are the peer's wire form, odd spellings included, and are compared whole. The
  // RTSP address begins with the same five pairs as the camera share and adds _token, _grade and
  // _sessionId. The picture-in-picture state starts at -1, so a new object does not look like a
  // success.
  const Case cases[] = {
      {"camera share", freshBody<CFLCU_VideoShareRequest>,
       "_operateCode=0&_fromCameraID=&_toCameraID=&_rtspUrl=&_shareCameraID="},
      {"RTSP address", freshBody<CFLShareRtspUrlRequest>,
       "_operateCode=0&_fromCameraID=&_toCameraID=&_rtspUrl=&_shareCameraID=&_token=0&_grade=0&_sessionId=0"},
      {"RTSP reply", freshBody<CFLShareRtspUrlResponse>, "_fromCameraID=&_toCameraID=&_sessionId=0&_operateCode=0"},
      {"picture upload", freshBody<CFLUploadPictureRequest>,
       "deviceId=&deviceName=&unit_seq=0&chn_seq=0&chnName=&operateTime=0&opratorId=&opratorName=&operateReason=&"
       "alarmCode=&remark=&picUrl="},
      {"video lock", freshBody<CFLCU_VideoLockRequest>, "cameraId=&opratorType=0"},
      {"lock notice", freshBody<CFLVideoLockNotifyRequest>, "cameraId=&opratorType=0&strMsg="},
      {"talk record: 18 pairs, szDeviceName last", freshBody<CFLCUSaveTalkRecordRequest>,
       "szTalkRecId=&szChnlId=&szFileName=&szFileFtpPath=&nProvider=0&nRecLength=0&nRecStartTime=0&nRecEndTime=0&"
       "szDeptID=&szDevId=&szAudioFile=&nRecType=0&szAlarmId=&nUserId=0&nUploadTime=0&szRemark=&szChannelName=&"
       "szDeviceName="},
      {"broadcast start ends with target", freshBody<CFLCUStartBroadCastRequest>,
       "autiotype=0&audiobit=0&auSampleRate=0&source=&target="},
      {"broadcast stop ends with target", freshBody<CFLCUStopBroadCastRequest>, "sessionId=0&source=&target="},
      {"scan beam", freshBody<CFLGetScanBeamBandInfoRequest>, "beamId="},
      {"picture-in-picture configuration", freshBody<CFLCUGetPicInPicRequest>, "id="},
      {"picture-in-picture state", freshBody<CFLSanLianPicInPicResponse>, "state=-1"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.body(), c.expect) << c.what;

  CFLShareRtspUrlRequest rtsp;
  // The largest unsigned 32-bit value and a negative number: _token has to be written unsigned and
  // _grade signed. With the types swapped, neither text below would match.
  rtsp._token = 4294967295u;
  rtsp._grade = -2;
  // The address holds colons, slashes and a question mark, which have to come back unchanged from
  // the form.
  std::strcpy(rtsp._rtspUrl, "rtsp://10.1.1.1:554/live?x");
  ASSERT_EQ(rtsp.encode(), 0);
  EXPECT_NE(bodyOf(rtsp).find("&_token=4294967295&_grade=-2&"), std::string::npos);
  CFLShareRtspUrlRequest back;
  ASSERT_GT(decodeText(back, wireOf(rtsp)), 0);
  EXPECT_EQ(back._token, 4294967295u);
  EXPECT_EQ(back._grade, -2);
  EXPECT_STREQ(back._rtspUrl, "rtsp://10.1.1.1:554/live?x");

  CFLUploadPictureRequest upload;
  // This is -1099511627776, both negative and beyond 32 bits, so the sign and the full width have
  // to survive the trip.
  upload.operateTime = -(int64_t{1} << 40);
  ASSERT_EQ(upload.encode(), 0);
  CFLUploadPictureRequest uploaded;
  ASSERT_GT(decodeText(uploaded, wireOf(upload)), 0);
  EXPECT_EQ(uploaded.operateTime, upload.operateTime);

  // The state is the answer: a reply without it, or with one that is no
  // number, does not read (never 0, "the wall took the layout").
  const auto stateReply = [](const std::string& form) {
    return shortPdu(false, "SanLianPicInPic", form, form.size());
  };
  CFLSanLianPicInPicResponse state;
  EXPECT_EQ(decodeText(state, stateReply("other=1")), -1);
  // The failed decode leaves the starting value of -1, which cannot be mistaken for the answer 0.
  EXPECT_EQ(state.state, -1);
  CFLSanLianPicInPicResponse garbled;
  EXPECT_EQ(decodeText(garbled, stateReply("state=abc")), -1);
  CFLSanLianPicInPicResponse taken;
  ASSERT_GT(decodeText(taken, stateReply("state=0")), 0);
  EXPECT_EQ(taken.state, 0);
  CFLNotifyScanBeamChangeRequest beam;
  // 4000 characters are cut to 3071 and the request still reads; the length is no reason to refuse
  // it.
  ASSERT_GT(decodeText(beam, request("NotifyScanBeamChange", "beamId=" + std::string(4000, 'b'))), 0);
  EXPECT_EQ(std::strlen(beam.beamId), 3071u);
}

TEST_F(ShareTalk, TalkRecordsTravelWhole) {
  CFLCUQueryTalkRecordRequest query;
  // The largest 64-bit value prints with 20 digits; handled as a signed number it would come out
  // as -1.
  query.endTime = UINT64_MAX;
  ASSERT_EQ(query.encode(), 0);
  EXPECT_EQ(bodyOf(query), "startTime=0&endTime=18446744073709551615&chnlId=&alarmId=");
  CFLCUQueryTalkRecordRequest back;
  ASSERT_GT(decodeText(back, wireOf(query)), 0);
  EXPECT_EQ(back.endTime, UINT64_MAX);

  CFLCUSaveTalkRecordRequest save;
  save.nRecStartTime = UINT64_MAX - 1;
  save.nUserId = 4294967295u;
  save.szRemark = "note";
  ASSERT_EQ(save.encode(), 0);
  CFLCUSaveTalkRecordRequest saved;
  ASSERT_GT(decodeText(saved, wireOf(save)), 0);
  EXPECT_EQ(saved.nRecStartTime, UINT64_MAX - 1);
  EXPECT_EQ(saved.nUserId, 4294967295u);
  EXPECT_EQ(saved.szRemark, "note");
  // In a form an ampersand or an equals sign inside a value could be taken for the start of
  // another pair or value. The encode refuses such a remark as a whole, so the record is not sent
  // with altered text.
  for (const char* bad : {"a&b", "a=b", "cr\r", "lf\n"}) {
    save.szRemark = bad;
    EXPECT_EQ(save.encode(), -1) << bad;
  }
}

TEST_F(ShareTalk, TalkRecordReplyReadsItsAttributes) {
  CFLCUQueryTalkRecordResponse reply;
  // The records come from attributes: the Remark child element is ignored, and so is the unknown
  // element between the two records. Attributes that are missing, such as the first record's
  // DeviceName, do not fail the reply.
  const std::string first = "<TalkRecords><talkRecordInfo TalkRecId=\"r1\" Provider=\"-3\" "
                            "RecStartTime=\"18446744073709551615\" UserId=\"4294967295\"/><other/>"
                            "<talkRecordInfo TalkRecId=\"r2\" DeviceName=\"d&amp;e\"><Remark>ignored</Remark>"
                            "</talkRecordInfo></TalkRecords>";
  EXPECT_EQ(reply.parseBody(first.c_str()), 0);
  ASSERT_EQ(reply.TalkRecords.size(), 2u);
  EXPECT_EQ(reply.TalkRecords.front().Provider, -3);
  EXPECT_EQ(reply.TalkRecords.front().RecStartTime, UINT64_MAX);
  EXPECT_EQ(reply.TalkRecords.front().UserId, 4294967295u);
  // A number that is there and no number: the body's records go, never a 0.
  EXPECT_EQ(reply.parseBody("<TalkRecords><talkRecordInfo TalkRecId=\"rx\" UserId=\"x\"/></TalkRecords>"), -1);
  // Still two records: the failed body added none, and those from the earlier call were left
  // alone.
  ASSERT_EQ(reply.TalkRecords.size(), 2u);
  EXPECT_EQ(reply.TalkRecords.back().DeviceName, "d&e");
  EXPECT_EQ(reply.TalkRecords.back().Remark, "");
  // Records outside TalkRecords count for nothing; earlier ones stay in front.
  EXPECT_EQ(reply.parseBody("<talkRecordInfo TalkRecId=\"r3\"/>"), 0);
  // A null body gives 0 and adds nothing, unlike the pushed share above, where null is an error.
  EXPECT_EQ(reply.parseBody(nullptr), 0);
  EXPECT_EQ(reply.parseBody("<TalkRecords><talkRecordInfo TalkRecId=\"r4\"/>"), 0);  // read before the break
  // parseBody adds to the list and does not clear it: two records from the first body, none from
  // the three calls after it, and r4 from the last make three. A caller that wants one body's
  // records alone needs a new object.
  ASSERT_EQ(reply.TalkRecords.size(), 3u);
  EXPECT_EQ(reply.TalkRecords.back().TalkRecId, "r4");
}

TEST_F(ShareTalk, BroadcastReplyKeepsItsAudioDefaults) {
  CFLCUStartBroadCastResponse reply;
  ASSERT_GT(decodeText(reply, xmlReply("CU_StartBroadCast",
                                       "<token>1</token><autiotype>2</autiotype><session>3</session><url>u</url>")),
            0);
  // Neither audio field is in the reply, so both keep the values of a new object, 8 and 8000. A
  // reader that wrote 0 for a missing element would spoil them.
  EXPECT_EQ(reply.audiobit, 8u);
  EXPECT_EQ(reply.auSampleRate, 8000u);
  EXPECT_EQ(reply.session, 3u);
  CFLCUStartBroadCastResponse noUrl;
  // The url, unlike the audio fields, is required: without it the reply fails although the other
  // three elements are there.
  EXPECT_EQ(decodeText(noUrl, xmlReply("CU_StartBroadCast",
                                       "<token>1</token><autiotype>2</autiotype><session>3</session>")),
            -1);
  ASSERT_EQ(reply.encode(), 0);
  const std::string printed = bodyOf(reply);
  // Comparing positions checks the order of the elements without fixing the whole text: token
  // comes before autiotype, and the optional audiobit after the url.
  EXPECT_LT(printed.find("<token>"), printed.find("<autiotype>"));
  EXPECT_LT(printed.find("<url>"), printed.find("<audiobit>"));
  CFLCUStartBroadCastRequest start;
  // 63 characters are set without a NUL, so the strings end through the zeroed byte that follows.
  // The length checked at the end shows that none was cut off.
  std::memset(start.source, 's', 63);
  std::memset(start.target, 't', 63);
  ASSERT_EQ(start.encode(), 0);
  CFLCUStartBroadCastRequest started;
  ASSERT_GT(decodeText(started, wireOf(start)), 0);
  EXPECT_EQ(std::strlen(started.target), 63u);
}

TEST_F(ShareTalk, PicInPicCarriesAllFourScreens) {
  CFLSanLianPicInPicRequest pip;
  pip.clientid = 12;
  std::strcpy(pip.matrixId, "m1");
  // The values follow the order of the attributes in the text below: screenID, left, top, right,
  // bottom, bigChn, smallChn, pip. The -5 is the left edge, so signed coordinates are covered.
  pip.Screen[0] = PicInPicScreen{1, -5, 0, 640, 480, 3, 4, 1};
  std::string xml;
  pip.buildPicInPicXml(xml);
  // All four screens are written even though one is set; the others appear with every attribute at
  // 0.
  EXPECT_EQ(xml,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PicInPic>\n"
            "\t<Screen screenID=\"1\" left=\"-5\" top=\"0\" right=\"640\" bottom=\"480\" bigChn=\"3\" smallChn=\"4\" "
            "pip=\"1\" />\n"
            "\t<Screen screenID=\"0\" left=\"0\" top=\"0\" right=\"0\" bottom=\"0\" bigChn=\"0\" smallChn=\"0\" "
            "pip=\"0\" />\n"
            "\t<Screen screenID=\"0\" left=\"0\" top=\"0\" right=\"0\" bottom=\"0\" bigChn=\"0\" smallChn=\"0\" "
            "pip=\"0\" />\n"
            "\t<Screen screenID=\"0\" left=\"0\" top=\"0\" right=\"0\" bottom=\"0\" bigChn=\"0\" smallChn=\"0\" "
            "pip=\"0\" />\n</PicInPic>\n");
  // The layout reaches the body in steps whose order matters: the XML is built into a string,
  // setData hands it over with its length, and buildBody then places it behind the other pairs.
  pip.setData(xml.data(), static_cast<int32_t>(xml.size()));
  ASSERT_EQ(pip.buildBody(), 0);
  const std::string body(pip.getBody(), pip.getBodyLength());
  // The XML stands unescaped after data=, with its own equals signs and quotes. As the last pair
  // it can run to the end of the body.
  EXPECT_EQ(body, "clientid=12&matrixId=m1&data=" + xml);
  // A second build has to replace the first body, not add to it.
  ASSERT_EQ(pip.buildBody(), 0);
  EXPECT_EQ(std::string(pip.getBody(), pip.getBodyLength()), body);

  CFLSanLianPicInPicRequest empty;
  // Null with a length of 0 is accepted as no layout: the body still builds and keeps the data key
  // with nothing after it.
  empty.setData(nullptr, 0);
  ASSERT_EQ(empty.buildBody(), 0);
  EXPECT_EQ(std::string(empty.getBody()), "clientid=0&matrixId=&data=");
  ASSERT_EQ(empty.encode(), 0);
  EXPECT_EQ(wireOf(empty).rfind("POST  HTTP/1.1\r\n", 0), 0u);
}

TEST_F(ShareTalk, EachClassAppliesItsCompletenessCheck) {
  // The last column is the answer expected for a message that is not complete. The rows named as
  // whole give -1, a failure; the rows that wait give -2. A class moved from one kind to the other
  // has to be changed here as well.
  cfl::testing::expectCompletenessChecks({
      {"lock reply is whole", [] { return new CFLCU_VideoLockResponse; }, "CU_VideoLock", -1},
      {"lock notice reply is whole", [] { return new CFLVideoLockNotifyResponse; }, "CU_VideoLockNotify", -1},
      {"share document waits", [] { return new CFLFunShareVideoRequest; }, "funShareVideo", -2},
      {"talk log reply is whole", [] { return new CFLCU_TalkLogResponse; }, "CU_TalkLog", -1},
      {"talk record list waits", [] { return new CFLCUQueryTalkRecordResponse; }, "cuQueryTalkRecord", -2},
      {"capability reply is whole", [] { return new CFLCUGetPicInPicCapResponse; }, "CU_GetPicInPicCap", -1},
      {"band reply waits", [] { return new CFLGetScanBeamBandInfoResponse; }, "GetScanBeamBandInfo", -2},
      {"layout request waits", [] { return new CFLSanLianPicInPicRequest; }, "SanLianPicInPic", -2},
      {"configuration request is whole", [] { return new CFLCUSetPicInPicRequest; }, "CU_SetPicInPic", -1},
  });
}

namespace {
// The rows refer to lost and mode by name, as in the seeded sweep of the other groups, so both
// names have to stay.
std::set<std::string> shareLossesIn(SeedMode mode) {
  std::set<std::string> lost;
  CFL_SHARE_TALK_GROUPS(CFL_SEEDED_ROW)
  return lost;
}
}  // namespace

TEST_F(ShareTalk, SeededRoundTripLosesNothing) {
  for (SeedMode mode : {SeedMode::Zero, SeedMode::Low, SeedMode::High}) {
    const std::set<std::string> lost = shareLossesIn(mode);
    // The text after the check is evaluated only when it fails, so lost.begin() is not
    // dereferenced on an empty set. The message names the first loss in sorted order.
    EXPECT_TRUE(lost.empty()) << cfl::testing::seedModeName(mode) << ": " << *lost.begin();
  }
}
