// The site-monitoring family's forms: the sweep over every class, the bodies
// of fresh objects, the reading rules of each form kind, the short-body
// checks (the door in-and-out reply waits for its whole body), wide numbers,
// and the values that encode refuses.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/protocol/framework/CFL_Operations.def"
#include "platform/protocol/framework/CFL_StreamBuffer.h"
#include "platform/protocol/framework/tests/FamilySweep.h"
#include "platform/protocol/framework/tests/WireText.h"
#include "platform/protocol/site/SiteMessages.h"

using namespace cfl;

namespace {

using cfl::testing::bodyOf;
using cfl::testing::freshBody;
using cfl::testing::decodeText;
using cfl::testing::request;
using cfl::testing::wireOf;
using cfl::testing::xmlReply;

// Drives the site messages from both sides: an object is encoded and its body compared with
// literal text, or wire text is handed to decodeText and the fields it leaves are checked. Round
// trips join the two by decoding one object's wire into a second, fresh one. Return codes matter
// as much as fields: above zero means the message was read, while negative values tell how it was
// turned down. The tests share no message objects; what they have in common is the registration
// done once before the first of them runs.
class SiteForms : public ::testing::Test {
 protected:
  // Runs once, ahead of the suite's tests. The stream test needs it, because there the class of an
  // arriving message is picked by the registry from the operation name, not by the test.
  static void SetUpTestSuite() { ASSERT_GT(registerSiteOperations(), 0); }
};

// The announced length goes into Content-Length as given and is not compared with the body, so a
// caller can claim 100 bytes while supplying 60 and so imitate a reply still in transit.
std::string reply(const char* operation, const std::string& body, size_t announced) {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(announced) + "\r\nCFL_Asynch:operation=" +
         operation + "&session=1&sequence=9&unit=OP_CLIENT&id=2\r\n\r\n" + body;
}

// Request counterpart of reply(), with the same freedom to announce more than is supplied. The
// operation stands both in the request path and in the CFL_Asynch header.
std::string shortRequest(const char* operation, const std::string& body, size_t announced) {
  return std::string("POST http://h:1/") + operation + " HTTP/1.1\r\nContent-Length: " + std::to_string(announced) +
         "\r\nCFL_Asynch:operation=" + operation + "&session=1&sequence=9&unit=OP_CLIENT&id=2\r\n\r\n" + body;
}

// Keeps the delivered messages in arrival order, held by DRef so that a test can still examine
// them after the callback has returned.
class Collector : public ICmdListener {
 public:
  int onMessage(int32_t, int32_t, CFLMessage* m) override {
    messages.emplace_back(m);
    return 0;
  }
  // Large messages land in the same list, so the size of the list counts deliveries by either
  // route. The zeros are harmless because onMessage ignores its first two arguments.
  int onLargeMessage(int32_t, int32_t, CFLMessage* m, const char*) override { return onMessage(0, 0, m); }
  std::vector<dsl::DRef<CFLMessage>> messages;
};

}  // namespace

// The operation list expands the sweep macro once per row, so an operation added to that list is
// swept without a change here.
TEST_F(SiteForms, EveryDefaultObjectRoundTrips) { CFL_SITE_OPERATIONS(CFL_SWEEP_ROW) }

