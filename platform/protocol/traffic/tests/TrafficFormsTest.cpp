// The checkpoint, picture-service, vehicle and traffic-flow operations: the
// sweep over every class, the bodies of fresh objects, URLs and content
// types, each class's completeness check, the reading rules of each form
// (repeated keys, bounds, widths, 64-bit numbers), the values encode refuses,
// every PDU through the stream reassembler, and the seeded round trip with
// its known losses.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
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
#include "platform/protocol/traffic/TrafficMessages.h"

using namespace cfl;
using cfl::testing::addDefault;
using cfl::testing::addGolden;
using cfl::testing::expectEachByteByByteGivesOneMessage;
using cfl::testing::expectRandomSplitsComeOutInOrder;
using cfl::testing::Golden;

namespace {

using cfl::testing::bodyOf;
using cfl::testing::freshBody;
using cfl::testing::decodeText;
using cfl::testing::request;
using cfl::testing::shortPdu;
using cfl::testing::SeedMode;
using cfl::testing::wireOf;
using cfl::testing::xmlReply;

// One list of the groups serves three uses below: the default round trip, the stream test and the
// seeded round trip. Each passes its own row macro as X, so a new operation in a group is covered
// by all of them, and a group left out here would be skipped by all of them.
#define CFL_TRAFFIC_FORM_GROUPS(X)     \
  CFL_CHECKPOINT_OPERATIONS(X)         \
  CFL_PICTURE_SERVICE_OPERATIONS(X)    \
  CFL_VEHICLE_ALARM_OPERATIONS(X)      \
  CFL_VEHICLE_INFO_OPERATIONS(X)       \
  CFL_TRAFFIC_FLOW_OPERATIONS(X)       \
  CFL_FACE_OPERATIONS(X)               \
  CFL_FINGERPRINT_OPERATIONS(X)

class TrafficForms : public ::testing::Test {
 protected:
  // Registers the operations once, before the first test of the suite. The stream tests depend on
  // it, because a reassembler has only the operation name to choose a class by.
  static void SetUpTestSuite() { ASSERT_GT(registerTrafficOperations(), 0); }
};

// Decodes a form into a new object and returns it even when decoding fails. The fatal assertion
// macros return without a value and cannot be used in a function that returns one, so a bad decode
// is reported and the caller's checks then run on whatever the object holds.
template <class T>
dsl::DRef<T> decoded(const char* operation, const std::string& body) {
  dsl::DRef<T> m = dsl::MakeRef<T>();
  EXPECT_GT(decodeText(*m, request(operation, body)), 0) << operation;
  return m;
}

// Makes key=v0&key=v1& and so on. The number in each value shows which arrival ended up in which
// slot of a list.
std::string repeated(const char* key, int times) {
  std::string body;
  for (int i = 0; i < times; ++i) body += std::string(key) + "=v" + std::to_string(i) + "&";
  return body;
}

}  // namespace

TEST_F(TrafficForms, EveryDefaultObjectRoundTrips) { CFL_TRAFFIC_FORM_GROUPS(CFL_SWEEP_ROW) }

