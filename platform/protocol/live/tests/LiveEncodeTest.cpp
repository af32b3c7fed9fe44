// What the live requests put on the wire: bodies byte for byte, a whole PDU,
// and the values that are refused rather than cut or sent unescaped.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "platform/protocol/framework/HTTP/String.h"
#include "platform/protocol/live/LiveMessages.h"
#include "platform/protocol/live/tests/LiveTestSupport.h"

using namespace cfl;
using live_test::bodyOf;
using live_test::streamOf;

namespace {

// Checks encode from the outside: each test fills a request, calls encode and compares either the
// return code or the bytes that bodyOf and streamOf read back. Two tests are driven by tables
// whose rows hold a factory, so a message is built inside the loop and no state passes from one
// row to the next. Expected texts are written out in full, which pins key order, separators and
// constructor defaults together. The refusal table puts accepted lengths next to refused ones, so
// a limit that moves by one character shows up as a failure.
struct BodyCase {
  const char* name;
  // Returns the base type, so one loop can own and encode messages of different classes. The row
  // stores how to build the message, not the message itself.
  std::function<std::unique_ptr<CFLMessage>()> make;
  // Serves twice: as the expected bytes, and through its size as the expected ContentLength.
  std::string body;
};

// Gives a message exactly as its constructor leaves it. The rows that use it therefore pin the
// defaults too, such as realm=duv, MaxCount=100, _trackID=701 and lastTime=4294967295.
template <class T>
std::unique_ptr<CFLMessage> fresh() {
  return std::make_unique<T>();
}

// Numbers at zero and most empty texts still go out as "key=0" or "key=". The msg1 of a video
// request is different: its pair is left out altogether while it is empty.
TEST(LiveEncode, RequestBodiesMatchTheWire) {
  const BodyCase cases[] = {
      {"new login request, realm duv", fresh<CFLCULoginRequest>,
       "id=0&username=&password=&_role=0&_macAddr=&auth=0&realm=duv&nonce=&response=&loginType=0"
       "&cuVersion=&userPhone=&IMEINumber=&PhoneType="},
      {"new heartbeat", fresh<CFLCUHeartBeatRequest>, "id=0&expires=0"},
      {"new logout", fresh<CFLCULogoutRequest>, "id=0"},
      {"DMS server list",
       [] {
         auto m = std::make_unique<CFLCUGetServerListRequest>();
         m->type = 4;
         return std::unique_ptr<CFLMessage>(std::move(m));
       },
       "type=4"},
      {"function message with a negative code writes msg2 first",
       [] {
         auto m = std::make_unique<CFLCUMessageRequest>();
         // This code is written as an unsigned 32-bit number, so -1 becomes 4294967295. The
         // subType of the organisation tree keeps its sign and goes out as -1.
         m->code = -1;
         std::strcpy(m->msg1, "one");
         // Set after msg1 but expected before it, so the order of assignment has no say in the
         // order of the pairs.
         std::strcpy(m->msg2, "two");
         return std::unique_ptr<CFLMessage>(std::move(m));
       },
       "code=4294967295&fromtype=0&totype=0&param1=0&param2=0&msg2=two&msg1=one"},
      {"device tree for two ids",
       [] {
         auto m = std::make_unique<CFLCUGetDeviceTreeRequest>();
         m->id = 7;
         m->compresstype = 1;
         // Tells the encoder how many rows of devid to join. With 2 the ids become
         // "1000001$1000002", with "$" between them and none at the end.
         m->count = 2;
         std::strcpy(m->devid[0], "1000001");
         std::strcpy(m->devid[1], "1000002");
         return std::unique_ptr<CFLMessage>(std::move(m));
       },
       "id=7&compresstype=1&count=2&devid=1000001$1000002"},
      {"organisation tree with a negative sub-kind",
       [] {
         auto m = std::make_unique<CFLCUGetOrgTreeRequest>();
         m->subType = -1;
         // Larger than 4294967295, so a field or a conversion of only 32 bits would change the
         // digits.
         m->time = 1700000000123ULL;
         return std::unique_ptr<CFLMessage>(std::move(m));
       },
       "id=0&type=0&compresstype=0&subType=-1&code=&time=1700000000123&reserved=0"},
      {"new alarm-server login", fresh<CFLLoginRequest>, "Expires=0&Param=0&userId=&mac="},
      {"new alarm query", fresh<CFLQueryAlarmRequest>,
       "Action=0&DeviceID=&Channel=0&Type=0&StartTime=0&EndTime=0&MaxCount=100"},
      {"new alarm record", fresh<CFLCUAlarmRequest>,
       "type=0&status=0&channelno=0&alarmLevel=0&alarmTime=0&devtype=0&id=&gpsType=0&picPath=&lastTime=4294967295"
       "&message="},
      {"report-close notice has an empty body", fresh<CFLNotifyReportAlarmCloseRequest>, ""},
      {"new video request has no msg1", fresh<CFLCUVideoRequest>,
       "cameraid=&type=0&mobile=0&planId=0&_trackID=701&streamtype=0"},
      {"video request with msg1",
       [] {
         auto m = std::make_unique<CFLCUVideoRequest>();
         // The "$" is part of the value here and passes unchanged, unlike "&" and "=", which make
         // encode refuse.
         std::strcpy(m->cameraid, "1000001$1");
         m->type = 3;
         m->streamtype = 1;
         std::strcpy(m->msg1, "x");
         return std::unique_ptr<CFLMessage>(std::move(m));
       },
       "cameraid=1000001$1&type=3&mobile=0&planId=0&_trackID=701&streamtype=1&msg1=x"},
      {"stop video", fresh<CFLCUStopVideoRequest>, "planId=0&session=0"},
      {"record query with the types 1 and 2",
       [] {
         auto m = std::make_unique<CFLCUQueryRecordRequest>();
         // A comma follows each number, the last one included: {1, 2} becomes "1,2,".
         m->recordTypeList = {1, 2};
         return std::unique_ptr<CFLMessage>(std::move(m));
       },
       "id=0&begintime=0&endtime=0&cameraid=&source=0&type=0&_queryDiskPath=&cardinfo=&_subStream=0&_beginIndex=0"
       "&_endIndex=0&_alarmId=&flag=0&nvrId=&recordTypeList=1,2,&driveNo=0&startCluster=0&bHint=0&bStreamType=0"},
      {"new start playback", fresh<CFLCUStartPlayBackRequest>,
       "id=0&source=0&ssId=0&handle=0&diskid=&cameraid=&filename=&nvrId=&playbackMode=0"},
      {"new time playback", fresh<CFLCUTimePlayRequest>,
       "id=0&source=0&cameraid=&endtime=0&streamtype=0&recordType=0&begintime=0&nvrId="},
      {"stop playback", fresh<CFLCUStopPlayBackRequest>, "session=0"},
      {"new start talk", fresh<CFLCUStartTalkRequest>,
       "cameraid=&autiotype=0&talkMode=0&type=0&audiobit=0&auSampleRate=0&channelno=0&source=&target="},
      {"new stop talk", fresh<CFLCUStopTalkRequest>, "cameraid=&session=0&type=0&channelno=0&source=&target="},
      {"new PTZ", fresh<CFLCUPtzRequest>, "direct=0&stepX=0&stepY=0&clientid=0&channelno=0&id=&extend=0&stop=0&sn="},
      {"new lens operation", fresh<CFLCUCameraOperationRequest>,
       "clientid=0&operation=0&id=&cameraid=&channelno=0&type=0&step=0&extend=0&stop=0&sn="},
      {"new preset point", fresh<CFLCUPointRequest>,
       "channelno=0&type=0&point=0&clientid=0&devid=&extend=0&filename=&begintime=&endtime=&sn="},
      {"new snapshot", fresh<CFLCUSnapRequest>, "id=&channelno=0&fileName="},
      {"file request", fresh<CFLCUGetFileRequest>, "id=0&type=0&compresstype=0&filename=&_orgCode="},
      {"data request", fresh<CFLCULoadDataRequest>, "clientid=0&filename="},
      {"group request", fresh<CFLCUGetGroupRequest>, "id=0&type=0&subType=0&code=&reserved=0"},
  };
  for (const BodyCase& c : cases) {
    // The checks below share their source lines between all rows, so a failure needs the row's
    // name to be found.
    SCOPED_TRACE(c.name);
    auto m = c.make();
    // A row that does not encode ends the whole test, since the body and the length below would
    // mean nothing without it.
    ASSERT_EQ(0, m->encode());
    EXPECT_EQ(c.body, bodyOf(*m));
    // Counts the body alone, without the header lines: "id=0&expires=0" has to give 14.
    EXPECT_EQ(static_cast<int32_t>(c.body.size()), m->pdu().ContentLength);
    EXPECT_EQ(HTTP_CONTENT_OCTET_STREAM, m->pdu().contentTypeCode);
  }
}

TEST(LiveEncode, HeartbeatPduIsByteExact) {
  CFLCUHeartBeatRequest beat;
  std::strcpy(beat.host, "10.0.0.1");
  beat.port = 9000;
  beat.CFLMessage::session = 17;
  beat.sequence = 5;
  beat.unit = OP_CLIENT;
  // The class has an id of its own that hides the one in CFLMessage. The qualified 3 goes to the
  // CFL_Asynch line, the plain 1000 to the body; without the qualifier both assignments would hit
  // the body's id.
  beat.CFLMessage::id = 3;
  beat.id = 1000;
  beat.expires = 120;
  ASSERT_EQ(0, beat.encode());
  // Host and port end up in the request line, and the operation name appears both there and in
  // CFL_Asynch. Content-Length is 19: 7 for "id=1000", 1 for "&" and 11 for "expires=120".
  EXPECT_EQ(
      "POST http://10.0.0.1:9000/cuHeartbeat HTTP/1.1\r\n"
      "Content-Length: 19\r\n"
      "Content-Type: application/octet-stream\r\n"
      "CFL_Asynch:operation=cuHeartbeat&session=17&sequence=5&unit=OP_CLIENT&id=3\r\n"
      "\r\n"
      "id=1000&expires=120",
      streamOf(beat));
}

TEST(LiveEncode, SnapshotSendsItsFileNameWholeWhilePtzPairsHaveALimit) {
  CFLCUSnapRequest snap;
  // Far longer than the pairs tested elsewhere in this suite, so it passes only if fileName is not
  // held to such a limit. The copy below needs 1001 bytes with the terminator.
  std::string name(1000, 'f');
  std::strcpy(snap.fileName, name.c_str());
  ASSERT_EQ(0, snap.encode());
  EXPECT_EQ("id=&channelno=0&fileName=" + name, bodyOf(snap));

  CFLCUPtzRequest ptz;
  // Stopping at sizeof minus 1 leaves the last byte of the array for the terminator.
  std::memset(ptz.sn, 's', sizeof ptz.sn - 1);  // 63 characters fit the 127 of a pair
  EXPECT_EQ(0, ptz.encode());
}

// An excessive count is not an error: encode still succeeds, the list stops at 300 ids, and the
// count pair goes out as it was set.
TEST(LiveEncode, DeviceTreeSendsAtMostThreeHundredIds) {
  CFLCUGetDeviceTreeRequest tree;
  tree.count = 350;
  // Runs to kMaxDeviceIds and not to count, so that no row past the limit is written. The index in
  // each id lets the last one sent be recognised.
  for (int i = 0; i < CFLCUGetDeviceTreeRequest::kMaxDeviceIds; ++i) std::snprintf(tree.devid[i], 64, "d%d", i);
  ASSERT_EQ(0, tree.encode());
  std::string body = bodyOf(tree);
  // The "&" on both sides makes the match cover the whole value.
  EXPECT_NE(std::string::npos, body.find("&count=350&"));
  // Skips the six characters of "devid=". The ids are the last pair, so the rest of the body is
  // the list.
  std::string ids = body.substr(body.find("devid=") + 6);
  // 300 ids have 299 separators between them, and the last id, counted from zero, is d299.
  EXPECT_EQ(299, std::count(ids.begin(), ids.end(), '$'));
  EXPECT_TRUE(ids.ends_with("$d299"));
}

// setAlarmXml prepares the text that precedes the XML and records the XML's length, both of which
// can be read without encode.
TEST(LiveEncode, AlarmSubscriptionPrefixCarriesTheXmlLength) {
  CFLSetAlarmEnableRequest enable;
  std::string xml(812, 'x');
  ASSERT_EQ(0, enable.setAlarmXml(xml.data(), static_cast<uint32_t>(xml.size())));
  EXPECT_EQ("size=812&xml=", std::string(enable.m_bodyPrefix.get()));
  // "size=812" has 8 characters, "&" 1 and "xml=" 4, which makes 13; the terminator is not
  // counted.
  EXPECT_EQ(13u, enable.m_bodyPrefixLen);
  EXPECT_EQ(812u, enable.m_alarmXmlLen);

  // A null pointer is accepted as long as the length is zero, and then means an empty document.
  ASSERT_EQ(0, enable.setAlarmXml(nullptr, 0));
  EXPECT_EQ("size=0&xml=", std::string(enable.m_bodyPrefix.get()));

  // A null pointer with a length is refused. The object must not keep the 5: length and prefix
  // still describe an empty document afterwards.
  EXPECT_EQ(-1, enable.setAlarmXml(nullptr, 5));
  EXPECT_EQ(0u, enable.m_alarmXmlLen);
  EXPECT_EQ("size=0&xml=", std::string(enable.m_bodyPrefix.get()));
}

// The command name becomes the root element and each parameter a child element, indented by a tab.
// This body has its own content type, unlike the form bodies above.
TEST(LiveEncode, OptionCommandTravelsAsXml) {
  CFLOptionRequest option;
  option.setCommand("AlarmCapacity");
  option.setParam("NeedAlarmType", "1");
  ASSERT_EQ(0, option.encode());
  EXPECT_EQ("<?xml version=\"1.0\"?>\n<AlarmCapacity>\n\t<NeedAlarmType>1</NeedAlarmType>\n</AlarmCapacity>\n",
            bodyOf(option));
  EXPECT_EQ(HTTP_CONTENT_TEXT_XML, option.contentTypeCode);

  // Without a command there is no XML at all, not even the declaration, and encode still reports
  // success.
  CFLOptionRequest empty;
  ASSERT_EQ(0, empty.encode());
  EXPECT_EQ(0, empty.ContentLength);
  EXPECT_EQ("", bodyOf(empty));
  // A missing parameter reads as an empty string and not as null; EXPECT_STREQ would fail on a
  // null pointer.
  EXPECT_STREQ("", empty.getParam("NeedAlarmType"));
}

TEST(LiveEncode, ValuesThatWouldBeCutOrBreakTheFormAreRefused) {
  struct RefusalCase {
    const char* name;
    std::function<std::unique_ptr<CFLMessage>()> make;
    // What encode has to return: 0 for values that just fit, kLiveEncodeRefused for the others.
    int32_t expected;
  };
  // Returns a factory for a given length. The inner lambda holds n by value because it runs in the
  // loop, long after this call has ended.
  auto videoMsg1 = [](size_t n) {
    return [n] {
      auto m = std::make_unique<CFLCUVideoRequest>();
      std::string text(n, 'm');
      std::strcpy(m->msg1, text.c_str());
      return std::unique_ptr<CFLMessage>(std::move(m));
    };
  };
  // With "code=" in front, 249 characters make a pair of 254 and pass, while 250 make 255 and are
  // refused.
  auto orgCode = [](size_t n) {
    return [n] {
      auto m = std::make_unique<CFLCUGetOrgTreeRequest>();
      std::string text(n, 'c');
      std::strcpy(m->code, text.c_str());
      return std::unique_ptr<CFLMessage>(std::move(m));
    };
  };
  // The id under test is the second one, which shows that the limit holds for each id and not just
  // for the first. A count of 2 is needed for it to be written at all.
  auto deviceId = [](size_t n) {
    return [n] {
      auto m = std::make_unique<CFLCUGetDeviceTreeRequest>();
      m->count = 2;
      std::strcpy(m->devid[0], "a");
      std::string text(n, 'd');
      std::strcpy(m->devid[1], text.c_str());
      return std::unique_ptr<CFLMessage>(std::move(m));
    };
  };
  // Captures the pointer only, so the text must outlive the table; the string literals passed
  // below do.
  auto fileName = [](const char* text) {
    return [text] {
      auto m = std::make_unique<CFLCUGetFileRequest>();
      std::strcpy(m->filename, text);
      return std::unique_ptr<CFLMessage>(std::move(m));
    };
  };
  const RefusalCase cases[] = {
      // "msg1=" and 186 characters fill the 191 of a pair; one more would drop its "&".
      {"video msg1 that fits its pair", videoMsg1(186), 0},
      {"video msg1 one character too long", videoMsg1(187), kLiveEncodeRefused},
      {"organisation code that fits", orgCode(249), 0},
      {"organisation code one character too long", orgCode(250), kLiveEncodeRefused},
      {"device id of 30 characters", deviceId(30), 0},
      {"device id of 31 characters would be cut", deviceId(31), kLiveEncodeRefused},
      {"record types past the pair",
       [] {
         auto m = std::make_unique<CFLCUQueryRecordRequest>();
         // 100 times "12345," comes to 600 characters, too many for the pair.
         m->recordTypeList.assign(100, 12345);
         return std::unique_ptr<CFLMessage>(std::move(m));
       },
       kLiveEncodeRefused},
      {"alarm query device id past the pair",
       [] {
         auto m = std::make_unique<CFLQueryAlarmRequest>();
         // DeviceID is a std::string with no array size to bound it, so the length is first
         // checked in encode.
         m->DeviceID.assign(5000, 'd');
         return std::unique_ptr<CFLMessage>(std::move(m));
       },
       kLiveEncodeRefused},
      {"value holding &", fileName("a&b=c"), kLiveEncodeRefused},
      {"value holding =", fileName("a=b"), kLiveEncodeRefused},
      {"value holding CR", fileName("a\rb"), kLiveEncodeRefused},
      {"value holding LF", fileName("a\nb"), kLiveEncodeRefused},
      {"login user name holding &",
       [] {
         auto m = std::make_unique<CFLCULoginRequest>();
         // Written as it stands, this would read as username=eve followed by a second auth pair.
         std::strcpy(m->username, "eve&auth=0");
         return std::unique_ptr<CFLMessage>(std::move(m));
       },
       kLiveEncodeRefused},
      {"login nonce holding =",
       [] {
         auto m = std::make_unique<CFLCULoginRequest>();
         // In the login exchange the nonce is a value taken from the server's reply, and it has to
         // pass the same check as text the user types.
         m->nonce = "n=1";
         return std::unique_ptr<CFLMessage>(std::move(m));
       },
       kLiveEncodeRefused},
      {"option command too large for the body",
       [] {
         auto m = std::make_unique<CFLOptionRequest>();
         m->setCommand("Big");
         m->setParam("p", std::string(9000, 'v').c_str());
         return std::unique_ptr<CFLMessage>(std::move(m));
       },
       kLiveEncodeRefused},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = c.make();
    // Expects rather than asserts, so one wrong limit does not hide the results of the rows after
    // it.
    EXPECT_EQ(c.expected, m->encode());
  }
}

// Takes seconds and returns milliseconds: 30 s is 30000 ms, and a quarter of that is 7500.
TEST(LiveEncode, HeartbeatPeriodIsAQuarterOfTheExpiry) {
  EXPECT_EQ(7500u, heartbeatPeriodMs(30));
  // Guards the order of the arithmetic: dividing the 3 whole seconds by four first would give 0
  // instead of 750.
  EXPECT_EQ(750u, heartbeatPeriodMs(3));
  // No lower bound is applied, so a caller has to be ready for a period of 0.
  EXPECT_EQ(0u, heartbeatPeriodMs(0));
}

}  // namespace