TEST_F(SiteForms, FreshObjectsWriteTheirKeysInWireOrder) {
  struct Case {
    const char* what;
    std::function<std::string()> body;
    std::string expect;
  };
  // Whole strings are compared, so a row pins the key order, the default values and the absence of
  // a trailing "&" at once. Unsigned defaults with all bits set appear as large numbers
  // (4294967295 is 2^32-1, 18446744073709551615 is 2^64-1), while signed ones appear as -1.
  const Case cases[] = {
      {"door right", freshBody<CFLCUSetDoorAuthRequest>, "doorID=&cardID=&tgID=0&status=0"},
      {"in and out: the default end goes out whole", freshBody<CFLCUQueryDoorInAndOutRequest>,
       "szDepId=&timeBegin=0&timeEnd=18446744073709551615"},
      {"patrol person", freshBody<CFLCUPatrolPersonRequest>,
       "id=0&personid=&personname=&linkphone=&linkaddress=&groupid=&remark=&opttype=0"},
      {"diagnosis count", freshBody<CFLCUQueryDiagnosisCountRequest>,
       "id=&diagnosisId=0&diagDeviceId=&startTime=0&endtime=0&channelno=4294967295&diagType="},
      {"report data page", freshBody<CFLCUGetDiagReportDataRequest>, "querySession=0&startIndex=0&count=0"},
      {"channel list", freshBody<CFLCUGetVqdChnListRequest>, "orgCode="},
      {"text message save", freshBody<CFLCUSaveSMSRequest>,
       "id=0&userId=0&msgtype=0&content=&deviceCode=&devName=&phone=&time=0&IsSucceed=0&IsDelivery=0"},
      {"text message query", freshBody<CFLCUQuerySMSRequest>, "type=0&begintime=0&endtime=0&deviceCode="},
      {"data page defaults", freshBody<CFLCUGetPeDataRequest>,
       "_type=-1&_devCode=&_unitSeq=0&_channelSeq=-1&_beginDate=0&_endDate=0&_startIndex=0&_count=0"},
      {"data count defaults", freshBody<CFLCUGetPeDataCountRequest>,
       "_type=-1&_devCode=&_unitSeq=0&_channelSeq=-1&_beginDate=0&_endDate=0"},
      {"stop meter query", freshBody<CFLCUStopGetMeterStatusRequest>, "_querySession=0"},
      {"meter page", freshBody<CFLCUGetMeterStatusRequest>, "_count=0&_querySession=0&_startIndex=0"},
      {"calibration load", freshBody<CFLLoadMCaliInfoRequest>, "filename="},
      {"people report", freshBody<CFLCUReportPeopleCountRequest>,
       "_begin_time=&_count_in_ship=0&_count_out_ship=0&_end_time=&_memo=&_department_code="},
      {"card list: no body", freshBody<CFLAllCardInfoRequest>, ""},
      {"access state", freshBody<CFLCUQueryACCStateRequest>, "useless="},
  };
  for (const Case& c : cases) EXPECT_EQ(c.body(), c.expect) << c.what;
}

TEST_F(SiteForms, SixtyFourBitTimesTravelWhole) {
  // 2^32 + 5 is 4294967301; a path that narrowed it to 32 bits anywhere would give back 5, which
  // makes the loss visible.
  const uint64_t wide = (uint64_t{1} << 32) + 5;
  CFLCUQueryDoorInAndOutRequest door;
  door.timeBegin = wide;
  ASSERT_EQ(door.encode(), 0);
  // The closing "&" in the searched text proves that the number ends there and that another pair
  // follows it.
  EXPECT_NE(bodyOf(door).find("timeBegin=4294967301&"), std::string::npos);
  CFLCUQueryDoorInAndOutRequest doorBack;
  ASSERT_GT(decodeText(doorBack, wireOf(door)), 0);
  EXPECT_EQ(doorBack.timeBegin, wide);
  // timeEnd was not set, so this checks that the all-ones default also survives the trip.
  EXPECT_EQ(doorBack.timeEnd, ~uint64_t{0});

  CFLCUSaveSMSRequest sms;
  sms.time = wide;
  ASSERT_EQ(sms.encode(), 0);
  CFLCUSaveSMSRequest smsBack;
  ASSERT_GT(decodeText(smsBack, wireOf(sms)), 0);
  EXPECT_EQ(smsBack.time, wide);

  CFLCUGetChnDiagResultCountRequest dates;
  dates.cameraId = "c1";
  dates.beginDate = 1500000000;
  // 2^32 + 1, which would shrink to 1 if it were cut to 32 bits.
  dates.endDate = 4294967297;
  ASSERT_EQ(dates.encode(), 0);
  EXPECT_EQ(bodyOf(dates), "cameraId=c1&beginDate=1500000000&endDate=4294967297");
  CFLCUGetChnDiagResultCountRequest datesBack;
  // Just one of the three keys is sent: a missing key does not make this form fail, and a negative
  // date is read with its sign.
  ASSERT_GT(decodeText(datesBack, request("cuGetChnDiagResultCount", "beginDate=-1")), 0);
  EXPECT_EQ(datesBack.beginDate, -1);

  CFLCUQuerySMSRequest query;
  // In this form "-1" is read into an unsigned field and wraps to 2^64-1 instead of being refused
  // or becoming 0.
  ASSERT_GT(decodeText(query, request("CU_Query_SMS", "begintime=-1&endtime=5000000000")), 0);
  EXPECT_EQ(query.begintime, ~uint64_t{0});
  EXPECT_EQ(query.endtime, 5000000000u);
}