TEST_F(TrafficForms, FreshObjectsWriteTheirKeysInWireOrder) {
  struct Case {
    const char* what;
    std::function<std::string()> body;
    std::string expect;
  };
  // Six path pairs in a row occur in two of the forms below, each time followed directly by
  // another key, so the shared text ends with its "&".
  const std::string pictures = "img0Path=&img1Path=&img2Path=&img3Path=&img4Path=&img5Path=&";
  // The comparison is exact, so it fixes the order of keys, the default values and a closing "&"
  // where the form has one. Two defaults are easy to miss: isNeedStore starts at 1 in both the
  // picture record and the checkpoint alarm. Misspelt keys such as latidude are what goes on the
  // wire and must not be corrected on one side alone.
  const Case cases[] = {
      {"device deletion", freshBody<CFLDeleteItcDeviceRequest>, "id=0"},
      {"way", freshBody<CFL_FUN_WayRequest>, "id=&channelno=0&way="},
      {"registration complete keeps its &", freshBody<CFLFUNRegDevCompleteRequest>, "complete=0&"},
      {"picture service log-in", freshBody<CFLLoginPtsRequest>, "username=&password="},
      {"work notice keeps its &", freshBody<CFLFUNPtsWorkNotifyRequest>, "workNotify=0&"},
      {"RTP source", freshBody<CPtsRtpToPtsReq>, "cameraid=&ip=&port=0&alias="},
      {"picture record: isNeedStore 1, iBottom last", freshBody<CFLNotifyPtsPictureInfoRequest>,
       "devid=&devChnId=0&chnId=&devName=&devChnName=&carNum=&carNumType=0&carNumColor=0&carSpeed=0&carType=0&"
       "carColor=0&carLen=0&carDirect=0&wayId=0&captureTime=0&picGroupStoreID=0&isNeedStore=1&isStored=0&"
       "captureOrg=&optOrg=&opteUser=&optNote=&" + pictures + "imgPlatePath=&carLog=0&iLeft=0&iTop=0&iRight=0&iBottom=0"},
      {"checkpoint alarm ends with the plate's rectangle", freshBody<CFLCUDpAlarmRequest>,
       "type=0&status=0&channelno=0&alarmLevel=0&alarmTime=0&devtype=0&id=&ptsIp=&ptsIpy=&carNumColor=0&carColor=0&"
       "logo=0&wayNo=0&picGroupStoreID=0&isNeedStore=1&isStored=0&" + pictures + "picPort=0&picPorty=0&message=&"
       "_szCameraId=&_szDeviceName=&_szDeviceChnName=&_szCarNum=&_nCarType=0&_nCarSpeed=0&_nCarLen=0&_nCardirect=0&"
       "_nMaxSpeed=0&_nMinSpeed=0&_nRtPlate0=0&_nRtPlate1=0&_nRtPlate2=0&_nRtPlate3=0"},
      {"mf alarm ends with its message", freshBody<CFLCUMfAlarmRequest>,
       "type=0&status=0&channelno=0&alarmLevel=0&alarmTime=0&devtype=0&id=&mfAlarmMsg1=0&mfAlarmMsg2=0&omtype=0&"
       "message="},
      {"violation alarm keeps the peer's latidude", freshBody<CFLPeccancyAlarmRequest>,
       "type=0&alarmTime=0&id=&areaId=0&areaType=0&driverId=&currentSpeed=0&message=&diffSpeed=0&diffAlarmTime=0&"
       "limitSpeed=0&code=&longitude=&latidude=&State=0&chnId=0&devName=&AlarmID="},
      {"survey complete keeps its &", freshBody<CFLFUNSurveyCompleteRequest>, "surComplete=0&"},
      {"stream start without msg1 has three pairs", freshBody<CFLCUCarInfoRequest>, "cameraid=&type=0&streamtype=0"},
      {"bus information: type before devid", freshBody<CFLCUGetBusInfoRequest>, "type=0&devid="},
      {"path plan", freshBody<CFLModifyPathPlanRequest>, "id=&address="},
      {"car information query", freshBody<CFLCUQueryCarInfoRequest>, "cameraid=&QueryType=0"},
      {"traffic-flow report", freshBody<CFLTrafficFlowRequest>, "channelid=&direct=&interval=0&time=0&type=0"},
      {"subscription through the helper", freshBody<CFLSubscribeTrafficFlowRequest>, "flag1=0&type=0"},
      {"traffic notice: msg2 before msg1", freshBody<CFLCUTrafficMessageRequest>,
       "code=0&fromtype=0&totype=0&param1=0&param2=0&param3=0&msg2=&msg1="},
  };
  for (const Case& c : cases) EXPECT_EQ(c.body(), c.expect) << c.what;

  // These two forms are checked only at the places where their order or a default could surprise:
  // surveyId and optOrg directly after ptsIpy, isNeedStore at 1 and the last pair. Each tail
  // length equals the expected text, for example 9 for "&message=".
  const std::string wanted = freshBody<CFLCUWantedAlarmRequest>();
  EXPECT_NE(wanted.find("&ptsIpy=&surveyId=&optOrg=&"), std::string::npos) << wanted;
  EXPECT_NE(wanted.find("&isNeedStore=1&"), std::string::npos);
  EXPECT_EQ(wanted.substr(wanted.size() - 9), "&message=");
  const std::string add = freshBody<CFLFUNSingleSurAddRequest>();
  EXPECT_EQ(add.rfind("optSurvet=&surveyId=0&optOrg=&", 0), 0u) << add;
  EXPECT_EQ(add.substr(add.size() - 8), "&oriUrl=");
}

TEST_F(TrafficForms, AFreshDeviceFormIsAllItsChannelsAndNothingElse) {
  const std::string body = freshBody<CFLAddITCDeviceRequset>();
  // The size of the empty form matters beyond this test: it sets how much room the values have.
  // With one of the 8,192 bytes kept for the terminator, 8,191 - 6,284 = 1,907 characters are
  // left, the figure used in the refusal test below.
  EXPECT_EQ(body.size(), 6284u);
  EXPECT_EQ(body.rfind("port=0&devtype=0&id=&name=&username=&userpsw=&ip=&chnlname=&", 0), 0u);
  EXPECT_NE(body.find("&smallmin=&model=0&provider=0&channelnum=0&minSpeed=0&maxSpeed=0&bigminSpeed=0&"
                      "bigmaxSpeed=0&useless="),
            std::string::npos);
  size_t pauses = 0;
  // Each of the 64 channels writes its pair even when it is unset. A receiver fills the lists by
  // arrival, so leaving out an empty entry would move all later ones down by one.
  for (size_t at = body.find("bPause=0&"); at != std::string::npos; at = body.find("bPause=0&", at + 1)) ++pauses;
  EXPECT_EQ(pauses, 64u);
  EXPECT_EQ(body.substr(body.size() - 8), "useless=");
}