// The in-and-out reply used to be read from whatever part of its body had
// arrived; now it waits, and the next PDU still decodes.
TEST_F(SiteForms, InAndOutReplyDeliveredByteByByteGivesOneMessage) {
  CFLCUQueryDoorInAndOutResponse sent;
  sent.inDoorCount = 12;
  sent.outDoorCount = 7;
  ASSERT_EQ(sent.encode(), 0);
  CFLCUSetDoorAuthResponse next;
  ASSERT_EQ(next.encode(), 0);
  // Two messages back to back: the second decodes only if the first consumed exactly its own
  // bytes, neither stopping early nor running into its neighbour.
  const std::string stream = wireOf(sent) + wireOf(next);
  Collector got;
  CFLStreamBuffer buffer(1, 0, &got);
  for (char c : stream) buffer.inputData(&c, 1);
  // Must be an ASSERT, since the lines below index both entries.
  ASSERT_EQ(got.messages.size(), 2u);
  // The cast checks that the stream produced the right class for the operation, which a comparison
  // of fields alone could not show.
  auto* counts = dynamic_cast<CFLCUQueryDoorInAndOutResponse*>(got.messages[0].get());
  ASSERT_NE(counts, nullptr);
  EXPECT_EQ(counts->inDoorCount, 12u);
  EXPECT_EQ(counts->outDoorCount, 7u);
  EXPECT_NE(dynamic_cast<CFLCUSetDoorAuthResponse*>(got.messages[1].get()), nullptr);

  CFLCUQueryDoorInAndOutResponse part;
  const std::string wire = wireOf(sent);
  // Decoded directly, without the buffer that gathers bytes, a wire ten bytes short gives -1.
  EXPECT_EQ(decodeText(part, wire.substr(0, wire.size() - 10)), -1);
  CFLCUQueryDoorInAndOutResponse noOut;
  // Here the length is right but outDoorCount is absent. The result is -1 although inDoorCount has
  // already been stored, so filled fields are no sign that decoding succeeded; the return value
  // must be checked.
  EXPECT_EQ(decodeText(noOut, xmlReply("QueryDoorInAndOut", "<inDoorCount>12</inDoorCount>")), -1);
  EXPECT_EQ(noOut.inDoorCount, 12u);
}