TEST_F(TrafficForms, ChannelKeysFillTheirListsInArrivalOrder) {
  // Each list key has its own counter. laneNo reaches slots 0, 1 and 2 although other keys stand
  // between its entries, and chnlname still starts at 0. The second bPause is 2^32, whose low 32
  // bits are 0. Ordinary keys are overwritten instead, so port ends at 81.
  auto device = decoded<CFLAddITCDeviceRequset>(
      "funAddItcDevice",
      "laneNo=a&chnlname=n0&model=7&laneNo=b&bPause=1& name = x &laneNo=c&bPause=4294967296&port=80&port=81");
  EXPECT_STREQ(device->laneNo[0], "a");
  EXPECT_STREQ(device->laneNo[1], "b");
  EXPECT_STREQ(device->laneNo[2], "c");
  EXPECT_STREQ(device->laneNo[3], "");
  EXPECT_STREQ(device->chnlname[0], "n0");
  EXPECT_EQ(device->bPause[0], 1u);
  EXPECT_EQ(device->bPause[1], 0u);  // kept in 32 bits
  // The device's own pairs may come between the lists' entries; a later
  // pair of a key wins, and names and values are trimmed.
  EXPECT_EQ(device->port, 81u);
  EXPECT_EQ(device->model, 7u);
  EXPECT_STREQ(device->name, "x");

  // The values run from v0 to v69 and the list has 64 slots, so v63 is the last one kept. Further
  // entries must be ignored, since writing them would run past the array.
  auto many = decoded<CFLAddITCDeviceRequset>("funAddItcDevice", repeated("chnlname", 70));
  EXPECT_STREQ(many->chnlname[63], "v63");  // the last 6 are dropped

  auto longName = decoded<CFLAddITCDeviceRequset>("funAddItcDevice", "chnlname=" + std::string(300, 'x'));
  EXPECT_EQ(std::string(longName->chnlname[0]), std::string(255, 'x'));

  // A sent device with its channels comes back the same.
  CFLAddITCDeviceRequset sent;
  for (size_t i = 0; i < CFLAddITCDeviceRequset::kChannels; ++i) {
    // Each channel gets its own number and bPause alternates between 0 and 1, so a lost, doubled
    // or shifted entry shows at the end of the list: slot 63 must hold 63 and 1.
    std::snprintf(sent.channelno[i], sizeof sent.channelno[i], "%zu", i);
    sent.bPause[i] = static_cast<uint32_t>(i % 2);
  }
  std::strcpy(sent.userpsw, "pw");
  ASSERT_EQ(sent.encode(), 0);
  CFLAddITCDeviceRequset back;
  ASSERT_GT(decodeText(back, wireOf(sent)), 0);
  EXPECT_STREQ(back.channelno[63], "63");
  EXPECT_EQ(back.bPause[63], 1u);
  EXPECT_STREQ(back.userpsw, "pw");
  ASSERT_EQ(back.encode(), 0);
  // Encoding the decoded device again compares all the pairs at once, including those no single
  // check above names.
  EXPECT_EQ(bodyOf(back), bodyOf(sent));
}

// Values past the room the fresh form leaves would push pairs off the end of
// the body: such a device is refused, not sent short.
TEST_F(TrafficForms, ADeviceFormThatWouldNotFitIsRefused) {
  CFLAddITCDeviceRequset device;
  // Seven names of 255 characters take 1,785 of the free 1,907. The eighth brings the values to
  // 2,040, and 6,284 + 2,040 = 8,324 no longer fits. The fresh arrays keep their last byte at zero
  // because only 255 characters are set.
  for (size_t i = 0; i < 7; ++i) std::memset(device.chnlname[i], 'c', 255);
  ASSERT_EQ(device.encode(), 0);  // 1,785 characters of values fit the 1,907 left
  EXPECT_EQ(bodyOf(device).size(), 6284u + 7 * 255);
  std::memset(device.chnlname[7], 'c', 255);
  EXPECT_EQ(device.encode(), -1);
}

TEST_F(TrafficForms, ValuesThatWouldBreakPairsAreRefused) {
  for (const char* bad : {"a&b", "a=b", "line\r", "line\n"}) {
    CFLAddITCDeviceRequset device;
    // The device is tried twice because a list entry and a plain field both have to be checked:
    // direct[5] sits in the middle of a channel list and name is one of the device's own pairs.
    // The alarm and the route plan show the same rule in two other forms.
    std::strcpy(device.direct[5], bad);
    EXPECT_EQ(device.encode(), -1) << bad;
    CFLAddITCDeviceRequset head;
    std::strcpy(head.name, bad);
    EXPECT_EQ(head.encode(), -1) << bad;
    CFLPeccancyAlarmRequest alarm;
    std::strcpy(alarm.message, bad);
    EXPECT_EQ(alarm.encode(), -1) << bad;
    CFLCUModifyPathPlanRequest plan;
    std::strcpy(plan.smsContext, bad);
    EXPECT_EQ(plan.encode(), -1) << bad;
  }
}

TEST_F(TrafficForms, ReceivedTextsKeepTheirBounds) {
  const std::string way(5000, 'w');
  // The message returned by decoded is a temporary, so its text is copied into a string within the
  // same expression. A pointer to way kept for later use would dangle.
  EXPECT_EQ(std::string(decoded<CFL_FUN_WayRequest>("funConfigWay", "id=d&way=" + way)->way), way.substr(0, 4095));
  CFL_FUN_WayRequest full;
  // 4,095 characters are the longest way the field can hold, and this length must survive both
  // directions. A reader with a smaller pair buffer would shorten it.
  std::memset(full.way, 'w', 4095);
  ASSERT_EQ(full.encode(), 0);
  CFL_FUN_WayRequest back;
  ASSERT_GT(decodeText(back, wireOf(full)), 0);
  EXPECT_EQ(std::strlen(back.way), 4095u);

  const std::string path(300, 'p');
  EXPECT_EQ(std::strlen(decoded<CFLCUDpAlarmRequest>("cuDpAlarm", "img3Path=" + path)->img3Path), 255u);
  EXPECT_EQ(std::strlen(decoded<CFLCUWantedAlarmRequest>("cuWantedAlarm", "img0Path=" + path)->img0Path), 255u);

  const std::string url(400, 'u');
  const std::string org(200, 'o');
  // The same two keys have different limits in the add and the modify class. Add reads each pair
  // through 256 bytes: 7 for "oriUrl=" and 1 for the terminator leave 248 characters, and optOrg
  // stops at 127. Modify keeps all 400 and 200. A shared reader would have to preserve this
  // difference.
  auto add = decoded<CFLFUNSingleSurAddRequest>("funSingleSurAdd", "oriUrl=" + url + "&optOrg=" + org);
  EXPECT_EQ(std::strlen(add->oriUrl), 248u);
  EXPECT_EQ(std::strlen(add->optOrg), 127u);
  auto mod = decoded<CFLFUNSingleSurModRequest>("funSingleSurMod", "oriUrl=" + url + "&optOrg=" + org);
  EXPECT_EQ(std::strlen(mod->oriUrl), 400u);
  EXPECT_EQ(std::strlen(mod->optOrg), 200u);

  auto note = decoded<CFLNotifyPtsPictureInfoRequest>("funNotifyPtsPictureInfo", "optNote=" + std::string(300, 'n'));
  EXPECT_EQ(std::strlen(note->optNote), 254u);
  EXPECT_EQ(note->isNeedStore, 1u);  // absent: the default stays
  auto msg = decoded<CFLCUTrafficMessageRequest>("CFL_CU_TRAFFICMSG", "msg1=" + std::string(4000, 'm'));
  EXPECT_EQ(std::strlen(msg->msg1), 3071u);
  // interval and type are 16 bits wide: 65537 - 65536 = 1 and 70000 - 65536 = 4464. direct keeps
  // three characters and its terminator.
  auto flow = decoded<CFLTrafficFlowRequest>("VSSTTrafficFlow", "direct=abcdef&interval=65537&type=70000");
  EXPECT_STREQ(flow->direct, "abc");
  EXPECT_EQ(flow->interval, 1u);
  EXPECT_EQ(flow->type, 4464u);
}

TEST_F(TrafficForms, NumbersAreCutToTheirWidths) {
  EXPECT_EQ(decoded<CFLCUDpAlarmRequest>("cuDpAlarm", "status=300")->status, 44u);
  // These three fields have eight bits. 257 and 258 wrap to 1 and 2, while 511 becomes 255, so the
  // high bits are dropped and the value is not held at a maximum.
  auto mf = decoded<CFLCUMfAlarmRequest>("cuMfAlarm", "channelno=257&type=258&omtype=511");
  EXPECT_EQ(mf->channelno, 1u);
  EXPECT_EQ(mf->type, 2u);
  EXPECT_EQ(mf->omtype, 255u);

  // A signed code travels as its unsigned 32-bit image and reads back.
  CFLCUTrafficMessageRequest notice;
  notice.code = -1;
  ASSERT_EQ(notice.encode(), 0);
  EXPECT_EQ(bodyOf(notice).rfind("code=4294967295&", 0), 0u);
  CFLCUTrafficMessageRequest back;
  ASSERT_GT(decodeText(back, wireOf(notice)), 0);
  EXPECT_EQ(back.code, -1);

  // The two values show both edges of a signed reader with an unsigned field behind it. 2^64 - 1
  // is too large and stops at 2^63 - 1. A negative number does fit, and storing it wraps -2 to
  // 2^64 - 2.
  auto huge = decoded<CFLCUTrafficMessageRequest>("CFL_CU_TRAFFICMSG", "param1=18446744073709551615&param2=-2");
  EXPECT_EQ(huge->param1, 9223372036854775807u);  // read as a signed 64-bit decimal
  EXPECT_EQ(huge->param2, static_cast<uint64_t>(-2));
}

TEST_F(TrafficForms, SixtyFourBitValuesTravelWhole) {
  // The save record's times went out with "%u" (only their low 32 bits):
  // now the whole value goes out and reads back.
  CFLCUSaveCarInfoRequest save;
  // 2^32 + 5 has a non-zero high half, so a 32-bit print would give 5 instead of 4294967301. The
  // 2^40 below would become 0 in the same way.
  save.time = (uint64_t{1} << 32) + 5;
  save.operation = uint64_t{1} << 40;
  ASSERT_EQ(save.encode(), 0);
  EXPECT_NE(bodyOf(save).find("&time=4294967301&"), std::string::npos) << bodyOf(save);
  CFLCUSaveCarInfoRequest back;
  ASSERT_GT(decodeText(back, wireOf(save)), 0);
  EXPECT_EQ(back.time, save.time);
  EXPECT_EQ(back.operation, save.operation);
  // The record declares its own operation, which hides the member of the base class. Only the cast
  // reaches the opcode. Plain access in this class means the record's value, and the two must
  // never be assigned to each other.
  EXPECT_EQ(static_cast<CFLMessage&>(back).operation, 162);  // the opcode is not the record's

  // Text that is not a number reads as 0 without failing the decode. A date of -1 wraps to all
  // ones and is then written as the unsigned 18446744073709551615, so a value that came in
  // negative goes out in another spelling.
  auto dates = decoded<CFLFUNSingleSurModRequest>("funSingleSurMod", "beginDate=-1&endDate=x");
  EXPECT_EQ(dates->beginDate, UINT64_MAX);
  EXPECT_EQ(dates->endDate, 0u);
  ASSERT_EQ(dates->encode(), 0);
  EXPECT_NE(bodyOf(*dates).find("&beginDate=18446744073709551615&"), std::string::npos);

  auto flow = decoded<CFLTrafficFlowRequest>("VSSTTrafficFlow", "time=-5");
  EXPECT_EQ(flow->time, -5);
  // picGroupStoreID keeps 2^64 - 1 as written, which the signed reader used for param1 above would
  // have cut to 2^63 - 1. captureTime reaches the same value only through -1, and the table of
  // known losses lists it as read with atoll. The two fields therefore need different readers.
  auto picture = decoded<CFLNotifyPtsPictureInfoRequest>("funNotifyPtsPictureInfo",
                                                         "captureTime=-1&picGroupStoreID=18446744073709551615");
  EXPECT_EQ(picture->captureTime, UINT64_MAX);
  EXPECT_EQ(picture->picGroupStoreID, UINT64_MAX);
}