TEST_F(SiteForms, EachClassAppliesItsShortBodyCheck) {
  struct Case {
    const char* what;
    std::function<CFLMessage*()> make;
    const char* operation;
    int32_t expect;
  };
  const std::string sixty(60, 'x');
  // All rows get 60 of 100 announced bytes. The rows that wait expect -2, and the strict and
  // small-body rows expect -1. The two devSelfCheckNotify rows differ, which shows that the check
  // belongs to the class and not to the operation.
  const Case cases[] = {
      {"diagnosis count reply waits", [] { return new CFLCUQueryDiagnosisCountResponse; }, "cuQueryDiagCount", -2},
      {"alarm reply is strict", [] { return new CFLVqdsAlarmResponse; }, "CU_VqdsAlarm", -1},
      {"self-check notice waits", [] { return new CFLDMSDevSelfCheckNotifyRequest; }, "devSelfCheckNotify", -2},
      {"self-check reply is small-body", [] { return new CFLDMSDevSelfCheckNotifyResponse; }, "devSelfCheckNotify",
       -1},
      {"waste label reply waits", [] { return new CFLGetWasteLabelResponse; }, "GetWasteLabel", -2},
      {"waste label request is strict", [] { return new CFLGetWasteLabelRequest; }, "GetWasteLabel", -1},
      {"text query reply waits", [] { return new CFLCUQuerySMSResponse; }, "CU_Query_SMS", -2},
      {"calibration reply waits", [] { return new CFLLoadMCaliInfoResponse; }, "LoadMCaliInfo", -2},
      {"patrol task waits", [] { return new CFLCUPatrolTaskRequest; }, "CU_PATROLTASK", -2},
      {"door camera reply waits", [] { return new CFLCUQueryDoorCameraResponse; }, "cuQueryDoorCamera", -2},
  };
  for (const Case& c : cases) {
    // Takes over the object made by the row, so it is let go at the end of each pass.
    dsl::DRef<CFLMessage> m(c.make());
    // Request and reply can share an operation name, so the object's own type decides whether the
    // wire opens with a request line or a status line.
    const std::string wire = m->getMessageType() == CFL_MESSAGE_REQUEST ? shortRequest(c.operation, sixty, 100)
                                                                        : reply(c.operation, sixty, 100);
    EXPECT_EQ(decodeText(*m, wire), c.expect) << c.what;
  }
  // A small-body class accepts a long body as held.
  CFLMCDDevControlResponse control;
  // 8,192 bytes are supplied out of 9,000 announced, so 808 are missing, and the decode must still
  // succeed.
  const std::string held(8192, 'x');
  EXPECT_GT(decodeText(control, reply("mcdDevControl", held, 9000)), 0);
}

TEST_F(SiteForms, FormKindsReadByTheirOwnRules) {
  CFLCUQueryDiagnosisInfoRequest info;
  // The 40-character id is stored as its first 31 characters. The empty piece made by "&&" ends
  // the reading quietly: the pairs before it count and the result is still a success.
  ASSERT_GT(decodeText(info, request("cuQueryDiagInfo", "id=" + std::string(40, 'i') + "&count=7&&beginNum=20")), 0);
  EXPECT_EQ(std::string(info.id), std::string(31, 'i'));
  EXPECT_EQ(info.count, 7u);
  EXPECT_EQ(info.beginNum, 0u);  // behind an empty piece: not read

  CFLVqdsAlarmRequest alarm;
  alarm.channel = -1;
  std::strcpy(alarm.deviceId, "cam1");
  alarm.type = 2;
  alarm.status = 1;
  alarm.alarmTime = 4294967295u;
  ASSERT_EQ(alarm.encode(), 0);
  EXPECT_EQ(bodyOf(alarm), "channel=-1&deviceId=cam1&type=2&status=1&alarmTime=4294967295&deviceType=0");
  CFLVqdsAlarmRequest back;
  // The preset 9 shows that this form resets a field whose key is missing: status comes back as 0,
  // not as the old value.
  back.status = 9;
  ASSERT_GT(decodeText(back, request("CU_VqdsAlarm", "channel=-1&deviceId=" + std::string(80, 'd'))), 0);
  EXPECT_EQ(back.status, 0);
  EXPECT_EQ(std::string(back.deviceId), std::string(63, 'd'));

  CFLFunVQDSTaskResponse task;
  // The key _taskId comes twice and the last one wins, 10 over 9. The order of the keys on the
  // wire does not matter to the reader.
  ASSERT_GT(decodeText(task, reply("VQDSTask", "_runState=2&_taskId=9&_taskId=10", 32)), 0);
  EXPECT_EQ(task._taskId, 10);
  EXPECT_EQ(task._runState, 2);

  CFLCUGetDiagReportCountResponse count;
  count.count = 12;
  count.querySession = 3;
  ASSERT_EQ(count.encode(), 0);
  EXPECT_EQ(bodyOf(count), "count=12&querySession=3");
  EXPECT_EQ(wireOf(count).find("Content-Type"), std::string::npos);

  CFLFunUpdateThresholdRequest limits;
  std::strcpy(limits._devCode, "M1");
  limits._unitSeq = 1;
  limits._channelSeq = 2;
  limits._flowUpperLimit = 1.5f;
  ASSERT_EQ(limits.encode(), 0);
  // Floats are written with six decimals, including those left at zero, and the keys follow byte
  // order, from _channelSeq to _unitSeq.
  EXPECT_EQ(bodyOf(limits),
            "_channelSeq=2&_devCode=M1&_flowUpperLimit=1.500000&_gasUpperLimit=0.000000&_pressureLowerLimit=0.000000&"
            "_pressureUpperLimit=0.000000&_tempreatureLowerLimit=0.000000&_tempreatureUpperLimit=0.000000&_unitSeq=1");

  // The flow figures are the whole answer: a reply that lacks one of them
  // does not read (never empty figures), one that has them all does.
  CFLQueryPlatformFlowResponse flow;
  std::strcpy(flow._usedWB, "old");
  // 314 is the true length (14 for "_platformName=" plus 300), so the refusal comes from the
  // missing figures and not from a short body.
  EXPECT_EQ(decodeText(flow, reply("queryPlatformFlow", "_platformName=" + std::string(300, 'p'), 314)), -1);
  const std::string figures = "_platformName=" + std::string(300, 'p') +
                              "&_totalWB=100&_totalWay=8&_usedWB=40&_resultFlag=0";
  CFLQueryPlatformFlowResponse whole;
  // An overlong name does not make the reply fail: 300 characters are cut to 255 and the figures
  // after it are still read.
  ASSERT_GT(decodeText(whole, reply("queryPlatformFlow", figures, static_cast<int32_t>(figures.size()))), 0);
  EXPECT_EQ(std::string(whole._platformName), std::string(255, 'p'));
  EXPECT_STREQ(whole._usedWB, "40");
  EXPECT_STREQ(whole._resultFlag, "0");
}

TEST_F(SiteForms, SpanReportWritesItsKeysInByteOrder) {
  CFLReportSpanTestInfoRequest span;
  span.startCapTime = uint64_t{1} << 40;
  ASSERT_EQ(span.encode(), 0);
  const std::string body = bodyOf(span);
  // In byte order a key that is the start of another comes first, and "P" sorts before "T". The
  // "=" in the searched text keeps carNum from matching inside carNumColor.
  EXPECT_LT(body.find("carNum="), body.find("carNumColor="));
  EXPECT_LT(body.find("carPlatePicURL="), body.find("carType="));
  // With position 0, rfind tests only the very start of the body, so areaId has to be the first
  // key.
  EXPECT_EQ(body.rfind("areaId=", 0), 0u);
  CFLReportSpanTestInfoRequest back;
  ASSERT_GT(decodeText(back, wireOf(span)), 0);
  EXPECT_EQ(back.startCapTime, uint64_t{1} << 40);
}

TEST_F(SiteForms, ValuesThatWouldBreakTheBodyAreRefused) {
  // "&" and "=" would be taken for pair and key separators by the receiver, so encode fails
  // instead of sending a body that reads back differently. CR and LF are refused in the same way.
  for (const char* bad : {"a&b", "a=b", "x\r", "x\n"}) {
    CFLCUSaveSMSRequest sms;
    sms.content = bad;
    EXPECT_EQ(sms.encode(), -1) << bad;
    CFLCUReportPeopleCountRequest report;
    report._memo = bad;
    EXPECT_EQ(report.encode(), -1) << bad;
  }
  CFLCUSaveSMSRequest longText;
  // Long text is refused, not cut: 1,010 characters still go out, while 1,100 make encode return
  // -1, even on an object that has just been encoded successfully.
  longText.content = std::string(1010, 'c');
  EXPECT_EQ(longText.encode(), 0);
  longText.content = std::string(1100, 'c');
  EXPECT_EQ(longText.encode(), -1);

  CFLCUCheckUdiskIdRequest disk;
  // No terminator is written here; the text ends at the zero bytes that a fresh object already
  // holds after the first 124.
  std::memset(disk.id, 'd', 124);
  ASSERT_EQ(disk.encode(), 0);
  CFLCUCheckUdiskIdRequest diskBack;
  ASSERT_GT(decodeText(diskBack, wireOf(disk)), 0);
  EXPECT_EQ(std::string(diskBack.id), std::string(124, 'd'));
  std::memset(disk.id, 'd', 127);
  EXPECT_EQ(disk.encode(), -1);
}