TEST_F(TrafficForms, StreamRequestWritesItsMessageOnlyWhenSet) {
  CFLCUCarInfoRequest start;
  // msg1 is the only optional pair in this form. When it is set it comes last, after streamtype;
  // when it is empty the key is left out altogether, as the fresh body above shows.
  std::strcpy(start.msg1, "abc");
  ASSERT_EQ(start.encode(), 0);
  EXPECT_EQ(bodyOf(start), "cameraid=&type=0&streamtype=0&msg1=abc");
  std::memset(start.msg1, 'm', 1023);
  ASSERT_EQ(start.encode(), 0);
  CFLCUCarInfoRequest back;
  ASSERT_GT(decodeText(back, wireOf(start)), 0);
  EXPECT_EQ(std::strlen(back.msg1), 1023u);

  CFLCUStopCarInfoRequest stop;
  stop.session = 7;
  ASSERT_EQ(stop.encode(), 0);
  EXPECT_EQ(bodyOf(stop), "session=7&useless=");
  auto stopped = decoded<CFLCUStopCarInfoRequest>("cuStopCarInfo", "session=9&useless=abcdef");
  EXPECT_EQ(stopped->session, 9u);
  EXPECT_STREQ(stopped->useless, "abc");

  CFLSubscribeTrafficFlowRequest subscribe;
  subscribe.flag1 = 1;
  ASSERT_EQ(subscribe.encode(), 0);
  EXPECT_EQ(bodyOf(subscribe), "flag1=1&type=0");
  // The stated length must match the body exactly: "flag1=1&type=0" is 14 characters, with no
  // terminator counted.
  EXPECT_EQ(subscribe.ContentLength, 14);
}

TEST_F(TrafficForms, RoutePlanCarriesTenPointsAndTakesFiveOfAList) {
  CFLCUModifyPathPlanRequest plan;
  plan.stLogi = -1;
  plan.passPoints[4].Latitude = 30.5;
  plan.nopassPoints[0].Logi = -2;
  ASSERT_EQ(plan.encode(), 0);
  const std::string body = bodyOf(plan);
  size_t pairs = 0;
  for (const char* key : {"passLogi=", "passLati=", "passLongitude=", "passLatitude="}) {
    for (size_t at = body.find(key); at != std::string::npos; at = body.find(key, at + 1)) {
      // A search for "passLogi=" also finds the end of "nopassLogi=". Requiring the start of the
      // body or an "&" before the match keeps only real pass keys: five points with four keys each
      // give 20.
      if (at == 0 || body[at - 1] == '&') ++pairs;  // not the "nopass" ones
    }
  }
  EXPECT_EQ(pairs, 20u);
  // Whole-number coordinates are written as unsigned 32-bit values, so -1 appears as 4294967295
  // and returns as -1. The doubles have six decimals, and finer digits would be lost. 30.5 is
  // exact in both forms.
  EXPECT_NE(body.find("&stLogi=4294967295&"), std::string::npos) << body;
  EXPECT_NE(body.find("&stLongitude=0.000000&"), std::string::npos);
  EXPECT_EQ(body.substr(body.size() - 24), "&nopassLatitude=0.000000");
  CFLCUModifyPathPlanRequest back;
  ASSERT_GT(decodeText(back, wireOf(plan)), 0);
  EXPECT_EQ(back.stLogi, -1);
  EXPECT_EQ(back.passPoints[4].Latitude, 30.5);
  EXPECT_EQ(back.nopassPoints[0].Logi, -2);

  // Each pass key fills the points in order of arrival, and the sixth value has no place. The
  // untouched nopassPoints[0] shows that it was dropped and did not spill into the next list.
  std::string six;
  for (int i = 1; i <= 6; ++i) six += "passLogi=" + std::to_string(i) + "&passLatitude=" + std::to_string(i) + ".5&";
  auto got = decoded<CFLCUModifyPathPlanRequest>("cuModifyPathPlan", six);
  EXPECT_EQ(got->passPoints[0].Logi, 1);
  EXPECT_EQ(got->passPoints[4].Latitude, 5.5);
  EXPECT_EQ(got->nopassPoints[0].Latitude, 0.0);

  // Every text full and every point at the largest double still fit the body
  // whole, every point pair in place.
  const double far = std::numeric_limits<double>::max();
  for (PathPoint* list : {plan.passPoints, plan.nopassPoints}) {
    for (size_t i = 0; i < CFLCUModifyPathPlanRequest::kPoints; ++i) list[i] = PathPoint{-1, -1, far, far};
  }
  plan.stLongitude = plan.stLatitude = far;
  // The sizes are taken here, where the fields are still arrays; inside the loop only pointers are
  // left and sizeof would give the size of a pointer. Filling size - 1 characters keeps the final
  // zero.
  for (auto [text, size] : {std::pair<char*, size_t>{plan.id, sizeof plan.id}, {plan.phoneNum, sizeof plan.phoneNum},
                            {plan.msgType, sizeof plan.msgType}, {plan.smsContext, sizeof plan.smsContext},
                            {plan.navigationType, sizeof plan.navigationType}, {plan.address, sizeof plan.address},
                            {plan.navigationMode, sizeof plan.navigationMode}}) {
    std::memset(text, 't', size - 1);
  }
  ASSERT_EQ(plan.encode(), 0);
  EXPECT_LT(plan.ContentLength, CFL_MAX_BODY_LEN);
  CFLCUModifyPathPlanRequest farBack;
  ASSERT_GT(decodeText(farBack, wireOf(plan)), 0);
  // The last point of the last list is checked because it is the first to suffer if the body was
  // cut.
  EXPECT_EQ(farBack.nopassPoints[4].Latitude, far);
  EXPECT_EQ(farBack.passPoints[0].Logi, -1);
}

TEST_F(TrafficForms, UrlsAndContentTypesFollowEachOperation) {
  struct Case {
    const char* what;
    std::function<CFLMessageRequest*()> make;
    const char* start;
    int32_t contentType;
  };
  // An operation without a URL still gets a request line, with two spaces where the URL would be,
  // and no content type. The receiver then has only the CFL_Asynch line to identify it by. The "?"
  // after BatchSurveyBinary belongs to that URL and no query follows it.
  const Case cases[] = {
      {"binary survey list: URL with ?", [] { return new CFLFUNBatchSurveyBinaryRequest; },
       "POST http://10.0.0.1:8080/BatchSurveyBinary? HTTP/1.1\r\n", HTTP_CONTENT_OCTET_STREAM},
      {"survey list", [] { return new CFLFUNBatchSurveyRequest; },
       "POST http://10.0.0.1:8080/funBatchSurvey HTTP/1.1\r\n", HTTP_CONTENT_OCTET_STREAM},
      {"tyre alarm: no URL", [] { return new CFLTyreAlarmRequest; }, "POST  HTTP/1.1\r\n", HTTP_CONTENT_NONE},
      {"traffic message: no URL", [] { return new CFLTrafficMsgRequest; }, "POST  HTTP/1.1\r\n", HTTP_CONTENT_NONE},
      {"log points: no URL", [] { return new CFLCuQueryLotPointsRequest; }, "POST  HTTP/1.1\r\n", HTTP_CONTENT_NONE},
      {"extended device", [] { return new CFLAddITCDeviceExRequset; },
       "POST http://10.0.0.1:8080/funAddItcDeviceEx HTTP/1.1\r\n", HTTP_CONTENT_OCTET_STREAM},
      {"domain file", [] { return new CFLSaveDomainFileRequest; },
       "POST http://10.0.0.1:8080/funSaveDomainFile HTTP/1.1\r\n", HTTP_CONTENT_OCTET_STREAM},
      {"flow state is XML", [] { return new CFLFlowStateRequest; }, "POST http://10.0.0.1:8080/FlowState HTTP/1.1\r\n",
       HTTP_CONTENT_TEXT_XML},
      {"police survey", [] { return new CFL_NotifyPoliceSurveryRequest; },
       "POST http://10.0.0.1:8080/NotifyPoliceSurvery HTTP/1.1\r\n", HTTP_CONTENT_OCTET_STREAM},
      {"checkpoint device form", [] { return new CFLAddITCDeviceRequset; },
       "POST http://10.0.0.1:8080/funAddItcDevice HTTP/1.1\r\n", HTTP_CONTENT_OCTET_STREAM},
  };
  for (const Case& c : cases) {
    // The factory returns a bare pointer and the reference takes it over at once, so the object is
    // released even when the assertion below leaves the test early.
    dsl::DRef<CFLMessageRequest> m(c.make());
    std::strcpy(m->host, "10.0.0.1");
    m->port = 8080;
    ASSERT_EQ(m->encode(), 0) << c.what;
    EXPECT_EQ(wireOf(*m).rfind(c.start, 0), 0u) << c.what << "\n" << wireOf(*m);
    EXPECT_EQ(m->contentTypeCode, c.contentType) << c.what;
  }
  // The picture service's list is the text a sender put in the body.
  CFLNotifyPtsListRequest list;
  // This class has no fields to print. encode measures the text found in the body buffer, which
  // therefore must be terminated before the call; the 9 characters become the stated length.
  std::strcpy(reinterpret_cast<char*>(list.getBody()), "pts1;pts2");
  ASSERT_EQ(list.encode(), 0);
  EXPECT_EQ(list.ContentLength, 9);
  EXPECT_EQ(wireOf(list).substr(wireOf(list).size() - 9), "pts1;pts2");
}

TEST_F(TrafficForms, EachClassAppliesItsCompletenessCheck) {
  struct Case {
    const char* what;
    std::function<CFLMessage*()> make;
    const char* operation;
    int32_t expect;
  };
  const Case cases[] = {
      {"device form is whole", [] { return new CFLAddITCDeviceRequset; }, "funAddItcDevice", -1},
      {"picture service list is whole", [] { return new CFLNotifyPtsListRequest; }, "funNotifyPtsList", -1},
      {"police survey waits", [] { return new CFL_NotifyPoliceSurveryRequest; }, "NotifyPoliceSurvery", -2},
      {"tyre reply waits", [] { return new CFLTyreAlarmResponse; }, "TyreAlarm", -2},
      {"car information reply waits", [] { return new CFLCUQueryCarInfoResponse; }, "cuQueryCarInfo", -2},
      {"stream reply is whole", [] { return new CFLCUCarInfoResponse; }, "cuStartCarInfo", -1},
      {"car Wi-Fi request is whole", [] { return new CFLCarWifiStateRequest; }, "CarWIFIState", -1},
      {"car Wi-Fi reply waits", [] { return new CFLCarWifiStateResponse; }, "CarWIFIState", -2},
      {"configuration request is whole", [] { return new CFLTrafficConfigRequest; }, "TrafficConfig", -1},
      {"configuration reply waits", [] { return new CFLTrafficConfigResponse; }, "TrafficConfig", -2},
      {"traffic message waits", [] { return new CFLTrafficMsgRequest; }, "TrafficMsg", -2},
      {"device flow reply is whole", [] { return new CFLDevTrafficFlowResponse; }, "devTrafficFlow", -1},
      {"flow state reply waits", [] { return new CFLFlowStateResponse; }, "FlowState", -2},
  };
  const std::string sixty(60, 'x');
  for (const Case& c : cases) {
    dsl::DRef<CFLMessage> m(c.make());
    // The object itself tells whether a request or a response head is needed, so a row cannot name
    // the wrong one. The PDU states 100 bytes and brings 60: a class that checks completeness
    // answers -2 and can be called again with more, while the others try to go on and end with -1.
    const bool isRequest = m->getMessageType() == CFL_MESSAGE_REQUEST;
    EXPECT_EQ(decodeText(*m, shortPdu(isRequest, c.operation, sixty, 100)), c.expect) << c.what;
  }
  // The device flow reply fails a short body of any length.
  CFLDevTrafficFlowResponse flowReply;
  // The stated 20,000 is more than the 8,192-byte body could ever hold, and the answer is the same
  // -1 as for 100.
  EXPECT_EQ(decodeText(flowReply, shortPdu(false, "devTrafficFlow", sixty, 20000)), -1);
  // The traffic message: no bytes -1, a head that does not read -2.
  CFLTrafficMsgRequest msg;
  EXPECT_EQ(msg.decode(nullptr, 10), -1);
  // The head lacks the empty line that ends it, so more bytes could still complete it, which is
  // why this is -2 and not a final failure.
  const std::string noBlankLine = "POST  HTTP/1.1\r\nContent-Length: 0\r\n";
  EXPECT_EQ(decodeText(msg, noBlankLine), -2);
}