// A form encoded twice sends the same body: encode starts from an empty body.
TEST_F(SiteForms, EncodingTwiceSendsTheSameBody) {
  CFLCUStopQueryDiagnosisInfoRequest stop;
  std::strcpy(stop.id, "q7");
  ASSERT_EQ(stop.encode(), 0);
  ASSERT_EQ(stop.encode(), 0);
  // If the second encode appended to the first, the body would read "id=q7id=q7".
  EXPECT_EQ(bodyOf(stop), "id=q7");
  CFLCUQuerySMSRequest query;
  ASSERT_EQ(query.encode(), 0);
  ASSERT_EQ(query.encode(), 0);
  EXPECT_EQ(bodyOf(query), "type=0&begintime=0&endtime=0&deviceCode=");
}

TEST_F(SiteForms, PatrolRefreshGoesToTheWebPathWithoutBody) {
  CFLWebPatrolMsgUpdateRequest refresh;
  std::strcpy(refresh.host, "10.0.0.2");
  refresh.port = 8080;
  refresh.type = 1;
  refresh.act = 2;
  ASSERT_EQ(refresh.encode(), 0);
  // type and act travel in the query string of the URL, which is why the body stays empty and
  // Content-Length is 0, although the form content type is still sent.
  EXPECT_STREQ(refresh.URL, "http://10.0.0.2:8080/customize-patrol/reflash.action?type=1&act=2");
  const std::string wire = wireOf(refresh);
  EXPECT_NE(wire.find("Content-Length: 0\r\n"), std::string::npos);
  EXPECT_NE(wire.find("Content-Type: application/x-www-form-urlencoded;charset=UTF-8\r\n"), std::string::npos);
  EXPECT_NE(wire.find("CFL_Asynch:operation=cuPatrolMsgUpdate"), std::string::npos);
}

TEST_F(SiteForms, PlaceholderAndXmlRepliesKeepTheirRules) {
  CFLCUQueryACCStateRequest acc;
  ASSERT_GT(decodeText(acc, request("cuQueryACCState", "useless=abcdef")), 0);
  EXPECT_STREQ(acc.useless, "abc");
  // Without its key the field keeps "abc" from the decode before, unlike the alarm form, which
  // resets missing fields.
  ASSERT_GT(decodeText(acc, request("cuQueryACCState", "other=1")), 0);
  EXPECT_STREQ(acc.useless, "abc");

  CFLCUQueryPersonsResponse persons;
  // The preset 5 shows that an element missing from the XML leaves its field untouched, while the
  // elements found before the failure are stored.
  persons.currentnum = 5;
  EXPECT_EQ(decodeText(persons, xmlReply("cuQueryRersons", "<devid>d</devid><channelno>2</channelno>")), -1);
  EXPECT_STREQ(persons.devid, "d");
  EXPECT_EQ(persons.channelno, 2u);
  EXPECT_EQ(persons.currentnum, 5u);

  CFLCUStartQueryPersonCountResponse start;
  start.count = 4;
  EXPECT_EQ(decodeText(start, xmlReply("cuStartQPersonCount", "<count/><querySession>8</querySession>")), -1)
      << "a count element without its number does not read";
  EXPECT_EQ(start.count, 4u);

  CFLCUCheckUdiskIdResponse disk;
  ASSERT_EQ(disk.encode(), 0);
  // status was not set: its default has all 32 bits on and is written as an unsigned number, not
  // as -1.
  EXPECT_NE(bodyOf(disk).find("<status>4294967295</status>"), std::string::npos);
}