TEST_F(TrafficForms, XmlRepliesReadTheirElementsByTheirRules) {
  CPtsRtpToPtsRes rtp;
  EXPECT_EQ(decodeText(rtp, xmlReply("funPtsRtpToPts", "<result>1</result>")), -1);
  CFLLoginPtsResponse login;
  // The reply is refused until useless is there, whatever the name suggests. Once present it is
  // cut to three characters, so abcd reads as abc.
  EXPECT_EQ(decodeText(login, xmlReply("funLoginPts", "<sessionkey>1</sessionkey><heartbeat>2</heartbeat>")), -1);
  ASSERT_GT(decodeText(login, xmlReply("funLoginPts",
                                       "<sessionkey>1</sessionkey><heartbeat>2</heartbeat><useless>abcd</useless>")),
            0);
  EXPECT_STREQ(login.useless, "abc");

  const std::string person = "<name>n</name><gender>1</gender><department>d</department><mobile>m</mobile>"
                             "<phone>p</phone><remark>r</remark>";
  CFLCUQueryCarInfoResponse info;
  // addr is optional and url is not. Without addr the reply is accepted and the earlier text
  // stays, so a reused object can show an address from the reply before. Without url the same
  // person data gives -1.
  std::strcpy(info.addr, "kept");
  ASSERT_GT(decodeText(info, xmlReply("cuQueryCarInfo", person + "<url>u</url>")), 0);
  EXPECT_STREQ(info.url, "u");
  EXPECT_STREQ(info.addr, "kept");
  EXPECT_EQ(decodeText(info, xmlReply("cuQueryCarInfo", person)), -1);

  CFLCUCarInfoResponse stream;
  stream.rate = -1;
  stream.stum = -3;
  std::strcpy(stream.password, "pw");
  ASSERT_EQ(stream.encode(), 0);
  const std::string printed = bodyOf(stream);
  EXPECT_NE(printed.find("<rate>4294967295</rate>"), std::string::npos) << printed;
  EXPECT_LT(printed.find("<ip>"), printed.find("<port>"));
  EXPECT_LT(printed.find("<token>"), printed.find("<url>"));
  CFLCUCarInfoResponse streamBack;
  ASSERT_GT(decodeText(streamBack, wireOf(stream)), 0);
  EXPECT_EQ(streamBack.rate, -1);
  EXPECT_EQ(streamBack.stum, -3);
  // The text is cut at the password element and closed again, so all that followed it is gone too.
  // The stated length is that of the shortened text, which rules out missing bytes as the reason
  // for the -1.
  const std::string withoutPassword = printed.substr(0, printed.find("<password>")) + "</body>\n";
  CFLCUCarInfoResponse noPassword;
  EXPECT_EQ(decodeText(noPassword, shortPdu(false, "cuStartCarInfo", withoutPassword, withoutPassword.size())), -1);

  CFLCUTrafficMessageResponse code;
  // This reply may lack its element and then keeps the 5 set before. The device reply further down
  // needs its session and fails without it. When code is present it is read as 32 bits, so
  // 4294967295 comes back as -1.
  code.code = 5;
  ASSERT_GT(decodeText(code, xmlReply("CFL_CU_TRAFFICMSG", "")), 0);
  EXPECT_EQ(code.code, 5);
  ASSERT_GT(decodeText(code, xmlReply("CFL_CU_TRAFFICMSG", "<code>4294967295</code>")), 0);
  EXPECT_EQ(code.code, -1);
  CFLAddITCDeviceResponse session;
  ASSERT_GT(decodeText(session, xmlReply("funAddItcDevice", "<session>12</session>")), 0);
  EXPECT_EQ(session.session, 12u);
  EXPECT_EQ(decodeText(session, xmlReply("funAddItcDevice", "")), -1);
}

TEST_F(TrafficForms, CredentialsAreRedactedInLogs) {
  for (const char* key : {"userpsw", "password"}) EXPECT_TRUE(isSecretKey(key)) << key;
  // Only the value is replaced, up to the next "&" or the end of the text. Keys and the other
  // pairs stay readable, so a log line still shows which fields were sent. A new credential key
  // has to be known to isSecretKey to get the same treatment.
  EXPECT_EQ(redactFormText("username=u&password=secret"), "username=u&password=***");
  EXPECT_EQ(redactFormText("ip=1&userpsw=secret&port=2"), "ip=1&userpsw=***&port=2");
}

// -- Every PDU through the stream reassembler ------------------------------------

namespace {

// Collects the PDUs for both stream tests: a default request and response for every operation in
// the groups, then three with content. Defaults alone would never put an escaped value, a filled
// lane or a long list entry across a split.
std::vector<Golden> goldens() {
  std::vector<Golden> out;
// The row macro pastes the operation's name as the label, so a failing PDU can be found, and it
// writes to the local out. It is removed right after use to keep the name free.
#define CFL_STREAM_ROW(opcode, name, Request, Response) \
  addDefault<Request>(out, #name);                      \
  addDefault<Response>(out, #name);
  CFL_TRAFFIC_FORM_GROUPS(CFL_STREAM_ROW)
#undef CFL_STREAM_ROW
  // Bodies with content.
  CFLAddITCDeviceRequset device;
  std::strcpy(device.laneNo[3], "lane 3");
  addGolden(out, "device with a lane", device);
  CFLDevTrafficFlowRequest flow;
  // The lane number must be 2 for the second element to be written at all. With its default the
  // document would have no lanes and the speed set below would not travel.
  flow.trafficLaneNum = 2;
  flow.flowState[1].AverageSpeed = 42.5f;
  addGolden(out, "flow with lanes", flow);
  CFLTrafficConfigResponse config;
  config.command.setCommand("SetLane");
  config.command.setParam("lane", "1 & 2");
  addGolden(out, "option command", config);
  return out;
}

}  // namespace

// Feeding single bytes stops at every possible position once, including inside the head and
// between a carriage return and its line feed. A class that answers -1 where it should wait would
// lose its message here.
TEST_F(TrafficForms, EveryPduByteByByteGivesOneMessage) { expectEachByteByByteGivesOneMessage(goldens()); }

// Here the PDUs follow one another in a single stream, so the bytes used by each must be counted
// exactly. One byte too many or too few would break the message after it.
TEST_F(TrafficForms, AllPdusInRandomSplitsComeOutInOrder) {
  expectRandomSplitsComeOutInOrder(goldens(), 900, {3u, 11u, 2026u});
}

// -- The seeded round trip -----------------------------------------------------------

namespace {

// Runs the seeded round trip for every request and response and returns the names of what did not
// come back. The rows expand in place and use the local names mode and lost, so renaming either
// breaks the macro. A set keeps each loss once per seed.
std::set<std::string> lossesIn(SeedMode mode) {
  std::set<std::string> lost;
  CFL_TRAFFIC_FORM_GROUPS(CFL_SEEDED_ROW)
  return lost;
}

struct KnownLoss {
  // A name with a dot means one field came back changed; ":encode" means the whole form was
  // refused and nothing was sent.
  const char* pattern;  // "Class.key", "Class:encode", or a prefix ending in "*"
  const char* reason;
};

constexpr const char* kAtoll =
    "a 64-bit number the reader takes with atoll: values past 2^63 - 1 come back as 2^63 - 1";
constexpr const char* kTooLong =
    "every text at its capacity - 1 makes a form longer than the 8,192-byte body: encode refuses it rather than "
    "cut pairs off";

// An entry here is a promise in both directions: the loss is accepted, and it must still happen.
// Add one only for a limit of the wire format or of a reader that has to stay as it is. The oriUrl
// entry covers the add class alone, since the modify class keeps the same text whole.
const KnownLoss kKnownLosses[] = {
    {"CFLCUDpAlarmRequest:encode", kTooLong},
    {"CFLCUWantedAlarmRequest:encode", kTooLong},
    {"CFLNotifyPtsPictureInfoRequest.captureTime", kAtoll},
    {"CFLCUTrafficMessageRequest.param1", kAtoll},
    {"CFLCUTrafficMessageRequest.param2", kAtoll},
    {"CFLFUNSingleSurAddRequest.beginDate", kAtoll},
    {"CFLFUNSingleSurAddRequest.endDate", kAtoll},
    {"CFLFUNSingleSurModRequest.beginDate", kAtoll},
    {"CFLFUNSingleSurModRequest.endDate", kAtoll},
    {"CFLFUNSingleSurAddRequest.oriUrl",
     "the add class reads its pairs through a 256-byte buffer: a source address keeps 248 characters"},
};

bool matches(const std::string& loss, const char* pattern) {
  const std::string p = pattern;
  // The star itself is left out of the comparison, so "CFLCUDpAlarm*" compares 12 characters and
  // accepts CFLCUDpAlarmRequest:encode. A loss shorter than the prefix does not match. The empty
  // check must come first, because back() on an empty string is undefined. No current entry uses a
  // star.
  if (!p.empty() && p.back() == '*') return loss.compare(0, p.size() - 1, p, 0, p.size() - 1) == 0;
  return loss == p;
}

}  // namespace

TEST_F(TrafficForms, SeededRoundTripLosesOnlyTheKnownFields) {
  std::map<std::string, int> seen;
  for (SeedMode mode : {SeedMode::Zero, SeedMode::Low, SeedMode::High}) {
    for (const std::string& loss : lossesIn(mode)) {
      const KnownLoss* known = nullptr;
      for (const KnownLoss& k : kKnownLosses) {
        // The loop goes on after a match, so the last matching entry takes the count. If a prefix
        // and an exact name cover the same loss, the earlier of the two may stay at zero and fail
        // the final check, so entries should not overlap.
        if (matches(loss, k.pattern)) known = &k;
      }
      EXPECT_NE(known, nullptr) << loss << " is lost with the " << cfl::testing::seedModeName(mode) << " seed";
      // A loss with no entry has already been reported, and there is no pattern to count it under.
      // Skipping it lets the test list all unknown losses in one run.
      if (known != nullptr) ++seen[known->pattern];
    }
  }
  // An entry that no seed triggered is reported, which keeps the table from hiding a loss that
  // comes back later. Reading seen with a pattern that was never counted creates it with 0, so the
  // comparison needs no separate lookup.
  for (const KnownLoss& k : kKnownLosses) EXPECT_GT(seen[k.pattern], 0) << k.pattern << " is no longer lost";
}
